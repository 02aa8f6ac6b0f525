// The HTML documentation of a catalog: what an empty catalog gives, that every link and picture
// of a catalog with one node of each documented kind leads to a file the run wrote, the
// navigation between pages, that catalog text never becomes markup, that the pages are in code
// page 1251, and that the generator only reads the catalog and writes nothing outside its folder.

#include "HTMLDoc.h"
#include "HtmlPages.h"

#include "support/MDSampleNodes.h"
#include "support/ScenarioSample.h"

#include <catalog/QzContentsRoot.h>
#include <catalog/QzReportTree.h>
#include <corelib/CodePages.h>
#include <corelib/ConsoleIntf.h>
#include <corelib/QzParams.h>
#include <corelib/QzPvdCol.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QByteArray Saved(TCustomQzContents& catalog) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    catalog.SaveToStream(buffer);
    return buffer.data();
}

// The href and src targets of a page.
QStringList Links(const QString& page) {
    QStringList links;
    static const QRegularExpression attribute(QStringLiteral("(?:href|src)=\"([^\"]*)\""));
    for (auto it = attribute.globalMatch(page); it.hasNext();)
        links << it.next().captured(1);
    return links;
}

// The target of the navigation link `name` (the template's first one of the three).
QString Navigation(const QString& page, const QString& picture) {
    static const QRegularExpression link(QStringLiteral("<a href=\"([^\"]*)\"><img src=\"[^\"]*Images/(\\w+)\\.gif\""));
    for (auto it = link.globalMatch(page); it.hasNext();) {
        const auto match = it.next();
        if (match.captured(2) == picture) return match.captured(1);
    }
    return QString();
}

class CatalogHtmlDoc : public ::testing::Test {
protected:
    // A catalog with one node of each documented kind besides the sample's forms and scenario: a
    // module, a report with two providers, and a table whose caption and SQL hold markup.
    void FillCatalog() {
        catalog.SetCaption(U("Торговля"));
        catalog.SetHint(U("Документы & <отчёты>"));
        sample = FillMDSample(catalog);
        scenario = FillScenarioSample(catalog, sample);
        TQzContentsRootNode* root = catalog.GetRootNode();
        module = root->AddModule(nullptr, U("Касса"), U("Касса магазина"), drmModal);
        module->SetModuleName(U("Kassa.pas"));
        report = static_cast<TQzReportNode*>(
            root->AddDocumentNode(nullptr, &TQzReportNode::StaticClass(), U("Продажи по дням"), QString()));
        report->SetReportKind(1);
        report->SetIsMultiProviders(true);
        report->Providers()->Add()->SetProviderName(U("pvdSales"));
        report->Providers()->Add()->SetProviderName(U("pvdDays"));
        hostile = static_cast<TMDTableNode*>(
            root->AddDocumentNode(nullptr, &TMDTableNode::StaticClass(), U("<b>Жирный</b> & Co"), QString()));
        hostile->SetCommandText(U("select * from t where a < b and c > 'x<y'"));
    }

    QString Out(const QString& relative) const { return QDir(dir.path()).filePath(relative); }
    // The folder of the table form captioned `caption`, relative to the output folder.
    QString TableFolder(const QString& caption) const {
        for (int n = 1; n < 20; ++n)
            if (Page(Out(U("Tables/Table%1/Index.html").arg(n))).contains(U("<title>%1 - %2</title>").arg(catalog.GetCaption(), caption)))
                return U("Tables/Table%1/").arg(n);
        return QString();
    }

    void Run() {
        THTMLDoc generator(catalog, dir.path());
        generator.Execute();
    }

    QTemporaryDir dir;
    TQzContents catalog;
    MDSample sample;
    ScenarioSample scenario;
    TCustomQzDocumentNode* module = nullptr;
    TQzReportNode* report = nullptr;
    TMDTableNode* hostile = nullptr;
};

