// Whole-line visual order: each line in the order the Unicode bidi algorithm shows it on
// screen, left to right, for programs that draw code points one after another. Takes the
// options and a laid-out line (or a logically ordered text); gives the order to write in.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ConversionOptions.h"
#include "GlyphBackMapping.h"
#include "LineLayout.h"

namespace tazu {

// Whether the layout is handed the spaces of a line as tabs. Not in visual order: a tab is
// a segment separator to the bidi algorithm and would send its neighbours to the base level.
inline bool HandsSpacesAsTabs(const ConversionOptions& options) {
    return options.preserveSpaces && !options.bidiVisualOrder;
}

// Whether the converted line has its words put in reverse order; visual order leaves
// nothing for word reversal to do.
inline bool ReversesWordOrder(const ConversionOptions& options) {
    return options.reverseWords && !options.bidiVisualOrder;
}

// The runs of a laid-out line in the order assembly walks them: the order of the text, or
// with `screenOrder` the order on screen, left to right.
void AssemblyRuns(const LineLayout& layout, bool screenOrder, std::vector<MappedRun>& runs);

// The character that draws `c` turned round for a right-to-left run (a bracket's partner),
// or `c` itself.
char32_t MirroredCharacter(char32_t c);

// Each line of a logically ordered text (lines end at CR or LF, which stay where they are)
// in screen order, left to right: one paragraph per line at the options' embedding level,
// the ignore-order overrides applied, mirrored characters swapped unless
// keepBracketDirection, bidi controls left out. Empty when ICU fails.
std::u16string VisualOrderLines(std::u16string_view text, const ConversionOptions& options);

}  // namespace tazu
