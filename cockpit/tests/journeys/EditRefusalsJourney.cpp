// Edits that must land where the user put them or be refused with a word, never lost or moved:
// a seller pastes a quantity into a new receipt line (row 1 selected, F7, Tab on to the quantity,
// Ctrl+V) and it is the new line that the server keeps, the first one untouched; a block of two
// lines is not pasted into that one new row. A save refused (a customer without a name) names the
// window the user is in, and "Отменить изменения" (Alt+Backspace, pressed while a cell's editor is
// open) then takes the record back to what the server holds, the editor's text with it. A text
// longer than its column is refused with one message, whether pasted into the grid, typed into a
// cell's editor or pasted into the record form's field, and nothing is cut and stored in silence;
// a box that quotes a pasted value keeps to the screen. Every result is read back from the
// server. On SQLite and on PostgreSQL.

#include "support/JourneyConsole.h"
#include "support/JourneyTexts.h"
#include "support/SiteJourney.h"

#include <testing/ItemViews.h>
#include <testing/JourneyRecord.h>
#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <gtest/gtest.h>

using namespace journey;

namespace {

// The rows of a provider as the server has them, by key order whatever the engine gives.
QStringList Stored(TJourneySite& site, const QString& provider, const QStringList& fields) {
    QStringList rows = site.Rows(provider, fields);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// A click on a cell, its window brought to the front first as the user's click brings it.
void ClickCell(QAbstractItemView* grid, int row, const QString& caption) {
    if (QApplication::activeWindow() != grid->window()) {
        grid->window()->activateWindow();
        WaitUntil([grid] { return QApplication::activeWindow() == grid->window(); }, 1000);
    }
    int column = 0;
    while (column < grid->model()->columnCount() &&
           grid->model()->headerData(column, Qt::Horizontal).toString() != caption)
        ++column;
    Click(grid, grid->model()->index(row, column));
}

// A click into a field of a record form, its window brought to the front first.
void ClickInto(QWidget* field) {
    QWidget* input = InputOf(field);
    if (QApplication::activeWindow() != input->window()) input->window()->activateWindow();
    QCoreApplication::processEvents();
    QTest::mouseClick(input, Qt::LeftButton);
    QCoreApplication::processEvents();
}

QString CurrentCaption(QAbstractItemView* grid) {
    return grid->model()->headerData(grid->currentIndex().column(), Qt::Horizontal).toString();
}

using EditRefusalsJourney = TSiteJourney;

TEST_P(EditRefusalsJourney, APasteIntoTheNewRowGoesIntoItAndNowhereElse) {
    const QString goodsProvider = TJourneySite::ProviderOf(S("Товары"));
    const QString stapler = site->Value(goodsProvider, S("ID"), S("5"), S("NAME"));
    const QString pen = site->Value(goodsProvider, S("ID"), S("3"), S("NAME"));
    TJourneyConsole console(*site, S("ivanova"));
    QWidget* receipts = console.Open(S("Магазин/Склад/Поступления"));
    InModal(
        [](QWidget* journal) {
            TypeInto(journal, S("Журнал №"), S("П-9"));
            Press(journal, S("OK"));
        },
        [&] { Trigger(receipts, S("Журналы/Создать журнал...")); });
    QAbstractItemView* grid = FindGridWithColumns(receipts, {S("Товар"), S("Количество")});
    ASSERT_NE(grid, nullptr);
    Trigger(receipts, S("Записи/Новая"));
    TypeIntoCell(grid, CurrentRow(grid), S("Товар"), stapler);
    TypeIntoCell(grid, CurrentRow(grid), S("Количество"), S("5"));
    Trigger(receipts, S("Записи/Сохранить"));
    ASSERT_EQ(RowCount(grid), 1);

    // Row 1 selected, a new row (F7), Tab on to the quantity, the quantity pasted.
    ClickCell(grid, 0, S("Товар"));
    PressKeys(receipts, QKeySequence(Qt::Key_F7));
    const int row = CurrentRow(grid);
    ASSERT_EQ(RowCount(grid), 2);
    EXPECT_EQ(CellText(grid, row, S("Товар")), QString());
    for (int tab = 0; tab < 6 && CurrentCaption(grid) != S("Количество"); ++tab)
        PressKeys(receipts, QKeySequence(Qt::Key_Tab));
    ASSERT_EQ(CurrentCaption(grid), S("Количество"));
    ASSERT_EQ(CurrentRow(grid), row);

    // Two lines do not go into the one new row: told, and the row is as it was.
    QApplication::clipboard()->setText(S("7\n8\n"));
    const QString told = AnswerBox(S("OK"), [&] { PressKeys(receipts, QKeySequence(Qt::CTRL | Qt::Key_V)); });
    EXPECT_TRUE(told.contains(S("Строк во вставляемом тексте 2, а новая запись одна"))) << told.toStdString();
    EXPECT_EQ(RowCount(grid), 2);

    // One line goes into the new row, and nowhere else.
    QApplication::clipboard()->setText(S("7"));
    PressKeys(receipts, QKeySequence(Qt::CTRL | Qt::Key_V));
    ASSERT_EQ(RowCount(grid), 2) << RowTexts(grid).join(u'\n').toStdString();
    EXPECT_EQ(CurrentRow(grid), row);
    EXPECT_EQ(CellText(grid, row, S("Количество")), S("7")) << RowTexts(grid).join(u'\n').toStdString();
    EXPECT_EQ(CellText(grid, 1 - row, S("Количество")), S("5")) << RowTexts(grid).join(u'\n').toStdString();
    TypeIntoCell(grid, row, S("Товар"), pen);
    PressKeys(receipts, QKeySequence(Qt::CTRL | Qt::Key_S));

    // The server keeps both lines of the journal "П-9": the first as it was, the new one with
    // the pasted quantity.
    const auto seller = site->Session(S("ivanova"));
    const auto journals = seller->Read(TJourneySite::ProviderOf(S("Журналы поступлений")));
    QString journal;
    for (journals->First(); !journals->Eof(); journals->Next())
        if (journals->FieldByName(S("CAPTION"))->AsString() == S("П-9"))
            journal = journals->FieldByName(S("ID"))->AsString();
    ASSERT_FALSE(journal.isEmpty());
    TParams inJournal;
    inJournal.CreateParam(TFieldType::ftString, S("POSTID"), TParamType::ptInput)->SetAsString(journal);
    const auto lines = seller->Read(S("Postupleniya"), &inJournal);
    QStringList stored;
    for (lines->First(); !lines->Eof(); lines->Next())
        stored << lines->FieldByName(S("GOODS"))->AsString() + u'|' +
                      lines->FieldByName(S("QTY"))->AsString();
    stored.sort();
    EXPECT_EQ(stored, (QStringList{S("3|7"), S("5|5")}));
    console.Close(receipts);
}

TEST_P(EditRefusalsJourney, ARefusedSaveNamesTheWindowAndIsUndoneToWhatTheServerHolds) {
    const QString customers = TJourneySite::ProviderOf(S("Покупатели"));
    const QStringList before = Stored(*site, customers, {S("ID"), S("NAME"), S("CITY")});
    {
        TJourneyConsole console(*site, S("admin"));
        QWidget* window = console.Open(S("Магазин/Справочники/Покупатели"));
        QAbstractItemView* grid = FindGridWithColumns(window, {S("Покупатель"), S("Город")});
        ASSERT_NE(grid, nullptr);
        const QString name = CellText(grid, 0, S("Покупатель"));
        const QString city = CellText(grid, 0, S("Город"));

        // A customer without a name is refused, in words that name the window.
        TypeIntoCell(grid, 0, S("Город"), S("Торжок"));
        TypeIntoCell(grid, 0, S("Покупатель"), QString());
        ASSERT_EQ(CellText(grid, 0, S("Покупатель")), QString());
        const QString told =
            AnswerBox(S("OK"), [&] { PressKeys(window, QKeySequence(Qt::CTRL | Qt::Key_S)); });
        EXPECT_TRUE(told.contains(S("«Покупатели»: Поле 'Покупатель' должно иметь значение")))
            << told.toStdString();

        // "Отменить изменения" (Alt+Backspace), pressed while a cell's editor is open with a new
        // city typed, takes the row back to what the server holds without a word, and what the
        // editor held goes with it.
        QWidget* editor = OpenCellEditor(grid, 0, S("Город"));
        TypeKeys(editor, S("Тверь"));
        PressKeys(window, QKeySequence(Qt::ALT | Qt::Key_Backspace));
        const int row = RowWhere(grid, S("Покупатель"), name);
        ASSERT_GE(row, 0) << RowTexts(grid).join(u'\n').toStdString();
        EXPECT_EQ(CellText(grid, row, S("Город")), city) << RowTexts(grid).join(u'\n').toStdString();
        if (QWidget* open = QApplication::focusWidget(); open && grid->viewport()->isAncestorOf(open)) {
            EXPECT_EQ(FieldText(open), city) << "the editor shows the city again";
            PressKeys(window, QKeySequence(Qt::Key_Return));
        }
        EXPECT_EQ(CellText(grid, row, S("Город")), city) << "nothing came back from the editor";
        // Nothing is left to save, nor to refuse again (a box would fail the journey).
        PressKeys(window, QKeySequence(Qt::CTRL | Qt::Key_S));
        PressKeys(window, QKeySequence(Qt::Key_F5));
        EXPECT_EQ(CellText(grid, RowWhere(grid, S("Покупатель"), name), S("Город")), city);

        // A city longer than its column, typed into the cell's editor, is refused as Enter writes
        // it, never cut; Esc puts the city back.
        editor = OpenCellEditor(grid, RowWhere(grid, S("Покупатель"), name), S("Город"));
        TypeKeys(editor, QString(50, u'ж'));
        const QString tooLong = AnswerBox(S("OK"), [&] { PressKeys(window, QKeySequence(Qt::Key_Return)); });
        EXPECT_TRUE(tooLong.contains(S("Значение поля 'Город' длиннее 40 знаков"))) << tooLong.toStdString();
        PressKeys(window, QKeySequence(Qt::Key_Escape));
        EXPECT_EQ(CellText(grid, RowWhere(grid, S("Покупатель"), name), S("Город")), city);
        console.Close(window);
    }
    EXPECT_EQ(Stored(*site, customers, {S("ID"), S("NAME"), S("CITY")}), before);
}

TEST_P(EditRefusalsJourney, ANameLongerThanItsColumnIsRefusedInEveryEditor) {
    const QString goods = TJourneySite::ProviderOf(S("Товары"));
    const QStringList before = Stored(*site, goods, {S("ID"), S("NAME")});
    const QString longName = QString(10000, u'ж');
    const QString refusal = S("Значение поля 'Наименование' длиннее 80 знаков");

    TJourneyConsole console(*site, S("ivanova"));
    QWidget* window = console.Open(S("Магазин/Справочники/Товары"));
    QAbstractItemView* grid = FindGridWithColumns(window, {S("Наименование"), S("Цена")});
    ASSERT_NE(grid, nullptr);
    const int row = SelectRow(grid, S("Наименование"), S("Ручка шариковая синяя"));

    // Pasted into the grid's cell.
    QApplication::clipboard()->setText(longName);
    ClickCell(grid, row, S("Наименование"));
    QString told = AnswerBox(S("OK"), [&] { PressKeys(window, QKeySequence(Qt::CTRL | Qt::Key_V)); });
    EXPECT_TRUE(told.contains(refusal)) << told.toStdString();

    EXPECT_EQ(CellText(grid, row, S("Наименование")), S("Ручка шариковая синяя"));

    // Pasted into the price, which takes no such text: the box quotes the value in a form that
    // keeps to the screen, and still says what is wrong where.
    ClickCell(grid, row, S("Цена"));
    const QString price = CellText(grid, row, S("Цена"));
    InModal(
        [&](QWidget* box) {
            const QRect screen = box->screen()->availableGeometry();
            EXPECT_TRUE(screen.contains(box->frameGeometry()))
                << box->frameGeometry().width() << "x" << box->frameGeometry().height();
            told = BoxText(box);
            Press(box, S("OK"));
        },
        [&] { PressKeys(window, QKeySequence(Qt::CTRL | Qt::Key_V)); });
    EXPECT_TRUE(told.contains(S("колонка «Цена»"))) << told.left(300).toStdString();
    EXPECT_LT(told.size(), 1000) << told.left(300).toStdString();
    EXPECT_EQ(CellText(grid, row, S("Цена")), price);

    // Pasted into the record form's field, and the field left.
    OpenTab(window, S("Форма"));
    QWidget* field = FindField(window, S("Наименование"));
    ClickInto(field);
    auto* input = qobject_cast<QLineEdit*>(InputOf(field));
    ASSERT_NE(input, nullptr);
    input->selectAll();
    told = AnswerBox(S("OK"), [&] {
        PressKeys(window, QKeySequence(Qt::CTRL | Qt::Key_V));
        PressKeys(window, QKeySequence(Qt::Key_Tab));
    });
    EXPECT_TRUE(told.contains(refusal)) << told.toStdString();
    EXPECT_EQ(FieldText(FindField(window, S("Наименование"))), S("Ручка шариковая синяя"));
    PressKeys(window, QKeySequence(Qt::CTRL | Qt::Key_S));
    OpenTab(window, S("Обзор"));
    console.Close(window);
    EXPECT_EQ(Stored(*site, goods, {S("ID"), S("NAME")}), before);
}

INSTANTIATE_TEST_SUITE_P(, EditRefusalsJourney, ShopEngines(), ShopEngineName);

} // namespace
