// The setup wizard over real package files in a temporary folder: which packages get a row and
// with which action and status, the navigation, installing and removing for real, the finish
// tree, and closing while the analysis worker runs.

#include "fmSetupWizard.h"

#include "support/PackageFolder.h"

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
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSemaphore>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <atomic>

namespace {

const TGUID AppA = TGUID::Parse("{6E1F0A10-3C2B-4D5E-8F70-91A2B3C4D5E1}");
const TGUID AppB = TGUID::Parse("{6E1F0A10-3C2B-4D5E-8F70-91A2B3C4D5E2}");
const TGUID AppC = TGUID::Parse("{6E1F0A10-3C2B-4D5E-8F70-91A2B3C4D5E3}");
const TGUID AppD = TGUID::Parse("{6E1F0A10-3C2B-4D5E-8F70-91A2B3C4D5E4}");

class SetupWizardTest : public PackageFolder {};

QStringList Captions(const TfmSetupWizard& wizard) {
    QStringList captions;
    for (int row = 0; row < wizard.RowCount(); ++row)
        captions << wizard.lvPackages->topLevelItem(row)->text(0);
    return captions;
}

QString Cell(const TfmSetupWizard& wizard, int row, int column) {
    return wizard.lvPackages->topLevelItem(row)->text(column);
}

QAction* MenuItem(const TfmSetupWizard& wizard, const QString& caption) {
    for (QAction* action : wizard.pmActions->actions())
        if (action->text() == caption) return action;
    return nullptr;
}

void SetAge(const QString& path, const QDateTime& time) {
    QFile file(path);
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
    EXPECT_FALSE(wizard.lvPackages->isVisibleTo(&wizard));
    EXPECT_TRUE(wizard.lbNoPackages->isVisibleTo(&wizard));
    EXPECT_EQ(wizard.lbNoPackages->text(), SNoPackages);
    EXPECT_FALSE(wizard.NextButton()->Enabled());
    EXPECT_TRUE(wizard.BackButton()->Visible() && wizard.BackButton()->Enabled());
    wizard.GoNext();
    EXPECT_EQ(wizard.PageHolder()->ActivePage(), wizard.pgList);
    // Nothing chosen: closing asks nothing (a box would find no answer and fail).
    TQzDialogAnswerScope answers(std::vector<TQzDialogAnswer>{});
    EXPECT_TRUE(wizard.close());
    EXPECT_TRUE(answers.Requests().empty());
}

TEST_F(SetupWizardTest, OnlyPackagesOfTheirListsTypeGetARowOlderFilesFirst) {
    const QString newest = WritePackage({QStringLiteral("b.app"), QStringLiteral("Приложение"), AppA});
    WritePackage({QStringLiteral("wrong.upd"), QStringLiteral("Установка под видом обновления"), AppB});
    WritePackage({QStringLiteral("wrong.app"), QStringLiteral("Обновление под видом установки"), AppC,
                  0x01000000, itUpdate});
    const QString older =
        WritePackage({QStringLiteral("a.upd"), QStringLiteral("Обновление"), AppD, 0x01000000, itUpdate});
    WriteFile(Distrib() + u"broken.app", "QzAppContents but nothing after it");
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

TEST_F(SetupWizardTest, TheRegistryDecidesTheDefaultActionStatusAndWhetherRemovalIsOffered) {
    const double date = EncodeDate(2026, 3, 14) + EncodeTime(9, 26, 53, 0);
    const TFormatSettings& fs = FormatSettings();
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
        TRegistry(HKEY_LOCAL_MACHINE).DeleteKey(TDeskClientSettings::GetRegistryBase(3));
        WritePackage({QStringLiteral("app.app"), QStringLiteral("Приложение"), AppA});
        if (c.recordedVersion != -2) RecordInstalled(AppA, itInstall, c.recordedVersion, c.recordedDate);
        TfmSetupWizard wizard;
        ASSERT_TRUE(ReachList(wizard));
        ASSERT_EQ(wizard.RowCount(), 1);
        EXPECT_EQ(wizard.RowPackage(0)->Action(), c.action);
        EXPECT_EQ(Cell(wizard, 0, 2), c.status);
        EXPECT_EQ(wizard.NextButton()->Enabled(), c.action != saIgnore);
        wizard.PrepareActionMenu(0);
        EXPECT_EQ(MenuItem(wizard, QStringLiteral("Удалить"))->isEnabled(), c.removable);
        EXPECT_TRUE(MenuItem(wizard, QStringLiteral("Установить"))->isEnabled());
        EXPECT_TRUE(MenuItem(wizard, c.action == saIgnore ? QStringLiteral("Пропустить")
                                                          : QStringLiteral("Установить"))
                        ->isChecked());
        if (c.removable) {
            MenuItem(wizard, QStringLiteral("Удалить"))->trigger();
            EXPECT_EQ(Cell(wizard, 0, 2), QStringLiteral("Будет удалено"));
            EXPECT_TRUE(wizard.lvPackages->topLevelItem(0)->font(0).strikeOut());
            EXPECT_TRUE(wizard.NextButton()->Enabled());
            MenuItem(wizard, QStringLiteral("Установить"))->trigger();
            EXPECT_EQ(Cell(wizard, 0, 2), QStringLiteral("Будет установлено"));
        } else {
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
    wizard.GoBack();
    EXPECT_EQ(wizard.PageHolder()->ActivePage(), wizard.pgRoot);
    EXPECT_FALSE(wizard.BackButton()->Visible());
    EXPECT_TRUE(wizard.NextButton()->Enabled());

    WritePackage({QStringLiteral("two.app"), QStringLiteral("Второе"), AppB});
    wizard.GoNext();
    EXPECT_EQ(wizard.PageHolder()->ActivePage(), wizard.pgAnalysis);
    EXPECT_EQ(wizard.RowCount(), 0);
    EXPECT_FALSE(wizard.NextButton()->Enabled());
    EXPECT_FALSE(wizard.BackButton()->Enabled());
    ASSERT_TRUE(WaitForList(wizard));
    EXPECT_EQ(wizard.RowCount(), 2);
    EXPECT_EQ(wizard.lvPackages->topLevelItemCount(), 2);
}

// The folder analysed last is offered at the next start, from the user's settings; once it is
// gone, the installation root is offered again.
TEST_F(SetupWizardTest, TheFolderAnalysedLastIsOfferedAtTheNextStart) {
    {
        TfmSetupWizard first;
        EXPECT_EQ(first.edFolder->text(), DeskClientSettings().GetInstallRoot());
        ASSERT_TRUE(ReachList(first));
    }
    {
        TfmSetupWizard next;
        EXPECT_EQ(next.edFolder->text(), Distrib());
        EXPECT_EQ(next.PackageFolder(), Distrib());
    }
    ASSERT_TRUE(QDir(Distrib()).removeRecursively());
    TfmSetupWizard afterwards;
    EXPECT_EQ(afterwards.edFolder->text(), DeskClientSettings().GetInstallRoot());
}

TEST_F(SetupWizardTest, InstallsAndRemovesForRealAndListsRemovalsAboveInstallations) {
    const QString removed =
        WritePackage({QStringLiteral("old.app"), QStringLiteral("Старое"), AppA, 0x01000000, itInstall});
    WritePackage({QStringLiteral("new.app"), QStringLiteral("Новое"), AppB, 0x01000000, itInstall,
                  QStringLiteral("new.txt"), QStringLiteral("new.dll")});
    SetAge(removed, QDateTime::currentDateTime().addDays(-1));
    RecordInstalled(AppA, itInstall, 0x01000000, Now());
    const QString oldCatalog = DeskClientSettings().GetCommonFullPath(1) + u"old.svr";
    WriteFile(oldCatalog, "the catalog the old installation wrote");

    TfmSetupWizard wizard;
    ASSERT_TRUE(ReachList(wizard));
    ASSERT_EQ(Captions(wizard), QStringList({QStringLiteral("Старое"), QStringLiteral("Новое")}));
    wizard.ChooseAction(0, saUninstall);
    wizard.GoNext();

    ASSERT_EQ(wizard.PageHolder()->ActivePage(), wizard.pgFinish);
    EXPECT_FALSE(wizard.BackButton()->Visible());
    EXPECT_FALSE(wizard.NextButton()->Visible());
    EXPECT_EQ(wizard.ExitButton()->Caption(), QStringLiteral("Готово"));
    EXPECT_TRUE(wizard.ExitButton()->Default() && wizard.ExitButton()->Cancel());
    // Removed: the key and the catalog file.
    EXPECT_FALSE(KeyExists(AppA, itInstall));
    EXPECT_FALSE(QFileInfo::exists(oldCatalog));
    // Installed: the files, the catalog file, the key.
    EXPECT_TRUE(QFileInfo::exists(DeskClientSettings().GetPaths(fdHelp) + u"new.txt"));
    EXPECT_TRUE(QFileInfo::exists(DeskClientSettings().GetCommonFullPath(1) + u"new.svr"));
    EXPECT_TRUE(KeyExists(AppB, itInstall));

    EXPECT_EQ(TopLevel(*wizard.tvFinish), QStringList({SRemovedGroup, SInstalledGroup}));
    QTreeWidgetItem* removedGroup = wizard.tvFinish->topLevelItem(0);
    ASSERT_EQ(removedGroup->childCount(), 1);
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
    for (const QString& text : texts) EXPECT_FALSE(text.contains(u'/')) << text.toStdString();
    // The package's installed tree is kept beside its backups.
    QString backups = DeskClientSettings().GetCommonFullPath(int(TDeskValue::UpdateDir)) + GUIDToString(AppB);
    EXPECT_TRUE(QFileInfo::exists(backups + u"/new.tree"));

    TQzDialogAnswerScope answers(std::vector<TQzDialogAnswer>{});
    EXPECT_TRUE(wizard.close());
}

TEST_F(SetupWizardTest, AnEntryNamedOutsideItsFolderIsRefusedAndNothingLeavesTheRoot) {
    const QString hostile = WriteRawPackage(QStringLiteral("hostile.app"), AppC, "../../../outside.txt");
    WritePackage({QStringLiteral("good.app"), QStringLiteral("Хорошее"), AppD, 0x01000000, itInstall,
                  QStringLiteral("good.txt")});
    SetAge(hostile, QDateTime::currentDateTime().addDays(-1));
    TfmSetupWizard wizard;
    ASSERT_TRUE(ReachList(wizard));
    ASSERT_EQ(wizard.RowCount(), 2);

    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    wizard.GoNext();
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Text, QStringLiteral("Ошибка чтения файла hostile.app!"));
    // The next package is installed all the same; the refused one left no file anywhere.
    EXPECT_EQ(wizard.PageHolder()->ActivePage(), wizard.pgFinish);
    EXPECT_TRUE(QFileInfo::exists(DeskClientSettings().GetPaths(fdHelp) + u"good.txt"));
    QDirIterator it(Path(QString()), {QStringLiteral("outside.txt")}, QDir::Files,
                    QDirIterator::Subdirectories);
    EXPECT_FALSE(it.hasNext());
    EXPECT_FALSE(
        QFileInfo::exists(QDir::cleanPath(DeskClientSettings().GetPaths(fdHelp) + u"../../../outside.txt")));
    EXPECT_FALSE(KeyExists(AppC, itInstall));
}

TEST_F(SetupWizardTest, ClosingMidAnalysisAsksThenCancelsAndJoinsTheWorker) {
    for (int i = 0; i < 4; ++i)
        WritePackage({QStringLiteral("p%1.app").arg(i), QStringLiteral("Пакет %1").arg(i),
                      StringToGUID(QStringLiteral("{6E1F0A10-3C2B-4D5E-8F70-91A2B3C4D5F%1}").arg(i))});
    QSemaphore reached;
    std::atomic<bool> passedTheHold{false};
    auto wizard = std::make_unique<TfmSetupWizard>();
    wizard->AnalysisStarting = [&](TAnalysisThread& worker) {
        worker.BeforeFile = [&reached, &worker, &passedTheHold](int index) {
            if (index != 1) return;
            reached.release();
            // Held here until the window cancels: the worker is mid-analysis when it closes.
            while (!worker.Cancelled())
                QThread::yieldCurrentThread();
            passedTheHold = true;
        };
    };
    wizard->show();
    wizard->edFolder->setText(Distrib());
    wizard->GoNext(); // the installation root
    wizard->GoNext();
    ASSERT_EQ(wizard->PageHolder()->ActivePage(), wizard->pgAnalysis);
    ASSERT_TRUE(reached.tryAcquire(1, 60000));

    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(QStringLiteral("Нет"))});
        EXPECT_FALSE(wizard->close());
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text,
                  QStringLiteral("Установка еще не завершена!\nВыйти из программы?"));
        EXPECT_TRUE(wizard->Analysing());
    }
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(QStringLiteral("Да"))});
        EXPECT_TRUE(wizard->close());
        EXPECT_EQ(answers.Requests().size(), 1u);
    }
    EXPECT_FALSE(wizard->Analysing());
    EXPECT_TRUE(passedTheHold);
    // What the worker queued before it stopped reaches a window that no longer listens to it.
    QCoreApplication::processEvents();
    EXPECT_EQ(wizard->PageHolder()->ActivePage(), wizard->pgAnalysis);
    wizard.reset();
    QCoreApplication::processEvents();
}

TEST_F(SetupWizardTest, ClosingWithAChoiceMadeAsksOnTheListButNotOnTheFinishPage) {
    WritePackage({QStringLiteral("app.app"), QStringLiteral("Приложение"), AppA});
    TfmSetupWizard wizard;
    wizard.show();
    ASSERT_TRUE(ReachList(wizard));
    TQzDialogAnswerScope answers({TQzDialogAnswer::Press(QStringLiteral("Нет"))});
    EXPECT_FALSE(wizard.close());
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Text, QStringLiteral("Выйти из программы?"));
    EXPECT_EQ(answers.Requests()[0].Caption, RSConfirm);
    wizard.GoNext();
    ASSERT_EQ(wizard.PageHolder()->ActivePage(), wizard.pgFinish);
    EXPECT_TRUE(wizard.close());
    EXPECT_EQ(answers.Requests().size(), 1u);
}

} // namespace
