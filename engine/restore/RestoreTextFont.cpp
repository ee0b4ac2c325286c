#include "RestoreTextFont.h"

#include <hb-ot.h>
#include <hb.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "FontFitness.h"
#include "Handles.h"
#include "JoinedForms.h"

namespace tazu {

namespace {

constexpr char16_t kZwj = 0x200D;

bool IsMark(char16_t c) {
    return u_charType(c) == U_NON_SPACING_MARK;
}

// The letters a font may join or ligate: Arabic, Persian and Urdu, and the Arabic
// supplements.
std::vector<char16_t> Letters() {
    std::vector<char16_t> letters;
    for (const auto& [first, last] : {std::pair<char16_t, char16_t>{0x0620, 0x064A},
                                      {0x066E, 0x06D5},
                                      {0x06EE, 0x06FF},
                                      {0x0750, 0x077F},
                                      {0x08A0, 0x08C9}}) {
        for (char16_t c = first; c <= last; ++c) {
            if (u_charType(c) == U_OTHER_LETTER) {
                letters.push_back(c);
            }
        }
    }
    return letters;
}

// The letters ligatures are made of most: the Arabic alphabet and the Persian letters.
std::vector<char16_t> CommonLetters() {
    std::vector<char16_t> letters;
    for (char16_t c = 0x0621; c <= 0x064A; ++c) {
        if (u_charType(c) == U_OTHER_LETTER && c != 0x0640) {
            letters.push_back(c);
        }
    }
    for (char16_t c : {0x067E, 0x0686, 0x0698, 0x06A9, 0x06AF, 0x06CC}) {
        letters.push_back(c);
    }
    return letters;
}

std::vector<char16_t> Marks() {
    std::vector<char16_t> marks;
    for (char16_t c = 0x0610; c <= 0x06ED; ++c) {
        if (IsMark(c)) {
            marks.push_back(c);
        }
    }
    return marks;
}

}  // namespace

void PrivateUseReader::Want(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        UChar32 c = 0;
        U16_NEXT(text.data(), i, text.size(), c);
        if (!IsPrivateUse(char32_t(c))) {
            continue;
        }
        if (const std::optional<GlyphId> glyph = font_.CharToGlyph(char32_t(c))) {
            if (found_.count(*glyph) == 0) {
                wanted_.insert(*glyph);
            }
        }
    }
}

std::optional<std::u16string> PrivateUseReader::Read(char32_t c) {
    const std::optional<GlyphId> glyph = font_.CharToGlyph(c);
    if (!glyph) {
        return std::nullopt;
    }
    if (found_.count(*glyph) == 0 && !searched_) {
        wanted_.insert(*glyph);
        Search();
    }
    const auto found = found_.find(*glyph);
    if (found == found_.end()) {
        return std::nullopt;
    }
    return found->second;
}

// The marks of `cluster` that its mark glyph `g` draws: the mark whose own glyph it is; else
// the marks no other glyph of the cluster is the own glyph of, all of them where `g` is the
// only such glyph, one each in their order where there are as many glyphs as marks.
std::u16string PrivateUseReader::MarksOf(const hb_glyph_info_t* infos, unsigned count, unsigned g,
                                         std::u16string_view cluster) const {
    std::vector<GlyphId> own;  // the nominal glyph of each mark of the cluster
    std::u16string marks;
    for (const char16_t c : cluster) {
        if (IsMark(c)) {
            marks += c;
            own.push_back(font_.CharToGlyph(c).value_or(0));
        }
    }
    const auto glyph = GlyphId(infos[g].codepoint);
    for (std::size_t k = 0; k < marks.size(); ++k) {
        if (own[k] == glyph) {
            return std::u16string(1, marks[k]);
        }
    }
    // The cluster's other glyphs, in logical order: a right-to-left buffer holds them
    // last first.
    std::vector<GlyphId> others;
    std::u16string left;
    for (unsigned k = count; k-- > 0;) {
        if (infos[k].cluster != infos[g].cluster) {
            continue;
        }
        const auto other = GlyphId(infos[k].codepoint);
        if (std::find(own.begin(), own.end(), other) == own.end() &&
            hb_ot_layout_get_glyph_class(hb_font_get_face(font_.HarfBuzzFont()), other) ==
                HB_OT_LAYOUT_GLYPH_CLASS_MARK) {
            others.push_back(other);
        }
    }
    for (std::size_t k = 0; k < marks.size(); ++k) {
        bool drawn = false;
        for (unsigned i = 0; i < count && !drawn; ++i) {
            drawn = infos[i].cluster == infos[g].cluster && GlyphId(infos[i].codepoint) == own[k];
        }
        if (!drawn) {
            left += marks[k];
        }
    }
    if (others.size() == 1) {
        return left;
    }
    if (others.size() == left.size()) {
        const auto at = std::find(others.begin(), others.end(), glyph);
        if (at != others.end()) {
            return std::u16string(1, left[std::size_t(at - others.begin())]);
        }
    }
    return {};
}

