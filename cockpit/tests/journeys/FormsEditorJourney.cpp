// The administrator makes a form over a table he has just made in the database, before the data
// dictionary describes it: the forms editor offers the table and says it is not described, the
// generator and OK each name the setting that is missing, the category takes its names from the
// categories' dictionary, and the saved form, opened in the console, shows a supplier's category
// by name while the server keeps its key, in the order the form sorts by. The shop's connection
// names the T-SQL dialect, as the settings program writes it when none was named: the
// statements the editor generates still run on the engine. On SQLite and on PostgreSQL.

#include "support/JourneyTexts.h"
#include "support/JourneyConsole.h"
#include "support/SiteJourney.h"

#include <dataset/Params.h>
#include <testing/ItemViews.h>
#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QAbstractItemView>
#include <QLabel>
#include <gtest/gtest.h>

using namespace journey;

namespace {

const QString ShopFile = S("Shop.svr");
const QString Document = S("Поставщики");
const QString Provider = S("Postavshiki");

// What the administrator does in the database beforehand, through the server as his SQL goes.
void MakeSuppliersTable(TJourneySite& site) {
    const std::unique_ptr<TFormSvcClient> admin = site.Session();
    for (const char* sql : {"create table suppliers (ID integer primary key, NAME varchar(80) not null, "
                            "CATEGORY integer)",
                            "insert into suppliers (ID, NAME, CATEGORY) values (1, 'Канцтовары оптом', 6)",
                            "insert into suppliers (ID, NAME, CATEGORY) values (2, 'Бумажная фабрика', 8)"}) {
        TParams params;
        params.CreateParam(TFieldType::ftString, S("_ExecSQL_"), TParamType::ptInput)->SetAsString(S(sql));
        params.CreateParam(TFieldType::ftString, S("_DbConnection_"), TParamType::ptInput)->SetAsString(S("DEMO"));
        Variant answer;
        ASSERT_TRUE(admin->Exec(S("MD_ExecSQL"), params, answer)) << answer.ToString().toStdString();
    }
}

// What the settings program's OK leaves in the connections file: a dialect in every section, the
// first of its list ("MS SQL Server (T-SQL)") where none was named.
void NameTheTransactSQLDialect(TJourneySite& site) {
    QByteArray connections = site.Server().Read(S("Bin/dbconnect.ini"));
    ASSERT_TRUE(connections.contains("[DEMO]\n")) << connections.constData();
    connections.replace("[DEMO]\n", "[DEMO]\nSQLDialect=0\n");
    site.Server().Write(S("Bin/dbconnect.ini"), connections);
}

// The visible line of the dialog that holds `part`, as the dialog shows it.
QString LineWith(QWidget* dialog, const QString& part) {
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (label->isVisible() && label->text().contains(part)) return label->text();
    return QString();
}

// The line under the table field.
QString UndescribedLine(QWidget* dialog) {
    return LineWith(dialog, S("словаре данных"));
}

// A name as the engine lists it: PostgreSQL folds the unquoted names of a table made by SQL to
// lower case.
QString Listed(TSqlEngine engine, const char* name) {
    return engine == TSqlEngine::PostgreSQL ? S(name).toLower() : S(name);
}

// The form's properties, step by step as the administrator finds what is missing.
void DescribeTheForm(QWidget* dialog, TSqlEngine engine) {
    TypeInto(dialog, S("Заголовок"), Document);
    PickInCombo(dialog, S("База данных"), S("DEMO"));
    PickInCombo(dialog, S("Таблица БД"), S("suppliers"));
    EXPECT_TRUE(UndescribedLine(dialog).startsWith(S("Таблица \"suppliers\" не описана в словаре данных")))
        << UndescribedLine(dialog).toStdString();

    // The statements need the key: the scripts page says so without a question, the generator
    // asks for it and shows where it is set.
    OpenTab(dialog, S("Скрипты"));
    EXPECT_EQ(LineWith(dialog, S("Скрипты не сгенерированы")),
              S("Скрипты не сгенерированы: Укажите ключевое поле таблицы."));
    EXPECT_EQ(AnswerBox(S("OK"), [&] { Press(dialog, S("Сгенерировать")); }), S("Укажите ключевое поле таблицы."));
    QAbstractItemView* options = FindGridWithColumns(dialog, {S("Свойство"), S("Значение")});
    // A check row shows its box, not the "1" or "0" it keeps.
    const QModelIndex perms = FindItem(options, {S("Правка"), S("Использовать разрешения")});
    EXPECT_EQ(perms.siblingAtColumn(1).data().toString(), QString());
    EXPECT_TRUE(perms.siblingAtColumn(1).data(Qt::CheckStateRole).isValid());
    PickInItem(options, FindItem(options, {S("База данных"), S("Ключевое поле")}), S("Значение"),
               Listed(engine, "ID"));

    // Every field of the table, the category through its dictionary.
    OpenTab(dialog, S("Поля"));
    Press(dialog, S("Добавить все"));
    QAbstractItemView* fields = VisibleViews(dialog).value(0);
    EXPECT_EQ(ColumnTexts(fields, ColumnCaptions(fields).value(0)).size(), 3);
    Click(fields, FindItem(fields, {Listed(engine, "CATEGORY")}));
    QAbstractItemView* inspector = FindGridWithColumns(dialog, {S("Свойство"), S("Значение")});
    TypeIntoItem(inspector, FindItem(inspector, {S("Общие"), S("Подпись")}), S("Значение"), S("Категория"));
    PickInItem(inspector, FindItem(inspector, {S("Правка"), S("Элемент управления")}), S("Значение"),
               S("Поле со справочником"));
    PickInItem(inspector, FindItem(inspector, {S("Правка"), S("Источник строк")}), S("Значение"),
               S("Категории товаров"));
    PickInItem(inspector, FindItem(inspector, {S("Правка"), S("Присоединенный столбец")}), S("Значение"),
               S("NAME"));
    // Suppliers by name.
    Click(fields, FindItem(fields, {Listed(engine, "NAME")}));
    inspector = FindGridWithColumns(dialog, {S("Свойство"), S("Значение")});
    PickInItem(inspector, FindItem(inspector, {S("Общие"), S("Сортировка")}), S("Значение"), S("по возрастанию"));

    // OK names the provider's name last missing; with it the form is done.
    EXPECT_EQ(AnswerBox(S("OK"), [&] { Press(dialog, S("OK")); }), S("Укажите имя провайдера."));
    OpenTab(dialog, S("Общие"));
    TypeInto(dialog, S("Провайдер"), Provider);
    Press(dialog, S("OK"));
}

using FormsEditorJourney = TSiteJourney;

TEST_P(FormsEditorJourney, AFormOverATableTheDictionaryDoesNotDescribeYetShowsItsCategoriesByName) {
    MakeSuppliersTable(*site);
    NameTheTransactSQLDialect(*site);
    if (HasFatalFailure()) return;
    {
        TJourneyConsole admin(*site, S("admin"));
        QWidget* pane = admin.OpenInCatalogEditor(S("SHOP.SVR"));
        QAbstractItemView* tree = VisibleViews(pane).last();
        const TSqlEngine engine = GetParam();
        InModal([engine](QWidget* dialog) { DescribeTheForm(dialog, engine); },
                [&] { ChooseInItemMenu(tree, FindItem(tree, {S("Справочники")}), S("Добавить/Форма")); });
        FindItem(tree, {S("Справочники"), Document});
        Trigger(pane, S("Сохранить"));
        ASSERT_TRUE(site->CatalogPaths(ShopFile).contains(S("Справочники/") + Document))
            << site->CatalogPaths(ShopFile).join(u'\n').toStdString();
    }

    // The form at work: a supplier's category by its name, its key on the server.
    TJourneyConsole admin(*site, S("admin"));
    // The console comes back on the page it was left at: the editor's.
    PickInCombo(admin.Window(), S("Раздел"), S("Магазин"));
    QWidget* form = admin.Open(S("Магазин/Справочники/") + Document);
    const QString name = Listed(GetParam(), "NAME");
    QAbstractItemView* grid = FindGridWithColumns(form, {name, S("Категория")});
    const int row = Awaited([&] {
        const int found = RowWhere(grid, name, S("Бумажная фабрика"));
        if (found < 0) Fail(S("Нет поставщика «Бумажная фабрика»"), form);
        return found;
    });
    EXPECT_EQ(CellText(grid, row, S("Категория")), S("Тетради"));
    EXPECT_EQ(ColumnTexts(grid, name), (QStringList{S("Бумажная фабрика"), S("Канцтовары оптом")}));
    EXPECT_EQ(CellText(grid, RowWhere(grid, name, S("Канцтовары оптом")), S("Категория")), S("Ручки"));
    EXPECT_EQ(site->Value(Provider, S("ID"), S("2"), S("CATEGORY")), S("8"));
}

INSTANTIATE_TEST_SUITE_P(, FormsEditorJourney, ShopEngines(), ShopEngineName);

} // namespace
