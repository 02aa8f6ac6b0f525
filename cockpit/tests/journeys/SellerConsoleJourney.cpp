// What the seller's console shows her, and where her own files go. Her role's catalog decides
// what she sees: the shop without the administrator's folder "Транзит" and his "Цены и остатки
// (администратор)", no page of the server's administration or of the catalog editor, and no form
// designer, on the console's first start and on the next one; the administrator's console shows
// them, the designer's menu once, on both starts as well. The spreadsheet report she runs and the
// chart she saves go to her documents folder, and the box names the file, never a folder, with
// "Открыть папку" beside "OK".

#include "support/JourneyConsole.h"
#include "support/JourneyTexts.h"

#include <testing/ItemViews.h>
#include <testing/JourneyRecord.h>
#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace journey;

namespace {

const QString Designer = S("Дизайнер форм");
const QString ServerPage = S("Сервер Приложений");
const QString EditorPage = S("Редактор содержания");
// The administrator's folder and page of the shop, as the pane shows them.
const QStringList AdministratorsNodes = {S("Магазин/Транзит"),
                                         S("Магазин/Сервис/Цены и остатки (администратор)")};
// Commands only an administrator has: the catalog editor's and the designer's.
const QStringList AdministratorsCommands = {S("Открыть приложение..."), S("Новое приложение..."),
                                            S("Новая форма"), S("Открыть форму...")};

// The titles of the console's main menu bar the user sees, in their order.
QStringList MenuTitles(QWidget* console) {
    QStringList titles;
    auto* main = qobject_cast<QMainWindow*>(console);
    if (!main || !main->menuBar()) return titles;
    for (QAction* action : main->menuBar()->actions())
        if (action->isVisible() && !action->isSeparator()) titles << Plain(action->text());
    return titles;
}

// The pages the catalog pane offers in its chooser "Раздел".
QStringList PaneSections(QWidget* console) {
    auto* chooser = qobject_cast<QComboBox*>(InputOf(FindField(console, S("Раздел"))));
    if (!chooser) Fail(S("У содержания нет списка «Раздел»"), console);
    QStringList sections;
    for (int i = 0; i < chooser->count(); ++i)
        sections << Plain(chooser->itemText(i));
    return sections;
}

// The visible commands of the console whose text is one of `texts`.
QStringList VisibleCommands(QWidget* console, const QStringList& texts) {
    QStringList shown;
    for (QAction* action : Actions(console))
        if (action->isVisible() && texts.contains(Plain(action->text()))) shown << Plain(action->text());
    shown.removeDuplicates();
    return shown;
}

// Whether the pane shows the node at `path`.
bool PaneShows(TJourneyConsole& console, const QString& path) {
    const TQuietProbe probe;
    try {
        console.Select(path);
        return true;
    } catch (const TStepFailed&) {
        return false;
    }
}

// What one start of the console shows `user`, checked against what the user may use.
void CheckConsoleOf(TJourneySite& site, const QString& user, int start) {
    SCOPED_TRACE(QStringLiteral("%1, запуск %2").arg(user).arg(start).toStdString());
    const bool admin = user == u"admin";
    TJourneyConsole console(site, user);
    QWidget* main = console.Window();
    const QStringList menus = MenuTitles(main);
    EXPECT_EQ(menus.count(Designer), admin ? 1 : 0) << menus.join(S(" · ")).toStdString();
    const QStringList sections = PaneSections(main);
    EXPECT_EQ(sections.contains(ServerPage), admin) << sections.join(S(" · ")).toStdString();
    EXPECT_EQ(sections.contains(EditorPage), admin) << sections.join(S(" · ")).toStdString();
    const QStringList commands = VisibleCommands(main, AdministratorsCommands);
    if (admin)
        EXPECT_TRUE(commands.contains(S("Новая форма"))) << commands.join(S(" · ")).toStdString();
    else
        EXPECT_TRUE(commands.isEmpty()) << commands.join(S(" · ")).toStdString();
    // The shop's own documents show to both; the administrator's only to him.
    EXPECT_TRUE(PaneShows(console, S("Магазин/Сервис/Закрытие дня")));
    for (const QString& path : AdministratorsNodes)
        EXPECT_EQ(PaneShows(console, path), admin) << path.toStdString();
}

TEST(SellerConsoleJourney, TheSellersConsoleShowsWhatHerRoleMayUse) {
    TJourneySite site;
    // The role's catalog on the server holds none of the administrator's nodes; his holds them.
    const QStringList sellers = site.CatalogPaths(S("SHOP.SVR"), S("ivanova"));
    const QStringList administrators = site.CatalogPaths(S("SHOP.SVR"));
    ASSERT_TRUE(sellers.contains(S("Справочники/Товары"))) << sellers.join(u',').toStdString();
    for (const QString& path : AdministratorsNodes) {
        const QString inCatalog = path.section(u'/', 1);
        EXPECT_FALSE(sellers.contains(inCatalog)) << inCatalog.toStdString();
        EXPECT_TRUE(administrators.contains(inCatalog)) << inCatalog.toStdString();
    }
    // The seller and the administrator take turns on one desktop, twice each: each start finds
    // the layout the other left.
    for (int start = 1; start <= 2; ++start)
        for (const QString& user : {S("ivanova"), S("admin")})
            CheckConsoleOf(site, user, start);
}

TEST(SellerConsoleJourney, TheSellersReportsGoToHerDocumentsAndNoBoxNamesAFolder) {
    TJourneySite site;
    const QDir documents(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    ASSERT_TRUE(documents.exists()) << documents.path().toStdString();
    TJourneyConsole console(site, S("ivanova"));

    // The spreadsheet report: no window, a workbook in her documents folder, a box that names it.
    const QString report = S("Журнал заказов в Excel");
    console.Select(S("Магазин/Отчеты/") + report);
    QAbstractItemView* pane = nullptr;
    for (QWidget* window : VisibleWindows())
        for (QAbstractItemView* view : VisibleViews(window))
            if (view->currentIndex().isValid() && Plain(view->currentIndex().data().toString()) == report)
                pane = view;
    ASSERT_NE(pane, nullptr);
    QString told;
    InModal(
        [&](QWidget* box) {
            told = BoxText(box);
            EXPECT_NE(FindButton(box, S("Открыть папку")), nullptr);
            Press(box, S("OK"));
        },
        [&] { DoubleClick(pane, pane->currentIndex()); });
    EXPECT_TRUE(
        told.startsWith(S("Отчет «Журнал заказов в Excel» записан в файл «Журнал заказов в Excel.xlsx»")))
        << told.toStdString();
    EXPECT_FALSE(told.contains(u'/')) << told.toStdString();
    EXPECT_FALSE(told.contains(documents.path())) << told.toStdString();
    EXPECT_TRUE(QFileInfo(documents.filePath(report + S(".xlsx"))).size() > 0)
        << documents.entryList(QDir::Files).join(u',').toStdString();
    for (const char* installation : {"Reports", "Temp"})
        EXPECT_FALSE(
            QFileInfo::exists(site.Path(QString::fromLatin1(installation) + u'/' + report + S(".xlsx"))))
            << installation;

    // The chart, saved with "Записать в файл...": proposed in her documents folder under the
    // view's name, and kept there.
    const QString chartCaption = S("Продажи по категориям");
    QWidget* chart = console.Open(S("Магазин/Отчеты/") + chartCaption);
    InModal(
        [&](QWidget* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_TRUE(files);
            EXPECT_EQ(files->directory().absolutePath(), documents.absolutePath());
            EXPECT_EQ(files->selectedFiles(), QStringList{documents.absoluteFilePath(chartCaption)});
            AnswerFileDialog(dialog, documents.absoluteFilePath(chartCaption + S(".chart")), S("Диаграммы"));
        },
        [&] { Trigger(console.Window(), S("Записи/Записать в файл...")); });
    EXPECT_GT(QFileInfo(documents.filePath(chartCaption + S(".chart"))).size(), 0);
    console.Close(chart);
}

} // namespace
