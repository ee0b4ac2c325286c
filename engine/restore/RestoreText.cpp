#include "RestoreText.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "BidiClasses.h"
#include "Convert.h"
#include "HarfBuzzScriptEngine.h"
#include "JoinedForms.h"
#include "LineLayout.h"
#include "RestoreTextFont.h"
#include "TextPreparation.h"

namespace tazu {

namespace {

constexpr char16_t kZwnj = 0x200C;
constexpr char16_t kZwj = 0x200D;
constexpr char16_t kTatweel = 0x0640;
constexpr char16_t kFathatan = 0x064B;

// ZWJs the forms must call for before the options are taken to be wrong for the text.
constexpr int kJoinersAgainstOptions = 2;

// Candidates tried for one line before the first guess is taken as it is.
constexpr int kMaxOrderTries = 6;
// Other readings of a line tried, at most; fewer for long lines, each reading being a few
// passes of the bidi algorithm over the whole line.
constexpr int kMaxReadings = 8;
// The search of one line itemises at most this many times the line, plus the slack: its
// cost grows with the line, linearly, whatever the text.
constexpr std::size_t kSearchPasses = 16;
constexpr std::size_t kSearchSlack = 256;
constexpr std::size_t kReadingUnits = 200000;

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

// Every mirrored character of the span replaced by its mirror image (an involution).
// Arabic letters and their presentation forms: the bulk of every line restored, none of
// them mirrored, all of them Arabic letters to the bidi algorithm.
bool IsArabicLetterOrForm(char16_t c) {
    return (c >= 0x0620 && c <= 0x064A) || (c >= 0x066E && c <= 0x06D3) ||
           (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC);
}

void Mirror(std::u16string& text, std::size_t first, std::size_t count) {
    for (std::size_t i = first; i < first + count; ++i) {
        const char16_t c = text[i];
        if (U16_IS_SURROGATE(c) || IsArabicLetterOrForm(c) || (c < 0x80 && u_isalnum(c))) {
            continue;  // no mirror image, outside the BMP or among letters
        }
        const UChar32 mirrored = u_charMirror(c);
        if (mirrored != c && mirrored <= 0xFFFF) {
            text[i] = char16_t(mirrored);
        }
    }
}

bool IsBreak(char16_t c) {
    return c == u'\r' || c == u'\n';
}

// The runs the layout conversion cuts a line into and walks one by one: the engine's own
// itemisation and merging, without a font.
class LayoutRuns {
  public:
    struct Span {
        std::size_t first = 0;
        std::size_t count = 0;
        bool rtl = false;
        UBiDiLevel level = 0;
    };

    LayoutRuns(const ConversionOptions& options, bool screenOrder)
        : options_(options), screenOrder_(screenOrder), flags_(MakeLineFlags(options)) {}

    bool ScreenOrder() const { return screenOrder_; }

    // The search of a line of `size` code units begins, or has spent its budget.
    void StartSearch() { itemised_ = 0; }
    // A pass over the line made elsewhere (ICU's inverse reordering) counts as well.
    void Charge(std::size_t units) { itemised_ += units; }
    bool Spent(std::size_t size) const { return itemised_ > kSearchPasses * size + kSearchSlack; }

    // Context digits are laid out as the European digits they were typed as, most often:
    // itemise Arabic-Indic digits as European ones.
    bool ContextDigits() const {
        return UsesLayout(options_.conversionMode) &&
               options_.digitMode == DigitMode::ContextDigits;
    }
    void SetEuropeanDigits(bool on) { europeanDigits_ = on; }
    // Right-to-left runs keep each mark after its letter, as the table mode writes them.
    void SetMarksAfterLetters(bool on) { marksAfterLetters_ = on; }

