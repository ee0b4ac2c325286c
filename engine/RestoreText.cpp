#include "RestoreText.h"

#include <unicode/normalizer2.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "HarfBuzzScriptEngine.h"
#include "LineLayout.h"
#include "TextPreparation.h"

namespace tazu {

namespace {

constexpr char16_t kZwnj = 0x200C;
constexpr char16_t kZwj = 0x200D;
constexpr char16_t kTatweel = 0x0640;
constexpr char16_t kFathatan = 0x064B;
constexpr char16_t kLam = 0x0644;

// ZWJs the forms must call for before the options are taken to be wrong for the text.
constexpr int kJoinersAgainstOptions = 2;

// Candidates tried for one line before the first guess is taken as it is.
constexpr int kMaxOrderTries = 6;

struct BidiDeleter {
    void operator()(UBiDi* bidi) const { ubidi_close(bidi); }
};

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    return -1;
}

// The code unit of the escape at `i`, if one stands there.
std::optional<char16_t> EscapeAt(std::u16string_view text, std::size_t i) {
    if (i + 7 > text.size() || text[i] != u'\\' || (text[i + 1] != u'U' && text[i + 1] != u'u') ||
        text[i + 2] != u'+') {
        return std::nullopt;
    }
    unsigned value = 0;
    for (std::size_t k = i + 3; k < i + 7; ++k) {
        const int digit = HexDigit(text[k]);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + unsigned(digit);
    }
    return char16_t(value);
}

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

// Every mirrored character of the span replaced by its mirror image (an involution).
void Mirror(std::u16string& text, std::size_t first, std::size_t count) {
    for (std::size_t i = first; i < first + count; ++i) {
        const char16_t c = text[i];
        if (U16_IS_SURROGATE(c)) {
            continue;  // no mirrored character lies outside the BMP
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
        : options_(options), screenOrder_(screenOrder), flags_(MakeScriptFlags(options, engine_)) {}

    bool ScreenOrder() const { return screenOrder_; }

    // `line` as the user gave it: spaces, not the tabs the layout is handed.
    const std::vector<Span>& Of(std::u16string_view line) {
        spans_.clear();
        if (line.empty()) {
            return spans_;
        }
        text_.assign(line);
        // In screen order the spaces are laid out as spaces: a tab would send its
        // neighbours to the base level.
        if (options_.preserveSpaces && !screenOrder_) {
            std::replace(text_.begin(), text_.end(), u' ', u'\t');
        }
        const int maxItems = int(text_.size()) + 1;
        items_.resize(std::size_t(maxItems) + 1);
        int count = 0;
        if (engine_.Itemize(text_, maxItems, flags_.control, flags_.state, items_, count) !=
            ScriptStatus::Success) {
            const auto level = UBiDiLevel(options_.embedding & 0x1F);
            spans_.push_back({0, line.size(), (level & 1) != 0, level});
            return spans_;
        }
        count = MergeSimpleItems(engine_, items_, count);
        for (int i = 0; i < count; ++i) {
            const ScriptItem& item = items_[std::size_t(i)];
            spans_.push_back({std::size_t(item.start),
                              std::size_t(items_[std::size_t(i) + 1].start - item.start),
                              item.analysis.rtl, item.analysis.state.bidiLevel});
        }
        return spans_;
    }

    // The runs of the last line given to Of, in the order they are written: their own
    // order, or their order on screen.
    std::vector<std::size_t> WriteOrder() {
        std::vector<std::size_t> order(spans_.size());
        if (!screenOrder_ || spans_.empty()) {
            for (std::size_t i = 0; i < order.size(); ++i) {
                order[i] = i;
            }
            return order;
        }
        levels_.clear();
        for (const Span& span : spans_) {
            levels_.push_back(span.level);
        }
        visual_.resize(spans_.size());
        ubidi_reorderVisual(levels_.data(), std::int32_t(levels_.size()), visual_.data());
        for (std::size_t v = 0; v < order.size(); ++v) {
            order[v] = std::size_t(visual_[v]);
        }
        return order;
    }

    // What the layout's walk makes of a logical line, in order only: the right-to-left runs
    // mirrored and (unless the letters are reversed) reversed, then the word order.
    std::u16string Walk(std::u16string_view line) {
        Of(line);
        std::u16string walked;
        walked.reserve(line.size());
        for (std::size_t index : WriteOrder()) {
            const Span& span = spans_[index];
            const std::size_t at = walked.size();
            walked.append(line.substr(span.first, span.count));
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
        if (!options_.reverseLetters) {
            ReverseCodePoints(text, span.first, span.count);
        }
    }

  private:
    ConversionOptions options_;
    bool screenOrder_ = false;
    HarfBuzzScriptEngine engine_;
    ScriptFlags flags_;
    std::u16string text_;
    std::vector<ScriptItem> items_;
    std::vector<Span> spans_;
    std::vector<UBiDiLevel> levels_;
    std::vector<std::int32_t> visual_;
};

// ICU's inverse of the bidi reordering: the logical text that the bidi algorithm would
// show as `visual`. A first guess for a line in screen order.
std::u16string InverseReordered(std::u16string_view visual, UBiDiLevel level, bool mirror) {
    std::unique_ptr<UBiDi, BidiDeleter> bidi{ubidi_open()};
    if (!bidi || visual.empty()) {
        return std::u16string(visual);
    }
    ubidi_setReorderingMode(bidi.get(), UBIDI_REORDER_INVERSE_LIKE_DIRECT);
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

// The logical line whose walk gives `walked`. The walk writes every run whole, so a guess
// whose runs are the true ones gives the true line: cut `walked` into the guess's runs in
// the order they are written, undo each and put it back in its place. Each guess's runs
// make the next guess, until one walks back to `walked`; where none does, the first guess
// stands. Where several lines walk to the same text, one whose brackets pair wins: a
// bracket between a left-to-right run and a number is written alike from either side.
std::u16string UndoRunOrder(std::u16string_view walked, LayoutRuns& runs) {
    const std::u16string target =
        runs.ReversesWords() ? ReverseWordOrder(walked) : std::u16string(walked);
    std::optional<std::u16string> first;
    auto solve = [&](std::u16string guess) -> std::optional<std::u16string> {
        for (int attempt = 0; attempt < kMaxOrderTries; ++attempt) {
            std::u16string next(target.size(), u'\0');
            const std::vector<LayoutRuns::Span> spans = runs.Of(guess);
            std::size_t at = 0;
            for (std::size_t index : runs.WriteOrder()) {
                const LayoutRuns::Span& span = spans[index];
                std::u16string piece = target.substr(std::min(at, target.size()), span.count);
                at += span.count;
                runs.ApplyToSpan(piece, {0, piece.size(), span.rtl, span.level});
                next.replace(span.first, piece.size(), piece);
            }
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

    std::vector<std::u16string> seeds;
    if (runs.ScreenOrder()) {
        seeds.push_back(InverseReordered(target, UBiDiLevel(runs.BaseLevel()), runs.Mirrors()));
    }
    seeds.push_back(target);
    std::u16string found;
    bool solved = false;
    for (const std::u16string& seed : seeds) {
        if (std::optional<std::u16string> line = solve(seed)) {
            found = std::move(*line);
            solved = true;
            break;
        }
    }
    if (!solved) {
        return first.value_or(target);
    }
    std::size_t unpaired = UnpairedBrackets(found).size();
    for (std::size_t tries = 0; unpaired > 0 && tries < kMaxOrderTries; ++tries) {
        bool better = false;
        for (std::size_t position : UnpairedBrackets(found)) {
            std::u16string seed = found;
            Mirror(seed, position, 1);
            std::optional<std::u16string> other = solve(seed);
            if (other && UnpairedBrackets(*other).size() < unpaired) {
                found = std::move(*other);
                unpaired = UnpairedBrackets(found).size();
                better = true;
                break;
            }
        }
        if (!better) {
            break;
        }
    }
    return found;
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

// A presentation form's letters and form; nothing for every other character.
std::optional<Unit> PresentationForm(UChar32 c) {
    Form form = Form::Unknown;
    switch (u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE)) {
        case U_DT_INITIAL:
            form = Form::Initial;
            break;
        case U_DT_MEDIAL:
            form = Form::Medial;
            break;
        case U_DT_FINAL:
            form = Form::Final;
            break;
        case U_DT_ISOLATED:
            form = Form::Isolated;
            break;
        default:
            return std::nullopt;
    }
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(error);
    icu::UnicodeString decomposition;
    if (U_FAILURE(error) || !nfkc->getRawDecomposition(c, decomposition)) {
        return std::nullopt;
    }
    Unit unit;
    unit.text.assign(reinterpret_cast<const char16_t*>(decomposition.getBuffer()),
                     std::size_t(decomposition.length()));
    // The spacing forms of marks (U+FE70...) stand for the mark alone.
    if (unit.text.size() > 1 && unit.text[0] == u' ') {
        unit.text.erase(0, 1);
    }
    unit.form = form;
    unit.first = JoiningTypeAt(unit.text, false);
    unit.last = JoiningTypeAt(unit.text, true);
    unit.ligatureOfLamAlef = unit.text.size() == 2 && unit.text[0] == kLam &&
                             (unit.text[1] == 0x0622 || unit.text[1] == 0x0623 ||
                              unit.text[1] == 0x0625 || unit.text[1] == 0x0627);
    return unit;
}

std::vector<Unit> Units(std::u16string_view line) {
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
    return units;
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

// Digits the conversion turned into Arabic-Indic digits, put back.
void RestoreEuropeanDigits(std::u16string& line) {
    for (char16_t& c : line) {
        if (c >= 0x0660 && c <= 0x0669) {
            c = char16_t(u'0' + (c - 0x0660));
        }
    }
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

bool HasEscape(std::u16string_view text) {
    for (std::size_t i = text.find(u'\\'); i != std::u16string_view::npos;
         i = text.find(u'\\', i + 1)) {
        if (EscapeAt(text, i)) {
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
        if (layout && options_.digitMode == DigitMode::ArabicDigits) {
            RestoreEuropeanDigits(text);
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
        const std::optional<char16_t> unit = EscapeAt(text, i);
        if (!unit) {
            out += text[i++];
            continue;
        }
        if (U16_IS_LEAD(*unit)) {
            const std::optional<char16_t> trail = EscapeAt(text, i + 7);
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

std::u16string FoldJoinedForms(std::u16string_view line, bool joinedBefore, bool joinedAfter) {
    const std::vector<Unit> units = Units(line);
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

ConversionResult RestoreText(std::u16string_view text, const ConversionOptions& options) {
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
