// The data grid over 1000000 records: the first paint, a page scroll, sorting by a number and by
// a text column and turning that order, and the footer sum (counted from scratch and after one
// edit), each beside a plain QTableView over a minimal QAbstractTableModel of the same values
// measured in the same run, printed at the end as ratios (a ratio of 2 means twice the plain
// view's time). The grid runs on the offscreen platform unless a platform is set.

#include "ctrlkit/QzDBGrid.h"

#include "common/OffscreenBenchMain.h"

#include <dataset/ClientDataSet.h>
#include <dataset/DataPacket.h>
#include <dataset/DataSource.h>
#include <variant/SysUtils.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace {

// Both sides hold this many rows, and the two edit benchmarks wrap their row index by it.
constexpr int Records = 1000000;
// Both views get the same size, so each grab paints an equally large widget.
constexpr int ViewWidth = 1000;
constexpr int ViewHeight = 700;

// One record in plain C++ form. It is the single source of values for both sides: DataSet()
// converts it to packet rows and TPlainModel reads it directly.
struct Row {
    int Id;
    QString Name;
    double Price;
    int Qty;
};

// Built on the first call and const from then on, so the dataset and every plain model start from
// identical values. The fixed seed repeats the same data in each run.
const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = [] {
        std::mt19937 random(7);
        std::vector<Row> result;
        result.reserve(Records);
        // Braces evaluate left to right, so the draws go name, price, quantity, and reordering
        // them would change the data. Ids run from 1 to Records in row order, which lets a sort by
        // Id restore the original order. A million rows share at most 100000 names, so the text
        // sort meets many ties.
        for (int i = 0; i < Records; ++i)
            result.push_back({i + 1, QStringLiteral("Товар %1").arg(random() % 100000),
                              double(random() % 1000000) / 100.0, int(random() % 1000)});
        return result;
    }();
    return rows;
}

// The same values as a client dataset.
TClientDataSet& DataSet() {
    // Made once and never deleted, so no destructor runs for it at exit. Every grid view in the
    // run shares this one dataset.
    static TClientDataSet* ds = [] {
        auto meta = std::make_shared<TPacketMetadata>();
        // The field order must match the order of row.Values below. It also matches the column
        // numbers of TPlainModel, where 1 is the name and 2 the price, so one column argument can
        // serve both sides.
        meta->Fields = {{QStringLiteral("ID"), TFieldType::ftInteger},
                        {QStringLiteral("NAME"), TFieldType::ftString, 40},
                        {QStringLiteral("PRICE"), TFieldType::ftFloat},
                        {QStringLiteral("QTY"), TFieldType::ftInteger}};
        TDataPacket packet;
        packet.Metadata = meta;
        packet.Data.Rows.reserve(Records);
        for (const Row& r : Rows()) {
            TPacketRow row;
            row.RowId = std::uint32_t(r.Id);
            row.Values = {Variant(r.Id), Variant(r.Name), Variant(r.Price), Variant(r.Qty)};
            packet.Data.Rows.push_back(std::move(row));
        }
        auto* result = new TClientDataSet;
        result->SetDataPacket(packet);
        result->Open();
        return result;
    }();
    return *ds;
}

// The plain model: the rows in a vector, texts made as they are shown, sorting by a typed
// comparison of the column's values. It reads the shared rows until it changes them, so that
// making it costs no more than the grid's model over the dataset that already holds them.
class TPlainModel : public QAbstractTableModel {
public:
    // The table is flat, so a valid parent has no rows; only the invisible root has them.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(Shown().size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : 4;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
        const Row& r = Shown()[std::size_t(index.row())];
        switch (index.column()) {
        case 0:
            return r.Id;
        case 1:
            return r.Name;
        case 2:
            // The edit role hands out the number itself, which the footer sums need, while the
            // display role pays for formatting: 1234.5 is shown as 1234.50.
            return role == Qt::EditRole ? QVariant(r.Price) : QVariant(QString::number(r.Price, 'f', 2));
        default:
            return r.Qty;
        }
    }
    // Only the price can be changed. An invalid index has column -1 and is refused by the same
    // test. The first accepted write copies all the rows through Own().
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (role != Qt::EditRole || index.column() != 2) return false;
        Own()[std::size_t(index.row())].Price = value.toDouble();
        Q_EMIT dataChanged(index, index);
        return true;
    }
    // Column -1 falls to the default branch and orders by Id, which is how the benchmarks bring
    // back the unsorted rows. Their calls without an order get the ascending default of the base
    // class.
    void sort(int column, Qt::SortOrder order) override {
        Q_EMIT layoutAboutToBeChanged();
        const auto less = [column](const Row& a, const Row& b) {
            switch (column) {
            case 1:
                return a.Name < b.Name;
            case 2:
                return a.Price < b.Price;
            case 3:
                return a.Qty < b.Qty;
            default:
                return a.Id < b.Id;
            }
        };
        std::vector<Row>& rows = Own();
        // Descending order swaps the arguments instead of negating the result. A negated less
        // would answer true for equal rows, which std::stable_sort does not allow; swapped, ties
        // also keep their earlier order.
        if (order == Qt::AscendingOrder)
            std::stable_sort(rows.begin(), rows.end(), less);
        else
            std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) { return less(b, a); });
        Q_EMIT layoutChanged();
    }

