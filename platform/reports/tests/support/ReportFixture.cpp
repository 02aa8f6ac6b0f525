/*
 * Builds the customers and orders datasets, the report that prints them, and two views of its
 * output that tests compare: the lines worked out directly from the data, and the lines read back
 * from a PDF. The orders are linked to the current customer, so moving the customers' cursor
 * changes which orders are seen. The report, the expected lines and the amounts are tied together:
 * a change to a caption, a number format or the sort order in one place has to be made in the
 * others.
 */
#include "support/ReportFixture.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

OrdersData::OrdersData(int bigOrders) {
    customers.SetName(QStringLiteral("Customers"));
    customers.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
    customers.FieldDefs().Add(QStringLiteral("NAME"), TFieldType::ftString, 30);
    customers.FieldDefs().Add(QStringLiteral("REGION"), TFieldType::ftString, 30);
    customers.CreateDataSet();
    // Appended out of order on purpose of the index below: the order Альфа, Бета, Гамма, Дельта
    // comes from REGION;NAME and not from the order of the records.
    customers.AppendRecord({Variant(3), Variant(QStringLiteral("Гамма")), Variant(QStringLiteral("Юг"))});
    customers.AppendRecord({Variant(1), Variant(QStringLiteral("Альфа")), Variant(QStringLiteral("Север"))});
    customers.AppendRecord({Variant(4), Variant(QStringLiteral("Дельта")), Variant(QStringLiteral("Юг"))});
    customers.AppendRecord({Variant(2), Variant(QStringLiteral("Бета")), Variant(QStringLiteral("Север"))});
    customers.SetIndexFieldNames(QStringLiteral("REGION;NAME"));

    orders.SetName(QStringLiteral("Orders"));
    orders.FieldDefs().Add(QStringLiteral("CUSTOMER_ID"), TFieldType::ftInteger);
    orders.FieldDefs().Add(QStringLiteral("NUMBER"), TFieldType::ftInteger);
    orders.FieldDefs().Add(QStringLiteral("AMOUNT"), TFieldType::ftFloat);
    orders.CreateDataSet();
    // The number runs on through all the customers: 1 gets 100..102, 2 gets 103 and 104, 3 gets
    // 105, and 4 starts at 106. Order 103 of customer 2 costs 10 * 103 + 2 = 1032.
    int number = 100;
    auto add = [&](int customer, int count) {
        for (int i = 0; i < count; ++i, ++number)
            orders.AppendRecord(
                {Variant(customer), Variant(number), Variant(double(10 * number + customer))});
    };
    add(1, 3);
    add(2, 2);
    add(3, 1);
    add(4, bigOrders);
    // The index begins with the field that is matched to the master's ID, and NUMBER orders the
    // records within one customer.
    orders.SetIndexFieldNames(QStringLiteral("CUSTOMER_ID;NUMBER"));
    orders.SetMasterFields(QStringLiteral("ID"));
    // The link is set after the records are in place. From here on the orders dataset shows the
    // current customer's orders.
    orders.SetMasterSource(&customersSource);
    customers.First();

    // The customers can be reached by two names, the source's and the dataset's own; the orders
    // report uses the first.
    owner.AddSource(QStringLiteral("Customers_Source"), &customers);
    owner.AddDataSet(&customers);
    owner.AddDataSet(&orders);
}

TfrMemoView& AddMemo(TfrBand& band, const QString& name, const QRectF& bounds, const QString& text) {
    auto& memo = band.Add<TfrMemoView>();
    memo.Name = name;
    memo.Bounds = bounds;
    memo.Text = text;
    return memo;
}

