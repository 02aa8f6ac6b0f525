/*
 * Stores records as columns of value ids and computes the pivot grid from them. Compute places the
 * fields, walks the filtered records into leaf cells, merges the leaves into totals for the
 * groups, then orders the members and lays out the lines. Totals must exist before the ordering,
 * since ranking reads them. Changes merely mark the result stale; the queries reach it through
 * G(), which recomputes when needed, so references into a grid last until the next computation.
 * Both axes are trees whose node 0 is the grand total, and a cell is a pair of nodes.
 */
#include "pivot/PivotCube.h"

#include "FlatMap.h"
#include "pivot/PivotExpression.h"

#include <variant/SysUtils.h>

#include <algorithm>
#include <cmath>

namespace {

const QString DefaultFooterCaption = QStringLiteral("Итого");

// What a footer cell of a data field computes: a footer type, or the field's own aggregate
// (Calculated) for ordinary cells.
constexpr TPivotFooterType Natural = TPivotFooterType::Calculated;

// Calculated fields that refer to each other stop here.
constexpr int MaxExpressionDepth = 8;

using TValueIds = std::vector<std::int32_t>; // a field's value id of every record

// What the record walk adds of a data field: the numbers of its values, by value id.
struct TDataColumn {
    enum Kind : std::uint8_t { NullValue, NumberValue, OtherValue };
    const TValueIds* Ids;
    // Meaningful where the kind is NumberValue; the walk does not read the other entries.
    std::vector<double> Number;
    std::vector<std::uint8_t> Kinds;
    int Slot;
    double Shift = 0.0; // the mean of the field's distinct numbers
};

// A filtered field: which of its values let a record through, by value id.
struct TFilterColumn {
    const TValueIds* Ids;
    std::vector<std::uint8_t> Shown;
};

// A record's place in the array of cells indexed by member ids: its ids times these strides.
using TStrides = std::vector<std::pair<const TValueIds*, std::uint64_t>>;

} // namespace

// Node 0 is the root and stands for everything on the axis. A node of level n is a member of
// Fields[n - 1], and its children are members of Fields[n].
struct TPivotCube::Axis {
    struct Node {
        // Links are indexes and not pointers, because Nodes moves in memory as it grows.
        std::int32_t Parent = -1;
        std::int32_t Level = 0;
        std::int32_t ValueId = -1;
        // Stays empty until OrderMembers; before that the tree can be climbed but not descended.
        std::vector<std::int32_t> Children;
    };
    struct Line {
        std::int32_t Node = 0;
        // The level of the node. For a footer, Fields[Depth] is the field whose footer settings
        // apply, which is the field of the group's children.
        std::int32_t Depth = 0;
        bool Footer = false;
    };

    std::vector<TPivotField*> Fields;
    std::vector<Node> Nodes = std::vector<Node>(1);
    TFlatMap Index;
    std::vector<Line> Lines;

    // Finds or creates the member under this parent. The same value under two parents makes two
    // nodes, and a parent has a lower index than its children.
    std::int32_t Child(std::int32_t parent, std::int32_t valueId) {
        return Index.FindOrAdd(TFlatMap::Pair(std::uint32_t(parent), std::uint32_t(valueId)), [&] {
            Node node;
            node.Parent = parent;
            node.Level = Nodes[std::size_t(parent)].Level + 1;
            node.ValueId = valueId;
            Nodes.push_back(std::move(node));
            return std::int32_t(Nodes.size() - 1);
        });
    }
    // Climbs to the given level: from a leaf of level 3, level 1 gives its grandparent. A node
    // already at or above the level is returned unchanged, and level 0 gives the root.
    std::int32_t AncestorAt(std::int32_t node, int level) const {
        while (node > 0 && Nodes[std::size_t(node)].Level > level)
            node = Nodes[std::size_t(node)].Parent;
        return node;
    }
    // The member path of a node as a key of the collapsed set.
    QString PathKey(std::int32_t node) const {
        // Built from names, not value ids, so a collapsed group can still be recognised when ids
        // are given out anew. The count at the end tells apart paths that join to the same text:
        // the root and a single member with an empty name both join to nothing, but end in 0 and
        // 1.
        QStringList names;
        for (; node > 0; node = Nodes[std::size_t(node)].Parent) {
            const Node& n = Nodes[std::size_t(node)];
            names.prepend(Fields[std::size_t(n.Level - 1)]->ValueAt(n.ValueId).Name());
        }
        return names.join(QChar(0x1F)) + QChar(0x1E) + QString::number(names.size());
    }
    // A group's footer is set on the field one level below it, so members of the innermost field
    // have none.
    bool FooterShown(int level) const {
        if (level >= int(Fields.size())) return false;
        const TPivotField* f = Fields[std::size_t(level)];
        return f->GroupFooterType() != TPivotFooterType::None || f->HasFooterFor();
    }
    // Walks depth first and puts a footer after the members it sums up: a root with A holding x
    // and y gives x, y, footer of A, footer of the root. A collapsed group becomes one ordinary
    // line, whose figures come from the group's total cells. With no fields or no records the root
    // itself is the single line.
    void Emit(std::int32_t node, const QSet<QString>& collapsed) {
        const Node& n = Nodes[std::size_t(node)];
        // The paths are built only when something is collapsed, because making the texts for each
        // group is costly.
        if (n.Children.empty() || (!collapsed.isEmpty() && node > 0 && collapsed.contains(PathKey(node)))) {
            Lines.push_back({node, n.Level, false});
            return;
        }
        for (const std::int32_t child : n.Children)
            Emit(child, collapsed);
        if (FooterShown(n.Level)) Lines.push_back({node, n.Level, true});
    }
};

