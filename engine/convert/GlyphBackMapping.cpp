#include "GlyphBackMapping.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "JoinedForms.h"
#include "Utf8.h"

namespace tazu {

namespace {

constexpr char32_t kLam = 0x0644;

// Per code unit of the line, for the clusters of the run being walked.
enum ClusterFlag : std::uint8_t {
    kClusterStart = 1,
    kFallsBack = 2,   // written as its characters
    kShapedForm = 4,  // it has a shaped glyph without a code point (not the missing glyph 0)
    kWritten = 8,
    kMerged = 16,  // written with the cluster before it (the alef of a lam-alef ligature)
};

// A glyph as the workspace remembers it: its code point, whether another code point gives
// it too; or that it has none, or that the font was not asked yet.
constexpr std::uint32_t kGlyphUnknown = 0xFFFFFFFF;
constexpr std::uint32_t kGlyphNoChar = 0x80000000;
constexpr std::uint32_t kGlyphShared = 0x40000000;
constexpr std::uint32_t kGlyphChar = 0x001FFFFF;

std::uint32_t AskGlyph(const Font& font, GlyphId glyph) {
    const std::optional<char32_t> c = font.GlyphToChar(glyph);
    return !c ? kGlyphNoChar
              : (static_cast<std::uint32_t>(*c) & kGlyphChar) |
                    (font.SharesGlyph(glyph) ? kGlyphShared : 0);
}

// Without a workspace of the caller's, nothing is remembered.
std::uint32_t NewGlyphEntry(const Font& font, AssemblyWorkspace* work, GlyphId glyph) {
    if (work == nullptr) {
        return AskGlyph(font, glyph);
    }
    if (work->font != &font) {
        work->font = &font;
        work->glyphs.clear();
    }
    if (glyph >= work->glyphs.size()) {
        work->glyphs.resize(std::size_t(glyph) + 1, kGlyphUnknown);
    }
    std::uint32_t& entry = work->glyphs[glyph];
    if (entry == kGlyphUnknown) {
        entry = AskGlyph(font, glyph);
    }
    return entry;
}

inline std::uint32_t GlyphEntry(const Font& font, AssemblyWorkspace* work, GlyphId glyph) {
    if (work != nullptr && work->font == &font && glyph < work->glyphs.size() &&
        work->glyphs[glyph] != kGlyphUnknown) {
        return work->glyphs[glyph];
    }
    return NewGlyphEntry(font, work, glyph);
}

// Writes clusters of a line as their characters.
class ClusterWriter {
  public:
    // Only the code units [from, to) are written: the forms are found for them alone.
    ClusterWriter(std::u16string_view lineText, const Font& font, bool joinBefore, bool joinAfter,
                  std::size_t from, std::size_t to, AssemblyWorkspace& workspace)
        : lineText_(lineText),
          font_(font),
          joinBefore_(joinBefore),
          joinAfter_(joinAfter),
          from_(from),
          to_(to),
          forms_(workspace.forms),
          own_(workspace.own),
          shaped_(workspace.shaped) {}

    // The characters of [start, end) in reading order, or in reverse for a walk against it.
    // Whether they were written as presentation forms (else as they are: the font lacks
    // some of the forms, or none of them takes one).
    bool Write(int start, int end, bool reversed, char32_t (*mirror)(char32_t),
               std::u16string& out) {
        MakeForms();
        own_.clear();
        shaped_.clear();
        bool fontHasForms = true;
        std::size_t ligatureAlef = lineText_.size();  // the alef a lam-alef ligature holds
        const auto last = static_cast<std::size_t>(end);
        for (auto i = static_cast<std::size_t>(start); i < last;) {
            std::size_t units = 1;
            const char32_t c = DecodeUtf16At(lineText_, i, units);
            const std::size_t at = i;
            i += units;
            if (IsDefaultIgnorable(c)) {
                continue;
            }
            own_.push_back(c);
            if (at == ligatureAlef) {
                continue;  // drawn by the ligature
            }
            const char32_t presentation = FormOf(c, at, i, last, ligatureAlef);
            if (presentation != 0) {
                fontHasForms = fontHasForms && font_.CharToGlyph(presentation).has_value();
                shaped_.push_back(presentation);
            } else {
                shaped_.push_back(c);
            }
        }
        const bool forms = fontHasForms && shaped_ != own_;
        std::vector<char32_t>& chosen = fontHasForms ? shaped_ : own_;
        if (reversed) {
            std::reverse(chosen.begin(), chosen.end());
        }
        for (const char32_t c : chosen) {
            AppendUtf16(out, mirror != nullptr ? mirror(c) : c);
        }
        return forms;
    }

