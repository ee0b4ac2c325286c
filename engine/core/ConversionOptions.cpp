/*
 * Brings tab width, justification width and font size into the ranges a conversion works with. The
 * widths come in as 64-bit values and are clamped before they are narrowed, so a huge input ends
 * at the limit instead of wrapping; the font size is first read from text.
 */
#include "ConversionOptions.h"

#include <algorithm>

namespace tazu {

namespace {

// Leading white space, an optional sign, then the leading digits; no digits give 0.
long LeadingInteger(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = std::min(value * 10 + (text[i] - u'0'), 1'000'000L);  // past 70 it only clamps
    }
    return negative ? -value : value;
}

}  // namespace

std::int32_t BoundedTabWidth(std::int64_t width) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(width, kMinTabWidth, kMaxTabWidth));
}

std::int32_t BoundedJustifyWidth(std::int64_t width) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(width, kMinJustifyWidth, kMaxJustifyWidth));
}

ConversionOptions WithBoundedWidths(ConversionOptions options) {
    options.tabWidth = BoundedTabWidth(options.tabWidth);
    options.justifyWidth = BoundedJustifyWidth(options.justifyWidth);
    return options;
}

// Text without leading digits counts as 0 and gives 10, as does "-5"; "12.5" gives 12 and "200"
// gives 70. Only empty text asks for the default to be written.
FontSizeReading GetFontSize(std::u16string_view text) {
    if (text.empty()) {
        return {30, true};
    }
    return {static_cast<int>(std::clamp(LeadingInteger(text), 10L, 70L)), false};
}

}  // namespace tazu