// The result of one computation. It points to the cube's fields and has to be dropped before they
// are deleted.
struct TPivotCube::Grid {
    Axis Rows;
    Axis Cols;
    std::vector<TPivotField*> Data; // all data fields by position
    std::vector<int> Slot;          // per data field: its accumulator slot, -1 calculated
    int Slots = 0;
    std::vector<TPivotField*> VisibleData; // the data fields the columns show
    std::vector<int> VisibleIndex;         // their indexes in Data
    // Pair of row node and column node to cell number; CellRow and CellCol lead back from the
    // number to the nodes.
    TFlatMap Cells;
    std::vector<std::int32_t> CellRow;
    std::vector<std::int32_t> CellCol;
    std::vector<TPivotAccumulator> Accs;  // Slots per cell
    std::vector<std::int32_t> DenseCells; // cell by the members' ids, when they are few

    // Takes the large buffers of the grid this one replaces: a recomputation then writes into
    // memory already in use instead of faulting fresh pages in.
    void Recycle(Grid& old) {
        // The old grid cannot be queried after this, as its map is left without storage; Compute
        // deletes it at once. Accs is emptied so that later growth creates fresh accumulators,
        // while DenseCells keeps its old contents until PlanDenseCells overwrites them.
        old.Cells.Clear();
        Cells = std::move(old.Cells);
        Accs = std::move(old.Accs);
        Accs.clear();
        CellRow = std::move(old.CellRow);
        CellRow.clear();
        CellCol = std::move(old.CellCol);
        CellCol.clear();
        DenseCells = std::move(old.DenseCells);
    }
    std::vector<std::unique_ptr<TPivotExpression>> Expressions; // per data field
    std::vector<std::vector<int>> References;                   // name index -> data index

    // The computation, step by step (Compute runs them in this order).
    std::vector<TPivotField*> PlaceFields(const std::vector<std::unique_ptr<TPivotField>>& fields);
    void CompileExpressions();
    void Feed(const std::vector<TPivotField*>& filters, int recordCount);
    void AddTotals();
    void OrderMembers(Axis& axis, const QSet<QString>& collapsed);

    std::vector<TDataColumn> DataColumns() const;
    // Plans the array of cells by member ids; false when the members are too many for it.
    bool PlanDenseCells(TStrides& strides, int recordCount);
    // A new cell adds Slots accumulators at the end: with 3 slots, cell 5 owns entries 15 to 17.
    // The growth may move Accs, so pointers into it have to be taken after this call.
    std::int32_t CellOf(std::int32_t rowNode, std::int32_t colNode) {
        return Cells.FindOrAdd(TFlatMap::Pair(std::uint32_t(rowNode), std::uint32_t(colNode)), [&] {
            CellRow.push_back(rowNode);
            CellCol.push_back(colNode);
            Accs.resize(Accs.size() + std::size_t(Slots));
            return std::int32_t(CellRow.size() - 1);
        });
    }

    int DataCount() const { return int(VisibleData.size()); }
    const Axis::Line& RowLine(int row) const { return Rows.Lines.at(std::size_t(row)); }
    const Axis::Line& ColLine(int col) const {
        return Cols.Lines.at(std::size_t(DataCount() > 0 ? col / DataCount() : col));
    }
    int DataIndexOfCol(int col) const {
        return DataCount() > 0 ? VisibleIndex[std::size_t(col % DataCount())] : -1;
    }

