// The setup wizard over real package files in a temporary folder: which packages get a row and
// with which action and status, the navigation, installing and removing for real, the finish
// tree, and closing while the analysis worker runs.

#include "fmSetupWizard.h"

#include "support/PackageFolder.h"

#include <catalog/CatalogEditMark.h>
#include <catalog/QzAppFolder.h>
#include <corelib/ConsoleSettings.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogAnswers.h>
#include <coreui/QzDialogs.h>
#include <registry/TRegistry.h>
#include <variant/SysUtils.h>

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSemaphore>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <atomic>

namespace {

// Fixed ids that differ in the last digit. Registry keys and backup folders are named by id, so
// each test can tell one package's traces from another's.
const TGUID AppA = TGUID::Parse("{6E1F0A10-3C2B-4D5E-8F70-91A2B3C4D5E1}");
const TGUID AppB = TGUID::Parse("{6E1F0A10-3C2B-4D5E-8F70-91A2B3C4D5E2}");
const TGUID AppC = TGUID::Parse("{6E1F0A10-3C2B-4D5E-8F70-91A2B3C4D5E3}");
const TGUID AppD = TGUID::Parse("{6E1F0A10-3C2B-4D5E-8F70-91A2B3C4D5E4}");

class SetupWizardTest : public PackageFolder {};

// Reads column 0 in display order, taking a row number of the wizard to be the index of the
// top-level item.
QStringList Captions(const TfmSetupWizard& wizard) {
    QStringList captions;
    for (int row = 0; row < wizard.RowCount(); ++row)
        captions << wizard.lvPackages->topLevelItem(row)->text(0);
    return captions;
}

// Column 0 holds the caption, 1 the hint, 2 the status or the reason, 3 the file name in upper
// case. The row has to exist, because topLevelItem returns null for any other.
QString Cell(const TfmSetupWizard& wizard, int row, int column) {
    return wizard.lvPackages->topLevelItem(row)->text(column);
}

// Compares the whole caption and returns null when no item has it, which one test uses to show
// that an item is not offered. The menu has to be prepared for the row first.
QAction* MenuItem(const TfmSetupWizard& wizard, const QString& caption) {
    for (QAction* action : wizard.pmActions->actions())
        if (action->text() == caption) return action;
    return nullptr;
}

// Sets the modification time, which decides the order of the rows and whether a catalog counts as
// newer than its package.
void SetAge(const QString& path, const QDateTime& time) {
    QFile file(path);
    // ReadWrite keeps the content; opening with WriteOnly alone would truncate the file before its
    // time is changed.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

QStringList TopLevel(const QTreeWidget& tree) {
    QStringList texts;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        texts << tree.topLevelItem(i)->text(0);
    return texts;
}

QStringList AllTexts(const QTreeWidget& tree) {
    QStringList texts;
    // The iterator visits children as well as top-level items. It accepts only a non-const tree,
    // hence the cast; nothing is changed through it.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tree)); *it; ++it)
        texts << (*it)->text(0);
    return texts;
}

TEST_F(SetupWizardTest, AFolderWithoutPackagesShowsThePanelTextAndKeepsNextDisabled) {
    WriteFile(Distrib() + u"readme.txt", "not a package");
    TfmSetupWizard wizard;
    wizard.show();
    // The install root and the registry base exist: the welcome page is skipped from then on.
    EXPECT_FALSE(wizard.pgWelcome->isEnabled());
    ASSERT_TRUE(ReachList(wizard));
    EXPECT_EQ(wizard.RowCount(), 0);
    // isVisibleTo asks whether the widget would show if the wizard did, so the answer does not
    // depend on the window being on the screen.
    EXPECT_FALSE(wizard.lvPackages->isVisibleTo(&wizard));
    EXPECT_TRUE(wizard.lbNoPackages->isVisibleTo(&wizard));
    EXPECT_EQ(wizard.lbNoPackages->text(), SNoPackages);
    EXPECT_FALSE(wizard.NextButton()->Enabled());
    EXPECT_TRUE(wizard.BackButton()->Visible() && wizard.BackButton()->Enabled());
    // GoNext is called directly, past the disabled button, and still must not leave the list.
    wizard.GoNext();
    EXPECT_EQ(wizard.PageHolder()->ActivePage(), wizard.pgList);
    // Nothing chosen: closing asks nothing (a box would find no answer and fail).
    TQzDialogAnswerScope answers(std::vector<TQzDialogAnswer>{});
    EXPECT_TRUE(wizard.close());
    EXPECT_TRUE(answers.Requests().empty());
}

// A package gets a row only when the type stored in it fits its extension: installations in .app,
// updates in .upd. Of the five files the two mismatched ones are dropped, and the unreadable one
// keeps a row because its type cannot be told.
TEST_F(SetupWizardTest, OnlyPackagesOfTheirListsTypeGetARowOlderFilesFirst) {
    const QString newest = WritePackage({QStringLiteral("b.app"), QStringLiteral("Приложение"), AppA});
    WritePackage({QStringLiteral("wrong.upd"), QStringLiteral("Установка под видом обновления"), AppB});
    WritePackage({QStringLiteral("wrong.app"), QStringLiteral("Обновление под видом установки"), AppC,
                  0x01000000, itUpdate});
    const QString older =
        WritePackage({QStringLiteral("a.upd"), QStringLiteral("Обновление"), AppD, 0x01000000, itUpdate});
    WriteFile(Distrib() + u"broken.app", "QzAppContents but nothing after it");
    // The files are written within moments of each other, so the order is set by hand: a.upd two
    // days old, b.app one day, broken.app just written. That gives rows 0, 1 and 2.
    SetAge(older, QDateTime::currentDateTime().addDays(-2));
    SetAge(newest, QDateTime::currentDateTime().addDays(-1));

    TfmSetupWizard wizard;
    ASSERT_TRUE(ReachList(wizard));
    // The file that does not read is listed too, newest, with its reason.
    EXPECT_EQ(Captions(wizard), QStringList({QStringLiteral("Обновление"), QStringLiteral("Приложение"), SDamagedPackage}));
    EXPECT_TRUE(Cell(wizard, 2, 2).startsWith(QStringLiteral("Дистрибутив повреждён"))) << Cell(wizard, 2, 2).toStdString();
    EXPECT_EQ(Cell(wizard, 0, 3), QStringLiteral("A.UPD"));
    EXPECT_EQ(Cell(wizard, 1, 1), QStringLiteral("Примечание к Приложение"));
    EXPECT_EQ(Cell(wizard, 1, 2), QStringLiteral("Будет установлено"));
    EXPECT_TRUE(wizard.lvPackages->isVisibleTo(&wizard));
    EXPECT_TRUE(wizard.NextButton()->Enabled());
    // Install is bold, the notes italic and navy.
    EXPECT_TRUE(wizard.lvPackages->topLevelItem(1)->font(0).bold());
    EXPECT_TRUE(wizard.lvPackages->topLevelItem(1)->font(2).italic());
    EXPECT_EQ(wizard.lvPackages->topLevelItem(1)->foreground(2).color(), QColor(0, 0, 0x80));
}

// Each case records a different state of the same application and checks the action proposed, the
// status text, the menu and the "Далее >>" button. The package itself stays at version 0x01000000
// throughout.
TEST_F(SetupWizardTest, TheRegistryDecidesTheDefaultActionStatusAndWhetherRemovalIsOffered) {
    // A date is a count of days and a time a fraction of a day, so their sum is one moment.
    const double date = EncodeDate(2026, 3, 14) + EncodeTime(9, 26, 53, 0);
    const TFormatSettings& fs = FormatSettings();
    // Built from the current format settings instead of a fixed text, so the expectation holds
    // whatever date format the machine uses.
    const QString installedAt =
        QStringLiteral("Установлено ") + FormatDateTime(fs.ShortDateFormat + u' ' + fs.LongTimeFormat, date);
    struct Case {
        const char* name;
        int recordedVersion; // -1: no Version value, -2: no key
        double recordedDate;
        TAppSetupAction action;
        QString status;
        bool removable;
    };
    // An equal or higher recorded version means skip, with removal offered. A lower one, such as
    // 0x00090000 against 0x01000000, means install, and so does a key that has no version. A
    // record without a date changes only the status text.
    const Case cases[] = {
        {"newer installed", 0x02000000, date, saIgnore, installedAt, true},
        {"same installed", 0x01000000, date, saIgnore, installedAt, true},
        {"installed without a date", 0x01000000, 0, saIgnore, QStringLiteral("Дата установки не известна"),
         true},
        {"older installed", 0x00090000, date, saInstall, QStringLiteral("Будет установлено"), false},
        {"key without a version", -1, date, saInstall, QStringLiteral("Будет установлено"), false},
        {"not installed", -2, 0, saInstall, QStringLiteral("Будет установлено"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole branch is deleted, so the record of the previous case cannot decide this one.
        TRegistry(HKEY_LOCAL_MACHINE).DeleteKey(TDeskClientSettings::GetRegistryBase(3));
        WritePackage({QStringLiteral("app.app"), QStringLiteral("Приложение"), AppA});
        // -2 writes no key at all, while -1 is passed on and makes a key without a Version value.
        if (c.recordedVersion != -2) RecordInstalled(AppA, itInstall, c.recordedVersion, c.recordedDate);
        TfmSetupWizard wizard;
        ASSERT_TRUE(ReachList(wizard));
        ASSERT_EQ(wizard.RowCount(), 1);
        EXPECT_EQ(wizard.RowPackage(0)->Action(), c.action);
        EXPECT_EQ(Cell(wizard, 0, 2), c.status);
        // With a single row, skipping it leaves nothing to do, and the button is disabled.
        EXPECT_EQ(wizard.NextButton()->Enabled(), c.action != saIgnore);
        wizard.PrepareActionMenu(0);
        EXPECT_EQ(MenuItem(wizard, QStringLiteral("Удалить"))->isEnabled(), c.removable);
        EXPECT_TRUE(MenuItem(wizard, QStringLiteral("Установить"))->isEnabled());
        EXPECT_TRUE(MenuItem(wizard, c.action == saIgnore ? QStringLiteral("Пропустить")
                                                          : QStringLiteral("Установить"))
                        ->isChecked());
        // These cases start as skipped with the button disabled, so choosing removal has to enable
        // it as well as restyle the row.
        if (c.removable) {
            MenuItem(wizard, QStringLiteral("Удалить"))->trigger();
            EXPECT_EQ(Cell(wizard, 0, 2), QStringLiteral("Будет удалено"));
            EXPECT_TRUE(wizard.lvPackages->topLevelItem(0)->font(0).strikeOut());
            EXPECT_TRUE(wizard.NextButton()->Enabled());
            MenuItem(wizard, QStringLiteral("Установить"))->trigger();
            EXPECT_EQ(Cell(wizard, 0, 2), QStringLiteral("Будет установлено"));
        } else {
            // These start as an installation; skipping the only row empties the status and
            // disables the button again.
            MenuItem(wizard, QStringLiteral("Пропустить"))->trigger();
            EXPECT_EQ(Cell(wizard, 0, 2), QString());
            EXPECT_FALSE(wizard.NextButton()->Enabled());
        }
    }
}

TEST_F(SetupWizardTest, BackFromTheListLeadsToTheFolderAndNextRerunsTheAnalysis) {
    WritePackage({QStringLiteral("one.app"), QStringLiteral("Первое"), AppA});
    TfmSetupWizard wizard;
    ASSERT_TRUE(ReachList(wizard));
    ASSERT_EQ(wizard.RowCount(), 1);
    // One step back passes over the analysis page straight to the folder. The welcome page is
    // disabled, so there is nothing before it and the back button is hidden.
    wizard.GoBack();
    EXPECT_EQ(wizard.PageHolder()->ActivePage(), wizard.pgRoot);
    EXPECT_FALSE(wizard.BackButton()->Visible());
    EXPECT_TRUE(wizard.NextButton()->Enabled());

    // Added while the wizard stands on the folder page, so it can only show up if the folder is
    // read again.
    WritePackage({QStringLiteral("two.app"), QStringLiteral("Второе"), AppB});
    // The checks that follow run before WaitForList turns the event loop: the old row is already
    // gone and neither button can be used while the worker runs.
    wizard.GoNext();
    EXPECT_EQ(wizard.PageHolder()->ActivePage(), wizard.pgAnalysis);
    EXPECT_EQ(wizard.RowCount(), 0);
    EXPECT_FALSE(wizard.NextButton()->Enabled());
    EXPECT_FALSE(wizard.BackButton()->Enabled());
    ASSERT_TRUE(WaitForList(wizard));
    // Two and not three: the row of the first analysis was not kept beside its new one.
    EXPECT_EQ(wizard.RowCount(), 2);
    EXPECT_EQ(wizard.lvPackages->topLevelItemCount(), 2);
}

// The folder analysed last is offered at the next start, from the user's settings; once it is
// gone, the installation root is offered again.
TEST_F(SetupWizardTest, TheFolderAnalysedLastIsOfferedAtTheNextStart) {
    {
        // Each wizard lives in its own block, so the first is destroyed before the next one reads
        // the settings. Nothing is installed; reaching the list is enough for the folder to be
        // remembered.
        TfmSetupWizard first;
        EXPECT_EQ(first.edFolder->text(), DeskClientSettings().GetInstallRoot());
        ASSERT_TRUE(ReachList(first));
    }
    {
        TfmSetupWizard next;
        EXPECT_EQ(next.edFolder->text(), Distrib());
        // The folder in the edit field and the one the wizard works with have to agree from the
        // start.
        EXPECT_EQ(next.PackageFolder(), Distrib());
    }
    ASSERT_TRUE(QDir(Distrib()).removeRecursively());
    TfmSetupWizard afterwards;
    EXPECT_EQ(afterwards.edFolder->text(), DeskClientSettings().GetInstallRoot());
}

// Removes one application and installs another in a single pass, then checks the disk, the
// registry and the finish tree. Both packages are real, so the installed files come out of the
// package file.
TEST_F(SetupWizardTest, InstallsAndRemovesForRealAndListsRemovalsAboveInstallations) {
    const QString removed =
        WritePackage({QStringLiteral("old.app"), QStringLiteral("Старое"), AppA, 0x01000000, itInstall});
    WritePackage({QStringLiteral("new.app"), QStringLiteral("Новое"), AppB, 0x01000000, itInstall,
                  QStringLiteral("new.txt"), QStringLiteral("new.dll")});
    // The older file gets row 0, the row for which removal is chosen below.
    SetAge(removed, QDateTime::currentDateTime().addDays(-1));
    // Recorded in the package's own version, which by default would be skipped, so the removal has
    // to be chosen explicitly.
    RecordInstalled(AppA, itInstall, 0x01000000, Now());
    // An installation's catalog file has the package's name with the extension .svr: old.app gives
    // old.svr. It is placed by hand here, as the old application was never really installed.
    const QString oldCatalog = DeskClientSettings().GetCommonFullPath(1) + u"old.svr";
    WriteFile(oldCatalog, "the catalog the old installation wrote");

    TfmSetupWizard wizard;
    ASSERT_TRUE(ReachList(wizard));
    ASSERT_EQ(Captions(wizard), QStringList({QStringLiteral("Старое"), QStringLiteral("Новое")}));
    wizard.ChooseAction(0, saUninstall);
    // Both the removal and the installation are done by the time this returns, so the results are
    // checked without waiting.
    wizard.GoNext();

    ASSERT_EQ(wizard.PageHolder()->ActivePage(), wizard.pgFinish);
    EXPECT_FALSE(wizard.BackButton()->Visible());
    EXPECT_FALSE(wizard.NextButton()->Visible());
    EXPECT_EQ(wizard.ExitButton()->Caption(), QStringLiteral("Готово"));
    // Default and Cancel together let both Enter and Esc end the wizard.
    EXPECT_TRUE(wizard.ExitButton()->Default() && wizard.ExitButton()->Cancel());
    // Removed: the key and the catalog file.
    EXPECT_FALSE(KeyExists(AppA, itInstall));
    EXPECT_FALSE(QFileInfo::exists(oldCatalog));
    // Installed: the files, the catalog file, the key.
    EXPECT_TRUE(QFileInfo::exists(DeskClientSettings().GetPaths(fdHelp) + u"new.txt"));
    EXPECT_TRUE(QFileInfo::exists(DeskClientSettings().GetCommonFullPath(1) + u"new.svr"));
    EXPECT_TRUE(KeyExists(AppB, itInstall));

    // The groups have a fixed order, removals first, and only groups with something in them
    // appear.
    EXPECT_EQ(TopLevel(*wizard.tvFinish), QStringList({SRemovedGroup, SInstalledGroup}));
    QTreeWidgetItem* removedGroup = wizard.tvFinish->topLevelItem(0);
    ASSERT_EQ(removedGroup->childCount(), 1);
    // A removed application is named with its package file in upper case; an installed one by its
    // caption alone.
    EXPECT_EQ(removedGroup->child(0)->text(0), QStringLiteral("Старое (OLD.APP)"));
    EXPECT_TRUE(removedGroup->child(0)->font(0).italic());
    EXPECT_TRUE(removedGroup->font(0).underline());
    QTreeWidgetItem* installedGroup = wizard.tvFinish->topLevelItem(1);
    ASSERT_EQ(installedGroup->childCount(), 1);
    EXPECT_EQ(installedGroup->child(0)->text(0), QStringLiteral("Новое"));
    EXPECT_TRUE(installedGroup->child(0)->font(0).bold());
    EXPECT_TRUE(installedGroup->isExpanded());
    const QStringList texts = AllTexts(*wizard.tvFinish);
    EXPECT_TRUE(texts.contains(QStringLiteral("new.txt")));
    EXPECT_TRUE(texts.contains(AppFolderText(aftRegFiles)));
    // The library's registration does not exist here: it is named as not done, by its file's name
    // and not by the folder it went to.
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& text) {
        return text.startsWith(QStringLiteral("Регистрация \"new.dll\" не выполнена"));
    })) << texts.join(u'|').toStdString();
    // Every node of the tree is checked, so a full path in any message would be noticed.
    for (const QString& text : texts) EXPECT_FALSE(text.contains(u'/')) << text.toStdString();
    // The package's installed tree is kept beside its backups.
    QString backups = DeskClientSettings().GetCommonFullPath(int(TDeskValue::UpdateDir)) + GUIDToString(AppB);
    EXPECT_TRUE(QFileInfo::exists(backups + u"/new.tree"));

    // On the finish page the work is done; with no answers prepared, a confirmation box would fail
    // the test.
    TQzDialogAnswerScope answers(std::vector<TQzDialogAnswer>{});
    EXPECT_TRUE(wizard.close());
}

// The files of the catalogs folder named `name` in any case.
QStringList CatalogSpellings(const QString& name) {
    // The folder is listed instead of probed by name, because the spelling as stored is what
    // matters and a case-sensitive file system can hold several at once.
    QStringList same;
    for (const QString& entry : QDir(DeskClientSettings().GetCommonFullPath(1)).entryList(QDir::Files))
        if (entry.compare(name, Qt::CaseInsensitive) == 0) same << entry;
    return same;
}

// The copies of `name` the installations kept, oldest first: their contents.
QList<QByteArray> KeptCopies(const TGUID& id, const QString& name) {
    const QString folder =
        DeskClientSettings().GetCommonFullPath(int(TDeskValue::UpdateDir)) + GUIDToString(id);
    QStringList paths;
    // Each installation keeps its copies in a subfolder of its own under the application's id,
    // hence the search through subfolders.
    for (QDirIterator it(folder, {name}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        paths << it.next();
    // In the order of their folders' names, as a file manager lists them: a second installation
    // in the same second has the first one's name with "-2" after it.
    std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
        return QFileInfo(a).dir().dirName() < QFileInfo(b).dir().dirName();
    });
    QList<QByteArray> copies;
    for (const QString& path : paths) {
        QFile file(path);
        // A copy that cannot be opened still adds an empty entry, so the number of copies stays
        // right and the comparison fails on its content.
        copies << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return copies;
}

// Gives empty bytes for a file that does not exist or does not open, so a comparison with real
// content fails there.
QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A package of the site's own catalog, installed over it twice: one catalog file stays, whatever
// the case the package names it in; "Обновить" is proposed; a catalog edited since the package
// was made is replaced only after a question naming it, and each replaced catalog is kept in the
// backup folder of its installation; a catalog a console edits, or one the folder holds in
// several spellings, is left alone with a message.
TEST_F(SetupWizardTest, TheSitesOwnCatalogIsUpdatedInPlaceAndNewerWorkIsAskedForAndKept) {
    const QString package = WritePackage({QStringLiteral("Shop.app"), QStringLiteral("Магазин"), AppA});
    const QString catalog = DeskClientSettings().GetCommonFullPath(1) + u"Shop.svr";
    WriteFile(catalog, "the site's catalog as it was");
    // Two days old against the package's one day: the catalog is older than the package and may be
    // replaced without a question.
    SetAge(catalog, QDateTime::currentDateTime().addDays(-2));
    SetAge(package, QDateTime::currentDateTime().addDays(-1));
    {
        TfmSetupWizard wizard;
        ASSERT_TRUE(ReachList(wizard));
        ASSERT_EQ(wizard.RowCount(), 1);
        EXPECT_EQ(Cell(wizard, 0, 2), QStringLiteral("Будет обновлено"));
        wizard.PrepareActionMenu(0);
        EXPECT_NE(MenuItem(wizard, QStringLiteral("Обновить")), nullptr);
        EXPECT_EQ(MenuItem(wizard, QStringLiteral("Установить")), nullptr);
        TQzDialogAnswerScope answers(std::vector<TQzDialogAnswer>{});
        wizard.GoNext();
        EXPECT_TRUE(answers.Requests().empty()) << "the site's catalog is older than the package";
        EXPECT_EQ(wizard.PageHolder()->ActivePage(), wizard.pgFinish);
        EXPECT_EQ(wizard.pgFinish->Header().Subtitle().Text(), SInstalledText);
    }
    EXPECT_EQ(CatalogSpellings(QStringLiteral("shop.svr")), QStringList{QStringLiteral("Shop.svr")});
    EXPECT_NE(Bytes(catalog), QByteArray("the site's catalog as it was"));
    // The copy was taken before the catalog was overwritten, and it holds the old text.
    EXPECT_EQ(KeptCopies(AppA, QStringLiteral("Shop.svr")),
              QList<QByteArray>{"the site's catalog as it was"});

    // Edited since: the second installation asks, naming the file; "Нет" keeps it.
    const QByteArray installed = Bytes(catalog);
    // Writing gives the file the present time, a day later than the package's, and that makes it
    // the newer one.
    WriteFile(catalog, "edited after the package was made");
    // Runs a fresh wizard with one prepared answer and returns the text of the first box. An empty
    // string means that the list was not as expected or that nothing was asked, and the callers'
    // comparisons then fail.
    const auto installAgain = [&](const TQzDialogAnswer& answer) {
        TfmSetupWizard wizard;
        if (!ReachList(wizard) || wizard.RowCount() != 1) return QString();
        // The application is installed by now, and one recorded in the same version is skipped by
        // default, so the installation is chosen outright.
        wizard.ChooseAction(0, saInstall);
        TQzDialogAnswerScope answers({answer});
        wizard.GoNext();
        EXPECT_EQ(wizard.PageHolder()->ActivePage(), wizard.pgFinish);
        return answers.Requests().empty() ? QString() : answers.Requests()[0].Text;
    };
    const QString asked = installAgain(TQzDialogAnswer::Press(QStringLiteral("Нет")));
    // The line breaks around the name show that the file stands on a line of its own in the
    // question.
    EXPECT_TRUE(asked.contains(QStringLiteral("новее")) && asked.contains(QStringLiteral("\nShop.svr\n")))
        << asked.toStdString();
    EXPECT_EQ(Bytes(catalog), QByteArray("edited after the package was made"));
    // "Нет" changed nothing, so the same question comes again; this time the catalog is replaced
    // by the package's.
    EXPECT_EQ(installAgain(TQzDialogAnswer::Press(QStringLiteral("Да"))), asked);
    EXPECT_EQ(Bytes(catalog), installed);
    // Two copies after three runs: the refused one replaced nothing and so kept nothing.
    EXPECT_EQ(KeptCopies(AppA, QStringLiteral("Shop.svr")),
              (QList<QByteArray>{"the site's catalog as it was", "edited after the package was made"}));

    // A console edits it: the installation leaves it alone and says why.
    WriteFile(catalog, "edited in the catalog editor");
    {
        // The test holds the mark an open editor would hold. It lives only in this block, because
        // the next step expects a different refusal.
        TCatalogEditMark editing(catalog);
        // Without the mark in hand the installation would meet no obstacle and the message below
        // could not be tested.
        ASSERT_TRUE(editing.TryHold());
        const QString refused = installAgain(TQzDialogAnswer::Enter());
        EXPECT_EQ(refused,
                  QStringLiteral("Приложение «Магазин» не установлено: файл содержания Shop.svr открыт для "
                                 "редактирования в редакторе содержания; закройте его там и повторите "
                                 "установку."));
    }
    EXPECT_EQ(Bytes(catalog), QByteArray("edited in the catalog editor"));

    // Three spellings of it: which is meant cannot be told; nothing is written.
    WriteFile(DeskClientSettings().GetCommonFullPath(1) + u"SHOP.SVR", "upper");
    // With "Shop.svr" from before this makes three files, which takes a case-sensitive file
    // system; elsewhere the writes would fall on one file.
    WriteFile(DeskClientSettings().GetCommonFullPath(1) + u"shop.svr", "lower");
    const QString ambiguous = installAgain(TQzDialogAnswer::Enter());
    // The message lists the names by character code, capitals before small letters: SHOP.SVR,
    // Shop.svr, shop.svr.
    EXPECT_EQ(ambiguous,
              QStringLiteral("Приложение «Магазин» не установлено: в папке содержания есть несколько файлов "
                             "с именем Shop.svr, различающихся только регистром букв (SHOP.SVR, Shop.svr, "
                             "shop.svr); оставьте один из них и повторите установку."))
        << ambiguous.toStdString();
    EXPECT_EQ(CatalogSpellings(QStringLiteral("shop.svr")).size(), 3);
    // The file whose spelling matches the package exactly is not preferred; it stays untouched
    // like the others.
    EXPECT_EQ(Bytes(catalog), QByteArray("edited in the catalog editor"));
}

// The text of a selected row stands out from its highlight, in the window in front or not.
TEST_F(SetupWizardTest, ASelectedRowIsReadWhetherTheWindowIsActiveOrNot) {
    WritePackage({QStringLiteral("a.app"), QStringLiteral("Приложение"), AppA});
    TfmSetupWizard wizard;
    wizard.show();
    ASSERT_TRUE(ReachList(wizard));
    QTreeWidgetItem* item = wizard.lvPackages->topLevelItem(0);
    wizard.lvPackages->setCurrentItem(item);
    for (const bool active : {true, false}) {
        SCOPED_TRACE(active ? "active" : "inactive");
        // A copy of the palette: choosing its colour group decides which colours are read below
        // and leaves the widget alone.
        QPalette palette = wizard.lvPackages->palette();
        palette.setCurrentColorGroup(active ? QPalette::Active : QPalette::Inactive);
        // What the cells of "Имя файла" and "Заметки" are painted with when selected.
        const QColor back = palette.color(QPalette::Highlight);
        const QColor text = palette.color(QPalette::HighlightedText);
        const auto lightness = [](const QColor& c) { return c.lightness(); };
        // Lightness runs from 0 to 255. White text (255) on navy (64) differs by 191 and passes;
        // two middle tones would not.
        EXPECT_GT(std::abs(lightness(back) - lightness(text)), 100)
            << back.name().toStdString() << " / " << text.name().toStdString();
        // And the picture agrees: the file name's cell holds pixels far from its background.
        const QRect cell = wizard.lvPackages->visualItemRect(item).intersected(
            QRect(wizard.lvPackages->header()->sectionViewportPosition(3), 0,
                  wizard.lvPackages->header()->sectionSize(3), 10000));
        // The item's rectangle spans the whole row; cut to section 3 it leaves the file name's
        // cell. The height of 10000 merely keeps the cut from limiting the row vertically.
        const QImage seen = wizard.lvPackages->viewport()->grab(cell).toImage();
        // Sampled two pixels from the left edge at half height, where the background is expected
        // and not a letter.
        const QColor ground = seen.pixelColor(2, seen.height() / 2);
        int far = 0;
        for (int y = 0; y < seen.height(); ++y)
            for (int x = 0; x < seen.width(); ++x)
                if (std::abs(seen.pixelColor(x, y).lightness() - ground.lightness()) > 100) ++far;
        // More than five such pixels are asked for, so a stray one at an edge does not pass for
        // text.
        EXPECT_GT(far, 5) << "ground " << ground.name().toStdString();
    }
    // The row is still set to be installed, so closing asks for confirmation.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Press(QStringLiteral("Да"))});
    wizard.close();
}

TEST_F(SetupWizardTest, AnEntryNamedOutsideItsFolderIsRefusedAndNothingLeavesTheRoot) {
    // The entry belongs to the Help folder, and its name climbs three levels up from there.
    const QString hostile = WriteRawPackage(QStringLiteral("hostile.app"), AppC, "../../../outside.txt");
    WritePackage({QStringLiteral("good.app"), QStringLiteral("Хорошее"), AppD, 0x01000000, itInstall,
                  QStringLiteral("good.txt")});
    // Made the older file so that it is handled first; the good package then shows that a refusal
    // does not stop the rest.
    SetAge(hostile, QDateTime::currentDateTime().addDays(-1));
    TfmSetupWizard wizard;
    ASSERT_TRUE(ReachList(wizard));
    ASSERT_EQ(wizard.RowCount(), 2);

    // One answer for one expected message. A second box, for the good package for instance, would
    // find none and fail the test.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    wizard.GoNext();
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Text, QStringLiteral("Ошибка чтения файла hostile.app!"));
    // The next package is installed all the same; the refused one left no file anywhere.
    EXPECT_EQ(wizard.PageHolder()->ActivePage(), wizard.pgFinish);
    EXPECT_TRUE(QFileInfo::exists(DeskClientSettings().GetPaths(fdHelp) + u"good.txt"));
    // Searches the test's whole folder, in case the file landed somewhere other than where its
    // name points.
    QDirIterator it(Path(QString()), {QStringLiteral("outside.txt")}, QDir::Files,
                    QDirIterator::Subdirectories);
    EXPECT_FALSE(it.hasNext());
    // The exact target is checked too, as it may lie above the folder searched. From a/b/c/Help/
    // the name resolves to a/outside.txt.
    EXPECT_FALSE(
        QFileInfo::exists(QDir::cleanPath(DeskClientSettings().GetPaths(fdHelp) + u"../../../outside.txt")));
    // A refused package must not be recorded as installed either.
    EXPECT_FALSE(KeyExists(AppC, itInstall));
}

// Holds the worker at its second file, closes the window once with "Нет" and once with "Да", and
// checks that the second close ends the worker before it returns.
TEST_F(SetupWizardTest, ClosingMidAnalysisAsksThenCancelsAndJoinsTheWorker) {
    // Four files, so that index 1 has files both before and after it and the analysis is truly in
    // the middle.
    for (int i = 0; i < 4; ++i)
        WritePackage({QStringLiteral("p%1.app").arg(i), QStringLiteral("Пакет %1").arg(i),
                      StringToGUID(QStringLiteral("{6E1F0A10-3C2B-4D5E-8F70-91A2B3C4D5F%1}").arg(i))});
    // The semaphore and the flag are used from the worker's thread. Declared before the wizard,
    // they are destroyed after it and so outlive the worker.
    QSemaphore reached;
    std::atomic<bool> passedTheHold{false};
    auto wizard = std::make_unique<TfmSetupWizard>();
    // The window hands its worker over here, early enough for the hook to be in place before the
    // files are read.
    wizard->AnalysisStarting = [&](TAnalysisThread& worker) {
        worker.BeforeFile = [&reached, &worker, &passedTheHold](int index) {
            if (index != 1) return;
            reached.release();
            // Held here until the window cancels: the worker is mid-analysis when it closes.
            while (!worker.Cancelled())
                QThread::yieldCurrentThread();
            // Reached only after a cancel, so the flag tells a cancelled worker from one that was
            // never held.
            passedTheHold = true;
        };
    };
    wizard->show();
    wizard->edFolder->setText(Distrib());
    // The window opens on the welcome page, so this step leads to the folder page and the next one
    // starts the analysis.
    wizard->GoNext(); // the installation root
    wizard->GoNext();
    ASSERT_EQ(wizard->PageHolder()->ActivePage(), wizard->pgAnalysis);
    // Blocks this thread without running events; the worker has to reach the hook on its own. The
    // limit of 60 seconds keeps a worker that never gets there from hanging the test.
    ASSERT_TRUE(reached.tryAcquire(1, 60000));

    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(QStringLiteral("Нет"))});
        EXPECT_FALSE(wizard->close());
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text,
                  QStringLiteral("Установка еще не завершена!\nВыйти из программы?"));
        // The refused close must leave the worker running and not cancel it in advance.
        EXPECT_TRUE(wizard->Analysing());
    }
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(QStringLiteral("Да"))});
        EXPECT_TRUE(wizard->close());
        EXPECT_EQ(answers.Requests().size(), 1u);
    }
    EXPECT_FALSE(wizard->Analysing());
    // Read as soon as close has returned, with no further waiting: the worker had already left the
    // hold by then.
    EXPECT_TRUE(passedTheHold);
    // What the worker queued before it stopped reaches a window that no longer listens to it.
    QCoreApplication::processEvents();
    // A late result would have moved the wizard to the list; it stays on the analysis page.
    EXPECT_EQ(wizard->PageHolder()->ActivePage(), wizard->pgAnalysis);
    wizard.reset();
    // Runs the loop once more with the window destroyed, so that anything still queued for it
    // would show itself here.
    QCoreApplication::processEvents();
}

// An installation proposed by default already counts as a choice, so the list asks before closing
// although the user touched nothing.
TEST_F(SetupWizardTest, ClosingWithAChoiceMadeAsksOnTheListButNotOnTheFinishPage) {
    WritePackage({QStringLiteral("app.app"), QStringLiteral("Приложение"), AppA});
    TfmSetupWizard wizard;
    wizard.show();
    ASSERT_TRUE(ReachList(wizard));
    // The scope covers the whole test with a single "Нет". Neither the installation nor the second
    // close has an answer left, so both must pass without a box.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Press(QStringLiteral("Нет"))});
    EXPECT_FALSE(wizard.close());
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Text, QStringLiteral("Выйти из программы?"));
    EXPECT_EQ(answers.Requests()[0].Caption, RSConfirm);
    wizard.GoNext();
    ASSERT_EQ(wizard.PageHolder()->ActivePage(), wizard.pgFinish);
    EXPECT_TRUE(wizard.close());
    // Still the one request from the list: closing the finish page added none.
    EXPECT_EQ(answers.Requests().size(), 1u);
}

} // namespace
