// The converter's --make-font: a companion font of an installed face, written to a file or
// installed for the user.
#pragma once

#include <string>

#include "ConverterOptions.h"
#include "FontServices.h"

namespace tazu::cli {

struct MakeFontRun {
    int exitCode = kExitDone;
    std::string output;  // the new family's name and a line end, once the font is written
    std::string error;   // the messages, each a whole line
};

MakeFontRun RunMakeFont(const ConverterOptions& options, FontServices& fonts);

}  // namespace tazu::cli