    // Value of one data field in one cell, null if no record reached it. A calculated field
    // evaluates its expression over other data fields in the same cell and with the same footer
    // type, so in an average footer it works on averages.
    Variant Value(std::int32_t rowNode, std::int32_t colNode, int dataIndex, TPivotFooterType type,
                  int depth = 0) const {
        const TPivotField* f = Data[std::size_t(dataIndex)];
        if (f->Calculated()) {
            const TPivotExpression* e = Expressions[std::size_t(dataIndex)].get();
            // An expression that failed to compile gives null, and so does a circle of references
            // once the depth limit is reached.
            if (!e || depth >= MaxExpressionDepth) return Variant::Null();
            const std::vector<int>& refs = References[std::size_t(dataIndex)];
            return e->Evaluate([&](int name) {
                const int other = refs[std::size_t(name)];
                return other < 0 ? Variant::Null() : Value(rowNode, colNode, other, type, depth + 1);
            });
        }
        const std::int32_t cell = Cells.Find(TFlatMap::Pair(std::uint32_t(rowNode), std::uint32_t(colNode)));
        if (cell < 0) return Variant::Null();
        const TPivotAccumulator& acc =
            Accs[std::size_t(cell) * std::size_t(Slots) + std::size_t(Slot[std::size_t(dataIndex)])];
        return acc.FooterValue(type, f->AggregateFunc());
    }
    // Where a total row crosses a total column, the row's footer type decides.
    TPivotFooterType TypeOf(const Axis::Line& row, const Axis::Line& col, const TPivotField* f) const {
        if (row.Footer) return Rows.Fields[std::size_t(row.Depth)]->GroupFooterTypeFor(f->SourceName());
        if (col.Footer) return Cols.Fields[std::size_t(col.Depth)]->GroupFooterTypeFor(f->SourceName());
        return Natural;
    }
};

TPivotCube::TPivotCube() = default;
// Defined here, where Grid is a complete type, as the pointer that owns it needs for deletion.
TPivotCube::~TPivotCube() = default;

TPivotField* TPivotCube::Field(int index) const {
    return index >= 0 && index < FieldCount() ? m_fields[std::size_t(index)].get() : nullptr;
}

TPivotField* TPivotCube::AddField(const QString& sourceName, const QString& caption,
                                  TPivotOrientation orientation) {
    // Records already stored have no value for the new field, so they are dropped to keep the
    // columns equally long.
    if (m_recordCount > 0) ClearData();
    // Counted before the field is added, which puts it last in its area.
    const int position = FieldCount(orientation);
    m_fields.push_back(std::unique_ptr<TPivotField>(new TPivotField(this, sourceName, caption, orientation)));
    m_fields.back()->m_position = position;
    Invalidate();
    return m_fields.back().get();
}

void TPivotCube::RemoveAllFields() {
    // The grid holds plain pointers to the fields, so it goes before them.
    m_grid.reset();
    m_fields.clear();
    m_recordCount = 0;
    Invalidate();
}

int TPivotCube::FieldCount(TPivotOrientation orientation) const {
    return int(std::count_if(m_fields.begin(), m_fields.end(),
                             [orientation](const auto& f) { return f->Orientation() == orientation; }));
}

TPivotField* TPivotCube::Field(TPivotOrientation orientation, int position) const {
    for (const auto& f : m_fields)
        if (f->Orientation() == orientation && f->m_position == position) return f.get();
    return nullptr;
}

int TPivotCube::VisibleDataCount() const {
    return G().DataCount();
}

TPivotField* TPivotCube::VisibleDataField(int index) const {
    const Grid& g = G();
    return index >= 0 && index < g.DataCount() ? g.VisibleData[std::size_t(index)] : nullptr;
}

// The number of values AddRow expects for a record.
int TPivotCube::FedFieldCount() const {
    return int(
        std::count_if(m_fields.begin(), m_fields.end(), [](const auto& f) { return !f->Calculated(); }));
}

// The fields stay, and so does the old grid: it is stale, but its buffers serve the next
// computation.
void TPivotCube::ClearData() {
    for (auto& f : m_fields)
        f->ClearValues();
    m_recordCount = 0;
    Invalidate();
}

// Values come in the order the fields were added, hidden ones included and calculated ones left
// out. The count is checked before anything is stored, so a refused record leaves no column longer
// than the others.
void TPivotCube::AddRow(const std::vector<Variant>& values) {
    const int fed = FedFieldCount();
    if (int(values.size()) != fed)
        throw EPivotError(
            QStringLiteral("Число значений записи (%1) не совпадает с числом полей сводной таблицы (%2)")
                .arg(values.size())
                .arg(fed));
    std::size_t i = 0;
    for (auto& f : m_fields) {
        if (f->Calculated()) continue;
        f->m_column.push_back(f->Intern(values[i++]));
    }
    ++m_recordCount;
    // Without a grid the next query computes anyway.
    if (m_grid) Invalidate();
}

// A value that is no array is taken as a record of one field.
void TPivotCube::AddRowEx(const Variant& values) {
    if (!values.IsArray()) {
        AddRow({values});
        return;
    }
    AddRow(values.ToVector());
}

