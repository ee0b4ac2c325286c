/*
 * Fills the property tables from ICU once, during static initialization, so lookups in the covered
 * ranges are plain array reads.
 */
#include "UnicodeProperties.h"

namespace tazu {

PropertyTables::PropertyTables() {
    for (char32_t c = 0; c < kEnd; ++c) {
        direction[c] = std::uint8_t(u_charDirection(UChar32(c)));
        UErrorCode error = U_ZERO_ERROR;
        script[c] = std::int16_t(uscript_getScript(UChar32(c), &error));
        joiningType[c] = std::uint8_t(u_getIntPropertyValue(UChar32(c), UCHAR_JOINING_TYPE));
        joiningGroup[c] = std::uint8_t(u_getIntPropertyValue(UChar32(c), UCHAR_JOINING_GROUP));
    }
    for (char32_t c = kFormsFirst; c < kFormsEnd; ++c) {
        UErrorCode error = U_ZERO_ERROR;
        formsScript[c - kFormsFirst] = std::int16_t(uscript_getScript(UChar32(c), &error));
    }
}

// A static constructor in another source file may run earlier and find zeros here, so it must not
// use the lookups.
const PropertyTables kPropertyTables;

}  // namespace tazu
