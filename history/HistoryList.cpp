#include "HistoryList.h"

#include <algorithm>
#include <functional>
#include <iterator>

namespace tazu {

void HistoryList::InsertTop(HistoryEntry entry) {
    rows_.insert(rows_.begin(), std::move(entry));
}

void HistoryList::AppendAll(std::vector<HistoryEntry>&& entries) {
    if (rows_.empty()) {
        rows_ = std::move(entries);
        return;
    }
    rows_.insert(rows_.end(), std::make_move_iterator(entries.begin()),
                 std::make_move_iterator(entries.end()));
}

void HistoryList::Remove(std::span<const std::size_t> rowsToRemove) {
    std::vector<std::size_t> doomed(rowsToRemove.begin(), rowsToRemove.end());
    std::sort(doomed.begin(), doomed.end(), std::greater<>());
    doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
    for (std::size_t row : doomed) {
        if (row < rows_.size()) {
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
        }
    }
}

}  // namespace tazu
