// Making a companion font, the step the window runs while the user waits: Amiri has the most
// glyphs of the test fonts (6782, of which 4683 get Private Use code points), Noto Kufi
// Arabic few (733) but many joined forms to map to presentation forms.
#include <benchmark/benchmark.h>

#include "CompanionFont.h"
#include "FontconfigFontServices.h"

namespace tazu {
namespace {

void BM_MakeCompanionFont(benchmark::State& state, const char16_t* face) {
    std::unique_ptr<FontServices> fonts = MakeSystemFontServices();
    FontResult made = fonts->MakeFont(face, 30, FontQuality::Antialiased);
    if (!made.font) {
        state.SkipWithError("the font is not installed");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        const CompanionFont companion = MakeCompanionFont(*made.font, u"");
        bytes = companion.bytes.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}

BENCHMARK_CAPTURE(BM_MakeCompanionFont, Amiri, u"Amiri")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MakeCompanionFont, NotoKufiArabic, u"Noto Kufi Arabic")
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tazu

BENCHMARK_MAIN();