void TPivotCube::Invalidate() {
    m_stale = true;
}

void TPivotCube::Refresh() {
    Invalidate();
    Compute();
}

// A const query may thus run the whole computation. Repeated queries between changes cost nothing
// extra.
const TPivotCube::Grid& TPivotCube::G() const {
    if (m_stale || !m_grid) Compute();
    return *m_grid;
}

void TPivotCube::Compute() const {
    auto grid = std::make_unique<Grid>();
    if (m_grid) {
        grid->Recycle(*m_grid);
        // Freed before the new grid fills. If a later step throws, there is no grid and the next
        // query starts over.
        m_grid.reset();
    }
    const std::vector<TPivotField*> filters = grid->PlaceFields(m_fields);
    grid->CompileExpressions();
    grid->Feed(filters, m_recordCount);
    grid->AddTotals();
    grid->OrderMembers(grid->Rows, m_collapsed[0]);
    grid->OrderMembers(grid->Cols, m_collapsed[1]);
    m_grid = std::move(grid);
    // Cleared before the callback, so that a handler reading the cube gets this result instead of
    // starting another computation.
    m_stale = false;
    if (OnComputed) OnComputed();
}

// The row and column fields on their axes and the data fields with their accumulator slots, in
// position order; answers the filtered fields.
std::vector<TPivotField*>
TPivotCube::Grid::PlaceFields(const std::vector<std::unique_ptr<TPivotField>>& fields) {
    std::vector<TPivotField*> filters;
    for (const auto& f : fields) {
        // Data fields leave the loop here and therefore never filter records. Fields of the other
        // areas do when they are filtered, hidden ones included.
        if (f->Orientation() == TPivotOrientation::Data) {
            Data.push_back(f.get());
            continue;
        }
        if (f->Calculated()) continue;
        if (f->Orientation() == TPivotOrientation::Row) Rows.Fields.push_back(f.get());
        if (f->Orientation() == TPivotOrientation::Column) Cols.Fields.push_back(f.get());
        if (f->Filtered()) filters.push_back(f.get());
    }
    const auto byPosition = [](const TPivotField* a, const TPivotField* b) {
        return a->m_position < b->m_position;
    };
    std::sort(Rows.Fields.begin(), Rows.Fields.end(), byPosition);
    std::sort(Cols.Fields.begin(), Cols.Fields.end(), byPosition);
    std::sort(Data.begin(), Data.end(), byPosition);
    for (std::size_t d = 0; d < Data.size(); ++d) {
        TPivotField* f = Data[d];
        // Slots are counted without the calculated fields: a stored, a calculated and a stored
        // field get 0, -1 and 1. Invisible data fields keep a slot too, because expressions and
        // rankings may refer to them.
        Slot.push_back(f->Calculated() ? -1 : Slots++);
        if (f->Visible()) {
            VisibleData.push_back(f);
            VisibleIndex.push_back(int(d));
        }
    }
    return filters;
}

// The expressions of the calculated data fields, each name bound to the data field it names
// (by source name or caption).
void TPivotCube::Grid::CompileExpressions() {
    for (TPivotField* f : Data) {
        std::vector<int> refs;
        std::unique_ptr<TPivotExpression> e;
        if (f->Calculated()) {
            e = std::make_unique<TPivotExpression>(f->SummaryExpr());
            for (const QString& name : e->Names()) {
                // The first match in position order wins; a name that matches no data field stays
                // -1 and reads as null.
                int found = -1;
                for (std::size_t d = 0; d < Data.size() && found < 0; ++d)
                    if (Data[d]->SourceName().compare(name, Qt::CaseInsensitive) == 0 ||
                        Data[d]->Caption().compare(name, Qt::CaseInsensitive) == 0)
                        found = int(d);
                refs.push_back(found);
            }
            if (!e->Valid()) e.reset();
        }
        // Ordinary fields get empty entries, which keeps both lists parallel to Data.
        Expressions.push_back(std::move(e));
        References.push_back(std::move(refs));
    }
}

std::vector<TDataColumn> TPivotCube::Grid::DataColumns() const {
    std::vector<TDataColumn> columns;
    for (std::size_t d = 0; d < Data.size(); ++d) {
        const TPivotField* f = Data[d];
        if (f->Calculated()) continue;
        TDataColumn c{&f->m_column, {}, {}, Slot[d]};
        c.Number.resize(f->m_values.size());
        c.Kinds.resize(f->m_values.size());
        std::size_t numbers = 0;
        for (std::size_t id = 0; id < f->m_values.size(); ++id) {
            const TPivotFieldValue& v = *f->m_values[id];
            c.Kinds[id] =
                v.m_isNull ? TDataColumn::NullValue : (v.m_isNumber ? TDataColumn::NumberValue : TDataColumn::OtherValue);
            c.Number[id] = v.m_number;
            if (c.Kinds[id] == TDataColumn::NumberValue) {
                // Each distinct number counts once, however many records hold it. The shift needs
                // to be near the numbers, not exact: 1000001 and 1000003 give 1000002, and
                // squaring -1 and 1 keeps digits that squaring the full numbers would lose. One
                // shift per field also lets the cells be merged.
                c.Shift += v.m_number;
                ++numbers;
            }
        }
        if (numbers > 0) c.Shift /= double(numbers);
        columns.push_back(std::move(c));
    }
    return columns;
}

