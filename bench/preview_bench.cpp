// The preview of a 100-line conversion (pairing the lines, drawing each line twice and
// comparing the pictures) against the conversion itself, timed in the same run; "ratio" is
// the preview's time over the conversion's and must stay below 1.
#include <benchmark/benchmark.h>

#include <chrono>

#include "ConversionCorpus.h"
#include "Convert.h"
#include "FontconfigFontServices.h"
#include "HarfBuzzScriptEngine.h"
#include "LayoutConversion.h"
#include "TargetPreview.h"
#include "TargetPreviewModel.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_PreviewAgainstConversion(benchmark::State& state) {
    std::u16string text;
    for (const std::u16string& line : tazu::bench::ConversionCorpus(100)) {
        text += (text.empty() ? u"" : u"\r\n") + line;
    }
    auto fonts = tazu::MakeSystemFontServices();
    tazu::HarfBuzzScriptEngine engine;
    tazu::LayoutConversion conversion(*fonts, engine);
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
    const auto runs = static_cast<double>(state.iterations());
    state.counters["conversion_ms"] = 1e3 * conversionSeconds / runs;
    state.counters["preview_ms"] = 1e3 * previewSeconds / runs;
    state.counters["ratio"] = conversionSeconds > 0 ? previewSeconds / conversionSeconds : 0;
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
    std::u16string text;
    for (const std::u16string& line : tazu::bench::ConversionCorpus(1000)) {
        text += (text.empty() ? u"" : u"\r\n") + line;
    }
    auto fonts = tazu::MakeSystemFontServices();
    tazu::HarfBuzzScriptEngine engine;
    tazu::LayoutConversion conversion(*fonts, engine);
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
    const auto runs = static_cast<double>(state.iterations());
    state.counters["conversion_ms"] = 1e3 * conversionSeconds / runs;
    state.counters["preview_ms"] = 1e3 * previewSeconds / runs;
    state.counters["ratio"] = conversionSeconds > 0 ? previewSeconds / conversionSeconds : 0;
}
BENCHMARK(BM_PreviewOfVisibleLinesWhileTyping)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
