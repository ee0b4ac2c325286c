/*
 * Converts between UTF-16 and UTF-8 through ICU: fill a worst-case buffer, then trim it to the
 * reported length, or to nothing on failure.
 */
#include "Utf8.h"

#include <unicode/ustring.h>

namespace tazu {

std::string Utf16ToUtf8(std::u16string_view text) {
    // Three bytes per unit suffice: U+20AC is one unit and three bytes, a surrogate pair two units
    // and four bytes.
    std::string out(text.size() * 3, '\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    // No byte yields more than one unit.
    std::u16string out(text.size(), u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

}  // namespace tazu