// When the members of the row and column fields multiply to a modest number, a record finds its
// cell through one array indexed by its member ids instead of walking the member trees.
bool TPivotCube::Grid::PlanDenseCells(TStrides& strides, int recordCount) {
    // Member ids are packed like digits with a different base per field: fields of 3, 4 and 5
    // values get strides 1, 3 and 12 and 60 places, and ids 2, 1, 4 land on 2 + 3 + 48 = 53.
    std::uint64_t combinations = 1;
    // Four places per record, but no fewer than 65,536 and no more than 16,777,216: 100,000
    // records allow 400,000.
    const std::uint64_t denseLimit = std::min<std::uint64_t>(
        std::uint64_t(1) << 24,
        std::max<std::uint64_t>(std::uint64_t(1) << 16, std::uint64_t(recordCount) * 4));
    bool dense = true;
    for (const std::vector<TPivotField*>* fields : {&Rows.Fields, &Cols.Fields})
        for (const TPivotField* f : *fields) {
            strides.emplace_back(&f->m_column, combinations);
            // A field without values counts as one, or the product would drop to zero.
            combinations *= std::max<std::uint64_t>(1, f->m_values.size());
            // Once past the limit the answer stays false, so later products no longer matter, even
            // if they wrap around.
            if (combinations > denseLimit) dense = false;
        }
    // Sets each place to -1, which also wipes cell numbers left from the recycled array.
    DenseCells.assign(dense ? std::size_t(combinations) : 0, -1);
    // Done when no memory was recycled. There can be no more leaf cells than combinations or than
    // records; the totals come on top and may still grow the buffers.
    if (Accs.capacity() == 0 && dense) {
        const std::size_t expected =
            std::size_t(std::min<std::uint64_t>(combinations, std::uint64_t(recordCount)));
        Accs.reserve(expected * std::size_t(Slots));
        CellRow.reserve(expected);
        CellCol.reserve(expected);
    }
    return dense;
}

// Every record that passes the filters into its leaf cell.
void TPivotCube::Grid::Feed(const std::vector<TPivotField*>& filters, int recordCount) {
    const std::vector<TDataColumn> columns = DataColumns();
    std::vector<TFilterColumn> visible;
    for (const TPivotField* f : filters) {
        TFilterColumn filter{&f->m_column, std::vector<std::uint8_t>(f->m_values.size())};
        // Visibility is looked up once per distinct value, so the record loop just reads a byte.
        for (std::size_t id = 0; id < filter.Shown.size(); ++id)
            filter.Shown[id] = f->m_values[id]->Visible() ? 1 : 0;
        visible.push_back(std::move(filter));
    }
    std::vector<const TValueIds*> rowColumns, colColumns;
    for (const TPivotField* f : Rows.Fields)
        rowColumns.push_back(&f->m_column);
    for (const TPivotField* f : Cols.Fields)
        colColumns.push_back(&f->m_column);
    TStrides strides;
    const bool dense = PlanDenseCells(strides, recordCount);

    const std::size_t slots = std::size_t(Slots);
    // Creates the members on the way down. It runs for records that passed the filters, so a
    // member whose records are all filtered out does not appear. An axis without fields stays at
    // node 0.
    const auto leafCell = [&](std::size_t r) {
        std::int32_t rowNode = 0;
        for (const auto* ids : rowColumns)
            rowNode = Rows.Child(rowNode, (*ids)[r]);
        std::int32_t colNode = 0;
        for (const auto* ids : colColumns)
            colNode = Cols.Child(colNode, (*ids)[r]);
        return CellOf(rowNode, colNode);
    };

    // Records that carry no field all fall into one cell with nothing to add, so one of them
    // stands for all (a file may announce any number of such records).
    const bool carryNothing = rowColumns.empty() && colColumns.empty() && visible.empty() && columns.empty();
    const int recordsToWalk = carryNothing ? std::min(recordCount, 1) : recordCount;
    for (int rec = 0; rec < recordsToWalk; ++rec) {
        const auto r = std::size_t(rec);
        // A record has to pass each filter; the first one that hides its value ends the check.
        bool pass = true;
        for (const TFilterColumn& filter : visible)
            if (!filter.Shown[std::size_t((*filter.Ids)[r])]) {
                pass = false;
                break;
            }
        if (!pass) continue;
        std::int32_t cell;
        if (dense) {
            std::uint64_t key = 0;
            for (const auto& [ids, stride] : strides)
                key += std::uint64_t((*ids)[r]) * stride;
            cell = DenseCells[std::size_t(key)];
            // The first record of a combination walks the trees, and the later ones take the
            // stored cell number.
            if (cell < 0) cell = DenseCells[std::size_t(key)] = leafCell(r);
        } else {
            cell = leafCell(r);
        }
        // Taken after the cell is known, because creating a cell may move Accs.
        TPivotAccumulator* accs = Accs.data() + std::size_t(cell) * slots;
        for (const TDataColumn& c : columns) {
            const std::int32_t id = (*c.Ids)[r];
            const std::uint8_t kind = c.Kinds[std::size_t(id)];
            // Null values touch no accumulator; values that are neither null nor numbers go
            // through AddText.
            if (kind == TDataColumn::NumberValue)
                accs[c.Slot].Add(c.Number[std::size_t(id)], c.Shift);
            else if (kind == TDataColumn::OtherValue)
                accs[c.Slot].AddText();
        }
    }
}

