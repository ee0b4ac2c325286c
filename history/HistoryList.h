// The conversion history as a model: the rows (row 0 on top), whether they may differ from
// what was last saved or loaded, and the list file that saving writes to. The list control
// only shows it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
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
    // Removes the named rows from the highest index down, so every index names the row it
    // named before the call; repeated and out-of-range indices are ignored.
    void Remove(std::span<const std::size_t> rowsToRemove);

    bool unsavedChanges = false;
    std::filesystem::path currentListFile;  // empty: no list file

  private:
    std::vector<HistoryEntry> rows_;
};

}  // namespace tazu
