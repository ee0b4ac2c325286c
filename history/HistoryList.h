// The conversion history as a model: the rows (row 0 on top), whether they may differ from
// what was last saved or loaded, and the list file that saving writes to. The list control
// only shows it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <utility>
#include <vector>

#include "HistoryEntry.h"

namespace tazu {

class HistoryList {
  public:
    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    const HistoryEntry& at(std::size_t row) const { return rows_.at(row); }
    const std::vector<HistoryEntry>& rows() const { return rows_; }

    void Clear() { rows_.clear(); }
    void InsertTop(HistoryEntry entry);
    void Append(HistoryEntry entry) { rows_.push_back(std::move(entry)); }
    void AppendAll(std::vector<HistoryEntry>&& entries);
    // Removes the named rows; every index names the row it named before the call, and
    // repeated and out-of-range indices are ignored. Linear in the number of rows.
    void Remove(std::span<const std::size_t> rowsToRemove);
    // Removes `count` rows from `first` on; the range must lie within the rows.
    void RemoveRange(std::size_t first, std::size_t count);

    bool unsavedChanges = false;
    std::filesystem::path currentListFile;  // empty: no list file

  private:
    std::vector<HistoryEntry> rows_;
};

// The rows to remove as runs of neighbouring rows {first, count}, the highest run first, so
// that removing them in order leaves every later run's rows where they were. Indices at or
// past `rowCount` and repeated ones are dropped.
std::vector<std::pair<std::size_t, std::size_t>> RemovalRuns(std::span<const std::size_t> rows,
                                                             std::size_t rowCount);

}  // namespace tazu