// Totals of every group, from the leaf cells.
void TPivotCube::Grid::AddTotals() {
    const std::size_t slots = std::size_t(Slots);
    // Fixed before the loop, which appends the totals to the same lists; otherwise totals would be
    // added into totals.
    const std::size_t leaves = CellRow.size();
    for (std::size_t cell = 0; cell < leaves; ++cell) {
        const std::int32_t leafRow = CellRow[cell];
        const std::int32_t leafCol = CellCol[cell];
        // A leaf goes into each pair of its row and column ancestors, itself excepted: with two
        // row fields and one column field that is 3 * 2 - 1 = 5 totals. Leaves sit at full depth
        // on both axes, so a total cannot fall on a leaf cell.
        for (std::int32_t rowNode = leafRow;; rowNode = Rows.Nodes[std::size_t(rowNode)].Parent) {
            for (std::int32_t colNode = leafCol;; colNode = Cols.Nodes[std::size_t(colNode)].Parent) {
                if (rowNode != leafRow || colNode != leafCol) {
                    // Obtained before Accs is indexed, since adding the cell may move the array.
                    const std::int32_t total = CellOf(rowNode, colNode);
                    for (std::size_t s = 0; s < slots; ++s)
                        Accs[std::size_t(total) * slots + s].Merge(Accs[cell * slots + s]);
                }
                if (colNode == 0) break;
            }
            if (rowNode == 0) break;
        }
    }
}

// The members of each node in order (ranked by a data field, else by their values), then the
// lines of the axis.
void TPivotCube::Grid::OrderMembers(Axis& axis, const QSet<QString>& collapsed) {
    // Starts at 1 because the root has no parent. Children come in order of first appearance, the
    // order that equal ranks keep.
    for (std::size_t i = 1; i < axis.Nodes.size(); ++i)
        axis.Nodes[std::size_t(axis.Nodes[i].Parent)].Children.push_back(std::int32_t(i));
    const bool rows = &axis == &Rows;
    for (auto& node : axis.Nodes) {
        if (node.Children.size() < 2) continue;
        // Children of a node at level n belong to Fields[n], whose own ranking and comparison
        // therefore apply.
        const TPivotField* f = axis.Fields[std::size_t(node.Level)];
        const int rankOn = f->RankOn();
        if (f->RankStyle() != TPivotRankStyle::None && rankOn >= 0 && rankOn < int(Data.size())) {
            // The totals are fetched once per child, as a calculated field would otherwise be
            // evaluated anew in each comparison. They are taken against the root of the other
            // axis, so a member is ranked by its grand total.
            std::vector<std::pair<std::int32_t, Variant>> keyed;
            for (const std::int32_t child : node.Children)
                keyed.emplace_back(child, rows ? Value(child, 0, rankOn, Natural)
                                               : Value(0, child, rankOn, Natural));
            const bool descending = f->RankStyle() == TPivotRankStyle::Descending;
            std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
                // Members without a total go last in both directions: descending, 5, null, 9
                // becomes 9, 5, null.
                if (a.second.IsNull() != b.second.IsNull()) return b.second.IsNull();
                if (a.second.IsNull()) return false;
                const double x = a.second.ToDouble(), y = b.second.ToDouble();
                return descending ? x > y : x < y;
            });
            for (std::size_t k = 0; k < keyed.size(); ++k)
                node.Children[k] = keyed[k].first;
        } else {
            std::sort(node.Children.begin(), node.Children.end(), [&](std::int32_t a, std::int32_t b) {
                return f->CompareValues(axis.Nodes[std::size_t(a)].ValueId,
                                        axis.Nodes[std::size_t(b)].ValueId) < 0;
            });
        }
    }
    axis.Emit(0, collapsed);
}