    // `text` with its digits as they are itemised.
    std::u16string AsItemised(std::u16string_view text) const {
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

    // `line` as the user gave it: spaces, not the tabs the layout is handed.
    const std::vector<Span>& Of(std::u16string_view line) {
        // The search asks for the runs of the line it has just walked, most of the time.
        if (haveSpans_ && line == given_ && europeanDigits_ == spansEuropean_) {
            return spans_;
        }
        given_.assign(line);
        itemised_ += line.size();
        spansEuropean_ = europeanDigits_;
        haveSpans_ = true;
        spans_.clear();
        if (line.empty()) {
            return spans_;
        }
        text_ = AsItemised(line);
        // In screen order the spaces are laid out as spaces: a tab would send its
        // neighbours to the base level.
        if (options_.preserveSpaces && !screenOrder_) {
            std::replace(text_.begin(), text_.end(), u' ', u'\t');
        }
        // Room for the items the last line needed, and as many as this one needs where that
        // is not enough: never one item per code unit of a long line.
        int maxItems = std::min(std::max(int(items_.size()), 64), int(text_.size()) + 1);
        int count = 0;
        ScriptStatus status = ScriptStatus::BufferTooSmall;
        for (int tries = 0; tries < 2 && status == ScriptStatus::BufferTooSmall; ++tries) {
            if (items_.size() < std::size_t(maxItems)) {
                items_.resize(std::size_t(maxItems));
            }
            status = engine_.Itemize(text_, flags_, {items_.data(), std::size_t(maxItems)}, count);
            maxItems = std::clamp(count, maxItems + 1, int(text_.size()) + 1);
        }
        if (status != ScriptStatus::Success) {
            const auto level = UBiDiLevel(options_.embedding & 0x1F);
            spans_.push_back({0, line.size(), (level & 1) != 0, level});
            return spans_;
        }
        count = MergeSimpleRuns(engine_, items_, count);
        for (int i = 0; i < count; ++i) {
            const Run& item = items_[std::size_t(i)];
            spans_.push_back(
                {std::size_t(item.start), std::size_t(item.length), item.Rtl(), item.level});
        }
        return spans_;
    }

    // Runs in the order they are written: their own order, or their order on screen.
    std::vector<std::size_t> WriteOrder(const std::vector<Span>& spans) {
        std::vector<std::size_t> order(spans.size());
        if (!screenOrder_ || spans.empty()) {
            for (std::size_t i = 0; i < order.size(); ++i) {
                order[i] = i;
            }
            return order;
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
        return order;
    }

    // The line that `walked` (word order undone) is the walk of, if `spans` are its runs.
    std::u16string Undo(std::u16string_view walked, const std::vector<Span>& spans) {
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
        for (std::size_t index : WriteOrder(spans)) {
            const Span& span = spans[index];
            std::u16string piece(walked.substr(std::min(at, walked.size()), span.count));
            at += span.count;
            ApplyToSpan(piece, {0, piece.size(), span.rtl, span.level});
            line.replace(span.first, piece.size(), piece);
        }
        return line;
    }

    // `line` with its digits as the layout draws them: context digits take the script of
    // the nearest strong character before them (at the start, the line's direction).
    std::u16string Shown(std::u16string_view line) const {
        std::u16string shown = AsItemised(line);
        if (!ContextDigits()) {
            return shown;
        }
        bool arabic = (BaseLevel() & 1) != 0;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const char16_t c = shown[i];
            if (c >= u'0' && c <= u'9') {
                if (arabic) {
                    shown[i] = char16_t(0x0660 + (c - u'0'));
                }
                continue;
            }
            UChar32 cp = c;
            if (U16_IS_LEAD(c) && i + 1 < shown.size() && U16_IS_TRAIL(shown[i + 1])) {
                cp = U16_GET_SUPPLEMENTARY(c, shown[i + 1]);
            }
            const UCharDirection dir =
                IsArabicLetterOrForm(c) ? U_RIGHT_TO_LEFT_ARABIC : u_charDirection(cp);
            if (dir == U_LEFT_TO_RIGHT || dir == U_RIGHT_TO_LEFT || dir == U_RIGHT_TO_LEFT_ARABIC) {
                arabic = dir == U_RIGHT_TO_LEFT_ARABIC;
            }
        }
        return shown;
    }

    // What the layout's walk makes of a logical line, in order only: the right-to-left runs
    // mirrored and (unless the letters are reversed) reversed, then the word order; the
    // digits as they are drawn.
    std::u16string Walk(std::u16string_view typed) {
        Of(typed);
        const std::u16string line = Shown(typed);
        std::u16string walked;
        walked.reserve(line.size());
        for (std::size_t index : WriteOrder(spans_)) {
            const Span& span = spans_[index];
            const std::size_t at = walked.size();
            walked.append(std::u16string_view(line).substr(span.first, span.count));
            ApplyToSpan(walked, {at, span.count, span.rtl, span.level});
        }
        return ReversesWords() ? ReverseWordOrder(walked) : walked;
    }

    bool ReversesWords() const { return options_.reverseWords && !screenOrder_; }
    int BaseLevel() const { return options_.embedding & 0x1F; }
    bool Mirrors() const { return !options_.keepBracketDirection; }

    // The walk of one span; it is its own inverse.
    void ApplyToSpan(std::u16string& text, const Span& span) const {
        if (!span.rtl) {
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

  private:
    ConversionOptions options_;
    bool screenOrder_ = false;
    bool europeanDigits_ = false;
    bool marksAfterLetters_ = false;
    HarfBuzzScriptEngine engine_;
    LineFlags flags_;
    std::size_t itemised_ = 0;  // code units itemised since the line's search began
    std::u16string given_;      // the line `spans_` are the runs of
    bool haveSpans_ = false;
    bool spansEuropean_ = false;
    std::u16string text_;
    std::vector<Run> items_;
    std::vector<Span> spans_;
    std::vector<UBiDiLevel> levels_;
    std::vector<std::int32_t> visual_;
};

// Digits the conversion turned into Arabic-Indic digits, put back.
void RestoreEuropeanDigits(std::u16string& line, std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i) {
        if (line[i] >= 0x0660 && line[i] <= 0x0669) {
            line[i] = char16_t(u'0' + (line[i] - 0x0660));
        }
    }
}

// ICU's inverse of the bidi reordering: the logical text that the bidi algorithm would
// show as `visual`. A first guess for a line in screen order.
std::u16string InverseReordered(std::u16string_view visual, UBiDiLevel level, bool mirror,
                                UBiDiReorderingMode mode) {
    UniqueBidi bidi{ubidi_open()};
    if (!bidi || visual.empty()) {
        return std::u16string(visual);
    }
    ubidi_setReorderingMode(bidi.get(), mode);
    UErrorCode error = U_ZERO_ERROR;
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(visual.data()),
                  std::int32_t(visual.size()), level, nullptr, &error);
    std::u16string logical(visual.size() * 2 + 8, u'\0');
    const std::int32_t written =
        ubidi_writeReordered(bidi.get(), reinterpret_cast<UChar*>(logical.data()),
                             std::int32_t(logical.size()), mirror ? UBIDI_DO_MIRRORING : 0, &error);
    if (U_FAILURE(error) || written < 0) {
        return std::u16string(visual);
    }
    logical.resize(std::size_t(written));
    return logical;
}

// Positions of the brackets of `text` that have no partner.
std::vector<std::size_t> UnpairedBrackets(std::u16string_view text) {
    std::vector<std::size_t> open;
    std::vector<std::size_t> unpaired;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        switch (u_getIntPropertyValue(c, UCHAR_BIDI_PAIRED_BRACKET_TYPE)) {
            case U_BPT_OPEN:
                open.push_back(i);
                break;
            case U_BPT_CLOSE:
                if (!open.empty() && u_getBidiPairedBracket(text[open.back()]) == UChar32(c)) {
                    open.pop_back();
                } else {
                    unpaired.push_back(i);
                }
                break;
            default:
                break;
        }
    }
    unpaired.insert(unpaired.end(), open.begin(), open.end());
    return unpaired;
}

bool IsLatinLetter(char16_t c) {
    return !U16_IS_SURROGATE(c) && u_charDirection(c) == U_LEFT_TO_RIGHT && u_isalpha(c);
}

bool IsClauseEnd(char16_t c) {
    return c == u'!' || c == u'.' || c == u',' || c == u':' || c == 0x060C || c == 0x061B ||
           c == 0x061F || c == u'?' || c == u';';
}

bool IsAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Whether a printf placeholder starts at `i` (a percent sign): "%s", "%d", "%1$s", "%-5.2f".
bool IsPlaceholder(std::u16string_view text, std::size_t i) {
    std::size_t k = i + 1;
    while (k < text.size() &&
           ((text[k] >= u'0' && text[k] <= u'9') || text[k] == u'$' || text[k] == u'-' ||
            text[k] == u'+' || text[k] == u'#' || text[k] == u'.' || text[k] == u'\'')) {
        ++k;
    }
    if (k < text.size() && (text[k] == u'l' || text[k] == u'h' || text[k] == u'z') &&
        k + 1 < text.size() && IsAsciiLetter(text[k + 1])) {
        ++k;
    }
    return k < text.size() && IsAsciiLetter(text[k]);
}

// How unlike typed text `text` looks. Twice: a bracket without a partner. Once each: a
// bracket with a space on its inner side, a pair with nothing inside, a percent or other
// number sign apart from every digit and no placeholder, punctuation after a space or at
// the start of the line, and a number written before the Latin word it follows when typed
// ("10 Windows" where "Windows 10" was meant).
int TextOddness(std::u16string_view text) {
    int oddness = 2 * int(UnpairedBrackets(text).size());
    auto isDigit = [&](std::size_t i) { return i < text.size() && u_isdigit(text[i]); };
    bool lineStart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const auto type = u_getIntPropertyValue(c, UCHAR_BIDI_PAIRED_BRACKET_TYPE);
        if (type == U_BPT_OPEN && i + 1 < text.size()) {
            oddness += text[i + 1] == u' ' || u_getBidiPairedBracket(c) == UChar32(text[i + 1]);
        } else if (type == U_BPT_CLOSE && i > 0) {
            oddness += text[i - 1] == u' ';
        } else if (u_charDirection(c) == U_EUROPEAN_NUMBER_TERMINATOR) {
            oddness += !isDigit(i + 1) && (i == 0 || !isDigit(i - 1)) &&
                       !(c == u'%' && IsPlaceholder(text, i));
        } else if (IsClauseEnd(c) && (lineStart || (i > 0 && text[i - 1] == u' '))) {
            ++oddness;
        } else if (isDigit(i) && (i == 0 || !isDigit(i - 1))) {
            std::size_t end = i;
            while (isDigit(end) ||
                   (end + 1 < text.size() && text[end] == u'.' && isDigit(end + 1))) {
                ++end;
            }
            const bool latinAfter =
                end + 1 < text.size() && text[end] == u' ' && IsLatinLetter(text[end + 1]);
            const bool latinBefore = i >= 2 && text[i - 1] == u' ' && IsLatinLetter(text[i - 2]);
            oddness += latinAfter && !latinBefore && (i == 0 || !IsLatinLetter(text[i - 1]));
        }
        lineStart = lineStart && c == u' ';
    }
    return oddness;
}

bool IsStrongOrDigit(char16_t c) {
    const UCharDirection dir = u_charDirection(c);
    return dir == U_LEFT_TO_RIGHT || dir == U_RIGHT_TO_LEFT || dir == U_RIGHT_TO_LEFT_ARABIC ||
           dir == U_EUROPEAN_NUMBER || dir == U_ARABIC_NUMBER || U16_IS_SURROGATE(c);
}

// The logical line whose walk gives `walked`. The walk writes every run whole, so a guess
// whose runs are the true ones gives the true line: cut `walked` into the guess's runs in
// the order they are written, undo each and put it back in its place. Each guess's runs
// make the next guess, until one walks back to `walked`; where none does, the first guess
// stands. Where several lines walk to the same text (a bracket between a left-to-right run
// and a number is written alike from either side), the one whose brackets look most like
// written text wins.
struct Reading {
    std::u16string line;
    bool verified = false;
    int oddness = 0;
};

Reading SearchRunOrder(std::u16string_view walked, LayoutRuns& runs) {
    const std::u16string target =
        runs.ReversesWords() ? ReverseWordOrder(walked) : std::u16string(walked);
    std::optional<std::u16string> first;
    auto solve = [&](std::u16string guess) -> std::optional<std::u16string> {
        for (int attempt = 0;
             attempt < kMaxOrderTries && !(attempt > 0 && runs.Spent(target.size())); ++attempt) {
            std::u16string next = runs.Undo(target, runs.Of(guess));
            if (runs.Walk(next) == walked) {
                return next;
            }
            if (!first) {
                first = next;
            }
            if (next == guess) {
                break;
            }
            guess = std::move(next);
        }
        return std::nullopt;
    };

    // The first guesses: in screen order ICU's inverse reorderings, each made only where the
    // ones before found no line that looks typed; then the text itself.
    static constexpr UBiDiReorderingMode kInverseModes[] = {
        UBIDI_REORDER_INVERSE_LIKE_DIRECT, UBIDI_REORDER_INVERSE_NUMBERS_AS_L,
        UBIDI_REORDER_INVERSE_FOR_NUMBERS_SPECIAL};
    const std::size_t seedCount = runs.ScreenOrder() ? std::size(kInverseModes) + 1 : 1;
    std::u16string found;
    bool solved = false;
    int oddness = 0;
    for (std::size_t k = 0; k < seedCount && !(k > 0 && runs.Spent(target.size())); ++k) {
        if (k + 1 < seedCount) {
            runs.Charge(target.size());
        }
        const std::u16string seed =
            k + 1 == seedCount
                ? target
                : InverseReordered(runs.AsItemised(target), UBiDiLevel(runs.BaseLevel()),
                                   runs.Mirrors(), kInverseModes[k]);
        if (std::optional<std::u16string> line = solve(seed)) {
            const int odd = TextOddness(*line);
            if (!solved || odd < oddness) {
                found = std::move(*line);
                oddness = odd;
                solved = true;
            }
            if (oddness == 0) {
                break;
            }
        }
    }
    if (!solved) {
        return {first.value_or(target), false, 0};
    }
    // Other readings, each as a new first guess: a bracket turned the other way, or a
    // character that is neither letter nor digit moved into the run beside it. The reading
    // that looks most like written text wins.
    const int maxReadings =
        std::min<int>(kMaxReadings, int(kReadingUnits / std::max<std::size_t>(1, target.size())));
    int solves = 0;
    auto tryReading = [&](std::u16string seed) {
        ++solves;
        std::optional<std::u16string> other = solve(std::move(seed));
        if (other && TextOddness(*other) < oddness) {
            found = std::move(*other);
            oddness = TextOddness(found);
            return true;
        }
        return false;
    };
    auto more = [&] { return solves < maxReadings && !runs.Spent(target.size()); };
    for (bool better = true; better && oddness > 0 && more();) {
        better = false;
        for (std::size_t i = 0; !better && i < found.size() && more(); ++i) {
            if (u_getIntPropertyValue(found[i], UCHAR_BIDI_PAIRED_BRACKET_TYPE) != U_BPT_NONE) {
                std::u16string seed = found;
                Mirror(seed, i, 1);
                better = tryReading(std::move(seed));
            }
        }
        const std::vector<LayoutRuns::Span> spans = runs.Of(found);
        for (std::size_t k = 0; !better && k + 1 < spans.size() && more(); ++k) {
            for (const bool toLeft : {true, false}) {
                std::vector<LayoutRuns::Span> shifted = spans;
                LayoutRuns::Span& left = shifted[k];
                LayoutRuns::Span& right = shifted[k + 1];
                const std::size_t moved = toLeft ? right.first : left.first + left.count - 1;
                if ((toLeft ? right.count : left.count) < 2 || IsStrongOrDigit(found[moved])) {
                    continue;
                }
                if (toLeft) {
                    ++left.count;
                    ++right.first;
                    --right.count;
                } else {
                    --left.count;
                    --right.first;
                    ++right.count;
                }
                if ((better = tryReading(runs.Undo(target, shifted)))) {
                    break;
                }
            }
        }
    }
    return {found, true, oddness};
}

bool IsArabicIndicDigit(char16_t c) {
    return c >= 0x0660 && c <= 0x0669;
}

// Context digits draw a European digit after an Arabic letter as an Arabic-Indic one, so
// which of the two was typed cannot be known: a number that stands inside a left-to-right
// block (touching a Latin letter, as in "12B", or with a decimal point, as in "3.11") is
// taken to be typed with European digits, one between Arabic words with Arabic-Indic digits.
// The choice is kept only where the line still walks to `walked`.
std::u16string TypedDigits(const std::u16string& line, std::u16string_view walked,
                           LayoutRuns& runs) {
    std::u16string typed = line;
    for (std::size_t i = 0; i < typed.size();) {
        if (!IsArabicIndicDigit(typed[i])) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        bool decimal = false;
        while (end < typed.size()) {
            if (IsArabicIndicDigit(typed[end])) {
                ++end;
            } else if (typed[end] == u'.' && end + 1 < typed.size() &&
                       IsArabicIndicDigit(typed[end + 1])) {
                decimal = true;
                end += 2;
            } else {
                break;
            }
        }
        const bool latin = (i > 0 && IsLatinLetter(typed[i - 1])) ||
                           (end < typed.size() && IsLatinLetter(typed[end]));
        if (latin || decimal) {
            RestoreEuropeanDigits(typed, i, end);
        }
        i = end;
    }
    std::u16string european = line;
    RestoreEuropeanDigits(european, 0, european.size());
    const std::u16string* const candidates[] = {&typed, &line, &european};
    for (const std::u16string* candidate : candidates) {
        if (runs.Walk(*candidate) == walked) {
            return *candidate;
        }
    }
    return line;
}

bool IsArabicLetterOrFormAt(std::u16string_view text, std::size_t i) {
    return IsArabicLetterOrForm(text[i]);
}

// Where a long line written run after run may be cut, so that each piece is searched alone:
// between an Arabic letter and a Latin one side by side (always two runs), outside every
// bracket pair as the bidi algorithm pairs them, at most one cut in `every` code units.
// None in a line with explicit embeddings or isolates.
std::vector<std::size_t> RunCuts(std::u16string_view text, std::size_t every) {
    std::vector<std::size_t> cuts;
    for (const char16_t c : text) {
        if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
            return cuts;
        }
    }
    // Bracket pairs: a stack of 63 openings at most, as the bidi algorithm keeps.
    std::vector<int> depth(text.size() + 1, 0);  // pairs open across the gap before i
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const auto type = u_getIntPropertyValue(c, UCHAR_BIDI_PAIRED_BRACKET_TYPE);
        if (type == U_BPT_OPEN) {
            if (open.size() == 63) {
                break;  // the algorithm pairs no bracket past this one
            }
            open.push_back(i);
        } else if (type == U_BPT_CLOSE) {
            for (std::size_t k = open.size(); k-- > 0;) {
                if (u_getBidiPairedBracket(text[open[k]]) == UChar32(c)) {
                    ++depth[open[k] + 1];
                    --depth[i + 1];
                    open.resize(k);
                    break;
                }
            }
        }
    }
    int enclosing = 0;
    std::size_t last = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        enclosing += depth[i];
        if (enclosing != 0 || i - last < every) {
            continue;
        }
        // Spaces between the two letters belong to the Latin side: a right-to-left run
        // written reversed would have put its own spaces at its far end.
        auto latinAfter = [&](std::size_t k) {
            while (k < text.size() && text[k] == u' ') {
                ++k;
            }
            return k < text.size() && IsAsciiLetter(text[k]);
        };
        auto latinBefore = [&](std::size_t k) {  // k: one past
            while (k > 0 && text[k - 1] == u' ') {
                --k;
            }
            return k > 0 && IsAsciiLetter(text[k - 1]);
        };
        if ((IsArabicLetterOrFormAt(text, i - 1) && latinAfter(i)) ||
            (IsArabicLetterOrFormAt(text, i) && latinBefore(i))) {
            cuts.push_back(i);
            last = i;
        }
    }
    return cuts;
}

