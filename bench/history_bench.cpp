// Peak memory and time of loading a list file close to the 10 MiB limit. The counter
// peak_per_file_byte is the most memory held at once during the load (the loaded history
// included), divided by the file's size; the goal is below 4.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "ListFile.h"
#include "ListFileFormat.h"

namespace {

std::atomic<std::size_t> g_current{0};
std::atomic<std::size_t> g_peak{0};

void* Allocate(std::size_t size) {
    // The size is kept in front of the block so that delete can count it back.
    auto* block = static_cast<std::size_t*>(std::malloc(size + alignof(std::max_align_t)));
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    *block = size;
    const std::size_t now = g_current += size;
    std::size_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return reinterpret_cast<char*>(block) + alignof(std::max_align_t);
}

void Release(void* pointer) {
    if (pointer == nullptr) {
        return;
    }
    auto* block =
        reinterpret_cast<std::size_t*>(static_cast<char*>(pointer) - alignof(std::max_align_t));
    g_current -= *block;
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* pointer) noexcept {
    Release(pointer);
}
void operator delete[](void* pointer) noexcept {
    Release(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
    Release(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
    Release(pointer);
}

namespace {

namespace fs = std::filesystem;

// The smallest entry a file can hold: a one-letter header, an empty text, empty fields.
// A file of nothing else is the worst case for memory, since every row costs its record
// whatever its size on disk.
constexpr std::size_t kMinimalRows = 0;

// A list file just under the limit whose texts are `textLength` code units long.
fs::path MakeListFile(std::size_t textLength) {
    const fs::path path = fs::temp_directory_path() / ("tazu-bench-" + std::to_string(::getpid()) +
                                                       "-" + std::to_string(textLength) + ".txd");
    tazu::HistoryEntry row{
        std::u16string(textLength, u'\u0644'), u"Noto Naskh Arabic", u"20", u"0", u"8", 0x2030};
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write("\xFF\xFE", 2);
    std::size_t written = 2;
    const std::string minimal = [] {
        std::string bytes;
        for (char c : std::string_view("h\r\n0\r\n\r\n\r\n\r\n\r\n\r\n0\r\n")) {
            bytes += c;
            bytes += '\0';
        }
        return bytes;
    }();
    for (std::size_t i = 1;; ++i) {
        const std::string entry =
            textLength == kMinimalRows ? minimal : tazu::ComposeListEntry(row, i);
        if (written + entry.size() > tazu::kMaxListFileBytes) {
            break;
        }
        out.write(entry.data(), static_cast<std::streamsize>(entry.size()));
        written += entry.size();
    }
    return path;
}

void LoadTenMebibyteListFile(benchmark::State& state) {
    const fs::path path = MakeListFile(static_cast<std::size_t>(state.range(0)));
    const auto fileBytes = static_cast<double>(fs::file_size(path));
    std::size_t peak = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        tazu::HistoryList history;
        const std::size_t before = g_current.load();
        g_peak = before;
        tazu::ReadListFile(history, path, false);
        peak = std::max(peak, g_peak.load() - before);
        rows = history.size();
        benchmark::DoNotOptimize(history);
    }
    fs::remove(path);
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["file_bytes"] = fileBytes;
    state.counters["peak_per_file_byte"] = static_cast<double>(peak) / fileBytes;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileBytes));
}

}  // namespace

// Text lengths in code units: short lines, sentences, paragraphs, one text filling the file,
// and (0) the smallest possible entries.
BENCHMARK(LoadTenMebibyteListFile)
    ->Arg(kMinimalRows)
    ->Arg(1)
    ->Arg(40)
    ->Arg(400)
    ->Arg(5'000'000)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
