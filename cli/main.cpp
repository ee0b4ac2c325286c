#include <malloc.h>

#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "Converter.h"
#include "ConverterOptions.h"
#include "FontconfigFontServices.h"
#include "ListFileRun.h"
#include "MakeFont.h"
#include "Utf8.h"

namespace {

using namespace tazu::cli;

// Standard output is checked after every whole write, so that a full disk or a closed pipe
// is an error and not a silent success.
int Finish(const std::string& output, const std::string& error, int exitCode) {
    if (!WriteOutput(stdout, output)) {
        std::fputs("tazu-convert: error: cannot write the output\n", stderr);
        return kExitUsage;
    }
    std::fputs(error.c_str(), stderr);
    return exitCode;
}

int Run(int argc, char** argv) {
    ParsedCommandLine parsed = ParseCommandLine(argc, argv);
    if (!parsed.options) {
        return Finish(parsed.output, parsed.error, parsed.exitCode);
    }
    ConverterOptions& options = *parsed.options;
    // The faces resolved are kept for the next run, which then need not load fontconfig's
    // configuration while it is unchanged.
    std::unique_ptr<tazu::FontServices> fonts =
        tazu::MakeFontconfigFontServicesKeepingResolved(tazu::ResolvedFontsFile());
    if (options.listFonts) {
        return Finish(FontList(*fonts), {}, kExitDone);
    }
    if (!options.makeFontFace.empty()) {
        const MakeFontRun run = RunMakeFont(options, *fonts);
        return Finish(run.output, run.error, run.exitCode);
    }
    if (!options.listFile.empty()) {
        ListFileRun run = RunListFile(options, *fonts);
        if (run.finished) {
            return Finish(run.output, run.error, run.exitCode);
        }
    }
    if (options.restore) {
        // Restoring reads the text alone; a font given reads back the Private Use
        // characters of a companion font (where it cannot be made, the restore says which
        // characters it could not read).
        std::shared_ptr<const tazu::Font> font;
        if (!options.fontFace.empty()) {
            font = fonts
                       ->MakeFont(tazu::Utf8ToUtf16(options.fontFace), options.conversion.fontSize,
                                  tazu::FontQuality::Antialiased)
                       .font;
        }
        return RunConverter(options, {}, stdout, stderr, {}, font.get());
    }
    LayoutSetUp layout = SetUpLayout(options, *fonts, stderr);
    if (layout.exitCode != kExitDone) {
        std::fputs(layout.error.c_str(), stderr);
        return layout.exitCode;
    }
    return RunConverter(options, layout.stage, stdout, stderr, layout.preview, nullptr,
                        layout.streamOutput);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // Each piece of text is converted in buffers of a few hundred kilobytes, made and freed
    // again; kept at the top of the heap, their memory is not given back to the system and
    // taken again in fresh pages for every piece.
    mallopt(M_TOP_PAD, 4 << 20);
#endif
    return RunCatchingOutOfMemory([&] { return Run(argc, argv); }, stderr);
}