std::u16string UndoRunOrderOf(std::u16string_view walked, LayoutRuns& runs);

// A long line written run after run in their own order is searched a piece at a time:
// its cost and the memory it holds stay within the piece.
std::u16string UndoRunOrder(std::u16string_view walked, LayoutRuns& runs) {
    constexpr std::size_t kPiece = 2048;
    if (walked.size() <= 2 * kPiece || runs.ScreenOrder() || runs.ReversesWords()) {
        return UndoRunOrderOf(walked, runs);
    }
    std::u16string line;
    line.reserve(walked.size());
    std::size_t start = 0;
    for (const std::size_t cut : RunCuts(walked, kPiece)) {
        line += UndoRunOrderOf(walked.substr(start, cut - start), runs);
        start = cut;
    }
    line += UndoRunOrderOf(walked.substr(start), runs);
    return line;
}

std::u16string UndoRunOrderOf(std::u16string_view walked, LayoutRuns& runs) {
    runs.StartSearch();
    Reading best = SearchRunOrder(walked, runs);
    const bool arabicIndic = std::any_of(walked.begin(), walked.end(),
                                         [](char16_t c) { return c >= 0x0660 && c <= 0x0669; });
    if (arabicIndic && runs.ContextDigits()) {
        // Read with the digits as typed European ones too, unless the reading found looks
        // typed already.
        if ((!best.verified || best.oddness > 0) && !runs.Spent(walked.size())) {
            runs.SetEuropeanDigits(true);
            Reading european = SearchRunOrder(walked, runs);
            runs.SetEuropeanDigits(false);
            if (european.verified && (!best.verified || european.oddness <= best.oddness)) {
                best = std::move(european);
            }
        }
        if (best.verified) {
            return TypedDigits(best.line, walked, runs);
        }
    }
    return best.line;
}

