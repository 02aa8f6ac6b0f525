/*
 * Tests two view nodes of a demo site through client datasets. The helpers share one path: find
 * the node in the catalog, point a dataset at the broker and the node's provider, copy the node's
 * parameters, replace some of them and open. The first test opens the journal for a period,
 * exports the rows and reads both files back against the still open dataset. The second adds
 * customers and orders, applies them to the server and then compares the chosen IDs with a table
 * of conditions. The tests are value-parameterised, so a source that includes the suite has to
 * instantiate it with an engine.
 */
#pragma once
// The orders journal, a view node of the demo, read through its provider as its window reads it:
// its period parameters choose the rows, and the rows saved as CSV and as a workbook read back
// equal to the rows. The orders chosen by a condition (a view in query mode) take the condition
// as data: its values match as they are, and a field that is not a column of the node is refused.

#include "FormRunSite.h"

#include "formrun/GridExport.h"

#include <catalog/MDQueryCondition.h>
#include <dataset/Fields.h>
#include <office/XlsxBook.h>
#include <variant/SysUtils.h>

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

namespace formrunitems {

struct MDViewPreviewServer : TFormRunSite {
    TMDViewNode& Journal() {
        // The cast gives null for a node of another class as well as for a null pointer, so one
        // check covers both.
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
        // The dates go into a local copy, so a later call without dates still finds the node's own
        // period.
        params.Assign(*Journal().Params());
        // A default QDate is invalid, so a bound that is left out keeps the node's value. The two
        // bounds are replaced independently.
        if (from.isValid()) params.ParamByName(Q("DFROM"))->SetAsDate(EncodeDate(from.year(), from.month(), from.day()));
        if (to.isValid()) params.ParamByName(Q("DTO"))->SetAsDate(EncodeDate(to.year(), to.month(), to.day()));
        rows->SetParams(params);
        rows->Open();
        return rows;
    }

