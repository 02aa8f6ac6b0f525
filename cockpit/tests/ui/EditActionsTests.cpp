// The console's menu "Правка" works on what has the focus: copy and paste between two fields of a
// document window, copy of a grid's selected cells as tab-separated text, the commands enabled by
// what the focused widget can do; and the user's menus stand empty and hidden until filled.

#include "dataclient/CredentialsLogin.h"
#include "dataclient/LoginService.h"
#include "support/ClosedPort.h"
#include "support/LayoutFileScope.h"
#include "support/ServersFixture.h"

#include <BarManager.h>
#include <Cockpit.h>
#include <ConsoleServices.h>
#include <EditActions.h>
#include <GridPaste.h>

#include <coreui/ActnList.h>
#include <coreui/QzDialogAnswers.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataset/ClientDataSet.h>
#include <dataset/DataSource.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

QString S(const char* utf8) {
    return QString::fromUtf8(utf8);
}

class ConsoleEditMenu : public ::testing::Test {
protected:
    void SetUp() override {
        servers.Write(
            {S("[Закрыт]"), S("ConnectionType=2"), S("Host=localhost"), S("Port=%1").arg(ClosedPort())});
        SetLoginService(std::make_shared<TCredentialsLogin>(S("ivanova"), S("пароль")));
        cockpit = std::make_unique<TCockpit>(nullptr, QStringList{S("Cockpit"), S("/server=Закрыт")});
        cockpit->Start();
    }
    void TearDown() override {
        cockpit.reset();
        SetLoginService(nullptr);
    }

    // The command of the main menu's "Правка" with that caption.
    QAction* EditCommand(const QString& caption) const {
        for (QAction* top : cockpit->menuBar()->actions()) {
            if (top->text().remove(u'&') != EditCategory || !top->menu()) continue;
            for (QAction* command : top->menu()->actions())
                if (command->text() == caption) return command;
        }
        return nullptr;
    }

    // A menu command runs once the event that chose it is done.
    static void Run(QAction* command) {
        command->trigger();
        QApplication::processEvents();
    }

    // Focus on `widget` in the active main window, as a user's click gives it.
    void Focus(QWidget* widget) const {
        cockpit->activateWindow();
        widget->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    }

    // Three goods (ID, NAME, QTY) as the server sent them: no pending changes.
    static void FillGoods(TClientDataSet& goods) {
        goods.FieldDefs().Add(S("ID"), TFieldType::ftInteger);
        goods.FieldDefs().Add(S("NAME"), TFieldType::ftString, 40);
        goods.FieldDefs().Add(S("QTY"), TFieldType::ftInteger);
        goods.CreateDataSet();
        for (const auto& [name, qty] : {std::pair{"Бумага", 250}, {"Ручка", 35}, {"Клей", 80}}) {
            goods.Append();
            goods.FieldByName(S("ID"))->SetAsInteger(goods.RecordCount() + 1);
            goods.FieldByName(S("NAME"))->SetAsString(S(name));
            goods.FieldByName(S("QTY"))->SetAsInteger(qty);
            goods.Post();
        }
        goods.MergeChangeLog();
    }

    LayoutFileScope layout;
    TServersFile servers;
    std::unique_ptr<TCockpit> cockpit;
};