// Joining as the forms show it.
enum class Form { Unknown, Isolated, Initial, Medial, Final };

struct Unit {
    std::u16string text;  // the letters or the mark it stands for
    Form form = Form::Unknown;
    UJoiningType first = U_JT_NON_JOINING;  // joining type of its first and last letter
    UJoiningType last = U_JT_NON_JOINING;
    bool ligatureOfLamAlef = false;
};

bool IsTransparent(const Unit& u) {
    return u.first == U_JT_TRANSPARENT;
}

bool JoinsBackward(UJoiningType t) {
    return t == U_JT_DUAL_JOINING || t == U_JT_RIGHT_JOINING || t == U_JT_JOIN_CAUSING;
}

bool JoinsForward(UJoiningType t) {
    return t == U_JT_DUAL_JOINING || t == U_JT_LEFT_JOINING || t == U_JT_JOIN_CAUSING;
}

bool ShowsJoinBackward(Form f) {
    return f == Form::Final || f == Form::Medial;
}

bool ShowsJoinForward(Form f) {
    return f == Form::Initial || f == Form::Medial;
}

bool ShowsBreakBackward(Form f) {
    return f == Form::Initial || f == Form::Isolated;
}

bool ShowsBreakForward(Form f) {
    return f == Form::Final || f == Form::Isolated;
}

