// The HTML documentation of the demo catalog as its reader meets it: headings and texts in
// Russian, the types of parameters named, the fields of a form without columns of its own listed
// from its query, modules named by their kind rather than a window's class, and a folder that
// cannot be written left as it was. The names a query gives its fields, read from its text.

#include "HTMLDoc.h"
#include "HtmlPages.h"
#include "QueryFields.h"

#include <DemoCatalog.h>

#include <corelib/CodePages.h>
#include <variant/Exceptions.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The text a reader sees: markup, listings and entities gone, blanks squeezed.
QString Seen(QString html) {
    static const QRegularExpression listing(QStringLiteral("<pre>.*?</pre>"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    html.remove(listing).replace(tag, QStringLiteral(" "));
    html.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "))
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return html.simplified();
}

// The texts of the elements the generator heads things with: section headings and table headers.
QStringList Headings(const QString& html) {
    static const QRegularExpression heading(
        QStringLiteral("<p class=\"Header1\">(.*?)</p>|<th[^>]*>(.*?)</th>"),
        QRegularExpression::DotMatchesEverythingOption);
    QStringList headings;
    for (auto it = heading.globalMatch(html); it.hasNext();) {
        const auto match = it.next();
        headings << Seen(match.captured(1) + match.captured(2));
    }
    return headings;
}

// The text of the section headed `heading` up to the next heading.
QString Section(const QString& html, const QString& heading) {
    const QString start = QStringLiteral("<p class=\"Header1\">%1</p>").arg(heading);
    const qsizetype at = html.indexOf(start);
    if (at < 0) return QString();
    const qsizetype end = html.indexOf(QStringLiteral("<p class=\"Header1\">"), at + start.size());
    return Seen(html.mid(at + start.size(), end < 0 ? -1 : end - at - start.size()));
}

class DemoCatalogHtmlDoc : public ::testing::Test {
protected:
    void SetUp() override {
        catalog = MakeDemoCatalog();
        THTMLDoc generator(*catalog, dir.path());
        // The names the console's registered windows and runners give (ModuleKindCaption).
        generator.ModuleKindName = [](const QString& module) {
            static const std::map<QString, QString> kinds{
                {U("TfrmMDTreeSelector.class"), U("Выбор из дерева")},
                {U("TfrmMDTreeBrowser.class"), U("Дерево записей")},
                {U("Hello.pas"), U("Формы сценариев")}};
            const auto found = kinds.find(module);
            return found == kinds.end() ? QString() : found->second;
        };
        generator.Execute();
        for (QDirIterator it(dir.path(), {U("*.html")}, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString file = it.next();
            pages[QDir(dir.path()).relativeFilePath(file)] = Page(file);
        }
    }

    // The page whose title ends with " - " and `caption` (a node's), or starts with `caption`
    // (a field's or a step's).
    QString PageTitled(const QString& caption) const {
        for (const auto& [file, html] : pages)
            if (html.contains(U(" - %1</title>").arg(caption)) ||
                html.contains(U("<title>%1</title>").arg(caption)))
                return html;
        return QString();
    }

    QTemporaryDir dir;
    std::unique_ptr<TQzContents> catalog;
    std::map<QString, QString> pages;
};

TEST_F(DemoCatalogHtmlDoc, HeadingsAndTextsAreRussian) {
    ASSERT_GT(pages.size(), 50u);
    // The words the pages once printed of their own.
    static const QRegularExpression english(QStringLiteral(
        "\\b(Description|Type|Input|Fields|Actions|Module|not found|none|asc|desc|Spin|Error)\\b"));
    // Headings hold no Latin letters but the acronyms the system uses.
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]+"));
    const QStringList acronyms{U("GUID"), U("MDI"), U("OK"), U("SQL")};
    for (const auto& [file, html] : pages) {
        const QString seen = Seen(html);
        const auto word = english.match(seen);
        EXPECT_FALSE(word.hasMatch()) << file.toStdString() << ": " << word.captured().toStdString();
        EXPECT_FALSE(seen.contains(U("неизвестно!"))) << file.toStdString();
        EXPECT_FALSE(seen.contains(U("Поле даных"))) << file.toStdString();
        for (const QString& heading : Headings(html))
            for (auto it = latin.globalMatch(heading); it.hasNext();) {
                const QString found = it.next().captured();
                EXPECT_TRUE(acronyms.contains(found)) << file.toStdString() << ": " << heading.toStdString();
            }
    }
}

TEST_F(DemoCatalogHtmlDoc, ParametersFieldsAndModulesSayWhatTheyAre) {
    // The orders' journal: its period typed as dates, entered by hand; its columns' headings.
    const QString journal = PageTitled(U("Журнал заказов"));
    ASSERT_FALSE(journal.isEmpty());
    const QString params = Section(journal, U("Параметры"));
    EXPECT_TRUE(params.contains(U("DFROM Дата Ввод 01.01.2000 С даты"))) << params.toStdString();
    EXPECT_TRUE(params.contains(U("DTO Дата Ввод"))) << params.toStdString();
    EXPECT_TRUE(Section(journal, U("Поля"))
                    .startsWith(U("Заголовок Поле данных Скрытое Формат отображения Итоги "
                                  "Описание Тип Формат отображения")))
        << Section(journal, U("Поля")).toStdString();

    // A form without columns of its own lists the fields of its query.
    const QString sections = PageTitled(U("Разделы товаров"));
    ASSERT_FALSE(sections.isEmpty());
    EXPECT_EQ(Section(sections, U("Поля")), U("Форма показывает все поля своего запроса: Имя ID TNAME"));

    // A field's sorting in words.
    const QString orderDate = PageTitled(U("ORDER_DATE"));
    EXPECT_EQ(Section(orderDate, U("Сортировка")), U("по убыванию"));

    // Modules by their kind; a window's class shows nowhere.
    EXPECT_EQ(Section(PageTitled(U("Выбор категории")), U("Модуль")), U("Выбор из дерева"));
    EXPECT_EQ(Section(PageTitled(DemoScriptFormCaption), U("Модуль")), U("Формы сценариев: Hello.pas"));
    EXPECT_EQ(Section(PageTitled(U("Пользователи")), U("Модуль")), U("Окно консоли"));
    EXPECT_TRUE(Seen(pages.at(U("Modules/Index.html"))).contains(U("Выбор категории Выбор из дерева")));
    for (const auto& [file, html] : pages)
        EXPECT_FALSE(html.contains(U(".class"), Qt::CaseInsensitive)) << file.toStdString();
}

TEST(CatalogHtmlDocFolder, AFolderThatCannotBeWrittenIsLeftAsItWas) {
    const std::unique_ptr<TQzContents> catalog = MakeDemoCatalog();
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).filePath(U("Справка магазина"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Where the pictures' folder should go there is a file: the kinds' folders are made first.
    QFile blocker(QDir(folder).filePath(U("Images")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    THTMLDoc generator(*catalog, folder);
    try {
        generator.Execute();
        FAIL() << "the run went through";
    } catch (const EWriteError& e) {
        EXPECT_EQ(e.Message(),
                  U("Не удается записать HTML-документацию в папку «Справка магазина». Проверьте, что "
                    "папка доступна для записи и на диске есть место."));
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{U("Images")});
}

TEST(QueryFields, TheSelectListNamesItsFields) {
    const std::pair<const char*, QStringList> cases[] = {
        {"select ID, PARENTID, NAME from categories", {U("ID"), U("PARENTID"), U("NAME")}},
        {"SELECT DISTINCT g.ID, g.NAME AS TITLE FROM goods g", {U("ID"), U("TITLE")}},
        {"select ID, (select g.PRICE from goods g where g.ID = orders.GOODS) as PRICE, QTY * PRICE SUM from "
         "orders",
         {U("ID"), U("PRICE"), U("SUM")}},
        {"select count(*) cnt, max(a, b), 'x, y' as LABEL from t", {U("cnt"), U("max(a, b)"), U("LABEL")}},
        {"select \"Имя поля\", [Цена] from t -- , HIDDEN\n", {U("Имя поля"), U("Цена")}},
        {"select case when a > 0 then 1 else 0 end from t", {U("case when a > 0 then 1 else 0 end")}},
        {"select * from goods", {}},
        {"select g.*, c.NAME from goods g join categories c on c.ID = g.CATEGORY", {}},
        {"update goods set QTY = 0", {}},
        {"", {}}};
    for (const auto& [sql, names] : cases)
        EXPECT_EQ(SelectListNames(U(sql)), names) << sql;
}

} // namespace