    // What to write for `glyph`, which several code points of the font give, in the
    // cluster [start, end): a character typed there that gives it, else the form a typed
    // letter takes there (its presentation form or lam-alef ligature) if that gives it,
    // else `lowest`, the lowest code point that does.
    char32_t Typed(int start, int end, GlyphId glyph, char32_t lowest) {
        MakeForms();
        char32_t form = 0;
        const auto last = static_cast<std::size_t>(end);
        for (auto i = static_cast<std::size_t>(start); i < last;) {
            std::size_t units = 1;
            const char32_t c = DecodeUtf16At(lineText_, i, units);
            const std::size_t at = i;
            i += units;
            if (c == lowest || font_.CharToGlyph(c) == glyph) {
                return c;
            }
            std::size_t alef = last;
            if (const char32_t f = form == 0 ? FormOf(c, at, i, last, alef) : 0;
                f != 0 && font_.CharToGlyph(f) == glyph) {
                form = f;
            }
        }
        return form != 0 ? form : lowest;
    }

    // Whether the last letter of [start, end) is a lam that joins the alef [next, nextEnd)
    // begins with: the two are the lam-alef ligature.
    bool LamAlefAcross(int start, int end, int next, int nextEnd) {
        MakeForms();
        int lam = end - 1;
        while (lam >= start && IsSkipped(lineText_[static_cast<std::size_t>(lam)])) {
            --lam;
        }
        int alef = next;
        while (alef < nextEnd && IsSkipped(lineText_[static_cast<std::size_t>(alef)])) {
            ++alef;
        }
        if (lam < start || alef >= nextEnd || lineText_[static_cast<std::size_t>(lam)] != kLam) {
            return false;
        }
        const JoiningForm form = FormAt(static_cast<std::size_t>(lam));
        return (form == JoiningForm::Initial || form == JoiningForm::Medial) &&
               LamAlefLigature(lineText_[static_cast<std::size_t>(alef)], form) != 0;
    }

    // Whether [start, end) holds the code unit `c`.
    bool Holds(int start, int end, char32_t c) const {
        const auto from = lineText_.begin() + start;
        const auto to = lineText_.begin() + end;
        return c < 0x10000 && std::find(from, to, static_cast<char16_t>(c)) != to;
    }

  private:
    static bool IsSkipped(char16_t c) { return IsDefaultIgnorable(c) || IsTransparentToJoining(c); }

    void MakeForms() {
        if (formsMade_) {
            return;
        }
        formsMade_ = true;
        // A letter's form depends on the nearest letters on either side that joining does
        // not look through, so the text from the one before to the one after will do.
        std::size_t from = std::min(from_, lineText_.size());
        std::size_t to = std::clamp(to_, from, lineText_.size());
        while (from > 0) {
            std::size_t at = from - 1;
            if (at > 0 && (lineText_[at] & 0xFC00) == 0xDC00 &&
                (lineText_[at - 1] & 0xFC00) == 0xD800) {
                --at;
            }
            std::size_t units = 1;
            const char32_t c = DecodeUtf16At(lineText_, at, units);
            from = at;
            if (!IsTransparentToJoining(c)) {
                break;
            }
        }
        while (to < lineText_.size()) {
            std::size_t units = 1;
            const char32_t c = DecodeUtf16At(lineText_, to, units);
            to += units;
            if (!IsTransparentToJoining(c)) {
                break;
            }
        }
        LineJoiningForms(lineText_.substr(from, to - from), joinBefore_ && from == 0,
                         joinAfter_ && to == lineText_.size(), forms_);
        formsFrom_ = from;
    }