// The joining type of the first or last character of `text` that is not a mark.
UJoiningType JoiningTypeAt(std::u16string_view text, bool last) {
    UJoiningType type = U_JT_NON_JOINING;
    for (std::size_t i = 0; i < text.size();) {
        UChar32 c = 0;
        U16_NEXT(text.data(), i, text.size(), c);
        const auto t = UJoiningType(u_getIntPropertyValue(c, UCHAR_JOINING_TYPE));
        if (t == U_JT_TRANSPARENT && type != U_JT_NON_JOINING) {
            continue;
        }
        type = t;
        if (!last && t != U_JT_TRANSPARENT) {
            break;
        }
    }
    return type;
}

// A space or tatweel followed by marks only.
bool IsMarkForm(std::u16string_view decomposition) {
    if (decomposition.size() < 2 || (decomposition[0] != u' ' && decomposition[0] != kTatweel)) {
        return false;
    }
    for (char16_t c : decomposition.substr(1)) {
        if (u_charType(c) != U_NON_SPACING_MARK) {
            return false;
        }
    }
    return true;
}

// A presentation form's letters and form; nothing for every other character.
std::optional<Unit> PresentationForm(UChar32 c) {
    const PresentationFormEntry* entry = FindPresentationForm(char32_t(c));
    if (entry == nullptr) {
        return std::nullopt;
    }
    Unit unit;
    unit.text.assign(entry->letters);
    // The forms of marks (U+FE70..., the shadda ligatures) stand for the marks alone: the
    // space or tatweel they decompose with is how a mark is drawn by itself or on a joined
    // letter, not a character of the text.
    if (IsMarkForm(unit.text)) {
        unit.text.erase(0, 1);
    }
    switch (entry->form) {
        case JoiningForm::Initial:
            unit.form = Form::Initial;
            break;
        case JoiningForm::Medial:
            unit.form = Form::Medial;
            break;
        case JoiningForm::Final:
            unit.form = Form::Final;
            break;
        default:
            unit.form = Form::Isolated;
            break;
    }
    unit.first = JoiningTypeAt(unit.text, false);
    unit.last = JoiningTypeAt(unit.text, true);
    unit.ligatureOfLamAlef = entry->kind == FormKind::LamAlef;
    return unit;
}

