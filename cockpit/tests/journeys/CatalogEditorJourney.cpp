// The administrator's road from a table of the database to a document a seller uses: admin opens
// the shop's catalog in the catalog editor, adds a folder and a table form over the supplier's
// new goods with the category as a lookup column, and saves the catalog, which the server then
// holds; a console as ivanova opens the new document, adds a row with its category picked from
// the dictionary, and the row is on the server.

#include "support/JourneyConsole.h"

#include <testing/ItemViews.h>
#include <testing/JourneyRecord.h>
#include <testing/ModalWindows.h>
#include <testing/QtPrinters.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QAbstractButton>
#include <QImage>
#include <QAbstractItemView>
#include <gtest/gtest.h>

using namespace journey;

namespace {

QString S(const char* utf8) {
    return QString::fromUtf8(utf8);
}

const QString ShopFile = S("Shop.svr");
const QString Folder = S("Поставки");
const QString Document = S("Новинки поставщика");
const QString Provider = S("Novinki");

class CatalogEditorJourney : public ::testing::Test {
protected:
    void TearDown() override {
        if (HasFailure()) std::cerr << "ServerHost:\n" << site.Output().toStdString();
    }

    TJourneySite site;
};

// Whether the pixels the user sees where `control` stands are not all of one colour.
bool ShowsSomething(QWidget* control) {
    QWidget* window = control->window();
    const QImage seen = window->grab(QRect(control->mapTo(window, QPoint(0, 0)), control->size())).toImage();
    for (int y = 0; y < seen.height(); ++y)
        for (int x = 0; x < seen.width(); ++x)
            if (seen.pixel(x, y) != seen.pixel(0, 0)) return true;
    return false;
}

// The form's properties: caption, connection, provider and table, all the table's fields, the
// category shown through its dictionary.
void DescribeTheForm(QWidget* dialog) {
    TypeInto(dialog, S("Заголовок"), Document);
    PickInCombo(dialog, S("База данных"), S("DEMO"));
    TypeInto(dialog, S("Провайдер"), Provider);
    PickInCombo(dialog, S("Таблица БД"), S("new_goods"));
    OpenTab(dialog, S("Поля"));
    Press(dialog, S("Добавить все"));
    QAbstractItemView* fields = VisibleViews(dialog).value(0);
    Click(fields, FindItem(fields, {S("Категория")}));
    QAbstractItemView* inspector = FindGridWithColumns(dialog, {S("Свойство"), S("Значение")});
    PickInItem(inspector, FindItem(inspector, {S("Правка"), S("Элемент управления")}), S("Значение"),
               S("Поле со справочником"));
    // The source brings its key; the name is what the seller reads for it.
    PickInItem(inspector, FindItem(inspector, {S("Правка"), S("Источник строк")}), S("Значение"),
               S("Категории товаров"));
    EXPECT_EQ(FindItem(inspector, {S("Правка"), S("Ключевое поле")}).siblingAtColumn(1).data().toString(), S("ID"));
    PickInItem(inspector, FindItem(inspector, {S("Правка"), S("Присоединенный столбец")}), S("Значение"),
               S("NAME"));
    Press(dialog, S("OK"));
}

TEST_F(CatalogEditorJourney, ATableFormMadeByTheAdministratorIsUsedByASeller) {
    {
        TJourneyConsole admin(site, S("admin"));
        PickInCombo(admin.Window(), S("Раздел"), S("Редактор содержания"));
        QWidget* pane = WaitForWindow(S("Содержание"));
        InModal(
            [](QWidget* choose) {
                QAbstractItemView* list = VisibleViews(choose).value(0);
                Click(list, FindItem(list, {S("SHOP.SVR")}));
                Press(choose, S("OK"));
            },
            [&] { Trigger(pane, S("Открыть приложение...")); });
        QAbstractItemView* tree = VisibleViews(pane).last();

        InModal(
            [](QWidget* properties) {
                TypeInto(properties, S("Заголовок"), Folder);
                Press(properties, S("OK"));
            },
            [&] { ChooseInItemMenu(tree, FindItem(tree, {S("Справочники")}), S("Новая корневая папка...")); });
        InModal(DescribeTheForm, [&] { ChooseInItemMenu(tree, FindItem(tree, {Folder}), S("Добавить/Форма")); });
        FindItem(tree, {Folder, Document});

        Trigger(pane, S("Сохранить"));
        EXPECT_TRUE(site.CatalogPaths(ShopFile).contains(Folder + u'/' + Document))
            << site.CatalogPaths(ShopFile).join(u'\n').toStdString();

        // The catalog's commands stay with the pane whatever window of the work area was active.
        EXPECT_TRUE(ShowsSomething(FindButton(pane, S("Открыть приложение"))));
        // The pane maximised, the data dictionary of the server's page opened and left, the
        // editor's page again.
        MaximizeByTitleButton(pane);
        PickInCombo(pane, S("Раздел"), S("Сервер Приложений"));
        QAbstractItemView* servers = VisibleViews(pane).last();
        DoubleClick(servers, FindItem(servers, {S("Демо")}));
        QWidget* dictionary = admin.Open(S("Демо/Каталог базы данных"));
        admin.Close(dictionary);
        PickInCombo(pane, S("Раздел"), S("Редактор содержания"));
        Click(tree, FindItem(tree, {Folder}));
        Settle();
        KnownFault(119, S("Развернутая панель содержания теряет панель команд после другого окна, "
                          "у «Сохранить» нет клавиши"),
                   [&] {
                       // At once, not awaited: the bar is there or it is blank.
                       const TQuietProbe now;
                       QAbstractButton* open = FindButton(pane, S("Открыть приложение"));
                       EXPECT_TRUE(ShowsSomething(open)) << "кнопка «Открыть приложение» не видна";
                       EXPECT_EQ(FindAction(admin.Window(), S("Сохранить"))->shortcut(),
                                 QKeySequence(Qt::CTRL | Qt::Key_S));
                   });
    }

    // The seller's console: the new document, a row with its category picked from the dictionary.
    KnownFault(119, S("Новый документ каталога не виден продавцам: у роли нет на него прав"), [&] {
        ASSERT_TRUE(site.CatalogPaths(ShopFile, S("ivanova")).contains(Folder + u'/' + Document));
        TJourneyConsole seller(site, S("ivanova"));
        QWidget* form = seller.Open(S("Магазин/") + Folder + u'/' + Document);
        QAbstractItemView* grid = FindGridWithColumns(form, {S("Наименование"), S("Категория")});
        Trigger(form, S("Записи/Новая"));
        const int row = CurrentRow(grid);
        TypeIntoCell(grid, row, S("Код"), S("901"));
        TypeIntoCell(grid, row, S("Наименование"), S("Маркер текстовый"));
        TypeIntoCell(grid, row, S("Ед. изм."), S("штука"));
        TypeIntoCell(grid, row, S("Цена"), S("45"));
        TypeIntoCell(grid, row, S("Количество"), S("60"));
        TypeIntoCell(grid, row, S("Вес правила"), S("1"));
        InModal(
            [](QWidget* dictionary) {
                QAbstractItemView* rows = FindGridWithColumns(dictionary, {S("Название")});
                SelectRow(rows, S("Название"), S("Маркеры"));
                Press(dictionary, S("OK"));
            },
            [&] {
                Click(grid, grid->model()->index(row, 0).siblingAtColumn(ColumnCaptions(grid).indexOf(S("Категория"))));
                PressKeys(form, QKeySequence(Qt::Key_F4));
            });
        Trigger(form, S("Записи/Сохранить"));
        EXPECT_EQ(CellText(grid, row, S("Категория")), S("Маркеры"));
        EXPECT_TRUE(site.Rows(Provider, {S("ID"), S("NAME")}).contains(S("901|Маркер текстовый")));
    });
}

} // namespace