private:
    const std::vector<Row>& Shown() const { return m_own ? *m_own : Rows(); }
    // Copies the shared rows on the first write, so sorting or editing one model never touches
    // what Rows() gives to others. Later calls return the same copy.
    std::vector<Row>& Own() {
        if (!m_own) m_own = std::make_unique<std::vector<Row>>(Rows());
        return *m_own;
    }

    // Null until the first write; as long as it is null, Shown() reads the shared rows.
    std::unique_ptr<std::vector<Row>> m_own;
};

// The views, made once per benchmark.
struct TGridView {
    // Declared before the grid, so it is built first and destroyed last, and the grid never
    // outlives the source it was given.
    TDataSource source{&DataSet()};
    TQzDBGrid grid;
    TGridView() {
        grid.SetDataSource(&source);
        grid.CreateDefaultColumns();
        grid.resize(ViewWidth, ViewHeight);
        grid.show();
    }
    // The common base type lets the benchmark templates drive both kinds of view with the same
    // code.
    QAbstractItemView& View() { return grid; }
};

struct TPlainView {
    // Declared before the view for the same reason: setModel does not take ownership, and the view
    // must go first.
    TPlainModel model;
    QTableView view;
    TPlainView() {
        view.setModel(&model);
        view.resize(ViewWidth, ViewHeight);
        view.show();
    }
    QAbstractItemView& View() { return view; }
};

// The view is local to the loop body, so its construction, showing, painting and destruction are
// all timed.
template <class T> void FirstPaint(benchmark::State& state) {
    // Builds the dataset, and with it Rows(), before timing starts; otherwise the first iteration
    // would include generating a million records.
    DataSet();
    for (auto _ : state) {
        T view;
        benchmark::DoNotOptimize(view.View().viewport()->grab());
    }
}

template <class T> void PageScroll(benchmark::State& state) {
    T view;
    // Paints once before the loop, leaving the first paint out of the scroll times.
    view.View().viewport()->grab();
    QScrollBar* bar = view.View().verticalScrollBar();
    for (auto _ : state) {
        // Goes back to the top when another page would pass the end. With a maximum of 100 and a
        // page of 30 the positions are 0, 30, 60, 90 and then 0 again.
        bar->setValue(bar->value() + bar->pageStep() > bar->maximum() ? 0 : bar->value() + bar->pageStep());
        benchmark::DoNotOptimize(view.View().viewport()->grab());
    }
}

// A click on the caption of a column not sorted yet: from the unsorted rows (the plain model's
// rows back in the order of their ids) to the rows sorted by the column.
template <class T> void SortBy(benchmark::State& state) {
    T view;
    const int column = int(state.range(0));
    for (auto _ : state) {
        // Without this untimed reset, every iteration after the first would sort rows already in
        // order. It also makes the plain model's private copy outside the timing.
        state.PauseTiming();
        view.View().model()->sort(-1);
        view.View().viewport()->grab();
        state.ResumeTiming();
        view.View().model()->sort(column, Qt::AscendingOrder);
        benchmark::DoNotOptimize(view.View().viewport()->grab());
    }
    view.View().model()->sort(-1);
}