// What a line's folding needs to know of the whole line when it folds the line in pieces.
struct LineTraits {
    bool forms = false;    // it holds presentation forms
    bool persian = false;  // it is written with Persian letters
};

bool HasForm(const std::vector<Unit>& units) {
    return std::any_of(units.begin(), units.end(),
                       [](const Unit& u) { return u.form != Form::Unknown; });
}

std::vector<Unit> Units(std::u16string_view line, const std::optional<LineTraits>& traits) {
    std::vector<Unit> units;
    for (std::size_t i = 0; i < line.size();) {
        const std::size_t start = i;
        UChar32 c = 0;
        U16_NEXT(line.data(), i, line.size(), c);
        if (std::optional<Unit> form = PresentationForm(c)) {
            units.push_back(std::move(*form));
            continue;
        }
        Unit unit;
        unit.text.assign(line.substr(start, i - start));
        unit.first = unit.last = UJoiningType(u_getIntPropertyValue(c, UCHAR_JOINING_TYPE));
        units.push_back(std::move(unit));
    }
    // A font draws a letter standing alone with the glyph of the letter itself, so in a line
    // written in forms a letter that has forms stands for its isolated form.
    const bool forms = traits ? traits->forms : HasForm(units);
    for (Unit& u : units) {
        if (forms && u.form == Form::Unknown && u.text.size() == 1 &&
            (JoinsForward(u.first) || JoinsBackward(u.first)) && u.first != U_JT_JOIN_CAUSING &&
            tazu::PresentationForm(u.text[0], JoiningForm::Isolated) != 0) {
            u.form = Form::Isolated;
        }
    }
    return units;
}

bool IsPersianLetter(char16_t c) {
    return c == 0x067E || c == 0x0686 || c == 0x0698 || c == 0x06A9 || c == 0x06AF || c == 0x06CC;
}

// A font may give a ligature with Persian yeh the code point of the ligature with alef
// maksura or Arabic yeh, whose glyph looks the same; in a line written with Persian letters
// the ligature stands for Persian yeh.
bool HasPersianLetter(const std::vector<Unit>& units) {
    for (const Unit& u : units) {
        for (char16_t c : u.text) {
            if (IsPersianLetter(c)) {
                return true;
            }
        }
    }
    return false;
}

void SpellLigaturesPersian(std::vector<Unit>& units, const std::optional<LineTraits>& traits) {
    if (!(traits ? traits->persian : HasPersianLetter(units))) {
        return;
    }
    for (Unit& u : units) {
        if (u.text.size() < 2 || u.form == Form::Unknown) {
            continue;
        }
        for (char16_t& c : u.text) {
            if (c == 0x0649 || c == 0x064A) {
                c = 0x06CC;
            }
        }
    }
}

