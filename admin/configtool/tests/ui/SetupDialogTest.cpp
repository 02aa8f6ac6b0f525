// The configuration editor's dialog over a site of the test's own: which pages it fills, what OK
// writes and in which files, what "Отмена" leaves, and a file that cannot be written.

#include "fmSets.h"

#include "support/IsolatedSettings.h"
#include "support/WindowLayoutCheck.h"
#include "testing/FileSizeLimit.h"

#include <catalogui/FrameBaseForm.h>
#include <catalogui/frImp.h>
#include <catalogui/frSvrMain.h>
#include <corelib/ConsoleSettings.h>
#include <coreui/QzDialogAnswers.h>
#include <coreui/QzPgHolder.h>
#include <srvcore/SvrIni.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <map>

namespace {

// Each case puts ini files into a temporary Bin folder, makes a TfmSetup over them, changes pages
// through its accessors and ends it with accept, reject or Discard. The result is then read back
// from disk, as raw bytes or through a new TServerHostIni, and not from the dialog. Message boxes
// are answered by a TQzDialogAnswerScope, which has to be alive before the call that opens the box
// and also records what was asked. These texts are the starting contents, and several checks
// depend on their exact entries.
const QByteArray CockpitText = "; the console of the test\n"
                               "[Packages]\n"
                               "libvorna_databind.so\n"
                               "[Runners]\n"
                               "libvorna_formrun.so\n"
                               "libvorna_viewrun.so\n"
                               "[Plugins]\n"
                               "libvorna_messenger.so\n"
                               "[MAIN]\n"
                               "AutoConnect=Демо\n";
const QByteArray ServersText = "; servers\n[Демо]\nConnectionType=2\nHost=localhost\nPort=2211\n";
// The line ends are CR-LF here and LF in the other texts, so the byte comparisons also notice a
// save that converts line ends.
const QByteArray DatabasesText = "[DEMO]\r\nConnectionString=Provider=SQLite;Data Source=demo.db\r\n";
// Start=Service makes choosing another start mode a real change, and the single package means that
// dropping the first one empties the list.
const QByteArray ServerText = "; the server of the test\n"
                              "[MAIN]\n"
                              "Start=Service\n"
                              "TrayIcon=0\n"
                              "[Socket Server]\n"
                              "Ports=2211\n"
                              "[Packages]\n"
                              "libvorna_srvbind.so\n";

class SetupDialogTest : public IsolatedSettings {
protected:
    // ServerHost.ini is left out on purpose: a case that wants the server pages writes it before
    // making the dialog, because the page set is decided in the constructor.
    void SetUp() override {
        IsolatedSettings::SetUp();
        // The settings object is made once per process: the cases of the suite share it.
        savedRoot = DeskClientSettings().Value(TDeskValue::InstallRoot);
        DeskClientSettings().SetValue(TDeskValue::InstallRoot, Root());
        QDir().mkpath(Bin());
        Write(QStringLiteral("Cockpit.ini"), CockpitText);
        Write(QStringLiteral("appserver.ini"), ServersText);
        Write(QStringLiteral("dbconnect.ini"), DatabasesText);
    }
    void TearDown() override {
        // Without this the next case in the process would save this case's folder as the root to
        // go back to.
        DeskClientSettings().SetValue(TDeskValue::InstallRoot, savedRoot);
        IsolatedSettings::TearDown();
    }
    QString savedRoot;
    QString Bin() const { return Root() + QStringLiteral("/Bin/"); }
    // Replaces the whole content of an existing file. ASSERT_TRUE returns from this helper only:
    // after a failed open the case is marked failed but keeps running.
    void Write(const QString& name, const QByteArray& text) const {
        QFile file(Bin() + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // A file that is missing or cannot be opened reads as empty, so a case that cares about
    // existence has to check it separately.
    QByteArray Read(const QString& name) const {
        QFile file(Bin() + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The names are compared along with the bytes, so equality of two snapshots also fails when a
    // file was added, removed or left behind. Hidden files are not listed.
    std::map<QString, QByteArray> Files() const {
        std::map<QString, QByteArray> files;
        for (const QString& name : QDir(Bin()).entryList(QDir::Files))
            files[name] = Read(name);
        return files;
    }
    // Masks out all but the read and write bits of group and others: mode 0600 leaves nothing and
    // passes, 0640 leaves ReadGroup and fails. Execute bits are not looked at.
    static bool OwnerOnly(const QString& path) {
        const QFileDevice::Permissions others =
            QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
        return (QFile::permissions(path) & others) == QFileDevice::Permissions();
    }
    // The dialog has no accessor for this button, so it is found by its caption; null when no
    // button carries it.
    static QPushButton* FindHelpButton(QWidget& dialog) {
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Справка")) return button;
        return nullptr;
    }
    // DeleteSelected takes no row, so the first one is made current beforehand. With the texts
    // above this drops libvorna_formrun.so from the runners, or the only package of the server.
    // The file itself changes only when the dialog saves.
    static void DropFirstPackage(TfmImports* page) {
        ASSERT_NE(page, nullptr);
        page->List()->setCurrentItem(page->List()->topLevelItem(0));
        page->DeleteSelected();
    }
};

TEST_F(SetupDialogTest, WithoutTheServerSettingsTheServerPagesStayEmptyAndOkMakesNoFile) {
    TfmSetup dialog;
    EXPECT_EQ(dialog.PageSet(), spConnections | spDatabases | spConsole);
    // The pages themselves exist even when bit 8 is clear, so Page(kind) can be used here; what is
    // missing is the frame inside.
    for (TSetupPageKind kind :
         {pkServer, pkServerPackages, pkServerComponents, pkServerSockets, pkServerMail, pkServerFormats})
        EXPECT_EQ(dialog.Page(kind)->findChild<TFrameBaseForm*>(), nullptr) << kind;
    EXPECT_EQ(dialog.ServerMain(), nullptr);
    EXPECT_NE(dialog.AppServers(), nullptr);
    EXPECT_NE(dialog.Databases(), nullptr);
    EXPECT_NE(dialog.PackageList(pkConsoleRunners), nullptr);
    EXPECT_EQ(dialog.Page(pkConsole)->findChild<QLineEdit*>(QStringLiteral("edInstallRoot"))->text(), Root());

    dialog.accept();
    EXPECT_FALSE(dialog.SaveFailed());
    EXPECT_FALSE(QFile::exists(Bin() + QStringLiteral("ServerHost.ini")));
    // With no file to read, Start holds its default, "Application".
    EXPECT_EQ(TServerHostIni(false, false).Main.Start, QStringLiteral("Application"));
}

TEST_F(SetupDialogTest, ThePageTreeAndTheHelpContextFollowThePages) {
    Write(QStringLiteral("serverhost.INI"), ServerText); // found ignoring case
    TfmSetup dialog;
    EXPECT_EQ(dialog.PageSet(), spConnections | spDatabases | spConsole | spServer);
    QTreeWidget* tree = dialog.PageTree();
    QStringList top;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        top << tree->topLevelItem(i)->text(0);
    EXPECT_EQ(top, (QStringList{QStringLiteral("Подключения"), QStringLiteral("Базы данных"),
                                QStringLiteral("Консоль"), QStringLiteral("Сервер")}));
    // The children follow the order of TSetupPageKind: under the server node they are packages 0,
    // components 1, sockets 2, mail 3 and formats 4, which is why child(3) is the mail page.
    EXPECT_EQ(tree->topLevelItem(2)->childCount(), 4);
    EXPECT_EQ(tree->topLevelItem(3)->childCount(), 5);
    EXPECT_EQ(tree->topLevelItem(3)->child(3)->text(0), QStringLiteral("Почта"));
    EXPECT_EQ(dialog.HelpContext(), 100);

    tree->setCurrentItem(tree->topLevelItem(3)->child(3));
    EXPECT_EQ(dialog.PageHolder()->ActivePage(), dialog.Page(pkServerMail));
    // pkServerMail is 11 in the enumeration, so the context is 111.
    EXPECT_EQ(dialog.HelpContext(), 100 + int(pkServerMail));
    EXPECT_EQ(dialog.Page(pkServerMail)->Header().Subtitle().Text(),
              QStringLiteral("Параметры связи с почтовым сервером"));
    // The opposite direction: a page chosen by code has to move the selection in the tree as well.
    // pkDatabases is 1, hence context 101.
    dialog.ShowPage(pkDatabases);
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(1));
    EXPECT_EQ(dialog.HelpContext(), 101);
}

TEST_F(SetupDialogTest, CancelLeavesEveryFileByteForByte) {
    Write(QStringLiteral("ServerHost.ini"), ServerText);
    // Taken before the dialog is made, so a write during construction would be caught too.
    const auto before = Files();
    TfmSetup dialog;
    DropFirstPackage(dialog.PackageList(pkConsoleRunners));
    DropFirstPackage(dialog.PackageList(pkServerPackages));
    // Index 0 is the application mode, which differs from Start=Service in the file, so OK would
    // have something to write here.
    dialog.ServerMain()->StartMode()->setCurrentIndex(0);
    dialog.Discard(); // "Отмена"
    EXPECT_EQ(Files(), before);
}

// Escape with changes pending asks; "Отмена" keeps the dialog, "Нет" closes it writing nothing,
// "Да" saves. Without changes it just closes.
TEST_F(SetupDialogTest, EscapeAsksWhetherToSaveOnlyWithChangesPending) {
    Write(QStringLiteral("ServerHost.ini"), ServerText);
    const auto before = Files();
    {
        TfmSetup untouched;
        // No answers are prepared because no box may appear; an empty request list proves that
        // none was asked for.
        TQzDialogAnswerScope none(std::vector<TQzDialogAnswer>{});
        untouched.reject();
        EXPECT_TRUE(none.Requests().empty());
        EXPECT_EQ(untouched.result(), QDialog::Rejected);
    }
    TfmSetup dialog;
    // The dialog has to be shown first, or the isVisible checks below could not tell staying open
    // from closing.
    dialog.show();
    DropFirstPackage(dialog.PackageList(pkConsoleRunners));
    {
        // Each scope has its own block, so its answer and its recorded requests cannot mix with
        // those of the next step. The change stays pending after "Отмена", so the second reject on
        // the same dialog asks again.
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(QStringLiteral("Отмена"))});
        dialog.reject();
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, QStringLiteral("Сохранить произведенные изменения?"));
        EXPECT_TRUE(dialog.isVisible());
    }
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(QStringLiteral("Нет"))});
        dialog.reject();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(Files(), before);
    }
    // A new dialog is needed because the first one is closed. It reads the unchanged files, so
    // dropping the runner is a pending change once more.
    TfmSetup again;
    again.show();
    DropFirstPackage(again.PackageList(pkConsoleRunners));
    TQzDialogAnswerScope answers({TQzDialogAnswer::Press(QStringLiteral("Да"))});
    again.reject();
    EXPECT_FALSE(again.isVisible());
    EXPECT_FALSE(QString::fromUtf8(Read(QStringLiteral("Cockpit.ini"))).contains(QStringLiteral("libvorna_formrun.so")));
}