TEST_F(ConsoleEditMenu, CopyAndPasteThroughTheMenuBetweenFieldsAndFromAGrid) {
    auto* document = new QWidget;
    auto* from = new QLineEdit(S("Бумага офисная А4"), document);
    auto* to = new QLineEdit(document);
    auto* notes = new QPlainTextEdit(document);
    QStandardItemModel goods(3, 3);
    const char* const cells[3][3] = {{"1", "Бумага", "250"}, {"2", "Ручка", "35"}, {"3", "Клей", "80"}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            goods.setItem(row, column, new QStandardItem(S(cells[row][column])));
    auto* grid = new QTableView(document);
    grid->setModel(&goods);
    auto* layout = new QVBoxLayout(document);
    for (QWidget* widget : std::initializer_list<QWidget*>{from, to, notes, grid})
        layout->addWidget(widget);
    cockpit->show();
    cockpit->Desktop()->addSubWindow(document)->show();
    QApplication::processEvents();

    QAction* copy = EditCommand(S("Копировать"));
    QAction* paste = EditCommand(S("Вставить"));
    QAction* selectAll = EditCommand(S("Выделить все"));
    QAction* cut = EditCommand(S("Вырезать"));
    QAction* undo = EditCommand(S("Отменить"));
    ASSERT_TRUE(copy && paste && selectAll && cut && undo);
    EXPECT_EQ(copy->shortcut(), QKeySequence(S("Ctrl+C")));
    EXPECT_EQ(paste->shortcut(), QKeySequence(S("Ctrl+V")));

    // Nothing selected in the first field: copy waits for a selection.
    QGuiApplication::clipboard()->clear();
    Focus(from);
    ASSERT_EQ(QApplication::focusWidget(), from);
    from->deselect();
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_TRUE(selectAll->isEnabled());
    EXPECT_FALSE(undo->isEnabled());
    Run(selectAll);
    EXPECT_EQ(from->selectedText(), S("Бумага офисная А4"));
    EXPECT_TRUE(copy->isEnabled());
    Run(copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), S("Бумага офисная А4"));

    Focus(to);
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_TRUE(paste->isEnabled());
    Run(paste);
    EXPECT_EQ(to->text(), S("Бумага офисная А4"));
    EXPECT_TRUE(undo->isEnabled());
    Run(undo);
    EXPECT_TRUE(to->text().isEmpty());

    // A read-only field copies but takes nothing.
    from->setReadOnly(true);
    Focus(from);
    from->selectAll();
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_FALSE(cut->isEnabled());
    EXPECT_FALSE(paste->isEnabled());

    // A text edit cuts.
    Focus(notes);
    notes->setPlainText(S("Заказать до пятницы"));
    notes->selectAll();
    EXPECT_TRUE(cut->isEnabled());
    Run(cut);
    EXPECT_TRUE(notes->toPlainText().isEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), S("Заказать до пятницы"));

    // The grid copies its selected cells as tab-separated lines, in the columns' shown order.
    Focus(grid);
    grid->clearSelection();
    grid->setCurrentIndex(QModelIndex());
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_FALSE(cut->isEnabled());
    EXPECT_FALSE(undo->isEnabled());
    grid->selectionModel()->select(QItemSelection(goods.index(0, 1), goods.index(1, 2)),
                                   QItemSelectionModel::ClearAndSelect);
    grid->horizontalHeader()->moveSection(2, 1);
    EXPECT_TRUE(copy->isEnabled());
    Run(copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), S("250\tБумага\n35\tРучка"));
    Run(selectAll);
    EXPECT_EQ(grid->selectionModel()->selectedIndexes().size(), 9);

    // And from there into a field.
    from->setReadOnly(false);
    from->clear();
    grid->selectionModel()->select(goods.index(2, 1), QItemSelectionModel::ClearAndSelect);
    Run(copy);
    Focus(from);
    Run(paste);
    EXPECT_EQ(from->text(), S("Клей"));

    // Pasting into the grid writes the block from the current cell on, in the columns' shown
    // order (the third column stands second now).
    QGuiApplication::clipboard()->setText(S("4\tЛастик\n5\tСкрепки\n"));
    Focus(grid);
    grid->selectionModel()->setCurrentIndex(goods.index(1, 0), QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(paste->isEnabled());
    Run(paste);
    EXPECT_EQ(goods.item(1, 0)->text(), S("4"));
    EXPECT_EQ(goods.item(1, 2)->text(), S("Ластик"));
    EXPECT_EQ(goods.item(2, 0)->text(), S("5"));
    EXPECT_EQ(goods.item(2, 2)->text(), S("Скрепки"));
    EXPECT_EQ(goods.item(1, 1)->text(), S("Ручка"));
}

// The texts of every box shown while `action` runs, each answered with Enter.
QStringList BoxesDuring(const std::function<void()>& action) {
    const TQzDialogAnswerScope answers([](const TQzDialogRequest&) { return TQzDialogAnswer::Enter(); });
    action();
    QStringList texts;
    for (const TQzDialogRequest& request : answers.Requests())
        texts << request.Text;
    return texts;
}

