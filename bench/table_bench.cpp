// Throughput of the table conversion and the two final rewrites on the generated corpus.
#include <benchmark/benchmark.h>

#include "Convert.h"
#include "Corpus.h"

namespace tazu {
namespace {

// Both texts are generated on the first call, whichever size is asked for, and then shared by
// reference for the rest of the run. The benchmarks call this before their timed loop, so
// generation stays out of the figures.
const std::u16string& Corpus(std::size_t codeUnits) {
    static std::u16string small = bench::GenerateCorpus(64 * 1024);
    static std::u16string large = bench::GenerateCorpus(1536 * 1024);  // about 3 MB of UTF-8
    // The choice goes by the length the small text really has: a request for 65,536 units gets it
    // only if it came out at least that long.
    return codeUnits <= small.size() ? small : large;
}

void SetBytes(benchmark::State& state, const std::u16string& text) {
    // Call this after the timed loop, when the iteration count is complete. Bytes are those of
    // UTF-16, two per code unit: 1,000 units over 10 iterations count as 20,000 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size() * sizeof(char16_t)));
}

void BM_TableConversion(benchmark::State& state) {
    const std::u16string& text = Corpus(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(TableConversion(text));
    }
    SetBytes(state, text);
}
BENCHMARK(BM_TableConversion)->Arg(64 * 1024)->Arg(1536 * 1024)->Unit(benchmark::kMillisecond);

void BM_ReverseArabicGroups(benchmark::State& state) {
    const std::u16string& text = Corpus(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // The input is the corpus as generated, not the output of the table conversion, so this
        // times the rewrite alone.
        benchmark::DoNotOptimize(ReverseArabicGroups(text));
    }
    SetBytes(state, text);
}
BENCHMARK(BM_ReverseArabicGroups)->Arg(1536 * 1024)->Unit(benchmark::kMillisecond);

void BM_EscapeCodeUnits(benchmark::State& state) {
    const std::u16string& text = Corpus(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(EscapeCodeUnits(text));
    }
    SetBytes(state, text);
}
BENCHMARK(BM_EscapeCodeUnits)->Arg(1536 * 1024)->Unit(benchmark::kMillisecond);

// The whole pipeline of table mode with both rewrites on, as the 3DS Max user runs it.
void BM_ConvertTableWithRewrites(benchmark::State& state) {
    const std::u16string& text = Corpus(static_cast<std::size_t>(state.range(0)));
    ConversionOptions options;
    options.conversionMode = ConversionMode::TableOnly;
    options.partialLetterReversal = true;
    options.escapeFor3dsMax = true;
    for (auto _ : state) {
        // The layout stage is left empty, as the mode is table only.
        benchmark::DoNotOptimize(Convert(text, options, {}));
    }
    SetBytes(state, text);
}
BENCHMARK(BM_ConvertTableWithRewrites)->Arg(1536 * 1024)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tazu

BENCHMARK_MAIN();
