// The converter's --make-font: a companion font of an installed face, written to a file or
// installed for the user.
#pragma once

#include <cstdio>

#include "ConverterOptions.h"
#include "FontServices.h"

namespace tazu::cli {

// Prints the new family's name on `out`; returns the exit code.
int RunMakeFont(const ConverterOptions& options, FontServices& fonts, std::FILE* out,
                std::FILE* errors);

}  // namespace tazu::cli
