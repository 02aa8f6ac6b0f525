// Building band reports from datasets and writing them to PDF, read back with pdftotext.

#include "support/ReportFixture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

TEST(BandReportPdf, MasterDetailWithGroupsAndTotalsReadsBackInOrder) {
    OrdersData data;
    TfrReport report;
    BuildOrdersReport(report);
    report.SetDataOwner(&data.owner);
    std::vector<int> progress;
    report.OnProgress = [&](int sheets) { progress.push_back(sheets); };
    ASSERT_TRUE(report.PrepareReport());
    EXPECT_TRUE(report.Errors().empty()) << report.ErrorTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3}));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("orders.pdf"));
    report.ExportToPdf(file);
    const std::vector<QStringList> sheets = PdfSheets(file);
    ASSERT_EQ(sheets.size(), 3u);

    // Each sheet: the page header first and "Лист n из 3" last; between them the body in order.
    QStringList body;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const QStringList& lines = sheets[i];
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines.front(), QStringLiteral("Заказы клиентов"));
        EXPECT_EQ(lines.back(), QStringLiteral("Лист %1 из 3").arg(i + 1));
        body += lines.mid(1, lines.size() - 2);
    }
    EXPECT_EQ(body, ExpectedOrdersBody(data));
    // The breaks: the second region starts a sheet (NewPage), and its long list of orders
    // runs over to the third sheet, which closes with the region's total and the summary.
    EXPECT_EQ(sheets[0][1], QStringLiteral("Регион Север"));
    EXPECT_TRUE(sheets[0][sheets[0].size() - 2].startsWith(QStringLiteral("Итого по региону Север")));
    EXPECT_EQ(sheets[1][1], QStringLiteral("Регион Юг"));
    EXPECT_TRUE(sheets[2][1].startsWith(QStringLiteral("Заказ ")));
    EXPECT_TRUE(sheets[2][sheets[2].size() - 3].startsWith(QStringLiteral("Итого по региону Юг")));
    EXPECT_TRUE(sheets[2][sheets[2].size() - 2].startsWith(QStringLiteral("Всего заказов: 56 на сумму")));
    // The top datasets are left on the record they were on.
    EXPECT_EQ(data.customers.RecNo(), 1);
}
