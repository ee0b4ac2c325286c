#include "Converter.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "LayoutConversion.h"
#include "MessageTexts.h"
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

std::u16string_view ModelWords(TargetModel model) {
    return model == TargetModel::BidiOrder
               ? u"a program that orders text by the bidi algorithm and joins no letters"
               : u"a program that draws strictly left to right and joins no letters";
}

// The figures of every line, then of the whole; true when a line is below the minimum.
bool PrintMatch(const ConverterOptions& options, TargetModel model,
                const std::vector<TextMatch>& texts, std::FILE* errors) {
    PrintMessage(errors, "match", u"as drawn by " + std::u16string(ModelWords(model)));
    InkAgreement total;
    bool poor = false;
    for (std::size_t t = 0; t < texts.size(); ++t) {
        const TextMatch& match = texts[t];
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

// How the output's lines end, for an input whose lines end with `input`.
LineEnd OutputLineEnd(const ConverterOptions& options, LineEnd input) {
    if (options.crlfOutput || options.lineEnd == LineEndChoice::CrLf) {
        return LineEnd::CrLf;
    }
    return options.lineEnd == LineEndChoice::Lf ? LineEnd::Lf : input;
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

// Enough to make the em of the conversion's font at least 24 pixels high.
int LegibleScale(const LineDrawer& drawer) {
    const double pixelsPerEm = std::max(1.0, drawer.DrawingFont().PixelsPerEm());
    return std::clamp(static_cast<int>(std::ceil(24.0 / pixelsPerEm)), 1, 8);
}

}  // namespace

namespace {

// Code units of the pieces a text is converted in, where nothing needs it whole: enough
// that the cost of each conversion's set-up disappears, little beside the input's size.
constexpr std::size_t kPieceUnits = std::size_t(1) << 16;

// Whether the conversion needs the whole text at once: justification measures the widest
// word of the text, the preview picture draws all of its lines, restoring reads it whole.
bool NeedsWholeText(const ConverterOptions& options) {
    return options.restore || options.conversion.justify || !options.previewFile.empty();
}

// Whether the conversion and the output take lines ending in LF as they take lines ending
// in CR LF, the LF written back: the table conversion alone, written with the input's line
// ends, joins no letter across a line end whichever it is.
bool TakesLfLines(const ConverterOptions& options) {
    const ConversionOptions& conversion = options.conversion;
    return conversion.conversionMode == ConversionMode::TableOnly && !options.restore &&
           options.previewFile.empty() && !options.match && !conversion.bidiVisualOrder &&
           !conversion.partialLetterReversal && !conversion.escapeFor3dsMax &&
           !conversion.escapeForAutoCad && OutputLineEnd(options, LineEnd::Lf) == LineEnd::Lf;
}

}  // namespace

int RunConverter(const ConverterOptions& options, const LayoutStage& layout, std::FILE* out,
                 std::FILE* errors, const PreviewDrawers& preview, const Font* restoreFont,
                 const OutputStreaming& streamOutput, Messages* reported) {
    if (!options.restore && UsesLayout(options.conversion.conversionMode) && !layout) {
        const Message unavailable{MessageKind::Error, MessageId::LayoutUnavailable};
        PrintMessage(errors, "error", MessageText(unavailable));
        if (reported != nullptr) {
            reported->push_back(unavailable);
        }
        std::fputs("tazu-convert: use --mode table for the table conversion\n", errors);
        return kExitConversionError;
    }

    // Every input is read and checked first, so a bad input leaves no partial output; the
    // conversion then reads each again, and converts and writes it piece by piece.
    std::optional<std::u16string> givenText;
    std::vector<std::unique_ptr<InputText>> inputs;
    if (options.text) {
        DecodedText decoded = DecodeText(*options.text);
        if (!decoded.error.empty()) {
            PrintError(errors, "--text " + decoded.error);
            return kExitUsage;
        }
        givenText = std::move(decoded.text);
    } else {
        std::vector<std::string> paths = options.inputs;
        if (paths.empty()) {
            paths.push_back("-");
        }
        for (const std::string& path : paths) {
            inputs.push_back(std::make_unique<InputText>(path));
            const std::string error = inputs.back()->Check();
            if (!error.empty()) {
                PrintError(errors, error);
                return kExitUsage;
            }
        }
    }

    OutputWriter writer(out, options.utf16Output);
    const bool whole = NeedsWholeText(options);
    const TargetModel model = options.previewModel.value_or(TargetModelOf(options.conversion));
    const std::size_t pieceUnits = whole ? SIZE_MAX : kPieceUnits;
    int exitCode = kExitDone;
    std::vector<std::vector<PreviewPair>> previewed;  // for the picture, the first lines
    std::size_t kept = 0;                             // the pairs in `previewed`
    std::size_t previewLines = 0;                     // the lines of the texts in all
    std::vector<TextMatch> matches;                   // the figures of each text
    const std::size_t textCount = givenText ? 1 : inputs.size();
    for (std::size_t t = 0; t < textCount; ++t) {
        Messages messages;
        auto convert = [&](std::u16string_view text, LineEnd lineEnd, bool last) {
            const LineEnd written = OutputLineEnd(options, lineEnd);
            ConversionOptions conversion = options.conversion;
            if (options.lineEnd != LineEndChoice::Default) {
                conversion.escapedLineEnd = EscapedLineEndOf(written);
            }
            // The layout's text goes out as it is made where nothing comes after the layout
            // but the escapes and nothing else reads it. The escapes are then written here,
            // as the text comes, so that the escaped text (seven units for each) is never
            // held whole.
            const bool streams = streamOutput && !options.restore && !preview.drawer &&
                                 conversion.conversionMode == ConversionMode::LayoutOnly &&
                                 !conversion.partialLetterReversal;
            const bool escapes =
                streams && (conversion.escapeFor3dsMax || conversion.escapeForAutoCad);
            CodeUnitEscaper escaper(conversion.escapedLineEnd);
            std::u16string escaped;
            auto write = [&](std::u16string_view converted) {
                if (!escapes) {
                    writer.WriteLines(converted, written);
                    return;
                }
                constexpr std::size_t kSlice = std::size_t(1) << 13;
                for (std::size_t at = 0; at < converted.size(); at += kSlice) {
                    escaped.clear();
                    escaper.Add(converted.substr(at, kSlice), escaped);
                    writer.WriteLines(escaped, written);
                }
            };
            if (escapes) {
                conversion.escapeFor3dsMax = false;
                conversion.escapeForAutoCad = false;
            }
            if (streams) {
                streamOutput(write);
            }
            ConversionResult result = options.restore ? RestoreText(text, conversion, restoreFont)
                                                      : Convert(text, conversion, layout);
            if (streams) {
                streamOutput({});
            }
            AddPieceMessages(result.messages, messages);
            write(result.text);
            if (escapes) {
                escaped.clear();
                escaper.Finish(escaped);
                writer.WriteLines(escaped, written);
            }
            if (preview.drawer && whole) {
                // The figures of every line now; of the pairs only those the picture can
                // still show are kept.
                if (options.match) {
                    matches.back() = MatchText(*preview.drawer, text, result.text,
                                               options.conversion, model, false);
                }
                if (!options.previewFile.empty()) {
                    std::size_t count = 0;
                    std::vector<PreviewPair> pairs = PairPreviewLines(
                        text, result.text, options.conversion,
                        kMostPictureLines - std::min(kMostPictureLines, kept), &count);
                    kept += pairs.size();
                    previewLines += count;
                    previewed.push_back(std::move(pairs));
                }
            } else if (preview.drawer) {
                // A piece's figures now, its lines then let go. A piece but the last ends
                // with a line end, and the empty line after it is the next piece's first.
                const TextMatch match =
                    MatchText(*preview.drawer, text, result.text, options.conversion, model, !last);
                matches.back().lines.insert(matches.back().lines.end(), match.lines.begin(),
                                            match.lines.end());
                matches.back().total += match.total;
            }
        };
        matches.emplace_back();
        const bool keepsLf = !givenText && inputs[t]->OnlyLf() && TakesLfLines(options);
        PipelinePieces pieces(pieceUnits, keepsLf ? PipelinePieces::LineEnds::KeptLf
                                                  : PipelinePieces::LineEnds::CrLf);
        std::u16string piece;
        if (givenText) {
            pieces.Add(*givenText);
            givenText.reset();
        } else {
            InputText& input = *inputs[t];
            // Room for the longest line and a piece besides, at most the whole text.
            pieces.Reserve(std::min(input.Units(),
                                    input.LongestLine() + 2 * std::min(pieceUnits, input.Units())));
            while (input.Read(pieces.Pending())) {
                while (pieces.Next(piece)) {
                    convert(piece, *pieces.FirstLineEnd(), false);
                }
            }
            if (!input.Error().empty()) {
                PrintError(errors, input.Error());
                writer.Flush();
                return kExitUsage;
            }
        }
        PipelineText last = pieces.Finish();
        if (options.text) {
            last.endsWithLineEnd = true;  // printed like echo prints
        }
        convert(last.text, last.lineEnd, true);
        if (last.endsWithLineEnd) {
            writer.Write(LineEndText(OutputLineEnd(options, last.lineEnd)));
        }
        if (!inputs.empty()) {
            inputs[t].reset();  // its file is closed, its copy removed
        }

        for (const Message& message : messages) {
            PrintMessage(errors, message.kind == MessageKind::Error ? "error" : "warning",
                         MessageText(message));
            if (reported != nullptr) {
                reported->push_back(message);
            }
        }
        if (HasErrors(messages)) {
            exitCode = kExitConversionError;
        } else if (options.check && exitCode == kExitDone && HasWarnings(messages)) {
            exitCode = kExitWarnings;
        }
    }
    if (!writer.Flush()) {
        PrintError(errors, "cannot write the output");
        return kExitUsage;
    }
    if (!preview.drawer) {
        return exitCode;
    }
    if (options.match && PrintMatch(options, model, matches, errors) && exitCode == kExitDone) {
        exitCode = kExitPoorMatch;
    }
    if (!options.previewFile.empty()) {
        std::vector<PreviewPair> pairs;
        for (std::vector<PreviewPair>& text : previewed) {
            pairs.insert(pairs.end(), std::make_move_iterator(text.begin()),
                         std::make_move_iterator(text.end()));
        }
        std::string error;
        const int scale =
            options.previewScale > 0 ? options.previewScale : LegibleScale(*preview.drawer);
        std::size_t shown = 0;
        const bool written =
            WritePreviewPng(options.previewFile, *preview.drawer, pairs, options.conversion, model,
                            preview.labels.get(), scale, shown, error);
        if (shown < previewLines) {
            std::fprintf(errors,
                         "tazu-convert: warning: the preview shows the first %zu of %zu lines\n",
                         shown, previewLines);
        }
        if (!written) {
            PrintError(errors, "cannot write the preview '" + options.previewFile + "': " + error);
            return kExitUsage;
        }
    }
    return exitCode;
}

void AddPieceMessages(const Messages& piece, Messages& all) {
    Messages merged;
    Messages held;
    std::size_t next = 0;
    for (const Message& message : piece) {
        const auto known = std::find(all.begin() + std::ptrdiff_t(next), all.end(), message);
        if (known != all.end()) {
            merged.insert(merged.end(), all.begin() + std::ptrdiff_t(next), known);
            merged.insert(merged.end(), held.begin(), held.end());
            held.clear();
            merged.push_back(*known);
            next = std::size_t(known - all.begin()) + 1;
        } else if (std::find(all.begin(), all.begin() + std::ptrdiff_t(next), message) ==
                   all.begin() + std::ptrdiff_t(next)) {
            held.push_back(message);
        }
    }
    merged.insert(merged.end(), all.begin() + std::ptrdiff_t(next), all.end());
    merged.insert(merged.end(), held.begin(), held.end());

    // Two layout warnings that no piece gave together still come in their order.
    auto rank = [](const Message& message) {
        const auto found =
            std::find(std::begin(kLayoutWarnings), std::end(kLayoutWarnings), message.id);
        return message.kind == MessageKind::Warning ? found - std::begin(kLayoutWarnings)
                                                    : std::ssize(kLayoutWarnings);
    };
    std::vector<std::size_t> slots;
    Messages warnings;
    for (std::size_t i = 0; i < merged.size(); ++i) {
        if (rank(merged[i]) < std::ssize(kLayoutWarnings)) {
            slots.push_back(i);
            warnings.push_back(merged[i]);
        }
    }
    std::stable_sort(warnings.begin(), warnings.end(),
                     [&](const Message& a, const Message& b) { return rank(a) < rank(b); });
    for (std::size_t i = 0; i < slots.size(); ++i) {
        merged[slots[i]] = std::move(warnings[i]);
    }
    all = std::move(merged);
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
