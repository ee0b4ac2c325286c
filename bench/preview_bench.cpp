// The preview of a 100-line conversion (pairing the lines, drawing each line twice and
// comparing the pictures) against the conversion itself, timed in the same run; "ratio" is
// the preview's time over the conversion's and must stay below 1.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "BenchSetUp.h"
#include "Convert.h"
#include "TargetPreview.h"
#include "TargetPreviewModel.h"
#include "Utf8.h"

namespace {

using tazu::bench::Clock;

void BM_PreviewAgainstConversion(benchmark::State& state) {
    const std::u16string text = tazu::bench::CorpusText(100);
    tazu::bench::LayoutSetUp setUp;
    tazu::LayoutConversion& conversion = setUp.conversion;
    tazu::ConversionOptions options;
    options.fontFace = u"DejaVu Sans";
    // Preserved spaces keep each word a run of its own, in the text's order: reversing the
    // words then gives the order the target shows. Without them one run already has it.
    options.preserveSpaces = state.range(0) != 0;
    options.reverseWords = options.preserveSpaces;
    const tazu::LayoutStage stage = conversion.Stage();
    if (Convert(text, options, stage).text.empty() || !conversion.CurrentFont()) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    // The drawer lives as long as the panel's font does: its glyph pictures are kept.
    std::unique_ptr<tazu::LineDrawer> drawer = tazu::LineDrawer::Make(conversion.CurrentFont());
    double conversionSeconds = 0;
    double previewSeconds = 0;
    double figure = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const tazu::ConversionResult result = Convert(text, options, stage);
        benchmark::DoNotOptimize(result.text.data());
        const auto converted = Clock::now();
        const tazu::TextMatch match =
            MatchText(*drawer, PairPreviewLines(text, result.text, options), options,
                      tazu::TargetModelOf(options));
        figure = match.total.Percent();
        benchmark::DoNotOptimize(figure);
        const auto previewed = Clock::now();
        conversionSeconds += std::chrono::duration<double>(converted - start).count();
        previewSeconds += std::chrono::duration<double>(previewed - converted).count();
        state.SetIterationTime(std::chrono::duration<double>(previewed - converted).count());
    }
    tazu::bench::TimedInTurns(state, "preview", previewSeconds, "conversion", conversionSeconds);
    state.counters["match_percent"] = figure;
}
BENCHMARK(BM_PreviewAgainstConversion)
    ->ArgNames({"preserveSpaces"})
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Typing into a 1,000-line text: each change converts the whole text again; the preview then
// pairs the lines and draws only the ones on screen (eight here). "ratio" is the preview's
// time over the conversion's.
void BM_PreviewOfVisibleLinesWhileTyping(benchmark::State& state) {
    std::u16string text = tazu::bench::CorpusText(1000);
    tazu::bench::LayoutSetUp setUp;
    tazu::LayoutConversion& conversion = setUp.conversion;
    tazu::ConversionOptions options;
    options.fontFace = u"DejaVu Sans";
    options.reverseWords = true;
    const tazu::LayoutStage stage = conversion.Stage();
    if (Convert(text, options, stage).text.empty() || !conversion.CurrentFont()) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    tazu::TargetPreviewModel model;
    double conversionSeconds = 0;
    double previewSeconds = 0;
    std::size_t typed = 0;
    for (auto _ : state) {
        // One more letter at the end of the text, as typing gives.
        text += typed++ % 8 == 7 ? u' ' : u'\u0628';
        const auto start = Clock::now();
        const tazu::ConversionResult result = Convert(text, options, stage);
        const auto converted = Clock::now();
        model.SetConversion(text, result.text, options, conversion.CurrentFont());
        for (std::size_t line = 0; line < 8; ++line) {
            benchmark::DoNotOptimize(model.Line(line));
        }
        const auto previewed = Clock::now();
        conversionSeconds += std::chrono::duration<double>(converted - start).count();
        previewSeconds += std::chrono::duration<double>(previewed - converted).count();
        state.SetIterationTime(std::chrono::duration<double>(previewed - converted).count());
    }
    tazu::bench::TimedInTurns(state, "preview", previewSeconds, "conversion", conversionSeconds);
}
BENCHMARK(BM_PreviewOfVisibleLinesWhileTyping)->UseManualTime()->Unit(benchmark::kMillisecond);

// Peak memory of the preview of one long line (about 5 MB of UTF-8, no line break): the
// conversion, the figure and the picture, in a child process of its own. "peak_per_input"
// is the child's peak resident memory over the input's bytes; "preview_per_input" what the
// figure and the picture add to the conversion's own peak.
void BM_OneLinePreviewPeakMemory(benchmark::State& state) {
    std::u16string line;
    std::size_t bytes = 0;
    for (const std::u16string& piece : tazu::bench::ConversionCorpus(100000)) {
        if (bytes >= std::size_t(state.range(0)) << 20) {
            break;
        }
        line += (line.empty() ? u"" : u" ") + piece;
        bytes += tazu::Utf16ToUtf8(piece).size() + 1;
    }
    for (auto _ : state) {
        int report[2];
        if (pipe(report) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t child = fork();
        if (child == 0) {
            tazu::bench::LayoutSetUp setUp;
            tazu::LayoutConversion& conversion = setUp.conversion;
            tazu::ConversionOptions options;
            options.fontFace = u"DejaVu Sans";
            options.reverseWords = true;
            options.bidiVisualOrder = true;
            const tazu::ConversionResult result = Convert(line, options, conversion.Stage());
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            const long converted = usage.ru_maxrss;
            std::unique_ptr<tazu::LineDrawer> drawer =
                tazu::LineDrawer::Make(conversion.CurrentFont());
            if (drawer) {
                const std::vector<tazu::PreviewPair> pairs =
                    tazu::PairPreviewLines(line, result.text, options);
                const tazu::TargetModel model = tazu::TargetModelOf(options);
                benchmark::DoNotOptimize(MatchText(*drawer, pairs, options, model).total.ink);
                benchmark::DoNotOptimize(
                    DrawPreviewPicture(*drawer, pairs, options, model, nullptr).image.width);
            }
            const bool written = write(report[1], &converted, sizeof converted) == sizeof converted;
            _exit(drawer && written ? 0 : 1);
        }
        close(report[1]);
        long converted = 0;
        const bool read = ::read(report[0], &converted, sizeof converted) == sizeof converted;
        close(report[0]);
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("DejaVu Sans is not installed, or the child failed");
            return;
        }
        state.counters["input_mb"] = double(bytes) / (1 << 20);
        state.counters["peak_mb"] = double(usage.ru_maxrss) / 1024;
        state.counters["peak_per_input"] = double(usage.ru_maxrss) * 1024 / double(bytes);
        state.counters["preview_per_input"] =
            double(usage.ru_maxrss - converted) * 1024 / double(bytes);
    }
}
BENCHMARK(BM_OneLinePreviewPeakMemory)
    ->ArgNames({"MB"})
    ->Arg(5)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