void BuildOrdersReport(TfrReport& report) {
    // Starts from an empty report, so one that was already used can be built again.
    report.Clear();
    report.Title = QStringLiteral("Заказы клиентов");
    TfrPage& page = report.AddPage(TfrPageType::ptReport, QStringLiteral("Страница1"));
    AddMemo(page.AddBand(TfrBandType::btPageHeader, QStringLiteral("PageHeader1"), 6),
            QStringLiteral("Header"), QRectF(0, 0, 190, 6), QStringLiteral("[ReportTitle]"));
    TfrBand& group = page.AddBand(TfrBandType::btGroupHeader, QStringLiteral("GroupHeader1"), 6);
    // A group begins where this value changes, so the customers have to come sorted by region, or
    // a region would be printed in several pieces.
    group.Condition = QStringLiteral("Customers_Source.REGION");
    group.NewPage = true;
    AddMemo(group, QStringLiteral("Region"), QRectF(0, 0, 190, 6),
            QStringLiteral("Регион [Customers_Source.REGION]"));
    TfrBand& master = page.AddBand(TfrBandType::btMasterData, QStringLiteral("MasterData1"), 6);
    // The name carries the data owner's name here and is written without it in the memos. The
    // memos also write fields in three ways, plain, in double quotes and as an index, so that
    // printing covers them all.
    master.DataSet = QStringLiteral("frmOrders.Customers_Source");
    AddMemo(master, QStringLiteral("Customer"), QRectF(0, 0, 190, 6),
            QStringLiteral("Клиент [Customers_Source.\"NAME\"]"));
    TfrBand& detail = page.AddBand(TfrBandType::btDetailData, QStringLiteral("DetailData1"), 6);
    detail.DataSet = QStringLiteral("Orders");
    AddMemo(detail, QStringLiteral("Number"), QRectF(10, 0, 40, 6), QStringLiteral("Заказ [Orders.NUMBER]"));
    auto& amount = AddMemo(detail, QStringLiteral("Amount"), QRectF(120, 0, 60, 6),
                           QStringLiteral("[Orders['AMOUNT']]"));
    amount.HAlign = TfrHAlign::haRight;
    amount.DisplayFormat = QStringLiteral("0.00");
    TfrBand& footer = page.AddBand(TfrBandType::btGroupFooter, QStringLiteral("GroupFooter1"), 6);
    // The aggregate names its band by the Name given above; renaming DetailData1 means changing
    // the totals too.
    auto& total = AddMemo(
        footer, QStringLiteral("RegionTotal"), QRectF(0, 0, 190, 6),
        QStringLiteral("Итого по региону [Customers_Source.REGION]: [SUM(Orders.AMOUNT, DetailData1)]"));
    total.DisplayFormat = QStringLiteral("0.00");
    // Only the sum is formatted, inside the expression, so the count beside it stays a whole
    // number.
    AddMemo(page.AddBand(TfrBandType::btReportSummary, QStringLiteral("Summary1"), 6),
            QStringLiteral("GrandTotal"), QRectF(0, 0, 190, 6),
            QStringLiteral("Всего заказов: [COUNT(DetailData1)] на сумму [FormatFloat('0.00', "
                           "SUM(Orders.AMOUNT, DetailData1))]"));
    AddMemo(page.AddBand(TfrBandType::btPageFooter, QStringLiteral("PageFooter1"), 6),
            QStringLiteral("SheetNumber"), QRectF(0, 0, 190, 6),
            QStringLiteral("Лист [Page] из [TotalPages]"));
}

namespace {

// Two decimals with a decimal comma, as the report prints them: 1001 becomes "1001,00".
QString Amount(double value) {
    return QString::number(value, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

// Works out the body from the datasets alone, without the report engine, so the two can check each
// other. It moves the cursors of both datasets.
QStringList ExpectedOrdersBody(OrdersData& data) {
    QStringList lines;
    QString region;
    double regionTotal = 0;
    double total = 0;
    int count = 0;
    auto closeRegion = [&] {
        // The region is still empty before the first customer, when there is no total to print.
        if (!region.isEmpty())
            lines << QStringLiteral("Итого по региону %1: %2").arg(region, Amount(regionTotal));
    };
    for (data.customers.First(); !data.customers.Eof(); data.customers.Next()) {
        const QString customerRegion = data.customers.FieldByName(QStringLiteral("REGION"))->AsString();
        // Relies on the customers' order by region. For Север the five orders add up to 5107,
        // printed as "5107,00" when Юг begins.
        if (customerRegion != region) {
            closeRegion();
            region = customerRegion;
            regionTotal = 0;
            lines << QStringLiteral("Регион %1").arg(region);
        }
        lines << QStringLiteral("Клиент %1")
                     .arg(data.customers.FieldByName(QStringLiteral("NAME"))->AsString());
        // The link to the master has already narrowed the orders to this customer.
        for (data.orders.First(); !data.orders.Eof(); data.orders.Next()) {
            const double amount = data.orders.FieldByName(QStringLiteral("AMOUNT"))->AsFloat();
            lines << QStringLiteral("Заказ %1 %2")
                         .arg(data.orders.FieldByName(QStringLiteral("NUMBER"))->AsInteger())
                         .arg(Amount(amount));
            regionTotal += amount;
            total += amount;
            ++count;
        }
    }
    // No change of region follows the last customer, so its total is written here.
    closeRegion();
    lines << QStringLiteral("Всего заказов: %1 на сумму %2").arg(count).arg(Amount(total));
    data.customers.First();
    return lines;
}

std::vector<QStringList> PdfSheets(const QString& pdfFile) {
    QProcess process;
    // The final "-" sends the text to standard output, where it is read below.
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                                QStringLiteral("UTF-8"), pdfFile, QStringLiteral("-")});
    // Covers a program that did not start, one still running after 60 seconds, a crash and an exit
    // with an error.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext (poppler-utils, scripts/deps.sh) did not run: "
                      << process.errorString().toStdString();
        // The failure recorded above does not stop the test; callers get an empty list and should
        // check its size before using it.
        return {};
    }
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    std::vector<QStringList> sheets;
    // pdftotext ends every page with a form feed, so the split leaves one blank piece after the
    // last sheet.
    QStringList sheetTexts = text.split(QLatin1Char('\f'));
    if (!sheetTexts.isEmpty() && sheetTexts.back().trimmed().isEmpty()) sheetTexts.removeLast();
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString& sheet : sheetTexts) {
        QStringList lines;
        for (const QString& line : sheet.split(QLatin1Char('\n'))) {
            // The -layout option pads columns with blanks. Made single, "Заказ 100" and an amount
            // far to its right become the one line "Заказ 100 1001,00".
            const QString simple = QString(line).replace(blanks, QStringLiteral(" ")).trimmed();
            if (!simple.isEmpty()) lines << simple;
        }
        sheets.push_back(lines);
    }
    return sheets;
}