// Another click on the sorted column's caption turns its order.
template <class T> void TurnOrder(benchmark::State& state) {
    T view;
    const int column = int(state.range(0));
    // The rows start ascending, so the first timed sort must be descending; the flag then
    // alternates and each iteration really reverses the order.
    view.View().model()->sort(column, Qt::AscendingOrder);
    bool ascending = false;
    for (auto _ : state) {
        view.View().model()->sort(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        ascending = !ascending;
        benchmark::DoNotOptimize(view.View().viewport()->grab());
    }
    view.View().model()->sort(-1);
}

// The footer sum of PRICE counted from scratch.
void GridFooterSum(benchmark::State& state) {
    TGridView view;
    TQzDBGridColumn price = view.grid.Column(2);
    for (auto _ : state) {
        price.FooterKind = dskSum;
        view.grid.SetColumn(2, price);
        benchmark::DoNotOptimize(view.grid.Model()->SummaryValue(0).ToDouble());
        // Removing the sum makes the next iteration count it anew. Both SetColumn calls are part
        // of the measured time.
        price.FooterKind = dskNone;
        view.grid.SetColumn(2, price);
    }
}

// Reads through index() and data() as a view would, not straight from the vector, so the cost of
// QVariant is included.
void PlainFooterSum(benchmark::State& state) {
    TPlainView view;
    for (auto _ : state) {
        double sum = 0;
        for (int r = 0; r < view.model.rowCount(); ++r)
            sum += view.model.data(view.model.index(r, 2), Qt::EditRole).toDouble();
        benchmark::DoNotOptimize(sum);
    }
}

// One record's price changes and the footer shows the new sum.
void GridFooterAfterEdit(benchmark::State& state) {
    TGridView view;
    TQzDBGridColumn price = view.grid.Column(2);
    price.FooterKind = dskSum;
    view.grid.SetColumn(2, price);
    view.grid.SetShowFooter(true);
    TDataSetModel* model = view.grid.Model();
    int row = 0;
    for (auto _ : state) {
        model->setData(model->index(row, 2), QString::number(row % 7));
        model->Post();
        benchmark::DoNotOptimize(model->SummaryValue(0).ToDouble());
        // 9973 shares no factor with 1000000, so every row is edited once before one repeats.
        // After row 997300 comes 1007273, which wraps to 7273.
        row = (row + 9973) % Records;
    }
}

void PlainFooterAfterEdit(benchmark::State& state) {
    TPlainView view;
    // Writes back the price already there, so the values stay the same while the copying of a
    // million rows happens before the loop.
    view.model.setData(view.model.index(0, 2), Rows()[0].Price, Qt::EditRole); // its own copy
    int row = 0;
    for (auto _ : state) {
        view.model.setData(view.model.index(row, 2), double(row % 7), Qt::EditRole);
        double sum = 0;
        for (int r = 0; r < view.model.rowCount(); ++r)
            sum += view.model.data(view.model.index(r, 2), Qt::EditRole).toDouble();
        benchmark::DoNotOptimize(sum);
        row = (row + 9973) % Records;
    }
}

// The plain functions from here on give the runs the names that main looks up.
void GridFirstPaint(benchmark::State& state) {
    FirstPaint<TGridView>(state);
}
void PlainFirstPaint(benchmark::State& state) {
    FirstPaint<TPlainView>(state);
}
void GridPageScroll(benchmark::State& state) {
    PageScroll<TGridView>(state);
}
void PlainPageScroll(benchmark::State& state) {
    PageScroll<TPlainView>(state);
}
void GridSort(benchmark::State& state) {
    SortBy<TGridView>(state);
}
void PlainSort(benchmark::State& state) {
    SortBy<TPlainView>(state);
}
void GridTurnOrder(benchmark::State& state) {
    TurnOrder<TGridView>(state);
}
void PlainTurnOrder(benchmark::State& state) {
    TurnOrder<TPlainView>(state);
}

} // namespace

BENCHMARK(PlainFirstPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(GridFirstPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainPageScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(GridPageScroll)->Unit(benchmark::kMillisecond);
// The argument is the column, 2 for the price and 1 for the name. It becomes part of the run's
// name, as in PlainSort/2.
BENCHMARK(PlainSort)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(GridSort)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainTurnOrder)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(GridTurnOrder)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainFooterSum)->Unit(benchmark::kMillisecond);
BENCHMARK(GridFooterSum)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainFooterAfterEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(GridFooterAfterEdit)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return RunOffscreenBenchmarks<QApplication>(argc, argv, [](const RunFigures& reporter) {
        std::printf("\nThe grid over %d records against a plain QTableView over a minimal model of the same\n"
                    "values, same run (time per operation; a ratio of 2 means twice the plain view's time)\n",
                    Records);
        std::printf("%-30s %12s %12s %10s\n", "operation", "grid ms", "plain ms", "ratio");
        // The names must match the registered ones exactly, including the argument after the
        // slash.
        const struct {
            const char* caption;
            const char* grid;
            const char* plain;
        } pairs[] = {{"first paint", "GridFirstPaint", "PlainFirstPaint"},
                     {"page scroll", "GridPageScroll", "PlainPageScroll"},
                     {"sort by a number column", "GridSort/2", "PlainSort/2"},
                     {"sort by a text column", "GridSort/1", "PlainSort/1"},
                     {"turn a number column's order", "GridTurnOrder/2", "PlainTurnOrder/2"},
                     {"turn a text column's order", "GridTurnOrder/1", "PlainTurnOrder/1"},
                     {"footer sum, from scratch", "GridFooterSum", "PlainFooterSum"},
                     {"footer sum after an edit", "GridFooterAfterEdit", "PlainFooterAfterEdit"}};
        for (const auto& p : pairs) {
            const double grid = reporter.Seconds(p.grid) * 1000.0;
            const double plain = reporter.Seconds(p.plain) * 1000.0;
            // A pair is printed only when both times are above zero, which also guards the
            // division. A grid at 50 ms beside a plain view at 25 ms gives 2.00.
            if (grid > 0 && plain > 0)
                std::printf("%-30s %12.3f %12.3f %10.2f\n", p.caption, grid, plain, grid / plain);
        }
    });
}
