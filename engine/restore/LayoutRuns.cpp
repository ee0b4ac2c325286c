#include "LayoutRuns.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "BidiLevels.h"
#include "TextPreparation.h"

namespace tazu::restore {

namespace {

// Each code point of `text` in reverse order; surrogate pairs stay pairs.
void ReverseCodePoints(std::u16string& text, std::size_t first, std::size_t count) {
    std::reverse(text.begin() + std::ptrdiff_t(first),
                 text.begin() + std::ptrdiff_t(first + count));
    for (std::size_t i = first; i + 1 < first + count; ++i) {
        if (U16_IS_TRAIL(text[i]) && U16_IS_LEAD(text[i + 1])) {
            std::swap(text[i], text[i + 1]);
            ++i;
        }
    }
}

bool IsCombining(char16_t c) {
    return (U_GET_GC_MASK(c) & (U_GC_MN_MASK | U_GC_MC_MASK | U_GC_ME_MASK)) != 0;
}

// Each character of `text` with the combining marks after it, in reverse order, as ICU
// writes a right-to-left run that keeps marks after their base: the marks stay after it.
void ReverseClusters(std::u16string& text, std::size_t first, std::size_t count) {
    ReverseCodePoints(text, first, count);
    const auto combining = IsCombining;
    // Now each mark stands before its base: turn every run of marks and the character
    // after it round again.
    for (std::size_t i = first; i < first + count;) {
        if (!combining(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < first + count && combining(text[end])) {
            ++end;
        }
        if (end < first + count) {
            end += U16_IS_LEAD(text[end]) && end + 1 < first + count ? 2 : 1;
        }
        ReverseCodePoints(text, i, end - i);
        i = end;
    }
}

}  // namespace

bool IsArabicLetterOrForm(char16_t c) {
    return (c >= 0x0620 && c <= 0x064A) || (c >= 0x066E && c <= 0x06D3) ||
           (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC);
}

namespace {

// Mirror, then ReverseCodePoints, in one pass.
void MirrorAndReverse(std::u16string& text, std::size_t first, std::size_t count) {
    if (count == 0) {
        return;
    }
    const char16_t* const image = MirrorImages();
    char16_t* a = text.data() + first;
    char16_t* b = a + count - 1;
    bool surrogates = false;
    for (; a < b; ++a, --b) {
        const char16_t x = *a;
        const char16_t y = *b;
        surrogates = surrogates || U16_IS_SURROGATE(x) || U16_IS_SURROGATE(y);
        *a = image[y];
        *b = image[x];
    }
    if (a == b) {
        *a = image[*a];
    }
    if (!surrogates) {
        return;
    }
    // Surrogate pairs stay pairs.
    for (std::size_t i = first; i + 1 < first + count; ++i) {
        if (U16_IS_TRAIL(text[i]) && U16_IS_LEAD(text[i + 1])) {
            std::swap(text[i], text[i + 1]);
            ++i;
        }
    }
}

}  // namespace

void Mirror(std::u16string& text, std::size_t first, std::size_t count) {
    const char16_t* const image = MirrorImages();
    for (std::size_t i = first; i < first + count; ++i) {
        text[i] = image[text[i]];
    }
}

// Whether a mark of a line in screen order stands before its letter, as where each code
// point of a right-to-left run was turned round: then a word can begin with a mark.
bool MarksBeforeTheirLetters(std::u16string_view line) {
    // Harakat written as their spacing forms tell the order as well as combining ones.
    const auto mark = [](char16_t c) {
        return IsCombining(c) || (c >= 0xFE70 && c <= 0xFE7F && c != 0xFE73);
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (mark(line[i]) && (i == 0 || !(u_isalpha(line[i - 1]) || IsCombining(line[i - 1])))) {
            return true;
        }
    }
    return false;
}

std::u16string LayoutRuns::AsItemised(std::u16string_view text) const {
    std::u16string itemised(text);
    if (europeanDigits_) {
        for (char16_t& c : itemised) {
            if (c >= 0x0660 && c <= 0x0669) {
                c = char16_t(u'0' + (c - 0x0660));
            }
        }
    }
    return itemised;
}

const std::vector<LayoutRuns::Span>& LayoutRuns::Of(std::u16string_view line) {
    // The search's budget counts a line each time it differs from the line itemised last,
    // as if only that one were kept; the lines kept besides only save the work.
    const bool again =
        last_ != nullptr && last_->european == europeanDigits_ && SameText(line, last_->text);
    if (!again) {
        itemised_ += line.size();
    }
    Itemised* entry = last_;
    if (!again) {
        const std::size_t hash = std::hash<std::u16string_view>{}(line);
        entry = Find(line, hash);
        if (entry == nullptr) {
            entry = &Make(line);
            entry->hash = hash;
        }
    }
    entry->used = ++uses_;
    last_ = entry;
    return entry->spans;
}

LayoutRuns::Itemised* LayoutRuns::Find(std::u16string_view line, std::size_t hash) {
    for (Itemised& entry : kept_) {
        if (entry.hash == hash && entry.european == europeanDigits_ && SameText(line, entry.text)) {
            return &entry;
        }
    }
    return nullptr;
}

LayoutRuns::Itemised& LayoutRuns::Make(std::u16string_view line) {
    // Short lines are searched many times over, often through the same guesses: a few are
    // kept. A long line keeps only itself, so that the memory stays within a few copies.
    const std::size_t room = line.size() <= kKeptUnits ? kKeptLines : 1;
    Itemised* entry = nullptr;
    if (kept_.size() < room) {
        entry = &kept_.emplace_back();
    } else {
        entry = &*std::min_element(
            kept_.begin(), kept_.begin() + std::ptrdiff_t(room),
            [](const Itemised& a, const Itemised& b) { return a.used < b.used; });
    }
    entry->text.assign(line);
    entry->european = europeanDigits_;
    entry->haveOrder = false;
    Itemise(line, entry->spans);
    return *entry;
}

void LayoutRuns::Itemise(std::u16string_view line, std::vector<Span>& spans) {
    spans.clear();
    if (line.empty()) {
        return;
    }
    if (line.size() >= 4 * kPieceUnits && ItemisePieces(line, spans)) {
        return;
    }
    spans.clear();
    pieces_.clear();
    PrepareForItemising(line, text_);
    if (!ItemiseText(text_, 0, spans)) {
        const auto level = UBiDiLevel(options_.embedding & 0x1F);
        spans.assign(1, {0, line.size(), (level & 1) != 0, level});
    }
    if (line.size() > kKeptUnits) {
        std::u16string().swap(text_);  // a long line's copy is not held between passes
        std::vector<UBiDiLevel>().swap(unitLevels_);
    }
}

void LayoutRuns::PrepareForItemising(std::u16string_view line, std::u16string& text) const {
    text.assign(line);
    for (char16_t& c : text) {
        if (europeanDigits_ && c >= 0x0660 && c <= 0x0669) {
            c = char16_t(u'0' + (c - 0x0660));
        }
        // In screen order the spaces are laid out as spaces: a tab would send its
        // neighbours to the base level.
        if (options_.preserveSpaces && !screenOrder_ && c == u' ') {
            c = u'\t';
        }
    }
}

bool LayoutRuns::ItemiseText(std::u16string_view text, std::size_t offset,
                             std::vector<Span>& spans) {
    // Room for the items the last line needed, and as many as this one needs where that
    // is not enough: never one item per code unit of a long line.
    int maxItems = std::min(std::max(int(items_.size()), 64), int(text.size()) + 1);
    int count = 0;
    ScriptStatus status = ScriptStatus::BufferTooSmall;
    // The levels of a plain line come from the short pass, which gives ICU's own.
    const bool plain = !flags_.ignoreDirections && !flags_.digitsTakeLevel &&
                       !flags_.neutralsTakeLevel &&
                       PlainBidiLevels(text, UBiDiLevel(flags_.level), unitLevels_);
    for (int tries = 0; tries < 2 && status == ScriptStatus::BufferTooSmall; ++tries) {
        if (items_.size() < std::size_t(maxItems)) {
            items_.resize(std::size_t(maxItems));
        }
        const std::span<Run> room{items_.data(), std::size_t(maxItems)};
        status = plain ? engine_.ItemizeWithLevels(text, flags_, unitLevels_, room, count)
                       : engine_.Itemize(text, flags_, room, count);
        maxItems = std::min(std::max(count, maxItems + 1), int(text.size()) + 1);
    }
    if (status != ScriptStatus::Success) {
        return false;
    }
    count = MergeSimpleRuns(engine_, items_, count);
    for (int i = 0; i < count; ++i) {
        const Run& run = items_[std::size_t(i)];
        spans.push_back(
            {offset + std::size_t(run.start), std::size_t(run.length), run.Rtl(), run.level});
    }
    return true;
}

namespace {

// What a character is to the cutting of a line into pieces that the bidi algorithm, the
// script runs and the merging of items each treat as they treat the whole line.
enum class CutKind : std::uint8_t {
    Plain,
    Opening,  // a paired bracket
    Closing,
    Letter,   // an Arabic letter: strong right to left, of the Arabic script
    Barrier,  // an explicit embedding, an isolate, a paragraph separator, or a bracket
              // that ICU pairs with its canonical equivalents: no cut in such a line
};

CutKind CutKindOf(char16_t c) {
    static const std::vector<CutKind> kinds = [] {
        std::vector<CutKind> table(0x10000, CutKind::Plain);
        for (UChar32 c = 0; c < 0x10000; ++c) {
            const UCharDirection dir = u_charDirection(c);
            UErrorCode error = U_ZERO_ERROR;
            CutKind& kind = table[std::size_t(c)];
            if (U16_IS_SURROGATE(c)) {
                continue;
            }
            if (dir == U_BLOCK_SEPARATOR || dir == U_LEFT_TO_RIGHT_EMBEDDING ||
                dir == U_LEFT_TO_RIGHT_OVERRIDE || dir == U_RIGHT_TO_LEFT_EMBEDDING ||
                dir == U_RIGHT_TO_LEFT_OVERRIDE || dir == U_POP_DIRECTIONAL_FORMAT ||
                dir == U_LEFT_TO_RIGHT_ISOLATE || dir == U_RIGHT_TO_LEFT_ISOLATE ||
                dir == U_FIRST_STRONG_ISOLATE || dir == U_POP_DIRECTIONAL_ISOLATE || c == 0x2329 ||
                c == 0x232A || c == 0x3008 || c == 0x3009) {
                kind = CutKind::Barrier;
            } else if (u_getIntPropertyValue(c, UCHAR_BIDI_PAIRED_BRACKET_TYPE) == U_BPT_OPEN) {
                kind = CutKind::Opening;
            } else if (u_getIntPropertyValue(c, UCHAR_BIDI_PAIRED_BRACKET_TYPE) == U_BPT_CLOSE) {
                kind = CutKind::Closing;
            } else if (dir == U_RIGHT_TO_LEFT_ARABIC && (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0 &&
                       uscript_getScript(c, &error) == USCRIPT_ARABIC && U_SUCCESS(error)) {
                kind = CutKind::Letter;
            }
        }
        return table;
    }();
    return kinds[c];
}

}  // namespace

bool LayoutRuns::ItemisePieces(std::u16string_view line, std::vector<Span>& spans) {
    // A long line is itemised in pieces, each kept for the next line while its text stays
    // the same: the search's guesses differ from each other in a few places. A cut goes
    // between two Arabic letters outside every bracket pair. The bidi algorithm resolves
    // what lies between two strong characters from that text alone (its weak and neutral
    // rules look no further than the nearest strong character; brackets look inside their
    // pair and back to the strong character before it), the script runs take the script of
    // the letter on either side, and no item of a complex script is merged with another: so
    // the pieces' runs, the two at each cut made one, are the whole line's runs. Lines
    // with explicit embeddings, isolates, ignored orders or deep bracket nesting are
    // itemised whole.
    if (flags_.ignoreDirections || flags_.digitsTakeLevel || flags_.neutralsTakeLevel) {
        return false;
    }
    // Digits and spaces are as the user gave them: what they are itemised as changes
    // nothing here.
    const std::u16string_view text = line;
    const std::size_t size = text.size();
    if (piecesEuropean_ != europeanDigits_) {
        pieces_.clear();
    }
    // The spans of the bracket pairs, as the bidi algorithm pairs them.
    constexpr std::size_t kDeepest = 60;
    open_.clear();
    paired_.clear();
    for (std::size_t i = 0; i < size; ++i) {
        switch (CutKindOf(text[i])) {
            case CutKind::Barrier:
                return false;
            case CutKind::Opening:
                if (open_.size() == kDeepest) {
                    return false;
                }
                open_.push_back(i);
                break;
            case CutKind::Closing:
                for (std::size_t k = open_.size(); k-- > 0;) {
                    if (u_getBidiPairedBracket(text[open_[k]]) == UChar32(text[i])) {
                        paired_.push_back({open_[k], i});
                        open_.resize(k);
                        break;
                    }
                }
                break;
            default:
                break;
        }
    }
    std::sort(paired_.begin(), paired_.end());
    // A cut at `c` stands between c - 1 and c: none inside a pair (first < c <= second).
    cuts_.clear();
    std::size_t pair = 0;
    std::size_t coveredTo = 0;  // cuts up to here lie inside a pair
    for (std::size_t grid = kPieceUnits; grid + kPieceUnits / 2 < size; grid += kPieceUnits) {
        const std::size_t from = std::max(grid, cuts_.empty() ? 1 : cuts_.back() + 1);
        for (std::size_t c = from; c < grid + kPieceUnits && c < size; ++c) {
            while (pair < paired_.size() && paired_[pair].first < c) {
                coveredTo = std::max(coveredTo, paired_[pair].second);
                ++pair;
            }
            if (c <= coveredTo || CutKindOf(text[c - 1]) != CutKind::Letter ||
                CutKindOf(text[c]) != CutKind::Letter) {
                continue;
            }
            cuts_.push_back(c);
            break;
        }
    }
    if (cuts_.empty()) {
        return false;
    }
    cuts_.push_back(size);
    // Itemise the pieces whose text changed; keep the others.
    std::vector<Piece> pieces;
    pieces.reserve(cuts_.size());
    std::size_t kept = 0;  // the first piece of the last line that may still match
    std::size_t start = 0;
    for (const std::size_t end : cuts_) {
        Piece piece;
        piece.start = start;
        piece.count = end - start;
        while (kept < pieces_.size() && pieces_[kept].start < start) {
            ++kept;
        }
        if (kept < pieces_.size() && pieces_[kept].start == start &&
            pieces_[kept].count == piece.count && start + piece.count <= piecesText_.size() &&
            text.substr(start, piece.count) ==
                std::u16string_view(piecesText_).substr(start, piece.count)) {
            piece.spans = std::move(pieces_[kept].spans);
        } else {
            scratch_.clear();
            PrepareForItemising(text.substr(start, piece.count), text_);
            if (!ItemiseText(text_, 0, scratch_)) {
                pieces_.clear();
                return false;
            }
            piece.spans.reserve(scratch_.size());
            for (const Span& span : scratch_) {
                piece.spans.push_back(
                    {std::uint32_t(span.first), std::uint32_t(span.count), span.rtl, span.level});
            }
        }
        pieces.push_back(std::move(piece));
        start = end;
    }
    // The pieces' runs, the two on either side of each cut made one.
    spans.clear();
    for (const Piece& piece : pieces) {
        for (std::size_t k = 0; k < piece.spans.size(); ++k) {
            const CompactSpan& s = piece.spans[k];
            if (k == 0 && piece.start > 0) {
                Span& before = spans.back();
                if (!before.rtl || !s.rtl || before.level != s.level || s.first != 0) {
                    pieces_.clear();
                    return false;  // not the runs the whole line has
                }
                before.count += s.count;
                continue;
            }
            spans.push_back({piece.start + s.first, s.count, s.rtl, s.level});
        }
    }
    pieces_ = std::move(pieces);
    piecesText_.assign(line);
    piecesEuropean_ = europeanDigits_;
    return true;
}

const std::vector<std::size_t>& LayoutRuns::OrderOf(const std::vector<Span>& spans) {
    // The runs of a line just itemised keep their order.
    Itemised* entry = last_ != nullptr && &spans == &last_->spans ? last_ : nullptr;
    if (entry != nullptr && entry->haveOrder) {
        return entry->order;
    }
    std::vector<std::size_t>& order = entry != nullptr ? entry->order : order_;
    WriteOrder(spans, order);
    if (entry != nullptr) {
        entry->haveOrder = true;
    }
    return order;
}

void LayoutRuns::WriteOrder(const std::vector<Span>& spans, std::vector<std::size_t>& order) {
    order.resize(spans.size());
    if (!screenOrder_ || spans.empty()) {
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        return;
    }
    levels_.clear();
    for (const Span& span : spans) {
        levels_.push_back(span.level);
    }
    visual_.resize(spans.size());
    ubidi_reorderVisual(levels_.data(), std::int32_t(levels_.size()), visual_.data());
    for (std::size_t v = 0; v < order.size(); ++v) {
        order[v] = std::size_t(visual_[v]);
    }
}

std::u16string LayoutRuns::Undo(std::u16string_view walked, const std::vector<Span>& spans) {
    std::size_t covered = 0;
    for (const Span& span : spans) {
        if (span.first != covered) {
            return std::u16string(walked);  // runs of another text
        }
        covered += span.count;
    }
    if (covered != walked.size()) {
        return std::u16string(walked);
    }
    std::u16string line(walked.size(), u'\0');
    std::size_t at = 0;
    for (std::size_t index : OrderOf(spans)) {
        const Span& span = spans[index];
        std::copy_n(walked.begin() + std::ptrdiff_t(at), span.count,
                    line.begin() + std::ptrdiff_t(span.first));
        at += span.count;
        ApplyToSpan(line, span);
    }
    return line;
}

namespace {

enum class Strong : std::uint8_t { None, LeftToRight, RightToLeft, Arabic };

Strong StrongOf(UChar32 c) {
    switch (u_charDirection(c)) {
        case U_LEFT_TO_RIGHT:
            return Strong::LeftToRight;
        case U_RIGHT_TO_LEFT:
            return Strong::RightToLeft;
        case U_RIGHT_TO_LEFT_ARABIC:
            return Strong::Arabic;
        default:
            return Strong::None;
    }
}

// The strong direction of each code unit, looked up once.
const Strong* StrongOfUnits() {
    static const std::unique_ptr<Strong[]> strong = [] {
        auto table = std::make_unique<Strong[]>(0x10000);
        for (UChar32 c = 0; c < 0x10000; ++c) {
            table[std::size_t(c)] =
                IsArabicLetterOrForm(char16_t(c)) ? Strong::Arabic : StrongOf(c);
        }
        return table;
    }();
    return strong.get();
}

}  // namespace

bool LayoutRuns::ShownAsGiven(std::u16string_view line) const {
    if (europeanDigits_ && std::any_of(line.begin(), line.end(),
                                       [](char16_t c) { return c >= 0x0660 && c <= 0x0669; })) {
        return false;
    }
    return !ContextDigits() || std::none_of(line.begin(), line.end(),
                                            [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

std::u16string LayoutRuns::Shown(std::u16string_view line) const {
    std::u16string shown = AsItemised(line);
    if (!ContextDigits()) {
        return shown;
    }
    bool arabic = (BaseLevel() & 1) != 0;
    const Strong* const strongOfUnit = StrongOfUnits();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const char16_t c = shown[i];
        if (c >= u'0' && c <= u'9') {
            if (arabic) {
                shown[i] = char16_t(0x0660 + (c - u'0'));
            }
            continue;
        }
        const Strong strong = U16_IS_LEAD(c) && i + 1 < shown.size() && U16_IS_TRAIL(shown[i + 1])
                                  ? StrongOf(U16_GET_SUPPLEMENTARY(c, shown[i + 1]))
                                  : strongOfUnit[c];
        if (strong != Strong::None) {
            arabic = strong == Strong::Arabic;
        }
    }
    return shown;
}

std::u16string LayoutRuns::Walk(std::u16string_view typed) {
    const std::vector<Span>& spans = Of(typed);
    const std::u16string line = Shown(typed);
    std::u16string walked;
    walked.reserve(line.size());
    for (std::size_t index : OrderOf(spans)) {
        const Span& span = spans[index];
        const std::size_t at = walked.size();
        walked.append(std::u16string_view(line).substr(span.first, span.count));
        ApplyToSpan(walked, {at, span.count, span.rtl, span.level});
    }
    return ReversesWords() ? ReverseWordOrder(walked) : walked;
}

bool LayoutRuns::WalksTo(std::u16string_view typed, std::u16string_view walked) {
    if (ReversesWords()) {
        return Walk(typed) == walked;
    }
    const std::vector<Span>& spans = Of(typed);
    if (typed.size() != walked.size()) {
        return false;
    }
    // Run by run, up to the first that is written otherwise.
    std::u16string shown;
    if (!ShownAsGiven(typed)) {
        shown = Shown(typed);
    }
    const std::u16string_view line = shown.empty() ? typed : std::u16string_view(shown);
    std::size_t at = 0;
    for (std::size_t index : OrderOf(spans)) {
        const Span& span = spans[index];
        piece_.assign(line.substr(span.first, span.count));
        ApplyToSpan(piece_, {0, span.count, span.rtl, span.level});
        if (!SameText(walked.substr(at, span.count), piece_)) {
            return false;
        }
        at += span.count;
    }
    return true;
}

void LayoutRuns::ApplyToSpan(std::u16string& text, const Span& span) const {
    if (!span.rtl) {
        return;
    }
    if (!options_.keepBracketDirection && !marksAfterLetters_ && !options_.reverseLetters) {
        MirrorAndReverse(text, span.first, span.count);
        return;
    }
    if (!options_.keepBracketDirection) {
        Mirror(text, span.first, span.count);
    }
    if (marksAfterLetters_) {
        ReverseClusters(text, span.first, span.count);
    } else if (!options_.reverseLetters) {
        ReverseCodePoints(text, span.first, span.count);
    }
}

// Digits the conversion turned into Arabic-Indic digits, put back.
void RestoreEuropeanDigits(std::u16string& line, std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i) {
        if (line[i] >= 0x0660 && line[i] <= 0x0669) {
            line[i] = char16_t(u'0' + (line[i] - 0x0660));
        }
    }
}

}  // namespace tazu::restore