TEST_F(CatalogHtmlDoc, AnEmptyCatalogGivesTheIndexFoldersAndImagesAndNoListPages) {
    catalog.SetCaption(U("Пустое приложение"));
    Run();
    const QString index = Page(Out(U("Index.html")));
    for (const char* kind : {"Формы", "Запросы", "Процедуры", "Модули", "Сценарии", "Отчеты"})
        EXPECT_TRUE(index.contains(U("<p class=\"Base\">%1&nbsp;(0)</p>").arg(U(kind)))) << kind;
    EXPECT_FALSE(index.contains(U("s/Index.html")));
    EXPECT_TRUE(index.contains(U("<title>Пустое приложение</title>")));
    for (const QString& word : {U("Table"), U("View"), U("ExtView"), U("Proc"), U("Module"), U("Macros"),
                                U("Report"), U("Unknown")}) {
        EXPECT_TRUE(QFileInfo(Out(word + U("s"))).isDir()) << word.toStdString();
        EXPECT_FALSE(QFileInfo::exists(Out(word + U("s/Index.html")))) << word.toStdString();
    }
    QFile css(Out(U("VORNAHTMLDoc.css")));
    ASSERT_TRUE(css.open(QIODevice::ReadOnly));
    EXPECT_TRUE(css.readAll().contains("#c1e4fe"));
    for (const char* picture : {"GOINDEX", "GOPREV", "GONEXT", "NO", "YES"}) {
        const QImage image(Out(U("Images/%1.gif").arg(U(picture))));
        EXPECT_EQ(image.size(), QSize(16, 16)) << picture;
    }
    // The folder pictures, then one per registered document type.
    for (int i = 0; i < 3 + ConsoleDocTypes().Count(); ++i)
        EXPECT_FALSE(QImage(Out(U("Images/NodeType%1.bmp").arg(i))).isNull()) << i;
}