void PrivateUseReader::Search() {
    searched_ = true;
    hb_font_t* font = font_.HarfBuzzFont();
    if (font == nullptr) {
        return;
    }
    hb_face_t* face = hb_font_get_face(font);
    Owned<hb_buffer_t> buffer(hb_buffer_create());
    std::vector<JoiningForm> forms;
    std::vector<unsigned> starts;
    std::map<GlyphId, std::u16string> empties;  // a second glyph of a cluster: nothing

    // Shapes `letters` between the joiners asked for and takes what each wanted glyph
    // stood for: the letters of its cluster for a base glyph, the marks for a mark glyph.
    auto shape = [&](std::u16string_view letters, bool joinedBefore, bool joinedAfter) {
        std::u16string text;
        if (joinedBefore) {
            text += kZwj;
        }
        text += letters;
        if (joinedAfter) {
            text += kZwj;
        }
        ShapeArabicAlone(font, buffer.get(), text);
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
        bool wantedHere = false;
        for (unsigned g = 0; g < count && !wantedHere; ++g) {
            wantedHere = wanted_.count(GlyphId(infos[g].codepoint)) != 0;
        }
        if (!wantedHere) {
            return;
        }
        LineJoiningForms(text, false, false, forms);
        starts.clear();
        for (unsigned g = 0; g < count; ++g) {
            starts.push_back(infos[g].cluster);
        }
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        std::set<unsigned> clustersWithBase;
        for (unsigned g = 0; g < count; ++g) {
            const auto glyph = GlyphId(infos[g].codepoint);
            const bool mark =
                hb_ot_layout_get_glyph_class(face, glyph) == HB_OT_LAYOUT_GLYPH_CLASS_MARK;
            const unsigned start = infos[g].cluster;
            const auto next = std::upper_bound(starts.begin(), starts.end(), start);
            const unsigned end = next == starts.end() ? unsigned(text.size()) : *next;
            const bool secondBase = !mark && !clustersWithBase.insert(start).second;
            if (wanted_.count(glyph) == 0) {
                continue;
            }
            if (secondBase) {
                empties.emplace(glyph, std::u16string());
                continue;
            }
            std::u16string stood;
            if (mark) {
                stood =
                    MarksOf(infos, count, g, std::u16string_view(text).substr(start, end - start));
            } else {
                for (unsigned i = start; i < end && i < text.size(); ++i) {
                    const char16_t c = text[i];
                    if (c == kZwj || IsMark(c)) {
                        continue;
                    }
                    const char32_t form = PresentationForm(c, forms[i]);
                    stood += form != 0 && form <= 0xFFFF ? char16_t(form) : c;
                }
            }
            if (!stood.empty()) {
                found_.emplace(glyph, std::move(stood));
                wanted_.erase(glyph);
            }
        }
    };
    auto everyContext = [&](std::u16string_view letters) {
        for (const bool before : {false, true}) {
            for (const bool after : {false, true}) {
                shape(letters, before, after);
            }
        }
    };

    // One letter, a letter with a mark, two marks on a letter, then two letters: the glyphs
    // of a companion font's Private Use code points are nearly all among these.
    const std::vector<char16_t> letters = Letters();
    for (const char16_t letter : letters) {
        everyContext(std::u16string(1, letter));
    }
    const std::vector<char16_t> marks = Marks();
    for (const char16_t base : {0x0640, 0x0628, 0x0644, 0x0627, 0x0645, 0x0647, 0x0633, 0x0639}) {
        for (const char16_t mark : marks) {
            if (wanted_.empty()) {
                break;
            }
            everyContext(std::u16string{base, mark});
            everyContext(std::u16string{base, char16_t(0x0651), mark});
        }
    }
    const std::vector<char16_t> common = CommonLetters();
    for (const char16_t first : common) {
        for (const char16_t second : common) {
            if (wanted_.empty()) {
                break;
            }
            everyContext(std::u16string{first, second});
        }
    }
    // A letter's form may depend on the letters on both sides: every common letter between
    // two letters of the skeletons fonts tell apart, and the word «الله».
    for (const char16_t* word : {u"\u0627\u0644\u0644\u0647", u"\u0644\u0644\u0647"}) {
        everyContext(word);
    }
    static constexpr char16_t kSkeletons[] = {0x0627, 0x0628, 0x062C, 0x062F, 0x0631, 0x0633,
                                              0x0635, 0x0637, 0x0639, 0x0641, 0x0642, 0x0643,
                                              0x0644, 0x0645, 0x0646, 0x0647, 0x0648, 0x064A};
    for (const char16_t middle : common) {
        for (const char16_t before : kSkeletons) {
            for (const char16_t after : kSkeletons) {
                if (wanted_.empty()) {
                    break;
                }
                everyContext(std::u16string{before, middle, after});
            }
        }
    }
    for (auto& [glyph, nothing] : empties) {
        if (wanted_.erase(glyph) != 0) {
            found_.emplace(glyph, std::move(nothing));
        }
    }
}

std::u16string ReadPrivateUse(std::u16string_view text, PrivateUseReader* reader, bool logicalOrder,
                              int& unread) {
    unread = 0;
    if (reader != nullptr) {
        reader->Want(text);
    }
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        UChar32 c = 0;
        U16_NEXT(text.data(), i, text.size(), c);
        if (!IsPrivateUse(char32_t(c))) {
            out.append(text.substr(start, i - start));
            continue;
        }
        std::optional<std::u16string> stood =
            reader != nullptr ? reader->Read(char32_t(c)) : std::nullopt;
        if (!stood) {
            ++unread;
            out.append(text.substr(start, i - start));
            continue;
        }
        if (!logicalOrder) {
            std::reverse(stood->begin(), stood->end());
        }
        out += *stood;
    }
    return out;
}

}  // namespace tazu
