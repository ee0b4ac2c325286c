#include "Converter.h"

#include <new>
#include <string>
#include <vector>

#include "PngFile.h"
#include "RestoreText.h"
#include "TargetPreview.h"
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

std::string InputName(const ConverterOptions& options, std::size_t index) {
    if (options.text) {
        return "--text";
    }
    if (options.inputs.empty() || options.inputs[index] == "-") {
        return "standard input";
    }
    return "'" + options.inputs[index] + "'";
}

// The figures of every line, then of the whole; true when a line is below the minimum.
bool PrintMatch(const ConverterOptions& options, LineDrawer& drawer,
                const std::vector<std::vector<PreviewPair>>& texts, std::FILE* errors) {
    InkAgreement total;
    bool poor = false;
    for (std::size_t t = 0; t < texts.size(); ++t) {
        const TextMatch match = MatchText(drawer, texts[t], options.conversion);
        for (std::size_t i = 0; i < match.lines.size(); ++i) {
            const double percent = match.lines[i].Percent();
            const bool below = percent < options.minMatch;
            poor = poor || below;
            std::fprintf(errors, "tazu-convert: match: %s%sline %zu: %d %%%s\n",
                         texts.size() > 1 ? InputName(options, t).c_str() : "",
                         texts.size() > 1 ? " " : "", i + 1, ShownPercent(percent),
                         below ? "  (below the minimum)" : "");
        }
        total += match.total;
    }
    std::fprintf(errors, "tazu-convert: match: all lines: %d %% (minimum %d %%)\n",
                 ShownPercent(total.Percent()), options.minMatch);
    return poor;
}

EscapedLineEnd EscapedLineEndOf(LineEnd lineEnd) {
    switch (lineEnd) {
        case LineEnd::Lf:
            return EscapedLineEnd::Lf;
        case LineEnd::Cr:
            return EscapedLineEnd::Cr;
        case LineEnd::CrLf:
            break;
    }
    return EscapedLineEnd::CrLf;
}

}  // namespace

int RunConverter(const ConverterOptions& options, const LayoutStage& layout, std::FILE* out,
                 std::FILE* errors, const PreviewDrawers& preview) {
    if (!options.restore && UsesLayout(options.conversion.conversionMode) && !layout) {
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
    std::vector<std::vector<PreviewPair>> previewed;
    for (const PipelineText& text : texts) {
        LineEnd lineEnd = options.crlfOutput ? LineEnd::CrLf : text.lineEnd;
        ConversionOptions conversion = options.conversion;
        switch (options.lineEnd) {
            case LineEndChoice::Default:
                break;
            case LineEndChoice::Input:
                conversion.escapedLineEnd = EscapedLineEndOf(text.lineEnd);
                break;
            case LineEndChoice::CrLf:
            case LineEndChoice::Lf:
                lineEnd = options.lineEnd == LineEndChoice::CrLf ? LineEnd::CrLf : LineEnd::Lf;
                conversion.escapedLineEnd = EscapedLineEndOf(lineEnd);
                break;
        }
        ConversionResult result = options.restore ? RestoreText(text.text, conversion)
                                                  : Convert(text.text, conversion, layout);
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
        if (preview.drawer) {
            previewed.push_back(PairPreviewLines(text.text, result.text, options.conversion));
        }
    }
    if (!writer.Flush()) {
        PrintError(errors, "cannot write the output");
        return kExitUsage;
    }
    if (!preview.drawer) {
        return exitCode;
    }
    if (options.match && PrintMatch(options, *preview.drawer, previewed, errors) &&
        exitCode == kExitDone) {
        exitCode = kExitPoorMatch;
    }
    if (!options.previewFile.empty()) {
        std::vector<PreviewPair> pairs;
        for (std::vector<PreviewPair>& text : previewed) {
            pairs.insert(pairs.end(), std::make_move_iterator(text.begin()),
                         std::make_move_iterator(text.end()));
        }
        const PreviewPicture picture =
            DrawPreviewPicture(*preview.drawer, pairs, options.conversion, preview.labels.get());
        if (picture.linesShown < pairs.size()) {
            std::fprintf(errors,
                         "tazu-convert: warning: the preview shows the first %zu of %zu lines\n",
                         picture.linesShown, pairs.size());
        }
        std::string error;
        if (!WritePng(options.previewFile, picture.image, error)) {
            PrintError(errors, "cannot write the preview '" + options.previewFile + "': " + error);
            return kExitUsage;
        }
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
