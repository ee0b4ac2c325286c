// A generated corpus of realistic Arabic lines for the benchmarks: mixed lengths, digits,
// Latin words, punctuation, now and then harakat and lam-alef; the same text every time.
#pragma once

#include <cstddef>
#include <string>

namespace tazu::bench {

// Lines with CR LF breaks, as the text box holds them, until `codeUnits` is reached.
std::u16string GenerateCorpus(std::size_t codeUnits);

}  // namespace tazu::bench
