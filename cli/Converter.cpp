#include "Converter.h"

#include <new>
#include <string>
#include <vector>

#include "TextIo.h"

namespace tazu::cli {

namespace {

void PrintMessage(std::FILE* errors, std::string_view kind, std::u16string_view text) {
    std::string line = "tazu-convert: ";
    line += kind;
    line += ": ";
    AppendUtf8(text, line);
    line += '\n';
    std::fputs(line.c_str(), errors);
}

void PrintError(std::FILE* errors, const std::string& text) {
    std::fprintf(errors, "tazu-convert: error: %s\n", text.c_str());
}

}  // namespace

int RunConverter(const ConverterOptions& options, const LayoutStage& layout, std::FILE* out,
                 std::FILE* errors) {
    if (UsesLayout(options.conversion.conversionMode) && !layout) {
        PrintMessage(errors, "error", LayoutUnavailableMessage());
        std::fputs("tazu-convert: use --mode table for the table conversion\n", errors);
        return kExitConversionError;
    }

    // Everything is read and decoded first, so a bad input leaves no partial output.
    std::vector<PipelineText> texts;
    if (options.text) {
        DecodedText decoded = DecodeText(*options.text);
        if (!decoded.error.empty()) {
            PrintError(errors, "--text " + decoded.error);
            return kExitUsage;
        }
        texts.push_back(ToPipelineText(decoded.text));
        texts.back().endsWithLineEnd = true;  // printed like echo prints
    } else {
        std::vector<std::string> inputs = options.inputs;
        if (inputs.empty()) {
            inputs.push_back("-");
        }
        for (const std::string& input : inputs) {
            DecodedText decoded = ReadInputText(input);
            if (!decoded.error.empty()) {
                PrintError(errors, decoded.error);
                return kExitUsage;
            }
            texts.push_back(ToPipelineText(decoded.text));
        }
    }

    OutputWriter writer(out, options.utf16Output);
    int exitCode = kExitDone;
    for (const PipelineText& text : texts) {
        const LineEnd lineEnd = options.crlfOutput ? LineEnd::CrLf : text.lineEnd;
        ConversionResult result = Convert(text.text, options.conversion, layout);
        for (const Message& message : result.messages) {
            PrintMessage(errors, message.kind == MessageKind::Error ? "error" : "warning",
                         message.text);
        }
        if (HasErrors(result.messages)) {
            exitCode = kExitConversionError;
        } else if (options.check && exitCode == kExitDone &&
                   !WarningLine(result.messages).empty()) {
            exitCode = kExitWarnings;
        }
        writer.Write(FromPipelineText(result.text, lineEnd));
        if (text.endsWithLineEnd) {
            writer.Write(LineEndText(lineEnd));
        }
    }
    if (!writer.Flush()) {
        PrintError(errors, "cannot write the output");
        return kExitUsage;
    }
    return exitCode;
}

bool WriteOutput(std::FILE* stream, std::string_view text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    return std::fflush(stream) == 0 && written && std::ferror(stream) == 0;
}

int RunCatchingOutOfMemory(const std::function<int()>& run, std::FILE* errors) {
    try {
        return run();
    } catch (const std::bad_alloc&) {
        std::fputs("tazu-convert: error: not enough memory for this conversion\n", errors);
        return kExitConversionError;
    }
}

}  // namespace tazu::cli
