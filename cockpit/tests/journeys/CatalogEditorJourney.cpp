// The administrator's road from a table of the database to a document a seller uses: admin opens
// the shop's catalog in the catalog editor, adds a folder and a table form over the supplier's
// new goods with the category as a lookup column, and saves the catalog with Ctrl+S from the
// maximised pane after the data dictionary was opened and left, which the server then holds; he
// gives the sellers' role the new folder; a console as ivanova opens the new document, adds a
// row with its category picked from the dictionary (F4 on the cell), and the row is on the
// server. On either engine of the shop.

#include "support/JourneyTexts.h"
#include "support/JourneyConsole.h"
#include "support/SiteJourney.h"

#include <testing/ItemViews.h>
#include <testing/JourneyRecord.h>
#include <testing/ModalWindows.h>
#include <testing/QtPrinters.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QImage>
#include <gtest/gtest.h>

using namespace journey;

namespace {

const QString ShopFile = S("Shop.svr");
const QString Folder = S("Поставки");
const QString Document = S("Новинки поставщика");
const QString Provider = S("Novinki");

using CatalogEditorJourney = TSiteJourney;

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
    EXPECT_EQ(FindItem(inspector, {S("Правка"), S("Ключевое поле")}).siblingAtColumn(1).data().toString(),
              S("ID"));
    PickInItem(inspector, FindItem(inspector, {S("Правка"), S("Присоединенный столбец")}), S("Значение"),
               S("NAME"));
    Press(dialog, S("OK"));
}

