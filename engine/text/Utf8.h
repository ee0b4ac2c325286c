// UTF-8 for the libraries that speak it (fontconfig, file names, the terminal), and the
// engine's one set of UTF-16 helpers: a code point written, or read at a position.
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

inline char32_t CodePointAt(std::u16string_view text, std::size_t i) {
    std::size_t units = 1;
    return DecodeUtf16At(text, i, units);
}

// The code point that ends just before `end` (> 0), a surrogate pair read whole.
inline char32_t CodePointBefore(std::u16string_view text, std::size_t end) {
    const char16_t last = text[end - 1];
    if (last >= 0xDC00 && last <= 0xDFFF && end >= 2 && text[end - 2] >= 0xD800 &&
        text[end - 2] <= 0xDBFF) {
        return 0x10000 + ((char32_t(text[end - 2]) - 0xD800) << 10) + (char32_t(last) - 0xDC00);
    }
    return last;
}

// Appends `c` as one code unit or a surrogate pair.
inline void AppendUtf16(std::u16string& text, char32_t c) {
    if (c < 0x10000) {
        text += char16_t(c);
    } else {
        text += char16_t(0xD800 + ((c - 0x10000) >> 10));
        text += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
}

}  // namespace tazu
