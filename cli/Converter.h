// The converter's run: read every input, convert each as one text, write the results.
#pragma once

#include <cstdio>
#include <functional>

#include "Convert.h"
#include "ConverterOptions.h"
#include "FontServices.h"

#include <string>
#include <vector>

namespace tazu::cli {

// The layout stage in the font the options name, or the default Arabic sans-serif family;
// it writes the trace of each line to `errors` when asked. `options.conversion.fontFace`
// becomes the face used.
struct LayoutSetUp {
    LayoutStage stage;  // empty when the layout does not run or cannot
    int exitCode = kExitDone;
    std::string error;  // the whole message, ending in a line end
};

LayoutSetUp SetUpLayout(ConverterOptions& options, FontServices& fonts, std::FILE* errors);

// One line per Arabic family: how much of the Arabic letters' joined forms a program that
// does not shape can show in it.
std::string FontList(FontServices& fonts);

// The installed Arabic families nearest to `face`, nearest first.
std::vector<std::u16string> ClosestFamilies(FontServices& fonts, std::u16string_view face,
                                            std::size_t count);

// Returns the exit code. Messages go to `errors` as "tazu-convert: error: ..." lines.
// With options.check, a warning gives kExitWarnings unless an error gave another code.
int RunConverter(const ConverterOptions& options, const LayoutStage& layout, std::FILE* out,
                 std::FILE* errors);

// Writes all of `text` and flushes; false when any of it could not be written.
bool WriteOutput(std::FILE* stream, std::string_view text);

// Runs `run` and returns its exit code; when memory runs out on the way, says so on
// `errors` and returns kExitConversionError instead of ending abnormally.
int RunCatchingOutOfMemory(const std::function<int()>& run, std::FILE* errors);

}  // namespace tazu::cli