TEST_P(CatalogEditorJourney, ATableFormMadeByTheAdministratorIsUsedByASeller) {
    {
        TJourneyConsole admin(*site, S("admin"));
        QWidget* pane = admin.OpenInCatalogEditor(S("SHOP.SVR"));
        QAbstractItemView* tree = VisibleViews(pane).last();
        {
            // The catalog's commands work as soon as it is there.
            const TQuietProbe now;
            for (const char* command :
                 {"Свойства приложения...", "Файлы...", "Сохранить", "HTML...", "Закрыть", "Найти модуль"})
                EXPECT_TRUE(IsEnabled(admin.Window(), S("Редактор содержания/") + S(command))) << command;
        }

        InModal(
            [](QWidget* properties) {
                TypeInto(properties, S("Заголовок"), Folder);
                Press(properties, S("OK"));
            },
            [&] {
                ChooseInItemMenu(tree, FindItem(tree, {S("Справочники")}), S("Новая корневая папка..."));
            });
        InModal(DescribeTheForm,
                [&] { ChooseInItemMenu(tree, FindItem(tree, {Folder}), S("Добавить/Форма")); });
        FindItem(tree, {Folder, Document});
        EXPECT_FALSE(site->CatalogPaths(ShopFile).contains(Folder + u'/' + Document));

        // The catalog's commands stay with the pane whatever window of the work area was active:
        // the pane maximised, the data dictionary of the server's page opened and left, the
        // editor's page again.
        EXPECT_TRUE(ShowsSomething(FindButton(pane, S("Открыть приложение"))));
        MaximizeByTitleButton(pane);
        PickInCombo(pane, S("Раздел"), S("Сервер Приложений"));
        QAbstractItemView* servers = VisibleViews(pane).last();
        DoubleClick(servers, FindItem(servers, {S("Демо")}));
        QWidget* dictionary = admin.Open(S("Демо/Каталог базы данных"));
        admin.Close(dictionary);
        PickInCombo(pane, S("Раздел"), S("Редактор содержания"));
        Click(tree, FindItem(tree, {Folder}));
        Settle();
        {
            // At once, not awaited: the bar is there or it is blank.
            const TQuietProbe now;
            EXPECT_TRUE(pane->parentWidget()->isMaximized()) << "панель содержания уже не развернута";
            EXPECT_TRUE(ShowsSomething(FindButton(pane, S("Открыть приложение"))))
                << "кнопка «Открыть приложение» не видна";
            EXPECT_EQ(FindAction(admin.Window(), S("Редактор содержания/Сохранить"))->shortcut(),
                      QKeySequence(Qt::CTRL | Qt::Key_S));
        }
        // Saved with its key; the server holds the folder and the form, and the editor says so.
        EXPECT_EQ(VisibleTexts(pane).filter(S("сохранено на сервере")), QStringList());
        PressKeys(tree, QKeySequence(Qt::CTRL | Qt::Key_S));
        EXPECT_TRUE(site->CatalogPaths(ShopFile).contains(Folder + u'/' + Document))
            << site->CatalogPaths(ShopFile).join(u'\n').toStdString();
        const QStringList saved = VisibleTexts(pane).filter(S("сохранено на сервере"));
        ASSERT_EQ(saved.size(), 1) << VisibleTexts(pane).join(u'\n').toStdString();
        EXPECT_TRUE(saved[0].startsWith(S("Приложение «Магазин» (SHOP.SVR) сохранено на сервере в ")))
            << saved[0].toStdString();
        EXPECT_FALSE(IsEnabled(admin.Window(), S("Записи/Сохранить")));

        // A role sees what its own catalog holds: the administrator gives the sellers the new
        // folder as the README tells, in the role's catalog on "Профили".
        PickInCombo(pane, S("Раздел"), S("Сервер Приложений"));
        QWidget* profiles = admin.Open(S("Демо/Профили"));
        QAbstractItemView* roles = VisibleViews(profiles).value(0);
        Click(roles, FindItem(roles, {S("Демо-магазин"), S("Продавцы")}));
        InModal(
            [](QWidget* prepare) {
                QAbstractItemView* application = VisibleViews(prepare).value(0);
                Click(application, FindItem(application, {Folder}));
                Press(prepare, S("Добавить"));
                QAbstractItemView* role = VisibleViews(prepare).value(1);
                // The new form checks no record rights yet: its permissions say why they are
                // greyed.
                Click(role, FindItem(role, {Folder, Document}));
                InModal(
                    [](QWidget* permissions) {
                        EXPECT_FALSE(FindField(permissions, S("Разрешить редактирование"))->isEnabled());
                        EXPECT_EQ(VisibleTexts(permissions).filter(S("Права на записи")),
                                  QStringList{S("Права на записи не действуют: в свойствах формы (закладка "
                                                "«Опции») не включено «Использовать разрешения».")});
                        Press(permissions, S("Отмена"));
                    },
                    [&] { Trigger(prepare, S("Разрешения")); });
                Press(prepare, S("OK"));
            },
            [&] {
                QAbstractItemView* applications =
                    FindGridWithColumns(profiles, {S("Заголовок"), S("Имя файла")});
                SelectRow(applications, S("Имя файла"), S("SHOP.SVR"));
                Trigger(profiles, S("Редактировать содержание..."));
            });
        Trigger(profiles, S("Сохранить..."));
        admin.Close(profiles);
    }

    // The seller's console: the new document, a row with its category picked from the dictionary.
    {
        ASSERT_TRUE(site->CatalogPaths(ShopFile, S("ivanova")).contains(Folder + u'/' + Document));
        // What the forms editor logs while she logs in: it asks the server for nothing that is
        // the administrator's alone.
        static QStringList formsEditorLog;
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                if (context.category && qstrcmp(context.category, "vorna.formedit") == 0)
                    formsEditorLog << text;
                if (previous) previous(type, context, text);
            });
        TJourneyConsole seller(*site, S("ivanova"));
        qInstallMessageHandler(previous);
        EXPECT_EQ(formsEditorLog, QStringList());
        // Nothing of the editor's in her pane or her menus.
        {
            const TQuietProbe probe;
            EXPECT_ANY_THROW(FindButton(seller.Window(), S("Открыть приложение")));
            EXPECT_FALSE(IsEnabled(seller.Window(), S("Редактор содержания/Открыть приложение...")));
        }
        PickInCombo(seller.Window(), S("Раздел"), S("Магазин"));
        QWidget* form = seller.Open(S("Магазин/") + Folder + u'/' + Document);
        QAbstractItemView* grid = FindGridWithColumns(form, {S("Наименование"), S("Категория")});
        Trigger(form, S("Записи/Новая"));
        const int row = CurrentRow(grid);
        TypeIntoCell(grid, row, S("Код"), S("901"));
        // The category from its dictionary: F4 on the cell opens it, whatever the console's F4.
        InModal(
            [](QWidget* dictionary) {
                QAbstractItemView* rows = FindGridWithColumns(dictionary, {S("Категория")});
                SelectRow(rows, S("Категория"), S("Письменные принадлежности"));
                Press(dictionary, S("OK"));
            },
            [&] {
                Click(grid, grid->model()->index(row, 0).siblingAtColumn(
                                ColumnCaptions(grid).indexOf(S("Категория"))));
                PressKeys(form, QKeySequence(Qt::Key_F4));
            });
        TypeIntoCell(grid, row, S("Наименование"), S("Маркер текстовый"));
        TypeIntoCell(grid, row, S("Ед. изм."), S("штука"));
        TypeIntoCell(grid, row, S("Цена"), S("45"));
        TypeIntoCell(grid, row, S("Количество"), S("60"));
        TypeIntoCell(grid, row, S("Вес правила"), S("1"));
        Trigger(form, S("Записи/Сохранить"));
        EXPECT_EQ(CellText(grid, row, S("Категория")), S("Письменные принадлежности"));
        EXPECT_TRUE(site->Rows(Provider, {S("ID"), S("NAME")}).contains(S("901|Маркер текстовый")));
    }
}

INSTANTIATE_TEST_SUITE_P(, CatalogEditorJourney, ShopEngines(), ShopEngineName);

} // namespace
