#include "Convert.h"

#include <unicode/uchar.h>
#include <unicode/ushape.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "JoinedForms.h"
#include "Utf8.h"
#include "VisualOrder.h"

namespace tazu {

namespace {

// The layout stage, or the error that says it is missing; yields nothing in that case.
std::u16string RunLayout(std::u16string_view input, const ConversionOptions& options,
                         const LayoutStage& layout, Messages& messages) {
    std::u16string output;
    if (!layout) {
        messages.push_back({MessageKind::Error, MessageId::LayoutUnavailable});
        return output;
    }
    layout(input, options, output, messages);
    return output;
}

bool IsGroupable(char16_t c) {
    return c == u' ' || (c >= 0x0601 && c <= 0x06FE);
}

// The combining haraka whose spacing presentation form is `c` (U+FE70..U+FE7F, the
// isolated form and the one on a tatweel alike), or 0. U+FE73 is no haraka.
char16_t CombiningHaraka(char16_t c) {
    if (c < 0xFE70 || c > 0xFE7F || c == 0xFE73) {
        return 0;
    }
    // FE70 FE71: fathatan; FE72: dammatan; FE74: kasratan; then two forms each.
    if (c <= 0xFE71) {
        return 0x064B;
    }
    if (c == 0xFE72) {
        return 0x064C;
    }
    return char16_t(0x064D + (c - 0xFE74) / 2);
}

constexpr char16_t kArabicIndicZero = 0x0660;

// The spacing presentation form ICU gives a haraka of U+064B..U+0652; other marks have none.
char32_t SpacingHaraka(char32_t c) {
    if (c < 0x064B || c > 0x0652) {
        return c;
    }
    return c <= 0x064C ? 0xFE70 + 2 * (c - 0x064B) : 0xFE74 + 2 * (c - 0x064D);
}

bool IsCombiningMark(char32_t c) {
    const auto type = u_charType(UChar32(c));
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK;
}

// What the table conversion looks for in the code units it is given.
enum UnitFlags : std::uint8_t {
    kMark = 1,           // a combining mark, which goes round ICU
    kApart = 2,          // shaped apart from its neighbours (see ShapeLetters)
    kSpacingHaraka = 4,  // U+FE70..U+FE7F: ICU gives those its own forms of harakat again
};

// The flags of every code unit, from tables for the scripts lines mostly hold: Basic Latin
// to Arabic Extended, and Alphabetic Presentation Forms to the end of Arabic Presentation
// Forms-B; from ICU beyond.
class UnitClasses {
  public:
    UnitClasses() {
        for (char32_t c = 0; c < kLow; ++c) {
            low_[c] = Flags(c);
        }
        for (char32_t c = kFormsFirst; c < kFormsEnd; ++c) {
            forms_[c - kFormsFirst] = Flags(c);
        }
    }

    // The flags of the code point at `i`; `units` becomes 2 for a surrogate pair.
    std::uint8_t At(std::u16string_view text, std::size_t i, std::size_t& units) const {
        const char16_t u = text[i];
        if (u < kLow) {
            return low_[u];
        }
        if (u >= kFormsFirst && u < kFormsEnd) {
            return forms_[u - kFormsFirst];
        }
        if (u >= 0x2000 && u < 0x20D0) {
            return 0;  // punctuation, super- and subscripts, currency signs: no marks
        }
        return Flags(DecodeUtf16At(text, i, units));
    }

  private:
    static constexpr char32_t kLow = 0x0900;
    static constexpr char32_t kFormsFirst = 0xFB00;
    static constexpr char32_t kFormsEnd = 0xFF00;

    static std::uint8_t Flags(char32_t c) {
        std::uint8_t flags = IsCombiningMark(c) ? kMark : 0;
        // ICU takes a NUL for the end of the text in places, U+FFFF and U+FFFE for marks of
        // its own that it removes, and its table of forms reads the tail fragment U+FE73 as
        // a form of dammatan.
        if (c == 0 || c == 0xFE73 || c == 0xFFFE || c == 0xFFFF) {
            flags |= kApart;
        } else if (c >= 0xFE70 && c <= 0xFE7F) {
            flags |= kSpacingHaraka;
        }
        return flags;
    }

