// Peak memory of whole converter runs against the size of their input, on the inputs that
// once cost far more than their size: one long line with no place to cut it (no spaces,
// only spaces, double spaces, a bracket pair around everything, a leading RLE, Latin only,
// diacritised Arabic), many tabs with --tab 100 (also in a line of 392 KB), --match,
// --preview, --preset 3dsmax, justification, and files of many lines. Each case runs
// tazu-convert once and reports its peak resident memory ("peak_MB") over the input's size
// ("peak_over_input"); "limit_MB" is the goal: 10 times the input for one line; for many
// lines 32 MB while every line is under 1 MB, else 64 MB plus 10 times the longest line.
// TAZU_MEMORY_BYTES sets the size of each input (default 10 MB).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ConversionCorpus.h"
#include "Utf8.h"

extern char** environ;

namespace {

std::size_t InputBytes() {
    const char* size = std::getenv("TAZU_MEMORY_BYTES");
    return size != nullptr ? std::size_t(std::atoll(size)) : std::size_t(10'000'000);
}

// Writes `unit` repeated to about `bytes` bytes of UTF-8; returns the bytes written.
std::size_t WriteRepeated(std::ofstream& out, const std::string& unit, std::size_t bytes) {
    std::size_t written = 0;
    for (; written + unit.size() <= bytes; written += unit.size()) {
        out << unit;
    }
    return written;
}

const std::string kWords = "سلام عليكم كتاب ";

struct Input {
    std::string path;
    std::size_t bytes = 0;
    std::size_t longestLine = 0;
};

class Inputs {
  public:
    Inputs() : dir_(std::filesystem::temp_directory_path() / ("tazu-memory-" + Pid())) {
        std::filesystem::create_directories(dir_);
    }
    ~Inputs() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // A path in the inputs' folder, for an output of the run.
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    const Input& Get(const std::string& name) {
        for (const Input& input : made_) {
            if (input.path == (dir_ / name).string()) {
                return input;
            }
        }
        Input input;
        input.path = (dir_ / name).string();
        // Written as made, so that this process stays small: the peak of a process it
        // starts counts from its own size.
        std::ofstream out(input.path, std::ios::binary);
        Make(name, out);
        out.close();
        std::ifstream in(input.path, std::ios::binary);
        std::size_t line = 0;
        for (char c; in.get(c);) {
            ++input.bytes;
            line = c == '\n' ? 0 : line + 1;
            input.longestLine = std::max(input.longestLine, line);
        }
        made_.push_back(input);
        return made_.back();
    }

  private:
    static std::string Pid() { return std::to_string(getpid()); }

    static void Make(const std::string& name, std::ofstream& out) {
        const std::size_t n = InputBytes();
        const struct {
            const char* name;
            const char* before;
            const char* unit;
        } lines[] = {
            {"no-spaces", "", "سلامعليكم"},
            {"only-spaces", "", " "},
            {"double-spaces", "", "سلام  عليكم  "},
            {"brackets", "(", "سلام عليكم كتاب "},
            {"leading-rle", "\u202B", "سلام عليكم كتاب "},
            {"latin", "", "hello world "},
            {"diacritised", "", "سَلَامٌ عَلَيْكُمْ "},
            {"words", "", "سلام عليكم كتاب "},
        };
        for (const auto& line : lines) {
            if (name == line.name) {
                out << line.before;
                WriteRepeated(out, line.unit, n);
                out << (name == "brackets" ? ")\n" : "\n");
                return;
            }
        }
        // 40k tabs, then words: to the size of the other inputs, or to 392 KB, where the
        // line laid out (each tab as up to 100 spaces' width) is many times the input.
        if (name == "tabs" || name == "tabs-392k") {
            const std::size_t size = name == "tabs" ? n : 392'000;
            const std::size_t tabs = WriteRepeated(out, "سلام\t", 40000 * 9);
            WriteRepeated(out, kWords, size > tabs ? size - tabs : 0);
            out << "\n";
            return;
        }
        // Many lines: the benchmarks' corpus of realistic lines.
        const auto corpus = tazu::bench::ConversionCorpus(2000);
        for (std::size_t written = 0; written < n;) {
            for (const std::u16string& line : corpus) {
                const std::string text = tazu::Utf16ToUtf8(line) + "\n";
                out << text;
                written += text.size();
                if (written >= n) {
                    break;
                }
            }
        }
    }

