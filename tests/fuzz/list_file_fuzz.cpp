// libFuzzer target for the list file parser and what a redo makes of its rows: any bytes
// must parse without a crash, a hang or a read outside the content; what was read must
// survive being written and read again unchanged, and be sized as written; and every row
// must be redone with its widths within their ranges.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "HistoryRules.h"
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

    BeginsLikeAList(content);
    std::vector<HistoryEntry> rows;
    ParseListContent(content, rows);
    for (const HistoryEntry& row : rows) {
        Check(row.text.size() <= content.size());
    }

    const std::string composed = ComposeListFile(rows);
    Check(ListFileSize(rows) == composed.size());
    std::vector<HistoryEntry> again;
    const std::u16string recomposed = DecodeListContent(composed);
    Check(BeginsLikeAList(recomposed));
    Check(ParseListContent(recomposed, again));
    Check(again == rows);

    const std::vector<std::u16string> faces = {u"Amiri", u"Arial", u"Arial Black", u"DejaVu Sans"};
    for (const HistoryEntry& row : rows) {
        const RedoPlan plan = PlanRedo(row, faces);
        Check(!plan.fontEntry || *plan.fontEntry < faces.size());
        Check(plan.text == row.text && plan.sizeText == row.size);
        Check(plan.tabWidth >= kMinTabWidth && plan.tabWidth <= kMaxTabWidth);
        Check(plan.justifyWidth >= kMinJustifyWidth && plan.justifyWidth <= kMaxJustifyWidth);
    }
    return 0;
}
