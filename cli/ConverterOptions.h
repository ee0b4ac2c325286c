// The converter's command line, parsed into one record. The conversion flags are the
// option table's (OptionTable.h); a preset or settings word is applied first and the
// explicit flags then override it, whatever their order.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ConversionOptions.h"
#include "LineDrawing.h"

namespace tazu::cli {

// Exit codes of tazu-convert.
enum ExitCode : int {
    kExitDone = 0,
    kExitConversionError = 1,  // the conversion reported an error
    kExitUsage = 2,            // a usage or input error, an unknown font
    kExitWarnings = 3,         // --check: a line raised a warning
    kExitPoorMatch = 3,        // --match: a line matched its preview below --min-match
};

// --line-end: how the output's lines end, the escapes' line breaks included.
enum class LineEndChoice {
    Default,  // the output's lines end as the input's; the escapes write CR LF
    Input,    // both as the input's lines end
    CrLf,
    Lf,
};

struct ConverterOptions {
    ConversionOptions conversion;
    std::optional<std::string> text;  // --text; otherwise the inputs
    std::vector<std::string> inputs;  // "-" is standard input; none: standard input
    bool utf16Output = false;
    bool crlfOutput = false;
    LineEndChoice lineEnd = LineEndChoice::Default;
    // Converted text back to editable text, for the options it was converted with.
    bool restore = false;

    // The layout conversion's font and what to tell about it
    std::string fontFace;  // --font; empty: the default Arabic sans-serif family
    bool listFonts = false;
    bool trace = false;    // the layout of each line on standard error
    bool check = false;    // a warning makes the exit code kExitWarnings
    bool verbose = false;  // name the font used

    // A companion font: a copy of the face whose character map reaches every glyph shaped
    std::string makeFontFace;    // --make-font; empty: no font is made
    std::string makeFontName;    // --name; empty: "<family> Tazu"
    std::string makeFontOutput;  // --output
    bool installFont = false;    // --install: into the user's font folder instead

    // The preview: each line laid out properly beside the result as the target draws it
    std::string previewFile;  // --preview: the picture as a PNG file
    bool match = false;       // --match: the figures on standard error
    int minMatch = 90;        // --min-match: a line below it makes the exit code 3
    // --preview-model: how the target draws; unset: the model the options write for
    std::optional<TargetModel> previewModel;
    int previewScale = 0;  // --preview-scale: pixels of the picture per pixel drawn; 0: legible

    // List files
    std::string listFile;        // --list: print its rows, or convert one with --redo
    std::optional<int> redoRow;  // --redo N, counted from 1 as the list prints the rows
    // The conversion flags that were given, to apply again over a redone row's settings.
    std::vector<std::function<void(ConversionOptions&)>> givenConversionFlags;
};

struct ParsedCommandLine {
    // Set: run with these options. Unset: stop at once with `exitCode`, after writing
    // `output` to standard output and `error` to standard error (help, the preset list,
    // usage errors).
    std::optional<ConverterOptions> options;
    int exitCode = kExitDone;
    std::string output;
    std::string error;
};

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv);

// One line per preset: number, alias, word and name.
std::string PresetList();

}  // namespace tazu::cli