// A block that does not fit, goes into a read-only column or holds a value its field refuses
// is refused whole with one message naming the place; a block that goes in is one change that
// "Отменить" takes back.
TEST_F(ConsoleEditMenu, APasteIntoTheDataGridIsAllOrNothingAndUndoneAsOne) {
    TClientDataSet goods;
    FillGoods(goods);
    goods.FieldByName(S("ID"))->SetReadOnly(true);
    const auto dump = [&goods] {
        QStringList rows;
        for (goods.First(); !goods.Eof(); goods.Next())
            rows << goods.FieldByName(S("NAME"))->AsString() + u'|' + goods.FieldByName(S("QTY"))->AsString();
        return rows;
    };
    const QStringList before = dump();
    TDataSource source(&goods);
    auto* grid = new TQzDBGrid;
    grid->SetDataSource(&source);
    grid->CreateDefaultColumns();
    cockpit->show();
    cockpit->Desktop()->addSubWindow(grid)->show();
    QApplication::processEvents();
    QAction* paste = EditCommand(S("Вставить"));
    QAction* undo = EditCommand(S("Отменить"));
    ASSERT_TRUE(paste && undo);
    TDataSetModel* model = grid->Model();
    Focus(grid);

    const struct {
        int row, column;
        const char* text;
        const char* told;
    } refused[] = {
        {0, 1, "Скрепки\t12\tлишняя\n", "Строка 1 вставляемого текста: колонок в ней 3, а в таблице от колонки «NAME» "
                                            "до последней их 2."},
        {0, 0, "9\tСкрепки\n", "Строка 1 вставляемого текста, колонка «ID»: колонка только для чтения."},
        {0, 1, "Скрепки\t12\nЛастик\tмного\nКнопки\t3", "Строка 2 вставляемого текста, колонка «QTY»: "},
        {1, 1, "Скрепки\t12\nЛастик\t4\nКнопки\t3", "Строк во вставляемом тексте 3, а в таблице от текущей строки "
                                                     "до последней их 2."},
    };
    for (const auto& block : refused) {
        QGuiApplication::clipboard()->setText(S(block.text));
        grid->setCurrentIndex(model->index(block.row, block.column));
        const QStringList boxes = BoxesDuring([&] { Run(paste); });
        ASSERT_EQ(boxes.size(), 1) << block.text;
        EXPECT_TRUE(boxes[0].startsWith(PasteRefusedTitle + u'\n' + S(block.told))) << boxes[0].toStdString();
        EXPECT_EQ(dump(), before) << block.text;
        EXPECT_EQ(goods.ChangeCount(), 0) << block.text;
        EXPECT_EQ(goods.State(), TDataSetState::dsBrowse);
        EXPECT_FALSE(undo->isEnabled());
    }

    // A block that fits goes in whole; "Отменить" takes the whole of it back.
    QGuiApplication::clipboard()->setText(S("Скрепки\t12\nЛастик\t4\n"));
    grid->setCurrentIndex(model->index(1, 1));
    EXPECT_EQ(BoxesDuring([&] { Run(paste); }), QStringList());
    EXPECT_EQ(dump(), (QStringList{S("Бумага|250"), S("Скрепки|12"), S("Ластик|4")}));
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(BoxesDuring([&] { Run(undo); }), QStringList());
    EXPECT_EQ(dump(), before);
    EXPECT_FALSE(undo->isEnabled());
}

