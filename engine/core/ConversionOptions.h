// The one record of conversion settings, and the size rule of the size box.
// The panel keeps the record current; the engine only reads it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tazu {

enum class ConversionMode : std::int32_t {
    LayoutOnly = 0,
    TableOnly = 1,
    LayoutThenTable = 2,
    TableThenLayout = 3,
};

// The values are the platform's digit-substitution kinds, hence the gap at 2.
enum class DigitMode : std::int32_t {
    ContextDigits = 0,
    EnglishDigits = 1,
    ArabicDigits = 3,
};

// The line break the escapes write for each line end of the text.
enum class EscapedLineEnd : std::int32_t {
    CrLf = 0,  // \U+000d\U+000a
    Lf = 1,    // \U+000a
    Cr = 2,    // \U+000d
};

struct ConversionOptions {
    // Layout of spaces, direction and letters
    bool preserveSpaces = true;
    std::uint16_t embedding = 1;  // only the low five bits reach itemisation
    bool autoConvert = true;
    bool reverseLetters = false;

    // Justification
    bool justify = false;
    std::int32_t justifyWidth = 0;  // read from its box when a conversion starts

    // Shaping and bidi flags
    DigitMode digitMode = DigitMode::ContextDigits;
    bool keepJoinedLetters = false;
    bool joinFirstToPrevious = false;
    bool joinLastToNext = false;
    bool ignoreRightLeftOrder = false;
    bool ignoreDigitOrder = false;
    bool ignoreSymbolOrder = false;
    bool keepBracketDirection = false;
    bool reverseWords = false;
    // Each line in the order the Unicode bidi algorithm puts it on screen, left to right;
    // reverseWords and preserveSpaces then have no say in the order.
    bool bidiVisualOrder = false;

    // Final rewrites
    bool escapeFor3dsMax = false;
    bool escapeForAutoCad = false;
    bool partialLetterReversal = false;
    EscapedLineEnd escapedLineEnd = EscapedLineEnd::CrLf;

    ConversionMode conversionMode = ConversionMode::LayoutOnly;
    // The table conversion writes harakat as their spacing presentation forms instead of
    // leaving them combining after their letter.
    bool spacingHarakat = false;

    // Read from their controls when a conversion starts.
    std::int32_t tabWidth = 8;
    std::u16string fontFace;  // empty: no face selected
    std::int32_t fontSize = 30;
};

// The widths a drawing can use. A value outside its range is taken as the nearer end, which
// keeps its meaning: a tab width of 0 or less deletes tabs, and a justification width below
// the widest word is that word's width.
inline constexpr std::int32_t kMinTabWidth = 0;
inline constexpr std::int32_t kMaxTabWidth = 100;  // average character widths between stops
inline constexpr std::int32_t kMinJustifyWidth = 0;
inline constexpr std::int32_t kMaxJustifyWidth = 10000;  // device units

std::int32_t BoundedTabWidth(std::int64_t width);
std::int32_t BoundedJustifyWidth(std::int64_t width);

// The options with both widths within their ranges.
ConversionOptions WithBoundedWidths(ConversionOptions options);

// What the size box's text means as a font size.
struct FontSizeReading {
    int size = 30;              // always 10 ... 70
    bool writeDefault = false;  // the box was empty: the caller writes "30" into it
};

// `text` is the selected list item's text when the box has a selection, else its edit text.
FontSizeReading GetFontSize(std::u16string_view text);

}  // namespace tazu
