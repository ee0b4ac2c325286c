#include <cstdio>
#include <memory>

#include "Converter.h"
#include "ConverterOptions.h"
#include "ListFileRun.h"

int main(int argc, char** argv) {
    using namespace tazu::cli;
    ParsedCommandLine parsed = ParseCommandLine(argc, argv);
    if (!parsed.options) {
        std::fputs(parsed.output.c_str(), stdout);
        std::fputs(parsed.error.c_str(), stderr);
        return parsed.exitCode;
    }
    ConverterOptions& options = *parsed.options;
    std::unique_ptr<tazu::FontServices> fonts = tazu::MakeSystemFontServices();
    if (options.listFonts) {
        std::fputs(FontList(*fonts).c_str(), stdout);
        return kExitDone;
    }
    if (!options.listFile.empty()) {
        ListFileRun run = RunListFile(options, *fonts);
        if (run.finished) {
            std::fputs(run.output.c_str(), stdout);
            std::fputs(run.error.c_str(), stderr);
            return run.exitCode;
        }
    }
    if (options.restore) {
        // Restoring reads the text alone; it needs no font.
        return RunConverter(options, {}, stdout, stderr);
    }
    LayoutSetUp layout = SetUpLayout(options, *fonts, stderr);
    if (layout.exitCode != kExitDone) {
        std::fputs(layout.error.c_str(), stderr);
        return layout.exitCode;
    }
    return RunConverter(options, layout.stage, stdout, stderr);
}