// U+FDF2 decomposes to the whole word «الله», but many fonts draw it as «لله» only and
// shape the word as an alef followed by that ligature: after an alef, the ligature stands
// for the rest of the word.
void FoldAllahAfterAlef(std::vector<Unit>& units) {
    static constexpr char16_t kAllah[] = u"\u0627\u0644\u0644\u0647";
    const Unit* previous = nullptr;
    for (Unit& u : units) {
        if (IsTransparent(u)) {
            continue;
        }
        if (u.text == kAllah && u.form != Form::Unknown && previous &&
            previous->text == u"\u0627") {
            u.text.erase(0, 1);
            u.first = U_JT_DUAL_JOINING;
        }
        previous = &u;
    }
}

// The joiner to put between two neighbouring letters, or 0. A join or break counts only
// where the forms show it and neither form contradicts it (fonts may share one glyph
// between two forms, so one form alone can mislead).
char16_t JoinerBetween(const Unit* before, const Unit* after) {
    const Form a = before ? before->form : Form::Unknown;
    const Form b = after ? after->form : Form::Unknown;
    const bool canJoin =
        before && after && JoinsForward(before->last) && JoinsBackward(after->first);
    if (canJoin) {
        const bool shownJoined = ShowsJoinForward(a) || ShowsJoinBackward(b);
        const bool shownApart = ShowsBreakForward(a) || ShowsBreakBackward(b);
        return !shownJoined && shownApart ? kZwnj : 0;
    }
    const bool shownJoined = (before && ShowsJoinForward(a) && !ShowsBreakBackward(b)) ||
                             (after && ShowsJoinBackward(b) && !ShowsBreakForward(a));
    return shownJoined ? kZwj : 0;
}

bool IsJoinControl(const Unit& u) {
    return u.text.size() == 1 && (u.text[0] == kZwnj || u.text[0] == kZwj);
}

// The justification fill out of a line: the kashidas, and every run of blanks made one.
void RemoveJustificationFill(std::u16string& line) {
    std::u16string kept;
    kept.reserve(line.size());
    for (char16_t c : line) {
        if (c == kTatweel || (c == u' ' && !kept.empty() && kept.back() == u' ')) {
            continue;
        }
        kept += c;
    }
    line = std::move(kept);
}

// Private Use code points of the BMP, or of the planes beyond it.
bool HasPrivateUse(std::u16string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char16_t c) { return c >= 0xE000 && c <= 0xF8FF; }) ||
           std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 0xDB80; });
}

bool HasEscape(std::u16string_view text) {
    for (std::size_t i = text.find(u'\\'); i != std::u16string_view::npos;
         i = text.find(u'\\', i + 1)) {
        if (EscapedCodeUnitAt(text, i)) {
            return true;
        }
    }
    return false;
}

// Whether the conversion wrote each line in its order on screen.
bool ScreenOrder(const ConversionOptions& options) {
    return options.bidiVisualOrder;
}

class LineRestorer {
  public:
    explicit LineRestorer(const ConversionOptions& options)
        : options_(options), runs_(options, ScreenOrder(options)) {}

    std::u16string Restore(std::u16string_view line) {
        std::u16string text(line);
        const bool layout = UsesLayout(options_.conversionMode);
        if (options_.digitMode == DigitMode::ArabicDigits) {
            RestoreEuropeanDigits(text, 0, text.size());
        }
        if (layout && options_.justify) {
            RemoveJustificationFill(text);
        }
        switch (options_.conversionMode) {
            case ConversionMode::LayoutOnly:
            case ConversionMode::TableThenLayout:
                text = UndoRunOrder(text, runs_);
                return Fold(text);
            case ConversionMode::TableOnly:
                if (runs_.ScreenOrder()) {
                    // Written by this program, or by one that turned the marks round too.
                    runs_.SetMarksAfterLetters(!MarksBeforeTheirLetters(text));
                    text = UndoRunOrder(text, runs_);
                }
                return Fold(text);
            case ConversionMode::LayoutThenTable:
                // The table pass joined the letters in the layout's order, so its forms
                // say nothing about the line's joins.
                text = FoldJoinedForms(text, true, true);
                text = StripJoiners(text);
                return UndoRunOrder(text, runs_);
        }
        return text;
    }

    // ZWJs the forms called for; a text restored with the options it was made with needs
    // few, if any.
    int AddedJoiners() const { return addedJoiners_; }

  private:
    std::u16string Fold(std::u16string_view text) {
        const bool layout = UsesLayout(options_.conversionMode);
        std::u16string folded = FoldJoinedForms(text, layout && options_.joinFirstToPrevious,
                                                layout && options_.joinLastToNext);
        addedJoiners_ += int(std::count(folded.begin(), folded.end(), kZwj) -
                             std::count(text.begin(), text.end(), kZwj));
        return folded;
    }

    static std::u16string StripJoiners(std::u16string_view text) {
        std::u16string kept;
        for (char16_t c : text) {
            if (c != kZwnj && c != kZwj) {
                kept += c;
            }
        }
        return kept;
    }

    ConversionOptions options_;
    LayoutRuns runs_;
    int addedJoiners_ = 0;
};

}  // namespace

