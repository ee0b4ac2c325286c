// The bidi levels of a plain paragraph, found in one short pass instead of ICU's general
// one: a restore's search itemises each of its guesses, and the bidi pass is most of that.
// Plain: no explicit embedding, override or isolate, no paragraph separator, no nonspacing
// mark or boundary neutral, no surrogate, no bracket that pairs with a canonical equivalent
// and bracket pairs nested no deeper than the bidi algorithm's stack. Within that the
// levels are the ones ICU gives (the unit tests compare the two over every class).
#pragma once

#include <unicode/ubidi.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace tazu::restore {

// The levels of `text` in a paragraph at level 0 or 1, rule L1 applied as ICU's
// ubidi_getLevels applies it; false (and `levels` unspecified) where the text is not plain
// or the level another.
bool PlainBidiLevels(std::u16string_view text, UBiDiLevel paragraphLevel,
                     std::vector<UBiDiLevel>& levels);

}  // namespace tazu::restore
