// Reading a scattered selection of the history list: every other row selected, as when
// rows are picked one by one, for lists of growing length. Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QTableView>
#include <string>

#include "HistoryModel.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "history_selection_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A list of `rows` rows with every other one selected, one range per row, as clicking them
// one by one with Ctrl leaves them.
struct ScatteredSelection {
    explicit ScatteredSelection(int rows) {
        model.Rebuild([rows](tazu::HistoryList& history) {
            for (int i = 0; i < rows; ++i) {
                history.Append({u"row", u"Arial", u"20", u"0", u"8", 0x2030});
            }
        });
        view.setModel(&model);
        QItemSelection ranges;
        for (int row = 0; row < rows; row += 2) {
            ranges.append(QItemSelectionRange(model.index(row, 0),
                                              model.index(row, model.columnCount() - 1)));
        }
        view.selectionModel()->select(ranges, QItemSelectionModel::Select);
    }
    QApplication& app = App();  // before any widget
    tazu::HistoryModel model;
    QTableView view;
};

void BM_SelectedRowsEveryOther(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    ScatteredSelection scattered(rows);
    const QTableView& view = scattered.view;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tazu::SelectedRows(view));
    }
    state.SetComplexityN(rows);
}
BENCHMARK(BM_SelectedRowsEveryOther)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// Qt's own row by row reading, for comparison: every row asked of every range.
void BM_QtSelectedRowsEveryOther(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    ScatteredSelection scattered(rows);
    for (auto _ : state) {
        benchmark::DoNotOptimize(scattered.view.selectionModel()->selectedRows());
    }
}
BENCHMARK(BM_QtSelectedRowsEveryOther)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
