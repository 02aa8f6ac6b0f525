// The administrator makes a package of the site's own catalog in the catalog editor ("Создать
// дистрибутив..."), goes on editing the catalog and saves it, and runs the Installer over the
// package: while the catalog is open in the editor the Installer leaves it alone and says why;
// closed there, it proposes "Обновить", asks before replacing the newer catalog, naming it, and
// keeps the replaced one in the update folder; installed twice, the site still has one catalog
// file, which the server lists once. The catalog is a file of the server's folder, not of the
// database: the journey is walked on SQLite only.

#include "support/DemoClient.h"
#include "support/JourneyConsole.h"
#include "support/JourneyTexts.h"
#include "support/SiteJourney.h"

#include "fmSetupWizard.h"

#include <corelib/ConsoleIntf.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/TaggedVariants.h>
#include <coreui/QzBtnsPnl.h>
#include <rpc/Dispatch.h>
#include <testing/ItemViews.h>
#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QAbstractItemView>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace journey;

namespace {

const QString Folder = S("Поставки после дистрибутива");

// The files of the catalogs folder named Shop.svr in any case.
QStringList ShopSpellings(TJourneySite& site) {
    QStringList same;
    for (const QString& entry : QDir(site.Path(S("Contents"))).entryList(QDir::Files))
        if (entry.compare(S("shop.svr"), Qt::CaseInsensitive) == 0) same << entry;
    return same;
}

// The copies of Shop.svr the installations kept in the update folder, oldest first.
QList<QByteArray> KeptCatalogs(TJourneySite& site) {
    QStringList paths;
    for (QDirIterator it(site.Path(S("Update")), {S("Shop.svr")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        paths << it.next();
    paths.sort();
    QList<QByteArray> copies;
    for (const QString& path : paths) {
        QFile file(path);
        copies << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return copies;
}

// The Installer's window at its list of the folder's packages, as the user gets there: the folder
// typed, "Далее >>" until the analysis has listed them.
void ReachList(TfmSetupWizard& wizard, const QString& folder) {
    wizard.show();
    while (wizard.PageHolder()->ActivePage() != wizard.pgRoot)
        Press(&wizard, S("Далее >>"));
    TypeKeys(wizard.edFolder, folder);
    Press(&wizard, S("Далее >>"));
    Awaited([&] {
        if (wizard.PageHolder()->ActivePage() != wizard.pgList)
            Fail(S("Список приложений не показан"), &wizard);
        return true;
    });
}

using InstallerJourney = TSiteJourney;

TEST_P(InstallerJourney, TheSitesOwnCatalogInstalledTwiceStaysOneFileAndNewerWorkIsAskedForAndKept) {
    const QString packages = site->Path(S("Пакеты/"));
    ASSERT_TRUE(QDir().mkpath(packages));
    TDemoClient lister(site->Server());
    lister.LoginOnOwnLine(S("admin"), TJourneySite::AdminPassword, false);
    TJourneyConsole admin(*site, S("admin"));
    QWidget* pane = admin.OpenInCatalogEditor(S("SHOP.SVR"));
    QAbstractItemView* tree = VisibleViews(pane).last();
    InModal(
        [&](QWidget* dialog) {
            WhenModal([](QWidget* box) {
                EXPECT_EQ(BoxText(box), S("Дистрибутив приложения создан."));
                Press(box, S("OK"));
            });
            AnswerFileDialog(dialog, packages + S("Shop.app"));
        },
        [&] { Trigger(admin.Window(), S("Редактор содержания/Создать дистрибутив...")); });
    const QString package = packages + S("Shop.app");
    ASSERT_TRUE(QFileInfo::exists(package));
    const QByteArray packaged = site->Server().Read(S("Contents/Shop.svr"));
    {
        // The package was made an hour ago: what is saved now is newer work.
        QFile file(package);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    InModal(
        [](QWidget* properties) {
            TypeInto(properties, S("Заголовок"), Folder);
            Press(properties, S("OK"));
        },
        [&] { ChooseInItemMenu(tree, FindItem(tree, {S("Справочники")}), S("Новая корневая папка...")); });
    PressKeys(tree, QKeySequence(Qt::CTRL | Qt::Key_S));
    ASSERT_TRUE(site->CatalogPaths(S("Shop.svr")).contains(Folder));
    const QByteArray edited = site->Server().Read(S("Contents/Shop.svr"));

    // Open in the editor under its lock: the Installer leaves it alone and says why.
    {
        TfmSetupWizard wizard;
        ReachList(wizard, packages);
        ASSERT_EQ(wizard.RowCount(), 1);
        EXPECT_EQ(wizard.lvPackages->topLevelItem(0)->text(2), S("Будет обновлено"));
        EXPECT_EQ(wizard.lvPackages->topLevelItem(0)->text(3), S("SHOP.APP"));
        const QString refused = AnswerBox(S("OK"), [&] { Press(&wizard, S("Далее >>")); });
        EXPECT_EQ(refused,
                  S("Приложение «Магазин» не установлено: файл содержания Shop.svr открыт для редактирования "
                    "в редакторе содержания; закройте его там и повторите установку."));
        EXPECT_EQ(wizard.pgFinish->Header().Subtitle().Text(), SNothingDoneText);
        Press(&wizard, S("Готово"));
    }
    EXPECT_EQ(site->Server().Read(S("Contents/Shop.svr")), edited);
    Trigger(admin.Window(), S("Редактор содержания/Закрыть"));

    // Closed there: "Обновить", then the question naming the newer catalog; the package's copy
    // replaces it and the edited one is kept in the update folder.
    const auto install = [&](const QString& answer) {
        TfmSetupWizard wizard;
        ReachList(wizard, packages);
        if (wizard.RowCount() != 1) Fail(S("Не одна строка в списке"), &wizard);
        QStringList offered;
        WhenShown(
            [&] { return wizard.pmActions->isVisible() ? static_cast<QWidget*>(wizard.pmActions) : nullptr; },
            [&](QWidget* menu) {
                for (QAction* action : static_cast<QMenu*>(menu)->actions())
                    offered << action->text();
                for (QAction* action : static_cast<QMenu*>(menu)->actions())
                    if (action->text() == S("Обновить")) action->trigger();
                static_cast<QMenu*>(menu)->close();
            });
        // The row's button, captioned with the application, opens its choices.
        Press(wizard.lvPackages, S("Магазин"));
        WaitUntil([&] { return !offered.isEmpty(); });
        EXPECT_EQ(offered, (QStringList{S("Обновить"), S("Удалить"), S("Пропустить")}));
        QString asked;
        if (answer.isEmpty()) {
            Press(&wizard, S("Далее >>"));
        } else {
            asked = AnswerBox(answer, [&] { Press(&wizard, S("Далее >>")); });
        }
        EXPECT_EQ(wizard.PageHolder()->ActivePage(), wizard.pgFinish);
        const QString subtitle = wizard.pgFinish->Header().Subtitle().Text();
        Press(&wizard, S("Готово"));
        return std::make_pair(asked, subtitle);
    };
    const auto [asked, subtitle] = install(S("Да"));
    EXPECT_TRUE(
        asked.startsWith(S("На этом компьютере есть файлы новее, чем их копии в дистрибутиве «Магазин»:\n"
                           "Shop.svr\n")))
        << asked.toStdString();
    EXPECT_EQ(subtitle, SInstalledText);
    EXPECT_EQ(ShopSpellings(*site), QStringList{S("Shop.svr")});
    EXPECT_EQ(KeptCatalogs(*site), QList<QByteArray>{edited});
    EXPECT_FALSE(site->CatalogPaths(S("Shop.svr")).contains(Folder)) << "the package's copy is installed";

    // Twice over: nothing newer now, no question; still one catalog, which the server lists once.
    const auto [again, subtitleAgain] = install(QString());
    EXPECT_EQ(again, QString());
    EXPECT_EQ(subtitleAgain, SInstalledText);
    EXPECT_EQ(ShopSpellings(*site), QStringList{S("Shop.svr")});
    EXPECT_EQ(KeptCatalogs(*site).size(), 2);
    std::vector<TDispArg> args{TDispArg::ByRef(Variant()), TDispArg(Variant(int(ctDefault))),
                               TDispArg(Variant(false))};
    DispatchCall(lister.Session().Server(), S("GetContentsList"), args);
    QStringList listed;
    VarArrayToStrings(args[0].value, listed);
    EXPECT_EQ(listed.filter(S("SHOP.SVR")), QStringList{S("SHOP.SVR")});
    EXPECT_FALSE(site->CatalogPaths(S("Shop.svr")).isEmpty());
    Q_UNUSED(packaged);
}

INSTANTIATE_TEST_SUITE_P(, InstallerJourney, ::testing::Values(TSqlEngine::SQLite), ShopEngineName);

} // namespace
