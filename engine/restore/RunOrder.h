// The order of the runs undone: a line as the layout conversion wrote it (run after run,
// each right-to-left run turned round, or in its order on screen) back to the logical
// line whose walk gives it. The walk is run forwards to check each guess.
#pragma once

#include <string>
#include <string_view>

#include "LayoutRuns.h"

namespace tazu::restore {

// The logical line whose walk by `runs` gives `walked`; where none is found, the best
// guess. A long line written run after run in their own order is searched a piece at a
// time, so that its cost and the memory it holds stay within the piece.
std::u16string UndoRunOrder(std::u16string_view walked, LayoutRuns& runs);

}  // namespace tazu::restore
