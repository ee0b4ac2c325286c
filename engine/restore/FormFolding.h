// Presentation forms folded back to letters: each form becomes the letters (or mark) it
// stands for, and ZWNJ or ZWJ goes where the forms show a break or a join that the letters
// alone would not make.
#pragma once

#include <string>
#include <string_view>

namespace tazu {

// One line in logical order: every Arabic presentation form becomes the letters (or mark)
// it stands for, and ZWNJ or ZWJ goes where the forms show a break or a join that the
// letters alone would not make. `joinedBefore` / `joinedAfter`: the line's first and last
// letters were shaped as joined to a letter outside the line, so their forms say nothing.
std::u16string FoldJoinedForms(std::u16string_view line, bool joinedBefore = false,
                               bool joinedAfter = false);

}  // namespace tazu
