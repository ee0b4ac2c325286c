// The bidi levels of a plain paragraph, found in one short pass instead of ICU's general
// one: a restore's search itemises each of its guesses, and the bidi pass is most of that.
// Plain: no explicit embedding, override or isolate, no paragraph separator, no nonspacing
// mark or boundary neutral, no surrogate, no bracket that pairs with a canonical equivalent
// and bracket pairs nested no deeper than the bidi algorithm's stack. Within that the
// levels are the ones ICU gives (the unit tests compare the two over every class).
#pragma once

#include <unicode/ubidi.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tazu::restore {

// The levels of `text` in a paragraph at level 0 or 1, rule L1 applied as ICU's
// ubidi_getLevels applies it; false (and `levels` unspecified) where the text is not plain
// or the level another.
bool PlainBidiLevels(std::u16string_view text, UBiDiLevel paragraphLevel,
                     std::vector<UBiDiLevel>& levels);

// What ICU's ubidi_writeReordered writes for `text` (mirroring right-to-left runs where
// `mirror`, no marks inserted, no option else) from the levels it found: rule L2, and each
// character of an odd level mirrored. False (and `out` unspecified) where it is left to
// ICU: text with surrogates or paragraph separators, or levels deeper than a few.
bool WriteInVisualOrder(std::u16string_view text, const UBiDiLevel* levels, bool mirror,
                        std::u16string& out);

// The mirror image of each BMP code unit that has one in the BMP, else itself: ICU's
// u_charMirror for every code unit but the surrogates.
const char16_t* MirrorImages();

}  // namespace tazu::restore
