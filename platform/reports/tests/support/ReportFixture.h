#pragma once
// Shared fixtures of the report tests: customers grouped by region with their orders as a
// master-detail pair of client datasets, the report that lists them with group totals, and the
// text of a PDF as pdftotext reads it.

#include "reports/BandReport.h"

#include <dataset/ClientDataSet.h>
#include <dataset/DataSource.h>

#include <QStringList>
#include <memory>
#include <ostream>

// Readable texts in the messages of failed checks.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << "{\n";
    for (const QString& text : list)
        *out << "  \"" << text.toStdString() << "\"\n";
    *out << "}";
}

struct OrdersData {
    TClientDataSet customers; // ID, NAME, REGION; in REGION, NAME order
    TClientDataSet orders;    // CUSTOMER_ID, NUMBER, AMOUNT; the current customer's orders
    TDataSource customersSource{&customers};
    TfrDataOwner owner{QStringLiteral("frmOrders")};

    // Regions Север (two customers with 3 and 2 orders) and Юг (one with 1 order, one with
    // `bigOrders` orders); order amounts are 10 * NUMBER + customer ID.
    explicit OrdersData(int bigOrders = 50);
};

// Page header "Заказы клиентов", a group by region (each region on a new sheet) with its header
// "Регион <name>" and footer "Итого по региону <name>: <sum>", customers "Клиент <name>", their
// orders "Заказ <number> <amount>", the summary "Всего заказов: <count> на сумму <sum>" and
// the page footer "Лист <n> из <total>"; bands 6 mm high on A4.
void BuildOrdersReport(TfrReport& report);

// Every line the orders report prints between its page headers and footers, in order (the
// customers left on their first record).
QStringList ExpectedOrdersBody(OrdersData& data);

// A memo on a band: bounds in mm, the text with its expressions.
TfrMemoView& AddMemo(TfrBand& band, const QString& name, const QRectF& bounds, const QString& text);

// The sheets of a PDF as pdftotext -layout gives them: one list per sheet of its non-empty lines
// with runs of blanks made one blank. Fails the test when pdftotext does not run.
std::vector<QStringList> PdfSheets(const QString& pdfFile);
