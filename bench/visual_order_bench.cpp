// The Flash preset with whole-line visual order against the same preset without it (word
// reversal, spaces handed over as tabs), on the same lines in the same run; "ratio" is the
// time with the order over the time without it.
#include <benchmark/benchmark.h>

#include <chrono>

#include "BenchSetUp.h"
#include "Convert.h"
#include "Presets.h"
#include "SettingsWord.h"

namespace {

using tazu::bench::Clock;

// Both passes run inside one iteration, over the same corpus and one after the other, so a change
// in the machine's speed tends to touch both. Only the pass with visual order becomes the
// iteration's reported time; the other shows up in the counters alone.
void BM_FlashWithVisualOrderAgainstWithout(benchmark::State& state) {
    const std::vector<std::u16string> corpus = tazu::bench::ConversionCorpus(400);
    tazu::bench::LayoutSetUp setUp;
    tazu::LayoutConversion& conversion = setUp.conversion;
    const tazu::LayoutStage layout = conversion.Stage();

    tazu::ConversionOptions withOrder;
    tazu::ApplySettingsWord(tazu::Presets()[1].word, withOrder);
    withOrder.fontFace = u"DejaVu Sans";
    withOrder.justify = state.range(0) != 0;
    withOrder.justifyWidth = 400;
    // Without this check a preset whose word no longer sets the order would make both option sets
    // equal, and the ratio would come out near 1 with nothing measured.
    if (!withOrder.bidiVisualOrder) {
        state.SkipWithError("the Flash preset has no visual order");
        return;
    }
    // Copied after the font and justification are set, so the two option sets differ in
    // bidiVisualOrder and nothing else.
    tazu::ConversionOptions without = withOrder;
    without.bidiVisualOrder = false;

    double withSeconds = 0;
    double withoutSeconds = 0;
    std::int64_t lines = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (const std::u16string& line : corpus) {
            // DoNotOptimize makes the result count as used; otherwise the compiler could drop work
            // whose text nobody reads.
            benchmark::DoNotOptimize(tazu::Convert(line, withOrder, layout).text.data());
        }
        const auto ordered = Clock::now();
        for (const std::u16string& line : corpus) {
            benchmark::DoNotOptimize(tazu::Convert(line, without, layout).text.data());
        }
        const auto reversed = Clock::now();
        withSeconds += std::chrono::duration<double>(ordered - start).count();
        withoutSeconds += std::chrono::duration<double>(reversed - ordered).count();
        state.SetIterationTime(std::chrono::duration<double>(ordered - start).count());
        lines += static_cast<std::int64_t>(corpus.size());
    }
    // The lines are counted once per iteration although both passes convert them, so the same
    // divisor serves both figures. The factor 1e6 turns seconds into microseconds.
    state.counters["visual_order_us_per_line"] = 1e6 * withSeconds / double(lines);
    state.counters["word_reversal_us_per_line"] = 1e6 * withoutSeconds / double(lines);
    state.counters["ratio"] = withoutSeconds > 0 ? withSeconds / withoutSeconds : 0;
}
// The arguments 0 and 1 arrive as state.range(0) and turn justification off and on. UseManualTime
// makes the library take the SetIterationTime values instead of timing the whole loop, which holds
// both passes.
BENCHMARK(BM_FlashWithVisualOrderAgainstWithout)
    ->ArgName("justify")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The table conversion with and without the order pass, on the same lines.
void BM_TableWithVisualOrderAgainstWithout(benchmark::State& state) {
    const std::vector<std::u16string> corpus = tazu::bench::ConversionCorpus(400);
    tazu::ConversionOptions withOrder;
    // The table-only bit is added to the preset's word before it is applied, and the conversions
    // below pass an empty layout stage.
    tazu::ApplySettingsWord(tazu::Presets()[1].word | tazu::settings_bits::kTableOnly, withOrder);
    tazu::ConversionOptions without = withOrder;
    without.bidiVisualOrder = false;
    double withSeconds = 0;
    double withoutSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (const std::u16string& line : corpus) {
            benchmark::DoNotOptimize(tazu::Convert(line, withOrder, {}).text.data());
        }
        const auto ordered = Clock::now();
        for (const std::u16string& line : corpus) {
            benchmark::DoNotOptimize(tazu::Convert(line, without, {}).text.data());
        }
        const auto plain = Clock::now();
        withSeconds += std::chrono::duration<double>(ordered - start).count();
        withoutSeconds += std::chrono::duration<double>(plain - ordered).count();
        state.SetIterationTime(std::chrono::duration<double>(ordered - start).count());
    }
    state.counters["ratio"] = withoutSeconds > 0 ? withSeconds / withoutSeconds : 0;
}
BENCHMARK(BM_TableWithVisualOrderAgainstWithout)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