    JoiningForm FormAt(std::size_t at) const { return forms_[at - formsFrom_]; }

    // The presentation form `c` at `at` takes, 0 where it has none; for a lam that joins an
    // alef of [next, last), the lam-alef ligature, and `alef` becomes where that alef is.
    char32_t FormOf(char32_t c, std::size_t at, std::size_t next, std::size_t last,
                    std::size_t& alef) const {
        const JoiningForm form = FormAt(at);
        if (c == kLam && (form == JoiningForm::Initial || form == JoiningForm::Medial)) {
            char32_t joined = 0;
            while (next < last) {
                std::size_t units = 1;
                joined = DecodeUtf16At(lineText_, next, units);
                if (!IsTransparentToJoining(joined)) {
                    break;
                }
                next += units;
            }
            if (next < last) {
                if (const char32_t ligature = LamAlefLigature(joined, form)) {
                    alef = next;
                    return ligature;
                }
            }
        }
        return PresentationForm(c, form);
    }

    std::u16string_view lineText_;
    const Font& font_;
    bool joinBefore_;
    bool joinAfter_;
    std::size_t from_;
    std::size_t to_;
    bool formsMade_ = false;
    std::vector<JoiningForm>& forms_;  // from formsFrom_ on
    std::size_t formsFrom_ = 0;
    std::vector<char32_t>& own_;
    std::vector<char32_t>& shaped_;
};

}  // namespace

AssembledLine AssembleLine(const MappedLine& line, std::u16string_view lineText, const Font& font,
                           bool reverseLetters, bool justify, const FillCharacters& fill,
                           std::vector<FillSlot>* fillSlots, std::u16string* into,
                           AssemblyWorkspace* workspace) {
    AssembledLine out;
    std::u16string& text = into != nullptr ? *into : out.text;
    const std::size_t textStart = text.size();
    AssemblyWorkspace ownWorkspace;
    AssemblyWorkspace& work = workspace != nullptr ? *workspace : ownWorkspace;
    const bool haveClusters = line.clustered;
    const int lineLength = static_cast<int>(lineText.size());
    // The code units the runs cover: what the per-unit workspaces hold, from `base` on.
    int base = lineLength;
    int top = 0;
    for (const MappedRun& run : line.runs) {
        base = std::min(base, std::clamp(run.start, 0, lineLength));
        top = std::max(top, std::clamp(run.start + run.length, 0, lineLength));
    }
    top = std::max(top, base);
    ClusterWriter writer(lineText, font, line.joinBefore, line.joinAfter,
                         static_cast<std::size_t>(base), static_cast<std::size_t>(top), work);
    std::vector<std::uint8_t>& flags = work.flags;     // per code unit of the runs: ClusterFlag
    std::vector<int>& clusterEnds = work.clusterEnds;  // per cluster start: where it ends
    std::vector<int>& owners = work.owners;  // per merged cluster: the cluster it is written with
    auto flagAt = [&](int i) -> std::uint8_t& { return flags[std::size_t(i - base)]; };
    auto endAt = [&](int i) -> int& { return clusterEnds[std::size_t(i - base)]; };
    auto ownerAt = [&](int i) -> int& { return owners[std::size_t(i - base)]; };
    std::vector<std::optional<char32_t>>& chars = work.chars;  // per glyph of the current run
    if (into == nullptr) {
        text.reserve(line.glyphs.size());
    }

    for (const MappedRun& run : line.runs) {
        const int first = run.firstGlyph;
        const int count = run.glyphCount;
        const int runStart = std::clamp(run.start, 0, lineLength);
        const int runEnd = std::clamp(run.start + run.length, runStart, lineLength);

        chars.clear();
        bool anyFallback = false;
        bool anyShared = false;
        // A glyph that several code points give, unless the one found is what its cluster
        // begins with.
        auto typedAt = [&](int g, char32_t c) {
            const int cluster =
                haveClusters ? line.glyphs[static_cast<std::size_t>(g)].cluster : -1;
            return cluster >= runStart && cluster < runEnd &&
                   lineText[static_cast<std::size_t>(cluster)] == c;
        };
        auto mayBeOther = [&](int g, char32_t c) {
            return (GlyphEntry(font, workspace, line.glyphs[static_cast<std::size_t>(g)].id) &
                    kGlyphShared) != 0 &&
                   !typedAt(g, c);
        };
        for (int g = first; g < first + count; ++g) {
            const GlyphId glyph = line.glyphs[static_cast<std::size_t>(g)].id;
            const std::uint32_t entry = GlyphEntry(font, workspace, glyph);
            if ((entry & kGlyphNoChar) != 0) {
                chars.emplace_back();
                anyFallback = true;
                continue;
            }
            const char32_t c = entry & kGlyphChar;
            chars.emplace_back(c);
            anyFallback = anyFallback || IsControlCharacter(c);
            anyShared = anyShared || ((entry & kGlyphShared) != 0 && !typedAt(g, c));
        }
        anyFallback = anyFallback && haveClusters;
        anyShared = anyShared && haveClusters;
        // A glyph's cluster when it lies in the run, else -1.
        auto clusterOf = [&](int g) {
            const int cluster = line.glyphs[static_cast<std::size_t>(g)].cluster;
            return cluster >= runStart && cluster < runEnd ? cluster : -1;
        };
        // The clusters of the run: each reaches to the next one's start, and the first one
        // also holds what the shaper left before it (characters it dropped).
        int firstCluster = runEnd;
        if (anyFallback || anyShared) {
            flags.resize(static_cast<std::size_t>(top - base));
            clusterEnds.resize(flags.size());
            owners.resize(flags.size());
            std::fill(flags.begin() + (runStart - base), flags.begin() + (runEnd - base),
                      std::uint8_t(0));
            for (int g = first; g < first + count; ++g) {
                if (const int cluster = clusterOf(g); cluster >= 0) {
                    flagAt(cluster) |= kClusterStart;
                    firstCluster = std::min(firstCluster, cluster);
                }
            }
            for (int i = runEnd - 1, end = runEnd; i >= runStart; --i) {
                if ((flagAt(i) & kClusterStart) != 0) {
                    endAt(i) = end;
                    end = i;
                }
            }
        }
        // Where several code points give a glyph, what was typed is written back.
        for (int g = first; anyShared && g < first + count; ++g) {
            std::optional<char32_t>& ch = chars[static_cast<std::size_t>(g - first)];
            if (const int cluster = clusterOf(g); ch && cluster >= 0 && mayBeOther(g, *ch)) {
                ch = writer.Typed(cluster == firstCluster ? runStart : cluster, endAt(cluster),
                                  line.glyphs[static_cast<std::size_t>(g)].id, *ch);
            }
        }
        if (anyFallback) {
            for (int g = first; g < first + count; ++g) {
                const int cluster = clusterOf(g);
                if (cluster < 0) {
                    continue;
                }
                const std::optional<char32_t>& ch = chars[static_cast<std::size_t>(g - first)];
                std::uint8_t& flag = flagAt(cluster);
                if (!ch) {
                    flag |= kFallsBack;
                    if (line.glyphs[static_cast<std::size_t>(g)].id != 0) {
                        flag |= kShapedForm;
                    }
                } else if (IsControlCharacter(*ch) &&
                           !writer.Holds(cluster == firstCluster ? runStart : cluster,
                                         endAt(cluster), *ch)) {
                    flag |= kFallsBack;  // a control character comes back only for itself
                }
            }
            // A lam and an alef in clusters of their own, neither with a code point, are what
            // the font draws for the ligature: written as one, so the ligature's form can be.
            for (int i = runStart, previous = -1; line.ligatures && i < runEnd; ++i) {
                std::uint8_t& flag = flagAt(i);
                if ((flag & kClusterStart) == 0) {
                    continue;
                }
                if (previous >= 0 && (flag & kFallsBack) != 0 &&
                    (flagAt(previous) & (kFallsBack | kMerged)) == kFallsBack &&
                    writer.LamAlefAcross(previous == firstCluster ? runStart : previous,
                                         endAt(previous), i, endAt(i))) {
                    flag |= kMerged;
                    ownerAt(i) = previous;
                    flagAt(previous) |= flag & kShapedForm;
                    endAt(previous) = endAt(i);
                }
                previous = i;
            }
        }

        const bool lastToFirst = reverseLetters && run.rightToLeft;
        const bool fillFirst = reverseLetters != run.rightToLeft;
        const bool clusterReversed = run.rightToLeft && !reverseLetters;
        if (!anyFallback && !justify && fillSlots == nullptr) {
            // Glyph for code point, nothing to fill: only what has no code point is left out.
            // The run is written in place, two code units a glyph at most.
            const std::size_t at = text.size();
            text.resize(at + 2 * static_cast<std::size_t>(count));
            char16_t* const begin = text.data() + at;
            char16_t* put = begin;
            for (int k = 0; k < count; ++k) {
                const std::optional<char32_t>& ch =
                    chars[static_cast<std::size_t>(lastToFirst ? count - 1 - k : k)];
                if (!ch || IsControlCharacter(*ch)) {
                    out.glyphForGlyph = false;
                } else if (const char32_t c = *ch; c < 0x10000) {
                    *put++ = static_cast<char16_t>(c);
                } else {
                    *put++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
                    *put++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
                }
            }
            text.resize(at + static_cast<std::size_t>(put - begin));
            continue;
        }
        for (int k = 0; k < count; ++k) {
            const int r = lastToFirst ? count - 1 - k : k;  // in the run
            const auto g = static_cast<std::size_t>(first + r);
            const std::optional<char32_t>& ch = chars[static_cast<std::size_t>(r)];
            int cluster = anyFallback ? clusterOf(first + r) : -1;
            if (cluster >= 0 && (flagAt(cluster) & kMerged) != 0) {
                cluster = ownerAt(cluster);
            }
            const bool fallsBack = cluster >= 0 && (flagAt(cluster) & kFallsBack) != 0;
            // No code point of its own and no cluster to stand in for it, or a control
            // character that no cluster shows to be the glyph's own.
            if (!fallsBack && (!ch || (IsControlCharacter(*ch) && cluster < 0))) {
                out.glyphForGlyph = false;
                continue;
            }
            out.glyphForGlyph = out.glyphForGlyph && !fallsBack;

            char32_t fillChar = 0;
            int fillCount = 0;
            const std::uint8_t cls = line.glyphs[g].justification & 0x0F;
            const bool slot = fillSlots != nullptr && cls != kJustifyNone;
            if (fillSlots == nullptr && justify && g < line.justifiedAdvances.size()) {
                const int extra = line.justifiedAdvances[g] - line.glyphs[g].advance;
                const bool blanks = FillsWithBlanks(cls);
                const std::optional<char32_t> filler = blanks ? fill.blank : fill.kashida;
                if (filler && *filler != 0) {
                    fillChar = *filler;
                    fillCount = FillCount(extra, blanks ? fill.blankWidth : fill.kashidaWidth);
                }
            }
            auto writePiece = [&] {
                if (!fallsBack) {
                    AppendUtf16(text, *ch);
                    return;
                }
                std::uint8_t& flag = flagAt(cluster);
                if ((flag & kWritten) != 0) {
                    return;  // written with the cluster's first glyph of the walk
                }
                flag |= kWritten;
                const bool forms =
                    writer.Write(cluster == firstCluster ? runStart : cluster, endAt(cluster),
                                 clusterReversed, run.rightToLeft ? line.mirror : nullptr, text);
                // A character the font lacks is the missing-glyph case, not this one.
                if ((flag & kShapedForm) != 0) {
                    (forms ? out.usedPresentationForms : out.usedPlainLetters) = true;
                }
            };
            auto writeFill = [&] {
                if (slot) {
                    fillSlots->push_back({text.size() - textStart, static_cast<int>(g)});
                }
                for (int n = fillCount; n > 0; --n) {
                    AppendUtf16(text, fillChar);
                }
            };
            if (fillFirst) {
                writeFill();
                writePiece();
            } else {
                writePiece();
                writeFill();
            }
        }
    }
    return out;
}

}  // namespace tazu