std::u16string ReadEscapes(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::optional<char16_t> unit = EscapedCodeUnitAt(text, i);
        if (!unit) {
            out += text[i++];
            continue;
        }
        if (U16_IS_LEAD(*unit)) {
            const std::optional<char16_t> trail = EscapedCodeUnitAt(text, i + 7);
            if (trail && U16_IS_TRAIL(*trail)) {
                out += *unit;
                out += *trail;
                i += 14;
                continue;
            }
        }
        if (U16_IS_SURROGATE(*unit)) {
            out.append(text.substr(i, 7));
        } else {
            out += *unit;
        }
        i += 7;
    }
    return out;
}

namespace {

// FoldJoinedForms of a piece of a line; `traits`: of the whole line, when it is a piece.
std::u16string FoldPiece(std::u16string_view line, bool joinedBefore, bool joinedAfter,
                         const std::optional<LineTraits>& traits) {
    std::vector<Unit> units = Units(line, traits);
    SpellLigaturesPersian(units, traits);
    FoldAllahAfterAlef(units);
    std::u16string out;
    out.reserve(line.size() + 8);
    const Unit* previous = nullptr;  // the last letter or other character that is no mark
    bool previousIsFirst = true;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const Unit& u = units[i];
        if (IsTransparent(u)) {
            out += u.text;
            continue;
        }
        const bool controlled = IsJoinControl(u) || (previous && IsJoinControl(*previous));
        if (!controlled && !(previousIsFirst && joinedBefore)) {
            if (const char16_t joiner = JoinerBetween(previous, &u)) {
                out += joiner;
            }
        }
        if (u.ligatureOfLamAlef) {
            // The marks after a lam-alef belong to its lam, but for a tanween on the alef.
            std::size_t end = i + 1;
            while (end < units.size() && IsTransparent(units[end])) {
                ++end;
            }
            out += u.text[0];
            std::u16string alefMarks;
            for (std::size_t k = i + 1; k < end; ++k) {
                (units[k].text == std::u16string(1, kFathatan) ? alefMarks : out) += units[k].text;
            }
            out += u.text[1];
            out += alefMarks;
            i = end - 1;
        } else {
            out += u.text;
        }
        previous = &u;
        previousIsFirst = false;
    }
    if (previous && !joinedAfter && !IsJoinControl(*previous)) {
        if (JoinerBetween(previous, nullptr) != 0) {
            out += kZwj;
        }
    }
    return out;
}

}  // namespace

std::u16string FoldJoinedForms(std::u16string_view line, bool joinedBefore, bool joinedAfter) {
    // Joins never cross a space: a long line is folded a piece at a time, each piece from a
    // space on, so that what is held per code unit stays within the piece.
    constexpr std::size_t kPiece = 4096;
    if (line.size() <= kPiece) {
        return FoldPiece(line, joinedBefore, joinedAfter, std::nullopt);
    }
    std::vector<std::size_t> cuts{0};
    for (std::size_t at = kPiece; at < line.size();) {
        const std::size_t space = line.find(u' ', at);
        if (space == std::u16string_view::npos) {
            break;
        }
        cuts.push_back(space);
        at = space + kPiece;
    }
    cuts.push_back(line.size());
    LineTraits traits;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        const std::vector<Unit> units = Units(line.substr(cuts[k], cuts[k + 1] - cuts[k]), {});
        traits.forms = traits.forms || HasForm(units);
        traits.persian = traits.persian || HasPersianLetter(units);
    }
    std::u16string out;
    out.reserve(line.size() + 8);
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        out += FoldPiece(line.substr(cuts[k], cuts[k + 1] - cuts[k]), k == 0 && joinedBefore,
                         k + 2 == cuts.size() && joinedAfter, traits);
    }
    return out;
}

ConversionResult RestoreText(std::u16string_view text, const ConversionOptions& options,
                             const Font* font) {
    ConversionResult result;
    if (text.empty()) {
        return result;
    }
    result.ran = true;
    std::u16string source(text);
    if (options.escapeFor3dsMax || options.escapeForAutoCad) {
        source = ReadEscapes(source);
    } else if (HasEscape(source)) {
        result.messages.push_back({MessageKind::Warning, kEscapesLeftWarning});
    }
    if (options.partialLetterReversal) {
        source = ReverseArabicGroups(source);
    }
    if (HasPrivateUse(source)) {
        std::optional<PrivateUseReader> reader;
        if (font != nullptr) {
            reader.emplace(*font);
        }
        int unread = 0;
        source =
            ReadPrivateUse(source, reader ? &*reader : nullptr, options.reverseLetters, unread);
        if (unread > 0) {
            result.messages.push_back({MessageKind::Warning, kPrivateUseLeftWarning});
        }
    }

    LineRestorer restorer(options);
    std::size_t i = 0;
    while (i < source.size()) {
        std::size_t end = i;
        while (end < source.size() && !IsBreak(source[end])) {
            ++end;
        }
        result.text += restorer.Restore(std::u16string_view(source).substr(i, end - i));
        while (end < source.size() && IsBreak(source[end])) {
            result.text += source[end++];
        }
        i = end;
    }
    if (restorer.AddedJoiners() >= kJoinersAgainstOptions) {
        result.messages.push_back({MessageKind::Warning, kFormsAgainstOptionsWarning});
    }
    return result;
}

}  // namespace tazu