    // The IDs of the orders the condition chooses.
    QStringList Chosen(const TMDQueryCondition& condition) {
        TQzADOClientDataSet rows;
        rows.SetRemoteServer(broker.get());
        auto* node = dynamic_cast<TMDViewNode*>(catalog->GetRootNode()->GetNodeByID(DemoOrdersQueryNode));
        if (!node) throw std::runtime_error("no orders query in the demo catalog");
        rows.SetProviderName(node->GetValidProviderName());
        TQzParams params;
        params.Assign(*node->Params());
        // The whole condition travels encoded in one string parameter beside the node's own ones;
        // no SQL is put together here.
        params.ParamByName(MDForceQueryParam)->SetAsString(EncodeMDQuery(condition));
        rows.SetParams(params);
        rows.Open();
        return IDs(rows);
    }
};

TEST_P(MDViewPreviewServer, ThePeriodChoosesTheRowsAndSavedRowsReadBackEqual) {
    EXPECT_EQ(Rows()->RecordCount(), 5);
    const auto rows = Rows(QDate(2024, 3, 10), QDate(2024, 3, 31));
    ASSERT_EQ(rows->RecordCount(), 3);
    QStringList ids;
    // The loop ends past the last row. The exports below start from that position and must still
    // write all three rows.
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
    // The first three bytes, the length of a UTF-8 byte order mark, are dropped before decoding.
    // Skipping empty parts removes the piece after the final line break, so a heading and three
    // rows make four lines.
    const QStringList lines = QString::fromUtf8(file.readAll().mid(3)).split(Q("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    const TXlsxBook book = TXlsxBook::Open(xlsx);
    ASSERT_EQ(book.Sheets().size(), 1u);
    const TXlsxSheetData& sheet = book.Sheets()[0];
    // Sheet rows count from 0: the heading is row 0 and the data are rows 1 to 3.
    EXPECT_EQ(sheet.LastRow(), 3);
    int row = 1;
    for (rows->First(); !rows->Eof(); rows->Next(), ++row) {
        QStringList expected;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const TField* field = rows->FieldByName(columns[c].FieldName);
            expected << field->AsString();
            const TXlsxCell* cell = sheet.Cell(row, int(c));
            // A fatal check, because the cell is dereferenced right below.
            ASSERT_NE(cell, nullptr) << row << ':' << c;
            // Numbers are compared as numbers, since their text in the field may be formatted
            // differently.
            if (cell->value.kind == TXlsxValue::Number)
                EXPECT_DOUBLE_EQ(cell->value.number, field->AsFloat()) << columns[c].FieldName.toStdString();
            else
                EXPECT_EQ(cell->value.text, field->AsString()) << columns[c].FieldName.toStdString();
        }
        // The plain join expects unquoted values. It holds while no value contains a semicolon, a
        // quote or a line break.
        EXPECT_EQ(lines[row], expected.join(u';'));
    }
}

TEST_P(MDViewPreviewServer, AQueryConditionMatchesItsValuesAsTheyAreAndNamesOnlyColumns) {
    TFormData form(Node(DemoCustomersNode), *broker);
    form.master.Open();
    TQzADOClientDataSet& orders = *form.items.GetItem(1)->DataSet();
    // Each name holds something that SQL reads in its own way: a quote, a parameter marker, a
    // condition with a comment sign, and the LIKE wildcards.
    const QString names[] = {Q("O'Brien"), Q(":OTHER"), Q("x' or '1'='1 --"), Q("100%_")};
    // Name i belongs to customer 21 + i and order 201 + i, so an expected 203 means that names[2]
    // matched.
    for (int i = 0; i < 4; ++i) {
        AddCustomer(form.master, 21 + i, names[i]);
        AddOrder(orders, 201 + i, 21 + i);
    }
    // Must come before the cases: Chosen reads from the server through a dataset of its own.
    form.master.ApplyUpdates(0);

    const auto item = [](const char* field, TMDQueryOp op, QStringList values,
                         TMDQueryValueType type = TMDQueryValueType::Text) {
        TMDQueryItem result;
        result.Field = Q(field);
        result.Op = op;
        result.Type = type;
        result.Values = std::move(values);
        return result;
    };
    // Lists are compared in order, so the IDs must also come sorted as written. The empty
    // condition chooses all nine orders. "%_" must find 204 alone; read as wildcards it would
    // match any name that is not empty. The lower-case "customer" shows that the case of a field
    // name does not matter.
    const struct {
        TMDQueryCondition Condition;
        QStringList Expected;
    } cases[] = {
        {{}, {Q("1"), Q("2"), Q("3"), Q("4"), Q("5"), Q("201"), Q("202"), Q("203"), Q("204")}},
        {{item("CUSTOMER", TMDQueryOp::Equal, {names[0]})}, {Q("201")}},
        {{item("CUSTOMER", TMDQueryOp::TextEqual, {names[1]})}, {Q("202")}},
        {{item("CUSTOMER", TMDQueryOp::Equal, {names[2]})}, {Q("203")}},
        {{item("CUSTOMER", TMDQueryOp::TextContains, {Q("--")})}, {Q("203")}},
        {{item("CUSTOMER", TMDQueryOp::TextContains, {Q("%_")})}, {Q("204")}},
        {{item("CUSTOMER", TMDQueryOp::TextBegins, {Q(":")})}, {Q("202")}},
        {{item("QTY", TMDQueryOp::Between, {Q("5"), Q("30")}, TMDQueryValueType::Integer),
          item("customer", TMDQueryOp::TextNotContains, {Q("«")})},
         {Q("3")}},
        {{item("ID", TMDQueryOp::Less, {Q("3")}, TMDQueryValueType::Integer),
          [&] {
              // ID < 3 gives orders 1 and 2, so order 3 can come only through this second item,
              // joined by Or.
              TMDQueryItem either = item("NOTE", TMDQueryOp::TextEqual, {Q("Самовывоз")});
              either.Or = true;
              return either;
          }()},
         {Q("1"), Q("2"), Q("3")}},
        {{item("ORDER_DATE", TMDQueryOp::GreaterOrEqual, {Q("2024-03-18")}, TMDQueryValueType::Date),
          item("ID", TMDQueryOp::Less, {Q("100")}, TMDQueryValueType::Integer)},
         {Q("4"), Q("5")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(EncodeMDQuery(c.Condition).toStdString());
        EXPECT_EQ(Chosen(c.Condition), c.Expected);
    }

    // A field of the tables that the node does not show as a column, and a condition that is SQL
    // text, are refused by the server.
    for (const TMDQueryCondition& refused :
         {TMDQueryCondition{item("PHONE", TMDQueryOp::IsNotNull, {})},
          TMDQueryCondition{item("1=1) or (1", TMDQueryOp::IsNull, {})}}) {
        // Caught by hand rather than with EXPECT_THROW, because the message must also name the
        // refused field.
        try {
            Chosen(refused);
            ADD_FAILURE() << "a condition on a field that is no column was taken";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(refused[0].Field)) << e.Message().toStdString();
        }
    }
    // Chosen encodes whatever it is given, so raw text in the parameter needs a dataset set up
    // here.
    TQzADOClientDataSet rows;
    rows.SetRemoteServer(broker.get());
    auto* node = dynamic_cast<TMDViewNode*>(catalog->GetRootNode()->GetNodeByID(DemoOrdersQueryNode));
    ASSERT_NE(node, nullptr);
    rows.SetProviderName(node->GetValidProviderName());
    TQzParams params;
    params.Assign(*node->Params());
    params.ParamByName(MDForceQueryParam)->SetAsString(Q("CUSTOMER = 'x' or 1=1"));
    rows.SetParams(params);
    EXPECT_THROW(rows.Open(), Exception);
}

} // namespace formrunitems
