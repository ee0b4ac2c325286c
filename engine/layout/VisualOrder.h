// Whole-line visual order: each line in the order the Unicode bidi algorithm shows it on
// screen, left to right, for programs that draw code points one after another. Takes the
// options and a logically ordered text; gives it in the order to write in.
#pragma once

#include <string>
#include <string_view>

#include "ConversionOptions.h"

namespace tazu {

// The character that draws `c` turned round for a right-to-left run (a bracket's partner),
// or `c` itself.
char32_t MirroredCharacter(char32_t c);

// Each line of a logically ordered text (lines end at CR or LF, which stay where they are)
// in screen order, left to right: one paragraph per line at the options' embedding level,
// the ignore-order overrides applied, mirrored characters swapped unless
// keepBracketDirection, bidi controls left out. Empty when ICU fails.
std::u16string VisualOrderLines(std::u16string_view text, const ConversionOptions& options);

}  // namespace tazu
