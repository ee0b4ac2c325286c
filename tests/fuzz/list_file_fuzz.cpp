// libFuzzer target for the list file parser: any bytes must parse without a crash, a hang
// or a read outside the content, and what was read must survive being written and read
// again unchanged.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "ListFileFormat.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tazu;
    const std::u16string decoded =
        DecodeListContent(std::string_view(reinterpret_cast<const char*>(data), size));
    // An exactly sized copy, so that the address sanitizer sees any read past the content.
    const auto exact = std::make_unique<char16_t[]>(decoded.size());
    std::copy(decoded.begin(), decoded.end(), exact.get());
    const std::u16string_view content(exact.get(), decoded.size());

    std::vector<HistoryEntry> rows;
    ParseListContent(content, rows);
    for (const HistoryEntry& row : rows) {
        Check(row.text.size() <= content.size());
    }

    std::vector<HistoryEntry> again;
    Check(ParseListContent(DecodeListContent(ComposeListFile(rows)), again));
    Check(again == rows);
    return 0;
}
