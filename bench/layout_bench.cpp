// LayoutLine per line against a bare hb_shape of the same lines in the same font. The
// corpus is generated: Arabic words (70 %), numbers (12 %), Latin words (8 %) and
// punctuation (10 %) between spaces, 5 to 200 code units a line, the same every run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "HarfBuzzScriptEngine.h"
#include "HarfBuzzTestFont.h"
#include "LineLayout.h"

namespace {

// Makes 400 lines from a fixed seed. The order of the draws is part of the result: a changed word
// list or an extra draw gives other lines, and times measured before and after are then no longer
// comparable.
std::vector<std::u16string> MakeCorpus() {
    const std::u16string arabic[] = {
        u"\u0643\u062A\u0627\u0628",
        u"\u0633\u0644\u0627\u0645",
        u"\u0645\u0631\u062D\u0628\u0627",
        u"\u0627\u0644\u0639\u0631\u0628\u064A\u0629",
        u"\u0628\u064A\u062A",
        u"\u0645\u062F\u0631\u0633\u0629",
        u"\u0627\u0644\u0644\u063A\u0629",
        u"\u064A\u0643\u062A\u0628\u0648\u0646",
        u"\u0641\u064A",
        u"\u0645\u0646",
        u"\u0627\u0644\u0645\u0633\u062A\u0634\u0641\u0649",
        u"\u0634\u0643\u0631\u0627\u064B",
    };
    const std::u16string latin[] = {u"AutoCAD", u"3DS", u"Max", u"layer", u"text", u"Flash"};
    const std::u16string punctuation[] = {u".", u"\u060C", u":", u"(", u")", u"!", u"\u061F"};
    std::mt19937 random(20261218);
    std::vector<std::u16string> corpus;
    for (int n = 0; n < 400; ++n) {
        const std::size_t length = std::uniform_int_distribution<std::size_t>(5, 200)(random);
        std::u16string line;
        while (line.size() < length) {
            const int kind = std::uniform_int_distribution<int>(0, 99)(random);
            if (!line.empty()) {
                line += u' ';
            }
            // One draw from 0 to 99 picks the kind, so the bounds are running sums of the
            // percentages: 70, 70 + 12 = 82, 82 + 8 = 90.
            if (kind < 70) {
                line += arabic[random() % std::size(arabic)];
            } else if (kind < 82) {
                // Numbers run from 0 to 99999 without leading zeros. to_string gives ASCII digits,
                // so each char widens to the same code unit.
                for (char c : std::to_string(random() % 100000)) {
                    line += char16_t(c);
                }
            } else if (kind < 90) {
                line += latin[random() % std::size(latin)];
            } else {
                line += punctuation[random() % std::size(punctuation)];
            }
        }
        // The line is already at least this long, so this only cuts. A word may be split or a
        // space left at the end, but the length stays exactly as drawn.
        line.resize(length);
        corpus.push_back(line);
    }
    return corpus;
}

// Built on the first call and kept, so the three benchmarks work on identical lines.
const std::vector<std::u16string>& Corpus() {
    static const std::vector<std::u16string> corpus = MakeCorpus();
    return corpus;
}

// Lays out the whole corpus once per iteration, with justification off or on by the benchmark's
// argument, and reports the time and the number of runs per line.
void BM_LayoutLine(benchmark::State& state) {
    auto font = tazu::test::MakeHarfBuzzFont("DejaVu Sans", 30);
    if (font == nullptr) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    tazu::HarfBuzzScriptEngine engine;
    tazu::LineLayout layout(engine);
    tazu::LayoutFont layoutFont;
    // A plain pointer: font keeps the ownership and has to outlive each use of layoutFont.
    layoutFont.handle = font.get();
    tazu::ConversionOptions options;
    options.justify = state.range(0) != 0;
    std::int64_t lines = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        for (const auto& line : Corpus()) {
            benchmark::DoNotOptimize(layout.LayoutLine(layoutFont, line, options, 40));
            // Read after each call, before the next line is laid out, to sum the runs over all
            // lines.
            runs += layout.RunCount();
            ++lines;
        }
    }
    // The rate is lines per second and kInvert turns it over into seconds per line: 400 lines in 4
    // ms show as 10 microseconds.
    state.counters["line"] = benchmark::Counter(
        double(lines), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["runs"] = double(runs) / double(lines);
}
BENCHMARK(BM_LayoutLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The shaping alone: each line one buffer, its direction and script guessed, one hb_shape.
void BM_BareShape(benchmark::State& state) {
    auto font = tazu::test::MakeHarfBuzzFont("DejaVu Sans", 30);
    if (font == nullptr) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    // One buffer serves all lines. It is created after the font check, so the early return has
    // nothing to release.
    hb_buffer_t* buffer = hb_buffer_create();
    std::int64_t lines = 0;
    for (auto _ : state) {
        for (const auto& line : Corpus()) {
            // Shaping leaves glyphs and the last line's direction and script in the buffer.
            // Without clearing, new text could not be added properly, and the guess below, which
            // fills only unset properties, would keep the old values.
            hb_buffer_clear_contents(buffer);
            // HarfBuzz takes UTF-16 as uint16_t, which has the size of char16_t. Offset 0 and the
            // full length make the whole line the item to shape.
            hb_buffer_add_utf16(buffer, reinterpret_cast<const std::uint16_t*>(line.data()),
                                int(line.size()), 0, int(line.size()));
            // The script comes from the first character that has a definite one, and the direction
            // from that script, so a mixed line is still shaped as a single run.
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(font.get(), buffer, nullptr, 0);
            benchmark::DoNotOptimize(hb_buffer_get_length(buffer));
            ++lines;
        }
    }
    hb_buffer_destroy(buffer);
    state.counters["line"] = benchmark::Counter(
        double(lines), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BareShape)->Unit(benchmark::kMillisecond);

// Both, line after line, so that the ratio is measured under the same load: counters give
// the time per line of each and LayoutLine's time over the bare shaping's.
void BM_LayoutOverBareShape(benchmark::State& state) {
    auto font = tazu::test::MakeHarfBuzzFont("DejaVu Sans", 30);
    if (font == nullptr) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    tazu::HarfBuzzScriptEngine engine;
    tazu::LineLayout layout(engine);
    tazu::LayoutFont layoutFont;
    layoutFont.handle = font.get();
    const tazu::ConversionOptions options;
    hb_buffer_t* buffer = hb_buffer_create();
    using Clock = std::chrono::steady_clock;
    // Both sums grow over all iterations and are divided by the line count only at the end.
    Clock::duration bare{};
    Clock::duration laidOut{};
    std::int64_t lines = 0;
    for (auto _ : state) {
        for (const auto& line : Corpus()) {
            // Three clock readings split each line's work: start to shaped is the bare shaping,
            // shaped to the last reading is LayoutLine. The additions to the sums fall outside
            // both spans.
            const auto start = Clock::now();
            hb_buffer_clear_contents(buffer);
            hb_buffer_add_utf16(buffer, reinterpret_cast<const std::uint16_t*>(line.data()),
                                int(line.size()), 0, int(line.size()));
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(font.get(), buffer, nullptr, 0);
            benchmark::DoNotOptimize(hb_buffer_get_length(buffer));
            const auto shaped = Clock::now();
            benchmark::DoNotOptimize(layout.LayoutLine(layoutFont, line, options, 0));
            laidOut += Clock::now() - shaped;
            bare += shaped - start;
            ++lines;
        }
    }
    hb_buffer_destroy(buffer);
    const double bareUs = std::chrono::duration<double, std::micro>(bare).count() / double(lines);
    const double layoutUs =
        std::chrono::duration<double, std::micro>(laidOut).count() / double(lines);
    state.counters["bare_us"] = bareUs;
    state.counters["layout_us"] = layoutUs;
    // With 8 microseconds bare and 12 for the layout this gives 1.5. The benchmark's own time
    // covers both parts together, so the comparison is in the counters.
    state.counters["ratio"] = layoutUs / bareUs;
}
BENCHMARK(BM_LayoutOverBareShape)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