int TPivotCube::RowCount() const {
    return int(G().Rows.Lines.size());
}

// Without visible data fields a column line still takes one grid column; 3 lines with 2 data
// fields make 6.
int TPivotCube::ColCount() const {
    const Grid& g = G();
    return int(g.Cols.Lines.size()) * std::max(1, g.DataCount());
}

int TPivotCube::RowDepth(int row) const {
    if (row < 0 || row >= RowCount()) return 0;
    return G().RowLine(row).Depth;
}

// Two or more data fields add a heading level for their captions.
int TPivotCube::ColDepth(int col) const {
    if (col < 0 || col >= ColCount()) return 0;
    const Grid& g = G();
    return g.ColLine(col).Depth + (g.DataCount() >= 2 ? 1 : 0);
}

// Taken over the lines laid out, so collapsing groups can make it smaller.
int TPivotCube::MaxRowDepth() const {
    int depth = 0;
    for (int r = 0; r < RowCount(); ++r)
        depth = std::max(depth, RowDepth(r));
    return depth;
}

int TPivotCube::MaxColDepth() const {
    int depth = 0;
    for (int c = 0; c < ColCount(); ++c)
        depth = std::max(depth, ColDepth(c));
    return depth;
}

namespace {

QString FooterCaption(const TPivotField* f) {
    return f->GroupFooterCaption().isEmpty() ? DefaultFooterCaption : f->GroupFooterCaption();
}

} // namespace

// Level 0 has a text for the grand total's line alone. A footer shows its caption at its own depth
// in place of the member's name, and names the outer groups above that.
QString TPivotCube::RowHeading(int row, int level) const {
    if (row < 0 || row >= RowCount()) return {};
    const Grid& g = G();
    const Axis::Line& line = g.RowLine(row);
    if (level < 0 || level > line.Depth) return {};
    if (line.Footer && level == line.Depth) return FooterCaption(g.Rows.Fields[std::size_t(line.Depth)]);
    if (level == 0) return {};
    const Axis::Node& node = g.Rows.Nodes[std::size_t(g.Rows.AncestorAt(line.Node, level))];
    return g.Rows.Fields[std::size_t(level - 1)]->ValueAt(node.ValueId).Text();
}

QString TPivotCube::ColHeading(int col, int level) const {
    if (col < 0 || col >= ColCount()) return {};
    const Grid& g = G();
    const Axis::Line& line = g.ColLine(col);
    // With several data fields, the level below the last member shows which one the column holds;
    // this comes first because the range test below would reject it.
    if (level == line.Depth + 1 && g.DataCount() >= 2)
        return g.VisibleData[std::size_t(col % g.DataCount())]->Caption();
    if (level < 0 || level > line.Depth) return {};
    if (line.Footer && level == line.Depth) return FooterCaption(g.Cols.Fields[std::size_t(line.Depth)]);
    if (level == 0) return {};
    const Axis::Node& node = g.Cols.Nodes[std::size_t(g.Cols.AncestorAt(line.Node, level))];
    return g.Cols.Fields[std::size_t(level - 1)]->ValueAt(node.ValueId).Text();
}

bool TPivotCube::IsTotalRow(int row) const {
    return row >= 0 && row < RowCount() && G().RowLine(row).Footer;
}

bool TPivotCube::IsTotalCol(int col) const {
    return col >= 0 && col < ColCount() && G().ColLine(col).Footer;
}

// An index among all data fields, not just the visible ones; -1 outside the grid or when no data
// field is visible.
int TPivotCube::DataPosition(int row, int col) const {
    if (row < 0 || row >= RowCount() || col < 0 || col >= ColCount()) return -1;
    return G().DataIndexOfCol(col);
}

TPivotField* TPivotCube::DataFieldAt(int row, int col) const {
    const int index = DataPosition(row, col);
    return index < 0 ? nullptr : G().Data[std::size_t(index)];
}

// Also answers for data fields the grid does not show, as the column supplies just the member
// line.
Variant TPivotCube::CellValue(int row, int col, const TPivotField* dataField) const {
    if (row < 0 || row >= RowCount() || col < 0 || col >= ColCount() || !dataField) return Variant::Null();
    const Grid& g = G();
    const auto it = std::find(g.Data.begin(), g.Data.end(), dataField);
    if (it == g.Data.end()) return Variant::Null();
    const Axis::Line& r = g.RowLine(row);
    const Axis::Line& c = g.ColLine(col);
    return g.Value(r.Node, c.Node, int(it - g.Data.begin()), g.TypeOf(r, c, dataField));
}