TEST_F(SetupDialogTest, HelpWithoutAHelpFileSaysSoInABox) {
    TfmSetup dialog;
    // The scope has to exist before the click, since click() runs the handler directly and the box
    // opens inside it. The fixture puts no help file into the site.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    FindHelpButton(dialog)->click();
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_TRUE(answers.Requests()[0].Text.startsWith(QStringLiteral("Справка не установлена")))
        << answers.Requests()[0].Text.toStdString();
}

TEST_F(SetupDialogTest, OkWritesEveryPageIntoItsFile) {
    Write(QStringLiteral("ServerHost.ini"), ServerText);
    TfmSetup dialog;
    DropFirstPackage(dialog.PackageList(pkConsoleRunners));
    DropFirstPackage(dialog.PackageList(pkServerPackages));
    dialog.ServerMain()->StartMode()->setCurrentIndex(0);
    dialog.accept();
    EXPECT_FALSE(dialog.SaveFailed());

    const QString cockpit = QString::fromUtf8(Read(QStringLiteral("Cockpit.ini")));
    EXPECT_FALSE(cockpit.contains(QStringLiteral("libvorna_formrun.so")));
    EXPECT_TRUE(cockpit.contains(QStringLiteral("libvorna_viewrun.so")));
    EXPECT_TRUE(cockpit.contains(QStringLiteral("libvorna_databind.so")));
    EXPECT_TRUE(cockpit.contains(QStringLiteral("AutoConnect=Демо")));
    // Parsed again from disk, so the checks see what was saved and not what the dialog still holds
    // in memory.
    const TServerHostIni server(false, false);
    EXPECT_EQ(server.GetStartMode(), TQuarvoServerStartMode::smApplication);
    EXPECT_TRUE(server.Packages().isEmpty());
    // A value no page changed has to survive the rewriting of the file around it.
    EXPECT_EQ(server.Socket.Ports, QStringLiteral("2211"));
    EXPECT_TRUE(QString::fromUtf8(Read(QStringLiteral("appserver.ini"))).contains(QStringLiteral("[Демо]")));
    EXPECT_TRUE(QString::fromUtf8(Read(QStringLiteral("dbconnect.ini"))).contains(QStringLiteral("[DEMO]")));
    // The files holding passwords are their owner's only.
    EXPECT_TRUE(OwnerOnly(Bin() + QStringLiteral("ServerHost.ini")));
    EXPECT_TRUE(OwnerOnly(Bin() + QStringLiteral("dbconnect.ini")));
}

