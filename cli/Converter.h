// The converter's run: read every input, convert each as one text, write the results.
#pragma once

#include <cstdio>

#include "Convert.h"
#include "ConverterOptions.h"

namespace tazu::cli {

// The layout stage the converter runs; empty while none is built in.
LayoutStage MakeLayoutStage(const ConverterOptions& options);

// Returns the exit code. Messages go to `errors` as "tazu-convert: error: ..." lines.
int RunConverter(const ConverterOptions& options, const LayoutStage& layout, std::FILE* out,
                 std::FILE* errors);

}  // namespace tazu::cli
