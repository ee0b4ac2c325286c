// What the engine's ICU bidi users share: the class callback that
// gives the ignore-order options their meaning (every class, the numbers or the neutrals
// take the strong direction of the base level).
#pragma once

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include "Handles.h"

namespace tazu {

struct BidiClassOverride {
    UCharDirection strong = U_LEFT_TO_RIGHT;
    bool all = false;
    bool numeric = false;
    bool neutral = false;
    // ICU's "no override": one past its largest class.
    UCharDirection keep = UCharDirection(u_getIntPropertyMaxValue(UCHAR_BIDI_CLASS) + 1);

    BidiClassOverride(UBiDiLevel paragraphLevel, bool allClasses, bool numbers, bool neutrals)
        : strong((paragraphLevel & 1) != 0 ? U_RIGHT_TO_LEFT : U_LEFT_TO_RIGHT),
          all(allClasses),
          numeric(numbers),
          neutral(neutrals) {}

    bool Overrides() const { return all || numeric || neutral; }
};

// The UBiDiClassCallback for a BidiClassOverride context. Paragraph separators keep their
// class, or a line would split into paragraphs.
inline UCharDirection OverriddenBidiClass(const void* context, UChar32 c) {
    const auto& o = *static_cast<const BidiClassOverride*>(context);
    const UCharDirection dir = u_charDirection(c);
    if (dir == U_BLOCK_SEPARATOR) {
        return o.keep;
    }
    if (o.all) {
        return o.strong;
    }
    if (o.numeric && (dir == U_EUROPEAN_NUMBER || dir == U_ARABIC_NUMBER)) {
        return o.strong;
    }
    if (o.neutral && (dir == U_WHITE_SPACE_NEUTRAL || dir == U_OTHER_NEUTRAL ||
                      dir == U_SEGMENT_SEPARATOR || dir == U_COMMON_NUMBER_SEPARATOR ||
                      dir == U_EUROPEAN_NUMBER_SEPARATOR || dir == U_EUROPEAN_NUMBER_TERMINATOR)) {
        return o.strong;
    }
    return o.keep;
}

}  // namespace tazu
