// Lines whose cost must stay in proportion to their size.
// - Tabs: a line with 10,000 tabs converted against a quarter of it, in the same run;
//   "ratio" is the full line's time over the quarter's: about 4 when linear, 16 when
//   quadratic.
// - One long line: the peak resident memory while a 10 MB line (UTF-16) converts, over the
//   line's size ("peak_over_size"), with and without preserved spaces and in visual order.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchSetUp.h"

namespace {

using tazu::bench::Clock;
using tazu::bench::StatusBytes;

// Words of an Arabic sentence, `count` of them, joined by `separator`.
std::u16string Words(std::size_t count, char16_t separator) {
    const std::u16string words[] = {u"\u0633\u0644\u0627\u0645", u"\u0639\u0644\u064A\u0643\u0645",
                                    u"\u0627\u0644\u0643\u062A\u0627\u0628", u"\u0641\u064A",
                                    u"\u0645\u0643\u062A\u0628\u0629 123"};
    std::u16string line;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            line += separator;
        }
        line += words[i % 5];
    }
    return line;
}

struct Conversion : tazu::bench::LayoutSetUp {
    tazu::ConversionOptions options;
    std::u16string output;
    tazu::Messages messages;

    Conversion() { options.fontFace = u"DejaVu Sans"; }

    double Seconds(std::u16string_view line) {
        output.clear();
        messages.clear();
        const auto start = Clock::now();
        conversion.Run(line, options, output, messages);
        benchmark::DoNotOptimize(output.data());
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
};

void BM_TabsOnOneLine(benchmark::State& state) {
    Conversion c;
    const auto tabs = static_cast<std::size_t>(state.range(0));
    const std::u16string full = Words(tabs + 1, u'\t');
    const std::u16string quarter = Words(tabs / 4 + 1, u'\t');
    c.Seconds(quarter);  // the font made and its caches filled outside the timing
    double fullSeconds = 0;
    double quarterSeconds = 0;
    for (auto _ : state) {
        fullSeconds += c.Seconds(full);
        quarterSeconds += c.Seconds(quarter);
        state.SetIterationTime(fullSeconds);
    }
    if (!c.messages.empty() && c.output.empty()) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    tazu::bench::TimedInTurns(state, "full", fullSeconds, "quarter", quarterSeconds);
}
BENCHMARK(BM_TabsOnOneLine)
    ->Arg(10000)
    ->Arg(40000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_OneLongLine(benchmark::State& state) {
    Conversion c;
    c.options.preserveSpaces = state.range(1) != 0;
    c.options.bidiVisualOrder = state.range(2) != 0;
    const auto units = static_cast<std::size_t>(state.range(0)) / 2;
    std::u16string line = Words(units / 6, u' ');
    line.resize(std::min(line.size(), units));
    const double size = 2.0 * static_cast<double>(line.size());
    c.Seconds(u"\u0633\u0644\u0627\u0645");  // the font made outside the measure
    long long peak = 0;
    for (auto _ : state) {
        c.output.clear();
        c.output.shrink_to_fit();
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
        const long long before = StatusBytes("VmRSS:");
        state.SetIterationTime(c.Seconds(line));
        peak = StatusBytes("VmHWM:") - before;
    }
    state.counters["line_mb"] = size / 1e6;
    state.counters["peak_mb"] = static_cast<double>(peak) / 1e6;
    state.counters["peak_over_size"] = static_cast<double>(peak) / size;
}
BENCHMARK(BM_OneLongLine)
    ->ArgNames({"bytes", "preserveSpaces", "visualOrder"})
    ->Args({10'000'000, 1, 0})
    ->Args({10'000'000, 0, 0})
    ->Args({10'000'000, 0, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
