// The converter's run: read every input, convert each as one text, write the results.
#pragma once

#include <cstdio>
#include <functional>

#include "Convert.h"
#include "ConverterOptions.h"
#include "FontServices.h"
#include "LineDrawing.h"

#include <memory>
#include <string>
#include <vector>

namespace tazu::cli {

// The layout stage in the font the options name, or the default Arabic sans-serif family;
// it writes the trace of each line to `errors` when asked. `options.conversion.fontFace`
// becomes the face used.
// What --preview and --match draw with: the conversion font, and a font with Latin digits
// for the figures (null: the conversion font).
struct PreviewDrawers {
    std::shared_ptr<LineDrawer> drawer;  // null when no preview is asked for
    std::shared_ptr<LineDrawer> labels;
};

// Takes the layout's converted text as it is made, so that a long line is never held
// converted whole.
using OutputDrain = std::function<void(std::u16string_view converted)>;
// Hands the layout a drain, or with an empty one takes it back.
using OutputStreaming = std::function<void(OutputDrain drain)>;

struct LayoutSetUp {
    LayoutStage stage;  // empty when the layout does not run or cannot
    OutputStreaming streamOutput;
    PreviewDrawers preview;
    int exitCode = kExitDone;
    std::string error;  // the whole message, ending in a line end
    Messages messages;  // those of the font services that `error` words
};

LayoutSetUp SetUpLayout(ConverterOptions& options, FontServices& fonts, std::FILE* errors);

// One line per Arabic family: how much of the Arabic letters' joined forms a program that
// does not shape can show in it.
std::string FontList(FontServices& fonts);

// The installed Arabic families nearest to `face`, nearest first.
std::vector<std::u16string> ClosestFamilies(FontServices& fonts, std::u16string_view face,
                                            std::size_t count);

// Returns the exit code. Messages go to `errors` as "tazu-convert: error: ..." lines.
// With options.check, a warning gives kExitWarnings unless an error gave another code; with
// options.match, so does a line that matches below options.minMatch. The preview picture and
// the figures need `preview`.
// `restoreFont`: with options.restore, the font that reads a companion font's Private Use
// characters back.
// `streamOutput`: where the layout's text may be written as it is made (when nothing after
// the layout needs it whole).
// `reported`, when given, receives each message of the conversions as it is written to
// `errors`, for a caller that shows them in its own words.
int RunConverter(const ConverterOptions& options, const LayoutStage& layout, std::FILE* out,
                 std::FILE* errors, const PreviewDrawers& preview = {},
                 const Font* restoreFont = nullptr, const OutputStreaming& streamOutput = {},
                 Messages* reported = nullptr);

// The messages of one piece of a text added to those of the pieces before it: each once,
// in the order converting the whole text would give them. One met again keeps its place,
// a new one goes before the next one met again or at the end, and the layout's warnings
// keep their order among themselves.
void AddPieceMessages(const Messages& piece, Messages& all);

// Writes all of `text` and flushes; false when any of it could not be written.
bool WriteOutput(std::FILE* stream, std::string_view text);

// Runs `run` and returns its exit code; when memory runs out on the way, says so on
// `errors` and returns kExitConversionError instead of ending abnormally.
int RunCatchingOutOfMemory(const std::function<int()>& run, std::FILE* errors);

}  // namespace tazu::cli
