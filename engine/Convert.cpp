#include "Convert.h"

#include <unicode/ushape.h>

#include <algorithm>
#include <cstdint>

#include "JoinedForms.h"
#include "VisualOrder.h"

namespace tazu {

namespace {

const char16_t kLayoutUnavailable[] = u"The layout conversion is not available in this build.";

// The layout stage, or the error that says it is missing; yields nothing in that case.
std::u16string RunLayout(std::u16string_view input, const ConversionOptions& options,
                         const LayoutStage& layout, Messages& messages) {
    std::u16string output;
    if (!layout) {
        messages.push_back({MessageKind::Error, kLayoutUnavailable});
        return output;
    }
    layout(input, options, output, messages);
    return output;
}

bool IsGroupable(char16_t c) {
    return c == u' ' || (c >= 0x0601 && c <= 0x06FE);
}

}  // namespace

bool UsesLayout(ConversionMode mode) {
    return mode != ConversionMode::TableOnly;
}

std::u16string_view LayoutUnavailableMessage() {
    return kLayoutUnavailable;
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

    switch (options.conversionMode) {
        case ConversionMode::LayoutOnly:
            result.text = RunLayout(input, options, layout, result.messages);
            break;
        case ConversionMode::TableOnly:
            result.text = TableConversion(input);
            if (options.bidiVisualOrder) {
                result.text = VisualOrderLines(result.text, options);
            }
            break;
        case ConversionMode::LayoutThenTable:
            result.text = TableConversion(RunLayout(input, options, layout, result.messages));
            break;
        case ConversionMode::TableThenLayout:
            result.text = RunLayout(TableConversion(input), options, layout, result.messages);
            break;
    }

    if (options.partialLetterReversal) {
        result.text = ReverseArabicGroups(result.text);
    }
    if (options.escapeFor3dsMax || options.escapeForAutoCad) {
        result.text = EscapeCodeUnits(result.text);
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

std::u16string EscapeCodeUnits(std::u16string_view text) {
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    std::u16string result;
    result.resize(text.size() * 7);
    char16_t* out = result.data();
    for (char16_t c : text) {
        *out++ = u'\\';
        *out++ = u'U';
        *out++ = u'+';
        *out++ = kHex[(c >> 12) & 0xF];
        *out++ = kHex[(c >> 8) & 0xF];
        *out++ = kHex[(c >> 4) & 0xF];
        *out++ = kHex[c & 0xF];
    }
    return result;
}

namespace {

// ICU takes U+065C..U+065F, marks, for lam-alef ligatures of its own. They go to ICU as
// U+0656, a mark it passes through, and come back in their places: the k-th U+0656 of the
// result is the k-th of the piece.
constexpr char16_t kStandInMark = 0x0656;

bool IsMistakenMark(char16_t c) {
    return c >= 0x065C && c <= 0x065F;
}

// ICU's shaping of one piece of text, appended to `out`; the piece as it is where ICU fails.
void ShapePiece(std::u16string_view givenPiece, std::u16string& out) {
    if (givenPiece.empty()) {
        return;
    }
    std::u16string standIns;  // each U+0656 handed to ICU: what stood there
    std::u16string replaced;
    std::u16string_view piece = givenPiece;
    if (std::any_of(piece.begin(), piece.end(), IsMistakenMark)) {
        replaced.assign(piece);
        for (char16_t& c : replaced) {
            if (c == kStandInMark || IsMistakenMark(c)) {
                standIns += c;
                c = kStandInMark;
            }
        }
        piece = replaced;
    }
    // Twice the piece always leaves room: lam-alef only shrinks.
    const auto capacity = static_cast<std::int32_t>(2 * piece.size());
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(capacity));
    UErrorCode error = U_ZERO_ERROR;
    const std::int32_t length = u_shapeArabic(
        piece.data(), static_cast<std::int32_t>(piece.size()), out.data() + at, capacity,
        U_SHAPE_LETTERS_SHAPE_TASHKEEL_ISOLATED | U_SHAPE_TEXT_DIRECTION_LOGICAL |
            U_SHAPE_LENGTH_GROW_SHRINK,
        &error);
    if (U_FAILURE(error) || length < 0 || length > capacity) {
        out.resize(at);
        out.append(givenPiece);
        return;
    }
    out.resize(at + static_cast<std::size_t>(length));
    std::size_t k = 0;
    for (std::size_t i = at; i < out.size() && k < standIns.size(); ++i) {
        if (out[i] == kStandInMark) {
            out[i] = standIns[k++];
        }
    }
}

}  // namespace

std::u16string TableConversion(std::u16string_view input) {
    // Past this length twice the input no longer fits ICU's lengths; that is a failure,
    // which gives the empty text like every other one.
    if (input.empty() || input.size() > INT32_MAX / 2) {
        return {};
    }
    // ICU takes a NUL for the end of the text in places; NUL joins nothing, so the pieces
    // between NULs are shaped apart and every NUL is kept where it stands.
    std::u16string dest;
    dest.reserve(input.size());
    std::size_t start = 0;
    for (std::size_t nul = input.find(u'\0'); nul != std::u16string_view::npos;
         nul = input.find(u'\0', start)) {
        ShapePiece(input.substr(start, nul - start), dest);
        dest += u'\0';
        start = nul + 1;
    }
    ShapePiece(input.substr(start), dest);
    // ICU gives forms only to the letters of its own table; Unicode has forms for more.
    CompleteJoinedForms(dest);
    return dest;
}

}  // namespace tazu
