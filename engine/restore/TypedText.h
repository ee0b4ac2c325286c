// How much a line looks like text someone typed: where several logical lines are written
// alike, restoring keeps the one that looks most typed.
#pragma once

#include <string_view>

namespace tazu::restore {

// How unlike typed text `text` looks. Twice: a bracket without a partner. Once each: a
// bracket with a space on its inner side, a pair with nothing inside, a percent or other
// number sign apart from every digit and no placeholder, punctuation after a space or at
// the start of the line, and a number written before the Latin word it follows when typed
// ("10 Windows" where "Windows 10" was meant).
int TextOddness(std::u16string_view text);

bool IsLatinLetter(char16_t c);
bool IsAsciiLetter(char16_t c);

}  // namespace tazu::restore