TEST_F(CatalogHtmlDoc, EveryLinkOfACatalogWithEachKindLeadsToAWrittenFile) {
    FillCatalog();
    Run();
    int pages = 0, links = 0;
    for (QDirIterator it(dir.path(), {U("*.html")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString file = it.next();
        ++pages;
        for (const QString& link : Links(Page(file))) {
            ++links;
            ASSERT_FALSE(link.contains(u'\\')) << file.toStdString() << ": " << link.toStdString();
            const QString target = QDir::cleanPath(QFileInfo(file).absolutePath() + u'/' + link);
            EXPECT_TRUE(QFileInfo::exists(target)) << file.toStdString() << " -> " << link.toStdString();
            EXPECT_TRUE(target.startsWith(QDir(dir.path()).absolutePath())) << link.toStdString();
        }
    }
    EXPECT_GT(pages, 12);
    EXPECT_GT(links, 100);

    // The pages of each documented kind, and of the fields and steps.
    for (const char* page : {"Tables/Index.html", "Views/Index.html", "Procs/Index.html", "Modules/Index.html",
                             "Macross/Index.html", "Reports/Index.html", "Tables/Table1/Index.html",
                             "Views/View1/Index.html", "Procs/Proc1.html", "Modules/Module1.html",
                             "Macross/Macros1/Index.html", "Reports/Report1.html"})
        EXPECT_TRUE(QFileInfo::exists(Out(U(page)))) << page;
    const QString table = TableFolder(sample.table->GetText());
    ASSERT_FALSE(table.isEmpty());
    ASSERT_GT(sample.table->Columns()->Count(), 1);
    for (int k = 0; k < sample.table->Columns()->Count(); ++k)
        EXPECT_TRUE(QFileInfo::exists(Out(table + U("Field%1.html").arg(k)))) << k;
    // Every step that is neither a comment nor a group has a page.
    EXPECT_TRUE(QFileInfo::exists(Out(U("Macross/Macros1/Action%1.html")
                                          .arg(scenario.scenario->Actions()->AbsoluteIndex(scenario.message)))));
    const QString reportPage = Page(Out(U("Reports/Report1.html")));
    EXPECT_TRUE(reportPage.contains(U("Провайдеры"))) << reportPage.toStdString();
    EXPECT_TRUE(reportPage.contains(U("pvdSales<br>pvdDays")));

    // Navigation: a list page leads back to the index and on to its first node; a node's first
    // page back to its list; the last node of the last kind to the catalog's index.
    const QString tables = Page(Out(U("Tables/Index.html")));
    EXPECT_EQ(Navigation(tables, U("GOPREV")), U("../Index.html"));
    EXPECT_EQ(Navigation(tables, U("GONEXT")), U("Table1/Index.html"));
    const QString firstTable = Page(Out(U("Tables/Table1/Index.html")));
    EXPECT_EQ(Navigation(firstTable, U("GOPREV")), U("../Index.html"));
    EXPECT_EQ(Navigation(firstTable, U("GOINDEX")), U("../Index.html"));
    const QString view = Page(Out(U("Views/View1/Index.html")));
    EXPECT_EQ(Navigation(view, U("GOPREV")), U("../../Views/Index.html"));
    EXPECT_EQ(Navigation(view, U("GONEXT")), U("../../Procs/Index.html"));
    const QString lastReport = Page(Out(U("Reports/Report1.html")));
    EXPECT_EQ(Navigation(lastReport, U("GOINDEX")), U("Index.html"));
    EXPECT_EQ(Navigation(lastReport, U("GONEXT")), U("../Index.html"));
    // The fields of a table form: the first back to the form, each to the next, the last on to
    // the form's next page.
    const int last = sample.table->Columns()->Count() - 1;
    EXPECT_EQ(Navigation(Page(Out(table + U("Field0.html"))), U("GOPREV")), U("Index.html"));
    EXPECT_EQ(Navigation(Page(Out(table + U("Field0.html"))), U("GONEXT")), U("Field1.html"));
    EXPECT_EQ(Navigation(Page(Out(table + U("Field%1.html").arg(last))), U("GONEXT")),
              Navigation(Page(Out(table + U("Index.html"))), U("GONEXT")));
}

TEST_F(CatalogHtmlDoc, MarkupInACaptionAndALessThanInSqlShowAsText) {
    FillCatalog();
    Run();
    QString page;
    for (int n = 1; n < 10 && page.isEmpty(); ++n)
        if (const QString candidate = Page(Out(U("Tables/Table%1/Index.html").arg(n)));
            candidate.contains(U("Жирный")))
            page = candidate;
    ASSERT_FALSE(page.isEmpty());
    EXPECT_TRUE(page.contains(U("&lt;b&gt;Жирный&lt;/b&gt; &amp; Co")));
    EXPECT_FALSE(page.contains(U("<b>Жирный</b>")));
    EXPECT_TRUE(page.contains(U("&lt;")));
    EXPECT_FALSE(page.contains(U("a < b")));
    EXPECT_FALSE(page.contains(U("c > '")));
    const QString index = Page(Out(U("Index.html")));
    EXPECT_TRUE(index.contains(U("Документы &amp; &lt;отчёты&gt;")));
    EXPECT_TRUE(Page(Out(U("Tables/Index.html"))).contains(U("&lt;b&gt;Жирный&lt;/b&gt;")));
}

TEST_F(CatalogHtmlDoc, PagesAreInCodePage1251WithOtherCharactersAsReferences) {
    catalog.SetCaption(U("Склад ✓"));
    Run();
    QFile file(Out(U("Index.html")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains(StrToCp1251(U("Склад"))));
    EXPECT_TRUE(bytes.contains("&#10003;"));
    EXPECT_TRUE(bytes.contains("charset=windows-1251"));
}

TEST_F(CatalogHtmlDoc, TheGeneratorOnlyReadsTheCatalogAndAFailureStopsTheRun) {
    FillCatalog();
    const QByteArray before = Saved(catalog);
    Run();
    EXPECT_EQ(Saved(catalog), before);

    // A folder that cannot be made ends the run with the reason; the catalog is as it was.
    QTemporaryDir other;
    QFile blocker(QDir(other.path()).filePath(U("Tables")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    THTMLDoc failing(catalog, other.path());
    EXPECT_THROW(failing.Execute(), Exception);
    EXPECT_EQ(Saved(catalog), before);
    EXPECT_FALSE(QFileInfo::exists(QDir(other.path()).filePath(U("Index.html"))));

    // No folder: refused before anything is written.
    EXPECT_THROW(THTMLDoc(catalog, QString()), Exception);
    EXPECT_THROW(THTMLDoc(catalog, U("   ")), Exception);
}

} // namespace
