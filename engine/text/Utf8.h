// UTF-8 for the libraries that speak it (fontconfig, file names, the terminal), and the
// code point at a position of UTF-16 text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tazu {

// Ill-formed input becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// The code point starting at `i`; `units` becomes 2 for a surrogate pair, else 1. A lone
// surrogate is returned as it is.
inline char32_t DecodeUtf16At(std::u16string_view text, std::size_t i, std::size_t& units) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
        units = 2;
        return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
    }
    units = 1;
    return c;
}

}  // namespace tazu
