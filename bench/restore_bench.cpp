// Restoring converted text against converting it, in the same run:
// - the generated corpus under each preset and the table mode ("ratio": restore over
//   convert; the goal is at most 3);
// - one long line of 1 MB and 4 MB (UTF-16), with the peak resident memory of the restore
//   over the line's size ("peak_over_size"; the goal is at most 10);
// - hostile text: 10 MB of 300-unit lines mixing presentation forms, brackets, digits and
//   Latin, restored in screen order ("MB/s"; the goal is at least 2).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "BenchSetUp.h"
#include "Convert.h"
#include "Corpus.h"
#include "Presets.h"
#include "RestoreText.h"

namespace tazu {
namespace {

using bench::Seconds;
using bench::StatusBytes;

const std::u16string& Text() {
    static std::u16string text = bench::GenerateCorpus(64 * 1024);
    return text;
}

ConversionOptions Options(SettingsWord word) {
    ConversionOptions options;
    ApplySettingsWord(word, options);
    options.fontFace = u"DejaVu Sans";
    return options;
}

using Layout = bench::LayoutSetUp;

Layout& SharedLayout() {
    static Layout layout;
    return layout;
}

void SetBytes(benchmark::State& state, std::size_t units) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(units * sizeof(char16_t)));
}

// Converting with the preset, then restoring what it gave: both times and their ratio.
void BM_RestoreAgainstConvert(benchmark::State& state, SettingsWord word) {
    const LayoutStage stage = SharedLayout().conversion.Stage();
    const ConversionOptions options = Options(word);
    const std::u16string converted = Convert(Text(), options, stage).text;
    double convertSeconds = 0;
    double restoreSeconds = 0;
    for (auto _ : state) {
        convertSeconds +=
            Seconds([&] { benchmark::DoNotOptimize(Convert(Text(), options, stage)); });
        const double restore =
            Seconds([&] { benchmark::DoNotOptimize(RestoreText(converted, options)); });
        restoreSeconds += restore;
        state.SetIterationTime(restore);
    }
    bench::TimedInTurns(state, "restore", restoreSeconds, "convert", convertSeconds);
    SetBytes(state, Text().size());
}
BENCHMARK_CAPTURE(BM_RestoreAgainstConvert, general, Presets()[0].word)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RestoreAgainstConvert, flash, Presets()[1].word)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RestoreAgainstConvert, 3dsmax, Presets()[2].word)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RestoreAgainstConvert, autocad_reversed_words, Presets()[4].word)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RestoreAgainstConvert, autocad_partial, Presets()[6].word)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RestoreAgainstConvert, table, Presets()[0].word | 0x8000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The corpus's lines joined into one line of `bytes` (UTF-16).
std::u16string OneLine(std::size_t bytes) {
    std::u16string line;
    const std::u16string& text = Text();
    while (line.size() < bytes / 2) {
        for (char16_t c : text) {
            line += c == u'\r' || c == u'\n' ? u' ' : c;
        }
    }
    line.resize(bytes / 2);
    return line;
}

void BM_OneLongLine(benchmark::State& state, SettingsWord word) {
    const LayoutStage stage = SharedLayout().conversion.Stage();
    const ConversionOptions options = Options(word);
    const std::u16string line = OneLine(std::size_t(state.range(0)));
    std::u16string converted = Convert(line, options, stage).text;
    double convertSeconds = 0;
    double restoreSeconds = 0;
    long long peak = 0;
    for (auto _ : state) {
        convertSeconds += Seconds([&] { benchmark::DoNotOptimize(Convert(line, options, stage)); });
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
        const long long before = StatusBytes("VmRSS:");
        const double restore =
            Seconds([&] { benchmark::DoNotOptimize(RestoreText(converted, options)); });
        peak = StatusBytes("VmHWM:") - before;
        restoreSeconds += restore;
        state.SetIterationTime(restore);
    }
    bench::TimedInTurns(state, "restore", restoreSeconds, "convert", convertSeconds);
    state.counters["peak_over_size"] = double(peak) / (2.0 * double(line.size()));
}
BENCHMARK_CAPTURE(BM_OneLongLine, general, Presets()[0].word)
    ->Arg(1'000'000)
    ->Arg(4'000'000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OneLongLine, flash, Presets()[1].word)
    ->Arg(1'000'000)
    ->Arg(4'000'000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Lines of 300 code units drawn from presentation forms, brackets, digits, Latin and
// spaces, with a fixed seed: text no conversion writes, as an attacker would give it.
std::u16string HostileText(std::size_t bytes) {
    static constexpr char16_t kPool[] = {
        0xFE8D, 0xFE91, 0xFE92, 0xFE90, 0xFEDF, 0xFEE0, 0xFEFB, 0xFEFC, 0xFEE3, 0xFEE4, 0xFEEA,
        0xFEB3, 0xFEB4, u'(',   u')',   u'[',   u']',   u'{',   u'}',   u'<',   u'>',   u' ',
        u' ',   u'1',   u'2',   0x0661, u'a',   u'Z',   u'%',   u'.',   u'-',   0x060C};
    std::uint32_t state = 2024;
    std::u16string text;
    text.reserve(bytes / 2);
    while (text.size() + 302 <= bytes / 2) {
        for (int i = 0; i < 300; ++i) {
            state = state * 1103515245u + 12345u;
            text += kPool[(state >> 8) % std::size(kPool)];
        }
        text += u"\r\n";
    }
    return text;
}

void BM_HostileText(benchmark::State& state, SettingsWord word) {
    const std::u16string text = HostileText(std::size_t(state.range(0)));
    const ConversionOptions options = Options(word);
    for (auto _ : state) {
        benchmark::DoNotOptimize(RestoreText(text, options));
    }
    SetBytes(state, text.size());
}
BENCHMARK_CAPTURE(BM_HostileText, flash, Presets()[1].word)
    ->Arg(10'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileText, general, Presets()[0].word)
    ->Arg(10'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tazu

BENCHMARK_MAIN();