    std::array<std::uint8_t, kLow> low_{};
    std::array<std::uint8_t, kFormsEnd - kFormsFirst> forms_{};
};

bool IsLamAlefLigature(char16_t c) {
    return c >= 0xFEF5 && c <= 0xFEFC;
}

bool IsLamForm(char16_t c) {
    return c == 0x0644 || (c >= 0xFEDD && c <= 0xFEE0);
}

// ICU's shaping of one piece of text, appended to `out`; the piece as it is where ICU fails.
void ShapePiece(std::u16string_view piece, std::u16string& out) {
    if (piece.empty()) {
        return;
    }
    const std::size_t at = out.size();
    // The shaped text is no longer than the piece (lam-alef only shrinks), so room for the
    // piece is tried first; twice the piece always leaves room.
    for (std::size_t room = piece.size();; room = 2 * piece.size()) {
        const auto capacity = static_cast<std::int32_t>(room);
        out.resize(at + room);
        UErrorCode error = U_ZERO_ERROR;
        const std::int32_t length = u_shapeArabic(
            piece.data(), static_cast<std::int32_t>(piece.size()), out.data() + at, capacity,
            U_SHAPE_LETTERS_SHAPE_TASHKEEL_ISOLATED | U_SHAPE_TEXT_DIRECTION_LOGICAL |
                U_SHAPE_LENGTH_GROW_SHRINK,
            &error);
        if (error == U_BUFFER_OVERFLOW_ERROR && room < 2 * piece.size()) {
            continue;
        }
        if (U_FAILURE(error) || length < 0 || length > capacity) {
            out.resize(at);
            out.append(piece);
            return;
        }
        out.resize(at + static_cast<std::size_t>(length));
        return;
    }
}

// ICU's table shaping of a text without marks, with the forms of the letters ICU leaves as
// they are put in. `apart`: whether the text may hold a code unit that is shaped apart.
std::u16string ShapeLetters(std::u16string_view input, bool apart) {
    // Past this length twice the input no longer fits ICU's lengths; that is a failure,
    // which gives the empty text like every other one.
    if (input.empty() || input.size() > INT32_MAX / 2) {
        return {};
    }
    // None of the code units kept apart joins, so the pieces between them are shaped apart
    // and each is kept where it stands.
    std::u16string dest;
    dest.reserve(input.size());
    std::size_t start = 0;
    if (apart) {
        const auto keptApart = [](char16_t c) { return c == u'\0' || c == 0xFE73 || c >= 0xFFFE; };
        for (std::size_t at = 0; at < input.size(); ++at) {
            if (keptApart(input[at])) {
                ShapePiece(input.substr(start, at - start), dest);
                dest += input[at];
                start = at + 1;
            }
        }
    }
    ShapePiece(input.substr(start), dest);
    // ICU gives forms only to the letters of its own table; Unicode has forms for more.
    CompleteJoinedForms(dest);
    return dest;
}

}  // namespace

bool UsesLayout(ConversionMode mode) {
    return mode != ConversionMode::TableOnly;
}

ConversionResult Convert(std::u16string_view input, const ConversionOptions& givenOptions,
                         const LayoutStage& layout) {
    ConversionResult result;
    if (input.empty()) {
        return result;
    }
    result.ran = true;
    // Widths past what a drawing can use would only cost time and memory, or overflow.
    const ConversionOptions options = WithBoundedWidths(givenOptions);
    const HarakatForm harakat =
        options.spacingHarakat ? HarakatForm::Spacing : HarakatForm::Combining;

    switch (options.conversionMode) {
        case ConversionMode::LayoutOnly:
            result.text = RunLayout(input, options, layout, result.messages);
            break;
        case ConversionMode::TableOnly:
            result.text = TableConversion(input, harakat);
            // Without a layout there is no context to take digit shapes from: only Arabic
            // digits asked for change them.
            if (options.digitMode == DigitMode::ArabicDigits) {
                ArabicIndicDigits(result.text);
            }
            if (options.bidiVisualOrder) {
                result.text = VisualOrderLines(result.text, options);
            }
            break;
        case ConversionMode::LayoutThenTable:
            result.text =
                TableConversion(RunLayout(input, options, layout, result.messages), harakat);
            break;
        case ConversionMode::TableThenLayout:
            result.text =
                RunLayout(TableConversion(input, harakat), options, layout, result.messages);
            break;
    }

    if (options.partialLetterReversal) {
        result.text = ReverseArabicGroups(result.text);
    }
    if (options.escapeFor3dsMax || options.escapeForAutoCad) {
        std::u16string escaped;
        CodeUnitEscaper escaper(options.escapedLineEnd);
        escaper.Add(result.text, escaped);
        escaper.Finish(escaped);
        result.text = std::move(escaped);
    }
    return result;
}

std::u16string WithLineEnds(std::u16string_view text, EscapedLineEnd lineEnd) {
    if (lineEnd == EscapedLineEnd::CrLf) {
        return std::u16string(text);
    }
    const char16_t single = lineEnd == EscapedLineEnd::Lf ? u'\n' : u'\r';
    std::u16string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            result += single;
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

std::u16string ReverseArabicGroups(std::u16string_view text) {
    std::u16string result(text);
    std::size_t i = 0;
    while (i < result.size()) {
        if (!IsGroupable(result[i])) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < result.size() && IsGroupable(result[end])) {
            ++end;
        }
        std::reverse(result.begin() + static_cast<std::ptrdiff_t>(i),
                     result.begin() + static_cast<std::ptrdiff_t>(end));
        i = end;
    }
    return result;
}

std::optional<char16_t> EscapedCodeUnitAt(std::u16string_view text, std::size_t i) {
    if (i + 7 > text.size() || text[i] != u'\\' || (text[i + 1] != u'U' && text[i + 1] != u'u') ||
        text[i + 2] != u'+') {
        return std::nullopt;
    }
    unsigned value = 0;
    for (std::size_t k = i + 3; k < i + 7; ++k) {
        const char16_t c = text[k];
        unsigned digit = 0;
        if (c >= u'0' && c <= u'9') {
            digit = unsigned(c - u'0');
        } else if (c >= u'a' && c <= u'f') {
            digit = unsigned(c - u'a' + 10);
        } else if (c >= u'A' && c <= u'F') {
            digit = unsigned(c - u'A' + 10);
        } else {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    return char16_t(value);
}

namespace {

// Appends the escape of each code unit of `text`.
void AppendEscapes(std::u16string_view text, std::u16string& out) {
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    const std::size_t at = out.size();
    out.resize(at + text.size() * 7);
    char16_t* next = out.data() + at;
    for (char16_t c : text) {
        *next++ = u'\\';
        *next++ = u'U';
        *next++ = u'+';
        *next++ = kHex[(c >> 12) & 0xF];
        *next++ = kHex[(c >> 8) & 0xF];
        *next++ = kHex[(c >> 4) & 0xF];
        *next++ = kHex[c & 0xF];
    }
}

}  // namespace

std::u16string EscapeCodeUnits(std::u16string_view text) {
    std::u16string result;
    AppendEscapes(text, result);
    return result;
}

void CodeUnitEscaper::Add(std::u16string_view part, std::u16string& out) {
    if (part.empty()) {
        return;
    }
    if (lineEnd_ == EscapedLineEnd::CrLf) {
        AppendEscapes(part, out);
        return;
    }
    const char16_t single = lineEnd_ == EscapedLineEnd::Lf ? u'\n' : u'\r';
    out.reserve(out.size() + 7 * (part.size() + 1));
    if (heldCr_) {
        heldCr_ = false;
        const bool pair = part.front() == u'\n';
        AppendEscapes(std::u16string_view(pair ? &single : u"\r", 1), out);
        if (pair) {
            part.remove_prefix(1);
        }
    }
    // The stretches between line ends as they are, each CR LF as the single unit.
    for (;;) {
        const std::size_t cr = part.find(u'\r');
        if (cr == std::u16string_view::npos) {
            AppendEscapes(part, out);
            return;
        }
        AppendEscapes(part.substr(0, cr), out);
        if (cr + 1 == part.size()) {
            heldCr_ = true;
            return;
        }
        const bool pair = part[cr + 1] == u'\n';
        AppendEscapes(std::u16string_view(pair ? &single : u"\r", 1), out);
        part.remove_prefix(cr + (pair ? 2 : 1));
    }
}

void CodeUnitEscaper::Finish(std::u16string& out) {
    if (heldCr_) {
        heldCr_ = false;
        AppendEscapes(u"\r", out);
    }
}

std::u16string TableConversion(std::u16string_view input, HarakatForm harakat) {
    // The marks go round ICU, which joins only across the harakat of its own table and can
    // only isolate those: shaped without them, the letters join as a shaper joins them, and
    // each mark comes back after the letter it followed.
    // Most lines hold no mark: the text is shaped as it is until the first mark is found.
    std::u16string withoutMarks;
    std::vector<std::pair<std::size_t, char32_t>> marks;  // letters before it, the mark
    std::size_t kept = 0;                                 // input before it is in withoutMarks
    static const UnitClasses classes;
    std::uint8_t seen = 0;
    for (std::size_t i = 0; i < input.size();) {
        std::size_t units = 1;
        const std::uint8_t flags = classes.At(input, i, units);
        const std::size_t next = i + units;
        if (flags == 0) {
            i = next;
            continue;
        }
        if ((flags & kMark) != 0) {
            if (marks.empty()) {
                withoutMarks.reserve(input.size());
            }
            withoutMarks.append(input.substr(kept, i - kept));
            marks.emplace_back(withoutMarks.size(), CodePointAt(input, i));
            kept = next;
        } else {
            seen |= flags;
        }
        i = next;
    }
    if (!marks.empty()) {
        withoutMarks.append(input.substr(kept));
    }
    const std::u16string_view letters = marks.empty() ? input : std::u16string_view(withoutMarks);
    std::u16string shaped = ShapeLetters(letters, (seen & kApart) != 0);
    if (harakat == HarakatForm::Combining && (seen & kSpacingHaraka) != 0) {
        // Spacing forms typed: ICU gave them their isolated forms again.
        for (char16_t& c : shaped) {
            if (const char16_t mark = CombiningHaraka(c)) {
                c = mark;
            }
        }
    }
    if (marks.empty()) {
        return shaped;
    }

    // Where each letter's shaped form ends: one unit each, except lam-alef, two in one.
    std::u16string result;
    result.reserve(shaped.size() + 2 * marks.size());
    std::size_t in = 0;
    std::size_t out = 0;
    auto mark = marks.begin();
    const auto putMarks = [&] {
        for (; mark != marks.end() && mark->first <= in; ++mark) {
            const char32_t c =
                harakat == HarakatForm::Spacing ? SpacingHaraka(mark->second) : mark->second;
            AppendUtf16(result, c);
        }
    };
    putMarks();
    while (in < letters.size() && out < shaped.size()) {
        // The letters up to the next mark go in one stretch.
        const std::size_t stop = mark != marks.end() ? mark->first : letters.size();
        const std::size_t from = out;
        while (in < stop && out < shaped.size()) {
            // Up to the next lam-alef ligature, letters and forms go one for one.
            const std::size_t span = std::min(stop - in, shaped.size() - out);
            std::size_t step = 0;
            while (step < span && !IsLamAlefLigature(shaped[out + step])) {
                ++step;
            }
            in += step;
            out += step;
            if (step < span) {
                in += IsLamForm(letters[in]) ? 2 : 1;
                ++out;
            }
        }
        result.append(shaped, from, out - from);
        putMarks();
    }
    result.append(shaped, out);
    in = letters.size();
    putMarks();
    return result;
}

void ArabicIndicDigits(std::u16string& text) {
    for (char16_t& c : text) {
        if (c >= u'0' && c <= u'9') {
            c = char16_t(kArabicIndicZero + (c - u'0'));
        }
    }
}

}  // namespace tazu
