// Throughput of restoring converted text, against converting it, on the generated corpus.
#include <benchmark/benchmark.h>

#include "Convert.h"
#include "Corpus.h"
#include "FontconfigFontServices.h"
#include "HarfBuzzScriptEngine.h"
#include "LayoutConversion.h"
#include "Presets.h"
#include "RestoreText.h"

namespace tazu {
namespace {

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

void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(Text().size() * sizeof(char16_t)));
}

// Converting with the preset, for scale, then restoring what it gave.
void BM_ConvertThenRestore(benchmark::State& state, SettingsWord word, bool restore) {
    static std::unique_ptr<FontServices> fonts = MakeSystemFontServices();
    static HarfBuzzScriptEngine engine;
    static LayoutConversion conversion(*fonts, engine);
    const ConversionOptions options = Options(word);
    const std::u16string converted = Convert(Text(), options, conversion.Stage()).text;
    for (auto _ : state) {
        if (restore) {
            benchmark::DoNotOptimize(RestoreText(converted, options));
        } else {
            benchmark::DoNotOptimize(Convert(Text(), options, conversion.Stage()));
        }
    }
    SetBytes(state);
}
BENCHMARK_CAPTURE(BM_ConvertThenRestore, convert_flash, Presets()[1].word, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertThenRestore, restore_flash, Presets()[1].word, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertThenRestore, convert_general, Presets()[0].word, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertThenRestore, restore_general, Presets()[0].word, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertThenRestore, restore_table, Presets()[0].word | 0x8000, true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tazu

BENCHMARK_MAIN();
