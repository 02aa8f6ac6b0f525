#pragma once
// The orders journal, a view node of the demo, read through its provider as its window reads it:
// its period parameters choose the rows, and the rows saved as CSV and as a workbook read back
// equal to the rows.

#include "FormRunSite.h"

#include "formrun/GridExport.h"

#include <dataset/Fields.h>
#include <office/XlsxBook.h>
#include <variant/SysUtils.h>

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

namespace formrunitems {

struct MDViewPreviewServer : TFormRunSite {
    TMDViewNode& Journal() {
        auto* node = dynamic_cast<TMDViewNode*>(catalog->GetRootNode()->GetNodeByID(DemoOrdersJournalNode));
        if (!node) throw std::runtime_error("no orders journal in the demo catalog");
        return *node;
    }

    // The journal's rows for the period (the node's own period without dates).
    std::unique_ptr<TQzADOClientDataSet> Rows(QDate from = {}, QDate to = {}) {
        auto rows = std::make_unique<TQzADOClientDataSet>();
        rows->SetRemoteServer(broker.get());
        rows->SetProviderName(Journal().GetValidProviderName());
        TQzParams params;
        params.Assign(*Journal().Params());
        if (from.isValid()) params.ParamByName(Q("DFROM"))->SetAsDate(EncodeDate(from.year(), from.month(), from.day()));
        if (to.isValid()) params.ParamByName(Q("DTO"))->SetAsDate(EncodeDate(to.year(), to.month(), to.day()));
        rows->SetParams(params);
        rows->Open();
        return rows;
    }
};

TEST_P(MDViewPreviewServer, ThePeriodChoosesTheRowsAndSavedRowsReadBackEqual) {
    EXPECT_EQ(Rows()->RecordCount(), 5);
    const auto rows = Rows(QDate(2024, 3, 10), QDate(2024, 3, 31));
    ASSERT_EQ(rows->RecordCount(), 3);
    QStringList ids;
    for (rows->First(); !rows->Eof(); rows->Next()) ids << rows->FieldByName(Q("ID"))->AsString();
    EXPECT_EQ(ids, (QStringList{Q("3"), Q("4"), Q("5")}));

    std::vector<TGridExportColumn> columns;
    for (const char* name : {"ID", "CUSTOMER", "GOODS", "QTY", "TOTAL"})
        columns.push_back({Q(name), Q(name)});
    QTemporaryDir dir;
    const QString csv = dir.filePath(Q("journal.csv"));
    const QString xlsx = dir.filePath(Q("journal.xlsx"));
    ExportDataSet(*rows, columns, gefCsv, csv);
    ExportDataSet(*rows, columns, gefXlsx, xlsx);

    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll().mid(3)).split(Q("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    const TXlsxBook book = TXlsxBook::Open(xlsx);
    ASSERT_EQ(book.Sheets().size(), 1u);
    const TXlsxSheetData& sheet = book.Sheets()[0];
    EXPECT_EQ(sheet.LastRow(), 3);
    int row = 1;
    for (rows->First(); !rows->Eof(); rows->Next(), ++row) {
        QStringList expected;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const TField* field = rows->FieldByName(columns[c].FieldName);
            expected << field->AsString();
            const TXlsxCell* cell = sheet.Cell(row, int(c));
            ASSERT_NE(cell, nullptr) << row << ':' << c;
            if (cell->value.kind == TXlsxValue::Number)
                EXPECT_DOUBLE_EQ(cell->value.number, field->AsFloat()) << columns[c].FieldName.toStdString();
            else
                EXPECT_EQ(cell->value.text, field->AsString()) << columns[c].FieldName.toStdString();
        }
        EXPECT_EQ(lines[row], expected.join(u';'));
    }
}

} // namespace formrunitems