    std::filesystem::path dir_;
    std::vector<Input> made_;
};

Inputs& TheInputs() {
    static Inputs inputs;
    return inputs;
}

// Peak resident memory of one converter run, in bytes; 0 when it could not run.
std::size_t PeakOfRun(std::vector<std::string> args, const std::string& path, int& exitCode) {
    args.insert(args.begin(), TAZU_CONVERT);
    args.push_back(path);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return 0;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return std::size_t(usage.ru_maxrss) * 1024;
}

void BM_PeakMemory(benchmark::State& state, const std::string& name,
                   const std::vector<std::string>& args) {
    const Input& input = TheInputs().Get(name);
    std::size_t peak = 0;
    int exitCode = 0;
    for (auto _ : state) {
        peak = PeakOfRun(args, input.path, exitCode);
    }
    // --match ends with 3 when a line matches below the minimum: that is a result too.
    if (peak == 0 || (exitCode != 0 && exitCode != 3)) {
        state.SkipWithError(("tazu-convert failed, exit " + std::to_string(exitCode)).c_str());
        return;
    }
    const bool oneLine = input.longestLine + 1 >= input.bytes;
    const double limit = oneLine                         ? 10.0 * double(input.bytes)
                         : input.longestLine < 1'000'000 ? 32e6
                                                         : 64e6 + 10.0 * double(input.longestLine);
    state.counters["input_MB"] = double(input.bytes) / 1e6;
    state.counters["peak_MB"] = double(peak) / 1e6;
    state.counters["peak_over_input"] = double(peak) / double(input.bytes);
    state.counters["limit_MB"] = limit / 1e6;
    state.SetLabel(double(peak) <= limit ? "within" : "OVER");
}

const std::vector<std::string> kFont = {"--font", "DejaVu Sans"};

std::vector<std::string> With(std::vector<std::string> args) {
    args.insert(args.begin(), kFont.begin(), kFont.end());
    return args;
}

void Register() {
    const std::string png = TheInputs().Path("preview.png");
    const struct {
        const char* name;
        const char* input;
        std::vector<std::string> args;
    } cases[] = {
        {"one_line/words", "words", With({})},
        {"one_line/no_spaces", "no-spaces", With({})},
        {"one_line/only_spaces", "only-spaces", With({})},
        {"one_line/double_spaces", "double-spaces", With({})},
        {"one_line/brackets_around", "brackets", With({})},
        {"one_line/leading_rle", "leading-rle", With({})},
        {"one_line/latin_only", "latin", With({})},
        {"one_line/diacritised", "diacritised", With({})},
        {"one_line/tab_100_40k_tabs", "tabs", With({"--tab", "100"})},
        {"one_line/tab_100_40k_tabs_392k", "tabs-392k", With({"--tab", "100"})},
        {"one_line/match", "words", With({"--match"})},
        {"one_line/preview", "words", With({"--preview", png})},
        {"one_line/preview_no_spaces", "no-spaces", With({"--preview", png})},
        {"one_line/preset_3dsmax", "words", With({"--preset", "3dsmax"})},
        {"one_line/justify_400", "words", With({"--justify", "400"})},
        {"one_line/table", "words", {"--mode", "table"}},
        {"many_lines/layout", "lines", With({})},
        {"many_lines/table", "lines", {"--mode", "table"}},
        {"many_lines/preset_3dsmax", "lines", With({"--preset", "3dsmax"})},
        {"many_lines/preset_flash", "lines", With({"--preset", "flash"})},
        {"many_lines/justify_400", "lines", With({"--justify", "400"})},
        {"many_lines/match", "lines", With({"--match"})},
        {"many_lines/preview", "lines", With({"--preview", png})},
    };
    for (const auto& c : cases) {
        benchmark::RegisterBenchmark(c.name, BM_PeakMemory, std::string(c.input), c.args)
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Register();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
