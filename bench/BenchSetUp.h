// What the Google Benchmark files share: the layout conversion over the system's fonts,
// the corpus as one text, a stopwatch, and the process's memory.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "ConversionCorpus.h"
#include "FontconfigFontServices.h"
#include "HarfBuzzScriptEngine.h"
#include "LayoutConversion.h"

namespace tazu::bench {

using Clock = std::chrono::steady_clock;

// The seconds `run` takes.
template <typename Run>
double Seconds(const Run& run) {
    const auto start = Clock::now();
    run();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The counters of two things timed in turn in one run: each one's milliseconds per
// iteration ("<name>_ms"), and "ratio", the first's time over the second's.
inline void TimedInTurns(benchmark::State& state, const char* first, double firstSeconds,
                         const char* second, double secondSeconds) {
    const auto runs = static_cast<double>(state.iterations());
    state.counters[std::string(first) + "_ms"] = 1e3 * firstSeconds / runs;
    state.counters[std::string(second) + "_ms"] = 1e3 * secondSeconds / runs;
    state.counters["ratio"] = secondSeconds > 0 ? firstSeconds / secondSeconds : 0;
}

// The system's fonts and the layout conversion drawing on them, as the converter sets
// them up.
struct LayoutSetUp {
    std::unique_ptr<FontServices> fonts = MakeSystemFontServices();
    HarfBuzzScriptEngine engine;
    LayoutConversion conversion{*fonts, engine};
};

// The corpus's first `lines` lines as one text, CR LF between them.
inline std::u16string CorpusText(std::size_t lines) {
    std::u16string text;
    for (const std::u16string& line : ConversionCorpus(lines)) {
        text += (text.empty() ? u"" : u"\r\n") + line;
    }
    return text;
}

// The process's resident memory ("VmRSS:"), or its peak since the last reset ("VmHWM:"),
// in bytes.
inline long long StatusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stoll(line.substr(std::string(field).size())) * 1024;
        }
    }
    return 0;
}

}  // namespace tazu::bench
