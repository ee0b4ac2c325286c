/*
 * Inserts, appends and erases rows in one vector, and works out which runs of rows a deletion
 * covers. Deleting takes one of two routes, which ignore repeated and out-of-range indices alike:
 * Remove compacts the vector in one pass, while RemovalRuns just plans runs that RemoveRange then
 * erases one by one. None of this touches unsavedChanges or currentListFile, so whoever changes
 * rows must keep those up to date.
 */
#include "HistoryList.h"

#include <algorithm>
#include <functional>
#include <iterator>

namespace tazu {

void HistoryList::InsertTop(HistoryEntry entry) {
    rows_.insert(rows_.begin(), std::move(entry));
}

void HistoryList::AppendAll(std::vector<HistoryEntry>&& entries) {
    // An empty history takes over the whole vector instead of moving it row by row.
    if (rows_.empty()) {
        rows_ = std::move(entries);
        return;
    }
    rows_.insert(rows_.end(), std::make_move_iterator(entries.begin()),
                 std::make_move_iterator(entries.end()));
}

void HistoryList::Remove(std::span<const std::size_t> rowsToRemove) {
    std::vector<bool> doomed(rows_.size(), false);
    for (std::size_t row : rowsToRemove) {
        if (row < rows_.size()) {
            doomed[row] = true;
        }
    }
    // Kept rows slide down over the doomed ones in their old order. With five rows and 1 and 3
    // doomed, row 2 moves to slot 1 and row 4 to slot 2; `kept` ends at 3 and the last two slots
    // are erased.
    std::size_t kept = 0;
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (!doomed[row]) {
            // Until the first doomed row both indices are equal, and moving a row onto itself
            // could lose its texts.
            if (kept != row) {
                rows_[kept] = std::move(rows_[row]);
            }
            ++kept;
        }
    }
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(kept), rows_.end());
}

void HistoryList::RemoveRange(std::size_t first, std::size_t count) {
    const auto begin = rows_.begin() + static_cast<std::ptrdiff_t>(first);
    rows_.erase(begin, begin + static_cast<std::ptrdiff_t>(count));
}

std::vector<std::pair<std::size_t, std::size_t>> RemovalRuns(std::span<const std::size_t> rows,
                                                             std::size_t rowCount) {
    std::vector<std::size_t> sorted;
    sorted.reserve(rows.size());
    for (std::size_t row : rows) {
        if (row < rowCount) {
            sorted.push_back(row);
        }
    }
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t row : sorted) {
        // Descending order lets a run grow downwards by lowering its first row. Rows 2, 5, 3, 5
        // sort to 5, 3, 2: 5 starts {5, 1}, 3 does not touch it and starts {3, 1}, and 2 turns
        // that into {2, 2}.
        if (!runs.empty() && runs.back().first == row + 1) {
            --runs.back().first;
            ++runs.back().second;
        } else {
            runs.emplace_back(row, 1);
        }
    }
    return runs;
}

}  // namespace tazu
