#include "office/DocxTemplateFill.h"

#include "OfficeLog.h"

#include <QHash>

#include <algorithm>

namespace {

QString Mark(const QString& name) {
    return QStringLiteral("###") + name + u'&';
}

struct TFieldCell {
    int field;
    int column;
};

} // namespace

TDocxTemplateResult FillDocxTemplate(TDocxDocument& doc, const TDocxTemplateData& data) {
    TDocxTemplateResult result;
    // The cells are found in the template as it was, before any value went in.
    std::vector<TFieldCell> cells;
    int templateRow = 0;
    if (data.table > 0) {
        doc.RowCount(data.table); // EDocxError for a table the template does not have
        QStringList seen;
        for (int f = 0; f < data.fields.size(); ++f) {
            const QString& name = data.fields[f];
            if (seen.contains(name, Qt::CaseInsensitive)) continue;
            seen << name;
            const auto place = doc.Find(Mark(name));
            // A mark outside the table to fill names no cell of it; one in another row of the
            // table than the template row could not follow the rows inserted before it.
            if (!place || place->table != data.table) continue;
            if (templateRow == 0) templateRow = place->row;
            if (place->row != templateRow) {
                qCWarning(lcOffice, "field %s: its mark is outside the template row %d", qUtf8Printable(name),
                          templateRow);
                continue;
            }
            cells.push_back({f, place->column});
        }
        result.fieldCells = int(cells.size());
    }

    QHash<QString, QString> values;
    for (const auto& [name, value] : data.params)
        if (!values.contains(name.toCaseFolded())) values.insert(name.toCaseFolded(), value);
    result.marksReplaced = doc.ReplaceMarks([&](const QString& name) -> std::optional<QString> {
        const auto it = values.constFind(name.toCaseFolded());
        if (it == values.cend()) return std::nullopt;
        return *it;
    });

    if (cells.empty()) {
        if (data.table > 0 && !data.records.empty())
            qCWarning(lcOffice, "table %d: no field mark found, no rows written", data.table);
        return result;
    }
    const auto fill = [&](const QStringList* record) {
        for (const TFieldCell& cell : cells)
            doc.SetCellText(data.table, templateRow, cell.column,
                            record && cell.field < record->size() ? record->at(cell.field) : QString());
    };
    if (data.records.empty()) {
        fill(nullptr);
        return result;
    }
    // From the last record up: each goes into a new row before the one filled last.
    for (std::size_t i = data.records.size(); i-- > 0;) {
        if (i + 1 != data.records.size()) doc.InsertRowBefore(data.table, templateRow);
        fill(&data.records[i]);
        ++result.rowsWritten;
    }
    return result;
}

std::vector<int> DocExportRecordOrder(int recordCount, const std::vector<int>& selectedRows) {
    std::vector<int> order;
    std::vector<int> selected;
    for (int row : selectedRows)
        if (row >= 0 && row < recordCount) selected.push_back(row);
    if (selected.size() > 1) {
        order.assign(selected.rbegin(), selected.rend());
        return order;
    }
    const int last = selected.empty() ? recordCount - 1 : selected.front();
    for (int i = 0; i <= last; ++i)
        order.push_back(i);
    return order;
}