// For the percent modes the value is divided by the total of its row or column, taken with the
// cell's own footer type: 30 in a row of 120 gives 25. A missing or zero total gives null instead
// of a division by zero.
Variant TPivotCube::DataValue(int row, int col) const {
    const TPivotField* f = DataFieldAt(row, col);
    if (!f) return Variant::Null();
    const Variant value = CellValue(row, col, f);
    if (value.IsNull() || (f->DisplayMode() != pdmRowPercent && f->DisplayMode() != pdmColPercent))
        return value;
    const Grid& g = G();
    const Axis::Line& r = g.RowLine(row);
    const Axis::Line& c = g.ColLine(col);
    const int index = g.DataIndexOfCol(col);
    const Variant whole = f->DisplayMode() == pdmRowPercent ? g.Value(r.Node, 0, index, g.TypeOf(r, c, f))
                                                            : g.Value(0, c.Node, index, g.TypeOf(r, c, f));
    if (whole.IsNull() || whole.ToDouble() == 0.0) return Variant::Null();
    return Variant(value.ToDouble() * 100.0 / whole.ToDouble());
}

QString TPivotCube::DataText(int row, int col) const {
    const Variant value = DataValue(row, col);
    if (value.IsNull()) return {};
    return FormatNumber(value.ToDouble(), DataFieldAt(row, col)->NumberFormat());
}

// The member a line belongs to on the field's axis. Lines that end above the field's level give
// null: a footer of depth 1 knows its first field but not the second.
Variant TPivotCube::MemberValue(int row, int col, const TPivotField* field) const {
    if (!field || row < 0 || row >= RowCount() || col < 0 || col >= ColCount()) return Variant::Null();
    const Grid& g = G();
    const bool onRows = field->Orientation() == TPivotOrientation::Row;
    if (!onRows && field->Orientation() != TPivotOrientation::Column) return Variant::Null();
    const Axis& axis = onRows ? g.Rows : g.Cols;
    const Axis::Line& line = onRows ? g.RowLine(row) : g.ColLine(col);
    const auto it = std::find(axis.Fields.begin(), axis.Fields.end(), field);
    if (it == axis.Fields.end()) return Variant::Null();
    const int level = int(it - axis.Fields.begin()) + 1;
    if (level > line.Depth) return Variant::Null();
    const Axis::Node& node = axis.Nodes[std::size_t(axis.AncestorAt(line.Node, level))];
    return field->ValueAt(node.ValueId).Value();
}

// The innermost field has nothing to fold, so with two fields only level 1 qualifies. A footer's
// own level is refused as well, though its outer groups may be folded from it.
bool TPivotCube::CanCollapse(TPivotAxis axis, int index, int level) const {
    const Grid& g = G();
    const Axis& a = axis == TPivotAxis::Rows ? g.Rows : g.Cols;
    const int count = axis == TPivotAxis::Rows ? RowCount() : ColCount();
    if (index < 0 || index >= count) return false;
    const Axis::Line& line = axis == TPivotAxis::Rows ? g.RowLine(index) : g.ColLine(index);
    if (level < 1 || level > line.Depth || level >= int(a.Fields.size())) return false;
    return !(line.Footer && level == line.Depth);
}

bool TPivotCube::IsCollapsed(TPivotAxis axis, int index, int level) const {
    if (!CanCollapse(axis, index, level)) return false;
    const Grid& g = G();
    const bool rows = axis == TPivotAxis::Rows;
    const Axis& a = rows ? g.Rows : g.Cols;
    const Axis::Line& line = rows ? g.RowLine(index) : g.ColLine(index);
    return m_collapsed[rows ? 0 : 1].contains(a.PathKey(a.AncestorAt(line.Node, level)));
}

// The index refers to the lines as laid out now; they are laid out again at the next query.
// Clearing the data leaves the collapsed set alone, so a group that returns under the same path is
// still folded.
void TPivotCube::SetCollapsed(TPivotAxis axis, int index, int level, bool collapsed) {
    if (!CanCollapse(axis, index, level)) return;
    const Grid& g = G();
    const bool rows = axis == TPivotAxis::Rows;
    const Axis& a = rows ? g.Rows : g.Cols;
    const Axis::Line& line = rows ? g.RowLine(index) : g.ColLine(index);
    const QString key = a.PathKey(a.AncestorAt(line.Node, level));
    if (collapsed)
        m_collapsed[rows ? 0 : 1].insert(key);
    else
        m_collapsed[rows ? 0 : 1].remove(key);
    Invalidate();
}

QString TPivotCube::FormatNumber(double value, const QString& format) {
    if (format.isEmpty()) return FloatToStr(value);
    return FormatFloat(format, value);
}