// The new record takes a paste where it stands and stays new; the rows around it are not
// touched, and a paste into them waits until the new record is saved or dropped.
TEST_F(ConsoleEditMenu, APasteIntoTheNewRecordStaysInItAndTouchesNoOtherRecord) {
    TClientDataSet goods;
    FillGoods(goods);
    TDataSource source(&goods);
    auto* grid = new TQzDBGrid;
    grid->SetDataSource(&source);
    grid->CreateDefaultColumns();
    cockpit->show();
    cockpit->Desktop()->addSubWindow(grid)->show();
    QApplication::processEvents();
    QAction* paste = EditCommand(S("Вставить"));
    ASSERT_TRUE(paste);
    TDataSetModel* model = grid->Model();
    Focus(grid);

    // The second row current, a new record before it (as "Записи" → "Новая" makes it), the paste
    // from its name on.
    grid->setCurrentIndex(model->index(1, 1));
    ASSERT_TRUE(model->Insert(false));
    QApplication::processEvents();
    const QModelIndex fresh = model->CurrentIndex(1);
    ASSERT_TRUE(model->IsInsertingIndex(fresh));
    grid->setCurrentIndex(fresh);

    const struct {
        const char* text;
        const char* told;
    } refused[] = {
        {"Скрепки\t12\nЛастик\t4\n", "Строк во вставляемом тексте 2, а новая запись одна"},
        {"Скрепки\t12\tлишняя\n", "Строка 1 вставляемого текста: колонок в ней 3"},
        {"Скрепки\tмного\n", "Строка 1 вставляемого текста, колонка «QTY»"},
    };
    for (const auto& block : refused) {
        QGuiApplication::clipboard()->setText(S(block.text));
        const QStringList boxes = BoxesDuring([&] { Run(paste); });
        ASSERT_EQ(boxes.size(), 1) << block.text;
        EXPECT_TRUE(boxes[0].startsWith(PasteRefusedTitle + u'\n' + S(block.told))) << boxes[0].toStdString();
        EXPECT_EQ(goods.State(), TDataSetState::dsInsert) << block.text;
        EXPECT_TRUE(goods.FieldByName(S("NAME"))->IsNull()) << block.text;
        EXPECT_TRUE(goods.FieldByName(S("QTY"))->IsNull()) << block.text;
    }

    QGuiApplication::clipboard()->setText(S("Скрепки\t12\n"));
    EXPECT_EQ(BoxesDuring([&] { Run(paste); }), QStringList());
    EXPECT_EQ(goods.State(), TDataSetState::dsInsert);
    EXPECT_EQ(goods.FieldByName(S("NAME"))->AsString(), S("Скрепки"));
    EXPECT_EQ(goods.FieldByName(S("QTY"))->AsInteger(), 12);

    // A paste that starts in another row waits for the new record.
    grid->selectionModel()->select(model->index(0, 1), QItemSelectionModel::ClearAndSelect);
    const QStringList boxes = BoxesDuring([&] { Run(paste); });
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(S("Новая запись не сохранена"))) << boxes[0].toStdString();
    EXPECT_EQ(goods.State(), TDataSetState::dsInsert);

    goods.FieldByName(S("ID"))->SetAsInteger(4);
    ASSERT_TRUE(model->Post());
    QStringList rows;
    for (goods.First(); !goods.Eof(); goods.Next())
        rows << goods.FieldByName(S("NAME"))->AsString() + u'|' + goods.FieldByName(S("QTY"))->AsString();
    EXPECT_EQ(rows, (QStringList{S("Бумага|250"), S("Скрепки|12"), S("Ручка|35"), S("Клей|80")}));
}

TEST(SelectedCells, HiddenColumnsAndGapsOfTheSelection) {
    QStandardItemModel model(3, 3);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            model.setItem(row, column, new QStandardItem(S("%1.%2").arg(row).arg(column)));
    model.item(1, 1)->setText(S("с\tтабуляцией\nи строкой"));
    QTableView view;
    view.setModel(&model);
    view.setColumnHidden(2, true);
    view.selectionModel()->select(model.index(0, 0), QItemSelectionModel::Select);
    view.selectionModel()->select(QItemSelection(model.index(1, 1), model.index(1, 2)),
                                  QItemSelectionModel::Select);
    // Row 0 has no cell of column 1 selected: an empty cell keeps the columns in line.
    EXPECT_EQ(SelectedCellsText(view), S("0.0\t\n\tс табуляцией и строкой"));
    view.clearSelection();
    view.setCurrentIndex(model.index(2, 0));
    view.clearSelection();
    EXPECT_EQ(SelectedCellsText(view), S("2.0"));
}

