// The whole layout conversion per line (prepare, lay out, map back, assemble) against a bare
// hb_shape of the same lines in the same font, timed in the same run; "ratio" is the
// conversion's time over the bare shaping's.
#include <benchmark/benchmark.h>
#include <hb.h>

#include <chrono>

#include "ConversionCorpus.h"
#include "FontconfigFontServices.h"
#include "HarfBuzzScriptEngine.h"
#include "LayoutConversion.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_LayoutConversionAgainstBareShape(benchmark::State& state) {
    const std::vector<std::u16string> corpus = tazu::bench::ConversionCorpus(400);
    auto fonts = tazu::MakeSystemFontServices();
    tazu::HarfBuzzScriptEngine engine;
    tazu::LayoutConversion conversion(*fonts, engine);
    tazu::ConversionOptions options;
    options.fontFace = u"DejaVu Sans";
    options.justify = state.range(0) != 0;
    options.justifyWidth = 400;

    tazu::FontResult font = fonts->MakeFont(options.fontFace, 30, tazu::FontQuality::Antialiased);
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
    ->ArgName("justify")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
