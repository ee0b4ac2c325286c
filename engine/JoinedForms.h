// The joining form each character of a line has in the line, as Unicode presentation forms
// (the table shaping of the line in logical order), position by position.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tazu {

// One entry per code unit of `line`: the presentation form of a letter, the lam-alef
// ligature at the lam and nothing at the alef it swallowed, the code unit itself for
// everything else (marks included, which stay combining).
std::vector<std::u16string> JoinedForms(std::u16string_view line);

}  // namespace tazu
