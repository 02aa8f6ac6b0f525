// The administrator keeps the data dictionary in step with the shop's database: admin opens
// "Каталог базы данных" of the server's page, which shows the shop's connection and its tables at
// once, synchronises it with the database of the engine the connection uses, reads the Russian
// captions still there, and saves it; the file the server holds then describes every table and
// field as it did before, captions, types, keys and options. On SQLite and on PostgreSQL, which reports the
// names in lower case.

#include "support/JourneyTexts.h"
#include "support/JourneyConsole.h"
#include "support/SiteJourney.h"

#include <dataset/ClientDataSet.h>
#include <dataset/Fields.h>
#include <testing/ItemViews.h>
#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QAbstractItemView>
#include <QDateTime>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <map>

using namespace journey;

namespace {

// What the dictionary file of the server describes: for each table its description, key and
// options, then its fields in their order with caption, type and format.
std::map<QString, QString> Described(const QString& file) {
    TClientDataSet tables;
    tables.LoadFromFile(file);
    auto* nested = dynamic_cast<TDataSetField*>(tables.FindField(S("adoDBFields")));
    if (!nested) return {};
    TDataSet& fields = *nested->NestedDataSet();
    const auto text = [](TDataSet& row, std::initializer_list<const char*> names) {
        QStringList values;
        for (const char* name : names)
            values << row.FieldByName(QString::fromLatin1(name))->AsString();
        return values.join(u'|');
    };
    std::map<QString, QString> described;
    for (tables.First(); !tables.Eof(); tables.Next()) {
        QString& lines = described[tables.FieldByName(S("NAME"))->AsString()];
        lines = text(tables, {"DESCR", "KEYFIELD", "USEGUIDKEY", "USEPARTITIONS", "USEPERMISSIONS", "USEPOSTING"});
        std::map<int, QString> byNumber;
        for (fields.First(); !fields.Eof(); fields.Next())
            byNumber[fields.FieldByName(S("NUM"))->AsInteger()] = text(fields, {"NAME", "CAPTION", "TYPE", "DDLTYPE"});
        for (const auto& [number, line] : byNumber)
            lines += u'\n' + QString::number(number) + u' ' + line;
    }
    return described;
}

using DataDictionaryJourney = TSiteJourney;

TEST_P(DataDictionaryJourney, ASyncWithTheShopKeepsEveryDescription) {
    const QString file = site->Path(S("DB/DEMO.xml"));
    const std::map<QString, QString> before = Described(file);
    ASSERT_EQ(before.count(S("goods")), 1u);
    ASSERT_EQ(before.count(S("MDDOCS")), 1u);
    const QDateTime installed = QFileInfo(file).lastModified();

    TJourneyConsole admin(*site, S("admin"));
    QWidget* pane = WaitForWindow(S("Содержание"));
    PickInCombo(pane, S("Раздел"), S("Сервер Приложений"));
    QAbstractItemView* servers = VisibleViews(pane).last();
    DoubleClick(servers, FindItem(servers, {S("Демо")}));
    QWidget* dictionary = admin.Open(S("Демо/Каталог базы данных"));

    // The page shows the shop's connection and its tables without a pick.
    EXPECT_EQ(FieldText(FindField(dictionary, S("База данных"))), S("DEMO"));
    QAbstractItemView* tables = FindGridWithColumns(dictionary, {S("Таблицы")});
    EXPECT_GE(RowWhere(tables, S("Таблицы"), S("goods")), 0) << RowTexts(tables).join(u'\n').toStdString();

    // The synchronisation offers the engine the shop's connection really uses, and no other.
    const QString engine = GetParam() == TSqlEngine::PostgreSQL ? S("PostgreSQL") : S("SQLite");
    EXPECT_FALSE(IsEnabled(dictionary, S("Синхронизация/ORACLE")));
    const QString asked = AnswerBox(S("Да"), [&] { Trigger(dictionary, S("Синхронизация/") + engine); });
    EXPECT_EQ(asked, S("Синхронизировать каталог с базой данных?"));
    Settle();

    // The goods' fields keep their Russian captions and the dictionary's spelling.
    SelectRow(tables, S("Таблицы"), S("goods"));
    OpenTab(dictionary, S("Поля"));
    QAbstractItemView* fields = FindGridWithColumns(dictionary, {S("Имя поля"), S("Заголовок")});
    const int name = RowWhere(fields, S("Имя поля"), S("NAME"));
    ASSERT_GE(name, 0) << RowTexts(fields).join(u'\n').toStdString();
    EXPECT_EQ(CellText(fields, name, S("Заголовок")), S("Наименование"));
    EXPECT_EQ(RowWhere(fields, S("Имя поля"), S("name")), -1) << RowTexts(fields).join(u'\n').toStdString();

    const QString save = AnswerBox(S("Да"), [&] { Trigger(dictionary, S("Сохранить")); });
    EXPECT_EQ(save, S("Записать \"DEMO.xml\" на сервер?"));
    Settle();

    // The server's file, written anew, describes what it described, as it did.
    EXPECT_GT(QFileInfo(file).lastModified(), installed);
    const std::map<QString, QString> after = Described(file);
    for (const auto& [table, description] : before) {
        ASSERT_EQ(after.count(table), 1u) << table.toStdString();
        EXPECT_EQ(after.at(table).toStdString(), description.toStdString());
    }
    admin.Close(dictionary);
}

INSTANTIATE_TEST_SUITE_P(, DataDictionaryJourney, ShopEngines(), ShopEngineName);

} // namespace
