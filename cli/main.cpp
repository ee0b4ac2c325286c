#include <cstdio>

#include "Converter.h"
#include "ConverterOptions.h"

int main(int argc, char** argv) {
    using namespace tazu::cli;
    ParsedCommandLine parsed = ParseCommandLine(argc, argv);
    if (!parsed.options) {
        std::fputs(parsed.output.c_str(), stdout);
        std::fputs(parsed.error.c_str(), stderr);
        return parsed.exitCode;
    }
    return RunConverter(*parsed.options, MakeLayoutStage(*parsed.options), stdout, stderr);
}
