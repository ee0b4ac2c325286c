// The history list as the panel's report list shows it: one row per history row, the five
// texts in five columns, never sorted. Every change of the rows goes through here so the
// view stays in step with the model.
#pragma once

#include <QAbstractTableModel>
#include <filesystem>
#include <functional>
#include <vector>

#include "HistoryList.h"

class QAbstractItemView;

namespace tazu {

class HistoryModel final : public QAbstractTableModel {
    Q_OBJECT

  public:
    explicit HistoryModel(QObject* parent = nullptr);

    const HistoryList& history() const { return m_history; }
    // For the flags and the current list file; rows change through the members below.
    HistoryList& state() { return m_history; }

    void InsertTop(HistoryEntry entry);
    // Appends the rows at the bottom.
    void AppendRows(std::vector<HistoryEntry> rows);
    // Removes the rows run by run of neighbouring rows, one signal each; past a few runs
    // the view is reset once instead, since each removal costs the view time in proportion
    // to its rows.
    void Remove(const std::vector<std::size_t>& rows);
    void Clear();
    // Runs `change` on the history (it may throw) and shows whatever rows it left.
    void Rebuild(const std::function<void(HistoryList&)>& change);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    HistoryList m_history;
};

// The selected rows of a view showing a HistoryModel, lowest first.
std::vector<std::size_t> SelectedRows(const QAbstractItemView& view);

QString PathToQString(const std::filesystem::path& path);
std::filesystem::path QStringToPath(const QString& path);

}  // namespace tazu