// The same through the data grid of the forms: its cells copy as they are shown, and a block
// pasted into it goes into the dataset record by record.
TEST_F(ConsoleEditMenu, TheDataGridCopiesItsCellsAndTakesAPasteIntoItsDataset) {
    TClientDataSet goods;
    goods.FieldDefs().Add(S("ID"), TFieldType::ftInteger);
    goods.FieldDefs().Add(S("NAME"), TFieldType::ftString, 40);
    goods.FieldDefs().Add(S("QTY"), TFieldType::ftInteger);
    goods.CreateDataSet();
    const std::pair<const char*, int> rows[] = {{"Бумага", 250}, {"Ручка", 35}, {"Клей", 80}};
    for (const auto& [name, qty] : rows) {
        goods.Append();
        goods.FieldByName(S("ID"))->SetAsInteger(goods.RecordCount() + 1);
        goods.FieldByName(S("NAME"))->SetAsString(S(name));
        goods.FieldByName(S("QTY"))->SetAsInteger(qty);
        goods.Post();
    }
    TDataSource source(&goods);
    auto* document = new QWidget;
    auto* field = new QLineEdit(document);
    auto* grid = new TQzDBGrid(document);
    grid->SetDataSource(&source);
    grid->CreateDefaultColumns();
    auto* layout = new QVBoxLayout(document);
    layout->addWidget(field);
    layout->addWidget(grid);
    cockpit->show();
    cockpit->Desktop()->addSubWindow(document)->show();
    QApplication::processEvents();
    QAction* copy = EditCommand(S("Копировать"));
    QAction* paste = EditCommand(S("Вставить"));
    ASSERT_TRUE(copy && paste);
    TDataSetModel* model = grid->Model();

    Focus(grid);
    grid->selectionModel()->select(QItemSelection(model->index(0, 1), model->index(1, 2)),
                                   QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(copy->isEnabled());
    Run(copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), S("Бумага\t250\nРучка\t35"));
    grid->selectionModel()->select(model->index(2, 1), QItemSelectionModel::ClearAndSelect);
    Run(copy);
    Focus(field);
    Run(paste);
    EXPECT_EQ(field->text(), S("Клей"));

    // Two lines from the first record's name on: each record is posted as the paste leaves it.
    QGuiApplication::clipboard()->setText(S("Скрепки\t12\nЛастик\t4\n"));
    Focus(grid);
    grid->setCurrentIndex(model->index(0, 1));
    EXPECT_TRUE(paste->isEnabled());
    Run(paste);
    ASSERT_TRUE(model->Post());
    EXPECT_EQ(goods.State(), TDataSetState::dsBrowse);
    const std::pair<const char*, int> pasted[] = {{"Скрепки", 12}, {"Ластик", 4}, {"Клей", 80}};
    for (int id = 1; id <= 3; ++id) {
        ASSERT_TRUE(goods.Locate(S("ID"), Variant(id)));
        EXPECT_EQ(goods.FieldByName(S("NAME"))->AsString(), S(pasted[id - 1].first)) << id;
        EXPECT_EQ(goods.FieldByName(S("QTY"))->AsInteger(), pasted[id - 1].second) << id;
    }
}

TEST_F(ConsoleEditMenu, TheUsersMenusExistEmptyAndHiddenUntilFilled) {
    const QStringList captions{S("Меню пользователя"), S("Меню пользователя 1"), S("Меню пользователя 2"),
                               S("Меню пользователя 3"), S("Меню пользователя 4")};
    for (int i = 0; i < UserMenuCount; ++i) {
        auto* menu = qobject_cast<TBarSubItem*>(cockpit->Bars()->ItemByName(UserMenuName(i)));
        ASSERT_NE(menu, nullptr) << i;
        EXPECT_EQ(menu->Caption(), captions.at(i));
        EXPECT_EQ(menu->ItemLinks().Count(), 0);
        EXPECT_EQ(menu->Visible(), ivNever) << i;
    }
    EXPECT_EQ(UserMenuName(0), S("Menu_UserCustomize"));
    EXPECT_EQ(UserMenuName(4), S("Menu_UserCustomize4"));

    // A plug-in puts an item into the second: it shows, the others stay hidden.
    auto* second = qobject_cast<TBarSubItem*>(cockpit->Bars()->ItemByName(UserMenuName(1)));
    auto* item = new TBarButton(cockpit->Bars(), cockpit.get());
    item->SetCaption(S("Отчёт о продажах"));
    second->ItemLinks().Add(item);
    cockpit->Services()->UpdateActionsState(nullptr);
    EXPECT_EQ(second->Visible(), ivAlways);
    EXPECT_EQ(qobject_cast<TBarSubItem*>(cockpit->Bars()->ItemByName(UserMenuName(0)))->Visible(), ivNever);
}

} // namespace