// OK without a change leaves files as they stand, whatever they hold that the pages do not show:
// two listed ports, an SMTP account without authentication, formats, comments, a BOM and CR-LF.
TEST_F(SetupDialogTest, OkWithoutChangesKeepsFilesThePagesCannotShowWhole) {
    // The spellings matter: "service" in lower case, False instead of 0, a space after the comma
    // in Ports, and keys without an equals sign. Writing parsed values back would alter these
    // bytes even though nothing was edited. The hex escapes end at the bracket, which is not a hex
    // digit, so exactly three BOM bytes are stored.
    Write(QStringLiteral("ServerHost.ini"),
          "\xEF\xBB\xBF[MAIN]\r\nStart=service\r\nTrayIcon=False\r\nSimpleLogin=7\r\nForceDisconnectTimeout=99999\r\n"
          "[Socket Server]\r\nPorts=2211, 2212\r\n; second port\r\n[2212]\r\nTimeout=5\r\nInterceptGUID\r\n"
          "[SMTP]\r\nHost=mail\r\nUserID=robot\r\n[Formats]\r\nDecimalSeparator=,\r\n[Odd]\r\nbare\r\n");
    Write(QStringLiteral("Cockpit.ini"), QByteArray(CockpitText) + "[Formats]\nShortDateFormat=dd.MM.yy\n");
    const auto before = Files();
    TfmSetup dialog;
    dialog.accept();
    EXPECT_FALSE(dialog.SaveFailed());
    EXPECT_EQ(Files(), before);
}

