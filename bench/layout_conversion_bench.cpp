// The whole layout conversion per line (prepare, lay out, map back, assemble) against a bare
// hb_shape of the same lines in the same font, timed in the same run; "ratio" is the
// conversion's time over the bare shaping's.
#include <benchmark/benchmark.h>
#include <hb.h>

#include <chrono>

#include "BenchSetUp.h"

namespace {

using tazu::bench::Clock;

void BM_LayoutConversionAgainstBareShape(benchmark::State& state) {
    const std::vector<std::u16string> corpus = tazu::bench::ConversionCorpus(400);
    tazu::bench::LayoutSetUp setUp;
    tazu::LayoutConversion& conversion = setUp.conversion;
    tazu::ConversionOptions options;
    options.fontFace = u"DejaVu Sans";
    options.justify = state.range(0) != 0;
    options.justifyWidth = 400;
    // Preserved spaces reach the layout as tabs, which make every word a run of its own:
    // one hb_shape call per word instead of one per line.
    options.preserveSpaces = state.range(1) != 0;

    tazu::FontResult font =
        setUp.fonts->MakeFont(options.fontFace, 30, tazu::FontQuality::Antialiased);
    if (!font.font) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    hb_buffer_t* buffer = hb_buffer_create();
    std::u16string output;
    tazu::Messages messages;
    double conversionSeconds = 0;
    double shapeSeconds = 0;
    std::int64_t lines = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (const std::u16string& line : corpus) {
            output.clear();
            messages.clear();
            conversion.Run(line, options, output, messages);
            benchmark::DoNotOptimize(output.data());
        }
        const auto converted = Clock::now();
        for (const std::u16string& line : corpus) {
            hb_buffer_clear_contents(buffer);
            hb_buffer_add_utf16(buffer, reinterpret_cast<const std::uint16_t*>(line.data()),
                                static_cast<int>(line.size()), 0, static_cast<int>(line.size()));
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(font.font->HarfBuzzFont(), buffer, nullptr, 0);
            benchmark::DoNotOptimize(hb_buffer_get_length(buffer));
        }
        const auto shaped = Clock::now();
        conversionSeconds += std::chrono::duration<double>(converted - start).count();
        shapeSeconds += std::chrono::duration<double>(shaped - converted).count();
        state.SetIterationTime(std::chrono::duration<double>(converted - start).count());
        lines += static_cast<std::int64_t>(corpus.size());
    }
    hb_buffer_destroy(buffer);
    state.counters["conversion_us_per_line"] = 1e6 * conversionSeconds / double(lines);
    state.counters["bare_shape_us_per_line"] = 1e6 * shapeSeconds / double(lines);
    state.counters["ratio"] = shapeSeconds > 0 ? conversionSeconds / shapeSeconds : 0;
}
BENCHMARK(BM_LayoutConversionAgainstBareShape)
    ->ArgNames({"justify", "preserveSpaces"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One line of characters the font lacks, each its own cluster of the missing glyph, written
// back as the characters themselves: the full line and a quarter of it in the same run.
// "ratio" is the full line's time over the quarter's; 4 means time linear in the line.
void BM_GlyphsWithoutCodePointsLinear(benchmark::State& state) {
    const std::size_t length = static_cast<std::size_t>(state.range(0));
    const std::u16string full(length, u'\u4E00');
    const std::u16string quarter(length / 4, u'\u4E00');
    tazu::bench::LayoutSetUp setUp;
    tazu::LayoutConversion& conversion = setUp.conversion;
    tazu::ConversionOptions options;
    options.fontFace = u"DejaVu Sans";
    std::u16string output;
    tazu::Messages messages;
    double fullSeconds = 0;
    double quarterSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        output.clear();
        conversion.Run(quarter, options, output, messages);
        benchmark::DoNotOptimize(output.data());
        const auto middle = Clock::now();
        output.clear();
        conversion.Run(full, options, output, messages);
        benchmark::DoNotOptimize(output.data());
        const auto end = Clock::now();
        if (output.size() != full.size()) {
            state.SkipWithError("the line did not come back whole");
            return;
        }
        quarterSeconds += std::chrono::duration<double>(middle - start).count();
        fullSeconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(std::chrono::duration<double>(end - middle).count());
        messages.clear();
    }
    tazu::bench::TimedInTurns(state, "full", fullSeconds, "quarter", quarterSeconds);
}
BENCHMARK(BM_GlyphsWithoutCodePointsLinear)
    ->ArgName("glyphs")
    ->Arg(400000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
