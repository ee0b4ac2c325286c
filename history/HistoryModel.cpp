/*
 * Presents the history rows to Qt views as a five-column table and wraps row changes in the begin
 * and end signals that views rely on. Each change announces its row range or a reset, edits the
 * HistoryList, then closes the announcement; code that edits rows through state() bypasses this
 * and leaves the view out of step. SelectedRows reads a view's selection back as row indices, in
 * the form Remove accepts. The unsaved flag is not set here.
 */
#include "HistoryModel.h"

#include <QAbstractItemView>
#include <QFile>
#include <QItemSelectionModel>
#include <algorithm>

#include "HistoryTexts.h"
#include "QtServices.h"

namespace tazu {

namespace {

// Shows a text's line breaks as blanks, so a row stays one line high.
QString OneLine(const std::u16string& text) {
    QString line = ToQString(text);
    // The pair goes first; otherwise a Windows line break would turn into two blanks.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return line;
}

}  // namespace

HistoryModel::HistoryModel(QObject* parent) : QAbstractTableModel(parent) {}

void HistoryModel::InsertTop(HistoryEntry entry) {
    beginInsertRows({}, 0, 0);
    m_history.InsertTop(std::move(entry));
    endInsertRows();
}

void HistoryModel::AppendRows(std::vector<HistoryEntry> rows) {
    // With no rows the last row announced below would come before the first, which beginInsertRows
    // does not allow.
    if (rows.empty()) {
        return;
    }
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    m_history.AppendAll(std::move(rows));
    endInsertRows();
}

void HistoryModel::Remove(const std::vector<std::size_t>& rows) {
    constexpr std::size_t kMaxRemovalSignals = 16;
    const std::vector<std::pair<std::size_t, std::size_t>> runs =
        RemovalRuns(rows, m_history.size());
    // The reset route passes the original indices, not the runs, since HistoryList::Remove filters
    // them itself. A reset also makes an attached view drop its selection.
    if (runs.size() > kMaxRemovalSignals) {
        beginResetModel();
        m_history.Remove(rows);
        endResetModel();
        return;
    }
    // The runs come highest first, so erasing one leaves the row numbers of those still to come
    // valid. Qt wants the last row inclusive: the run {2, 2} is announced as rows 2 to 3.
    for (const auto& [first, count] : runs) {
        beginRemoveRows({}, static_cast<int>(first), static_cast<int>(first + count - 1));
        m_history.RemoveRange(first, count);
        endRemoveRows();
    }
}

void HistoryModel::Clear() {
    Rebuild([](HistoryList& history) { history.Clear(); });
}

void HistoryModel::Rebuild(const std::function<void(HistoryList&)>& change) {
    beginResetModel();
    // The reset has to be closed even when `change` throws, or views would stay in the middle of a
    // reset. They then show the rows that were left, and the caller still gets the exception.
    try {
        change(m_history);
    } catch (...) {
        endResetModel();
        throw;
    }
    endResetModel();
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    // Rows of a table have no children, so any valid parent reports none.
    return parent.isValid() ? 0 : static_cast<int>(m_history.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 5;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= 5) {
        return {};
    }
    const HistoryEntry& row = m_history.at(static_cast<std::size_t>(index.row()));
    const std::u16string* fields[5] = {&row.text, &row.font, &row.size, &row.justifyWidth,
                                       &row.tabWidth};
    switch (role) {
        case Qt::DisplayRole:
            return OneLine(*fields[index.column()]);
        // The tooltip keeps the line breaks that the cell itself shows as blanks.
        case Qt::ToolTipRole:
            return ToQString(*fields[index.column()]);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        default:
            return {};
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= 5) {
        // Vertical headers go to Qt's default, which numbers the rows from 1.
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (role == Qt::DisplayRole) {
        return ToQString(history_panel_texts::kColumns[section]);
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    }
    return {};
}

std::vector<std::size_t> SelectedRows(const QAbstractItemView& view) {
    std::vector<std::size_t> rows;
    const QItemSelectionModel* selection = view.selectionModel();
    if (selection == nullptr || selection->model() == nullptr) {
        return rows;
    }
    // By ranges: asking the model row by row whether each is selected costs every range
    // for every row, which a scattered selection of many rows makes quadratic. A row counts
    // when its cells of every column are selected, by one range or by several.
    const int columns = selection->model()->columnCount();
    std::vector<std::pair<int, std::pair<int, int>>> partial;  // row, first and last column
    for (const QItemSelectionRange& range : selection->selection()) {
        if (range.parent().isValid() || range.isEmpty()) {
            continue;
        }
        // A range spanning all columns settles its rows at once; narrower ones are collected and
        // joined per row below.
        const bool whole = range.left() <= 0 && range.right() >= columns - 1;
        for (int row = range.top(); row <= range.bottom(); ++row) {
            if (whole) {
                rows.push_back(static_cast<std::size_t>(row));
            } else {
                partial.push_back({row, {range.left(), range.right()}});
            }
        }
    }
    // Sorting groups the pieces by row and, within a row, by first column, which the single pass
    // below depends on.
    std::sort(partial.begin(), partial.end());
    for (std::size_t i = 0; i < partial.size();) {
        const int row = partial[i].first;
        int covered = 0;  // the columns before it are selected
        for (; i < partial.size() && partial[i].first == row; ++i) {
            // A piece extends the cover only if it starts at or before its end. With five columns,
            // pieces 0-1 and 2-4 raise `covered` to 2 and then 5, so the row counts; with 0-1 and
            // 3-4 it stays at 2 and the row is left out.
            if (partial[i].second.first <= covered) {
                covered = std::max(covered, partial[i].second.second + 1);
            }
        }
        if (covered >= columns) {
            rows.push_back(static_cast<std::size_t>(row));
        }
    }
    // Whole rows and joined rows were added separately and ranges may overlap, so order and
    // uniqueness are restored here.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QString PathToQString(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

// Counterpart of PathToQString: both pass through Qt's 8-bit form of file names, so they must
// change together.
std::filesystem::path QStringToPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

}  // namespace tazu