TEST_F(SetupDialogTest, APageThatCannotBeReadSaysWhyAndTheOthersAreSaved) {
    // "abc" is no port number, so the sockets frame cannot be made: its accessor stays null and
    // the reason goes into a label on the page.
    Write(QStringLiteral("ServerHost.ini"), "[MAIN]\nStart=Service\n[Socket Server]\nPorts=abc,8080\n");
    TfmSetup dialog;
    EXPECT_EQ(dialog.ServerSockets(), nullptr);
    const QLabel* reason = dialog.Page(pkServerSockets)->findChild<QLabel*>(QStringLiteral("lbPageError"));
    ASSERT_NE(reason, nullptr);
    EXPECT_TRUE(reason->text().contains(QStringLiteral("abc"))) << reason->text().toStdString();
    // A change on another page of the same file forces ServerHost.ini to be written, which puts
    // the unreadable Ports value to the test.
    dialog.ServerMain()->StartMode()->setCurrentIndex(0);
    dialog.accept();
    EXPECT_FALSE(dialog.SaveFailed());
    const TServerHostIni server(false, false);
    EXPECT_EQ(server.GetStartMode(), TQuarvoServerStartMode::smApplication);
    // A page without a frame has nothing to save, so its line passes through the rewrite
    // untouched.
    EXPECT_EQ(server.Socket.Ports, QStringLiteral("abc,8080")); // kept as it was
}

TEST_F(SetupDialogTest, AFileThatCannotBeWrittenIsShownAndLeftAsItWas) {
    Write(QStringLiteral("ServerHost.ini"), ServerText);
    const auto before = Files();
    TfmSetup dialog;
    DropFirstPackage(dialog.PackageList(pkConsoleRunners));
    // Declared outside the block below so that the recorded request can still be read after the
    // size limit is gone.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    {
        // The limit covers accept alone and is lifted at the end of the block, before the files
        // are read back.
        const TFileSizeLimit full(8); // the first file written runs out of room
        dialog.accept();
    }
    EXPECT_TRUE(dialog.SaveFailed());
    ASSERT_EQ(answers.Requests().size(), 1u);
    // The first file with a change (the others have none and are not written), named without
    // its folder.
    EXPECT_EQ(answers.Requests()[0].Text, QStringLiteral("Не удалось записать файл Cockpit.ini"));
    // Comparing the whole folder shows that the failed write neither truncated Cockpit.ini nor
    // left a partly written file beside it.
    EXPECT_EQ(Files(), before);
}

TEST_F(SetupDialogTest, NothingIsClipped) {
    // With this file present the server pages get their frames too, so their layout is checked
    // along with the rest.
    Write(QStringLiteral("ServerHost.ini"), ServerText);
    TfmSetup dialog;
    dialog.setModal(false);
    // The findings are joined one per line and compared with an empty text, so a failure prints
    // all of them at once.
    EXPECT_EQ(CheckWindowLayout(&dialog).join(u'\n').toStdString(), "");
}

} // namespace
