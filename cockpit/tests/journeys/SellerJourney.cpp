// The seller's day, as ivanova walks it in the console: a price changed in the goods' record
// form, a receipt of two lines entered in a new journal, posted and the posting undone, and the
// customers' orders report saved as PDF. Every result is read back from the server (the goods'
// price and stock) or from the file the user saved. On SQLite and on PostgreSQL: the journey
// writes to the shop's database.

#include "support/JourneyTexts.h"
#include "support/JourneyConsole.h"
#include "support/SiteJourney.h"

#include <TestDatabase.h>
#include <testing/ItemViews.h>
#include <testing/JourneyRecord.h>
#include <testing/ModalWindows.h>
#include <testing/QtPrinters.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using namespace journey;

namespace {

// The text of a PDF file, as its reader shows it.
QString PdfText(const QString& file) {
    QProcess reader;
    reader.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0)
        Fail(QStringLiteral("pdftotext не прочел %1: %2").arg(file, QString::fromUtf8(reader.readAllStandardError())));
    return QString::fromUtf8(reader.readAllStandardOutput());
}

using SellerJourney = TSiteJourney;

TEST_P(SellerJourney, PricesAReceiptPostedAndUndoneAndTheOrdersReport) {
    TJourneyConsole console(*site, S("ivanova"));
    const QString goodsProvider = TJourneySite::ProviderOf(S("Товары"));
    const auto stock = [&](int goods) {
        return site->Value(goodsProvider, S("ID"), QString::number(goods), S("QTY")).toInt();
    };
    const auto goodsName = [&](int goods) {
        return site->Value(goodsProvider, S("ID"), QString::number(goods), S("NAME"));
    };

    // The price of the blue pen, changed in the goods' record form and saved with Ctrl+S.
    QWidget* goods = console.Open(S("Магазин/Справочники/Товары"));
    QAbstractItemView* grid = FindGridWithColumns(goods, {S("Наименование"), S("Цена")});
    const int pen = SelectRow(grid, S("Наименование"), S("Ручка шариковая синяя"));
    const auto categoryName = [&](const QString& category) {
        return site->Value(S("Категории товаров"), S("ID"), category, S("NAME"));
    };
    EXPECT_EQ(CellText(grid, pen, S("Категория")),
              categoryName(site->Value(goodsProvider, S("ID"), S("1"), S("CATEGORY"))));
    OpenTab(goods, S("Форма"));
    TypeInto(goods, S("Цена"), S("27,5"));
    PressKeys(goods, QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_DOUBLE_EQ(Number(site->Value(goodsProvider, S("ID"), S("1"), S("PRICE"))), 27.5);

    // The pen's category, picked in the dictionary that the "…" of "Категория" opens: the field
    // shows the name, the server keeps the category's key.
    const QString ballpoint = S("Шариковые ручки");
    InModal(
        [&](QWidget* dictionary) {
            EXPECT_EQ(TitleOf(dictionary), S("Категория"));
            QAbstractItemView* names = FindGridWithColumns(dictionary, {S("Категория")});
            EXPECT_EQ(CellText(names, CurrentRow(names), S("Категория")), S("Ручки"));
            SelectRow(names, S("Категория"), ballpoint);
            Press(dictionary, S("OK"));
        },
        [&] { Press(FindField(goods, S("Категория")), S("…")); });
    EXPECT_EQ(FieldText(FindField(goods, S("Категория"))), ballpoint);
    PressKeys(goods, QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(categoryName(site->Value(goodsProvider, S("ID"), S("1"), S("CATEGORY"))), ballpoint);
    EXPECT_EQ(CellText(grid, pen, S("Категория")), ballpoint);

    // Sellers change the goods but neither add nor remove them: the keys that would are refused
    // by the document's name before anything is sent.
    OpenTab(goods, S("Обзор"));
    const QStringList names = site->Rows(goodsProvider, {S("ID"), S("NAME")});
    SelectRow(grid, S("Наименование"), S("Ручка шариковая синяя"));
    const struct {
        QKeySequence keys;
        const char* refusal;
    } refusedKeys[] = {{QKeySequence(Qt::Key_Insert), "Добавление записей в документ «Товары» запрещено."},
                       {QKeySequence(Qt::CTRL | Qt::Key_Delete), "Удаление записей документа «Товары» запрещено."}};
    for (const auto& key : refusedKeys) {
        const QString told = AnswerBox(S("OK"), [&] { PressKeys(grid, key.keys); });
        EXPECT_EQ(told, S(key.refusal));
    }
    EXPECT_EQ(site->Rows(goodsProvider, {S("ID"), S("NAME")}), names);
    console.Close(goods);

    // A receipt: a new journal, two lines, saved, posted, the posting undone.
    const std::map<int, int> lines{{3, 7}, {6, 2}};
    std::map<int, int> before;
    for (const auto& [id, qty] : lines)
        before[id] = stock(id);
    QWidget* receipts = console.Open(S("Магазин/Склад/Поступления"));
    InModal(
        [](QWidget* journal) {
            TypeInto(journal, S("Журнал №"), S("П-1"));
            TypeInto(journal, S("Примечание"), S("Поставка канцтоваров"));
            Press(journal, S("OK"));
        },
        [&] { Trigger(receipts, S("Журналы/Создать журнал...")); });
    grid = FindGridWithColumns(receipts, {S("Товар"), S("Количество")});
    for (const auto& [id, qty] : lines) {
        Trigger(receipts, S("Записи/Новая"));
        const int row = CurrentRow(grid);
        // The goods are named as the seller knows them; the line stores their key.
        TypeIntoCell(grid, row, S("Товар"), goodsName(id));
        TypeIntoCell(grid, row, S("Количество"), QString::number(qty));
    }
    Trigger(receipts, S("Записи/Сохранить"));
    ASSERT_EQ(RowCount(grid), 2) << RowTexts(grid).join(u'\n').toStdString();
    EXPECT_EQ(ColumnTexts(grid, S("Товар")), (QStringList{goodsName(3), goodsName(6)}));

    // Each line is stored under a key of its own that the seller never types: the posting
    // finds both lines.
    Trigger(receipts, S("Журналы/Учет"));
    for (const auto& [id, qty] : lines)
        EXPECT_EQ(stock(id), before[id] + qty) << "товар " << id;
    // Undoing the posting asks first, as posting does.
    const QString question = AnswerBox(S("Да"), [&] { Trigger(receipts, S("Журналы/Отменить учет")); });
    EXPECT_TRUE(question.contains(S("отменить учет"))) << question.toStdString();
    for (const auto& [id, qty] : lines)
        EXPECT_EQ(stock(id), before[id]) << "товар " << id;
    // The window's commands close it: Ctrl+F4 as the menu's "Закрыть".
    const QPointer<QWidget> receiptsWindow(receipts);
    PressKeys(receipts, QKeySequence(Qt::CTRL | Qt::Key_F4));
    EXPECT_TRUE(receiptsWindow.isNull() || !receiptsWindow->isVisible());

    // The customers' orders as a PDF, with the totals the server's orders give at today's prices.
    std::map<QString, double> totals;
    const QString ordersProvider = TJourneySite::ProviderOf(S("Заказы"));
    for (const QString& order : site->Rows(ordersProvider, {S("CUSTOMER"), S("GOODS"), S("QTY")})) {
        const QStringList cells = order.split(u'|');
        const QString customer =
            site->Value(TJourneySite::ProviderOf(S("Покупатели")), S("ID"), cells[0], S("NAME"));
        totals[customer] +=
            cells[2].toInt() * Number(site->Value(goodsProvider, S("ID"), cells[1], S("PRICE")));
    }
    ASSERT_EQ(totals.size(), 3u);
    QWidget* report = console.Open(S("Магазин/Отчеты/Заказы по покупателям"));
    // Saved where the seller keeps documents, under the report's name.
    const QString documents = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).absolutePath();
    QTemporaryDir folder;
    const QString pdf = folder.filePath(S("Заказы по покупателям.pdf"));
    InModal(
        [&](QWidget* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_TRUE(files);
            EXPECT_EQ(files->directory().absolutePath(), documents);
            EXPECT_EQ(files->selectedFiles(), QStringList{documents + S("/Заказы по покупателям")});
            AnswerFileDialog(dialog, pdf, S("pdf"));
        },
        [&] { Press(report, S("Сохранить")); });
    // The next save starts in the folder of the last one.
    InModal(
        [&](QWidget* dialog) {
            EXPECT_EQ(qobject_cast<QFileDialog*>(dialog)->directory().absolutePath(), QDir(folder.path()).absolutePath());
            CloseWindow(dialog);
        },
        [&] { Press(report, S("Сохранить")); });
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(S("Заказы по покупателям"))) << text.toStdString();
    double all = 0;
    for (const auto& [customer, total] : totals) {
        EXPECT_TRUE(text.contains(customer)) << customer.toStdString() << '\n' << text.toStdString();
        EXPECT_TRUE(text.contains(S("Итого: ") + QString::number(total, 'f', 0))) << total << '\n' << text.toStdString();
        all += total;
    }
    EXPECT_TRUE(text.contains(S("Всего: ") + QString::number(all, 'f', 0))) << all << '\n' << text.toStdString();

    // Printed to a PDF file (the choice a machine without a printer has): the same as saved.
    const QString printed = folder.filePath(S("Печать.pdf"));
    InModal(
        [&](QWidget* dialog) {
            PickInCombo(dialog, S("Название"), S("Печать в файл (PDF)"));
            TypeInto(dialog, S("Вывод в файл"), printed);
            Press(dialog, S("Печать"));
        },
        [&] { Press(report, S("Печать")); });
    EXPECT_EQ(PdfText(printed), text);
    console.Close(report);
}

INSTANTIATE_TEST_SUITE_P(, SellerJourney, ShopEngines(), ShopEngineName);

} // namespace
