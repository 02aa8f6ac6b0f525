// The console's settings dialog over the real main window: its own pages fed from the console
// ini, the server descriptions and the catalog-pane settings, "Применить" enabled only after a
// change, "(нет)" removing AutoConnect, the place of the pane announced once and changed only when
// the dialog closes, the shortcuts edited on the keyboard page and kept in the layout file, and a
// plug-in's page opened by its caption in any case.

#include "dataclient/CredentialsLogin.h"
#include "dataclient/LoginService.h"
#include "support/ClosedPort.h"
#include "support/InstallRootSettings.h"
#include "support/LayoutFileScope.h"
#include "support/ModalDriver.h"
#include "support/ServersFixture.h"

#include <AppListSetup.h>
#include <Cockpit.h>
#include <ConsoleServices.h>
#include <SettingsDialog.h>

#include <catalog/QzContentNodes.h>
#include <catalog/QzContentsRoot.h>
#include <catalogui/ContentsFormSettings.h>
#include <catalogui/QzVirtualTree.h>
#include <clientkit/ClientIni.h>
#include <clientkit/QzActionShortcuts.h>
#include <clientkit/QzScheme.h>
#include <clientkit/fmActionShortcuts.h>
#include <clientkit/fmChangeShortCut.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/IniFiles.h>
#include <coreui/QzBaseSetupItem.h>
#include <coreui/QzDialogAnswers.h>
#include <coreui/QzPgHolder.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// A plug-in's provider with one page "Печать" holding an edit; its apply may fail.
class PrintingSetup : public TQzBaseSetupItem {
public:
    // The base gets a function that builds the widgets, not the widgets themselves. The child of
    // the holder is the page, and its window title is the caption the dialog lists it under and
    // finds it by.
    PrintingSetup()
        : TQzBaseSetupItem([] {
              auto* holder = new QWidget;
              auto* page = new QWidget(holder);
              page->setWindowTitle(Q("Печать"));
              auto* edit = new QLineEdit(page);
              edit->setObjectName(Q("edPrinter"));
              return holder;
          }) {}
    int applied = 0;
    int finalized = 0;
    bool failApply = false;

protected:
    void DoApply() override {
        // Throws before the counter moves, so applied counts successful applies only.
        if (failApply) throw Exception(Q("Принтер не найден"));
        ++applied;
    }
    void DoFinalize() override { ++finalized; }
};

class ConsoleSettings : public InstallRootSettings {
protected:
    void SetUp() override {
        // Comes first, because the paths read from DeskClientSettings below belong to the install
        // root the base class prepares.
        InstallRootSettings::SetUp();
        bin = DeskClientSettings().GetBinPath();
        ASSERT_TRUE(QDir().mkpath(bin));
        QFile ini(bin + ClientIniFileName);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // AutoConnect names the second server description written below, which the combo box has
        // to show as "Демо". ICQTiming is a neighbour that must survive when AutoConnect is
        // removed.
        ini.write("[MAIN]\nAutoConnect=\xD0\x94\xD0\xB5\xD0\xBC\xD0\xBE\nICQTiming=30\n");
        ini.close();
        const QString schemes = DeskClientSettings().GetCommonFullPath(int(TDeskValue::SchemesDir));
        ASSERT_TRUE(QDir().mkpath(schemes));
        for (const char* name : {"Blue.qzf", "Green.qzf"})
            TQzScheme().SaveToFile(schemes + QString::fromLatin1(name));
        // Lies among the schemes without being one: the theme list must still count 2 entries, not
        // 3.
        QFile notes(schemes + Q("notes.txt"));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        // Two descriptions, both on closed ports, so no test can reach a real server. Together
        // with "(нет)" they make the 3 entries of the AutoConnect list.
        servers.Write({Q("[Закрыт]"), Q("ConnectionType=2"), Q("Host=localhost"),
                       Q("Port=%1").arg(ClosedPort()), Q("ConnectName=CT_BROKER"), Q("[Демо]"),
                       Q("ConnectionType=2"), Q("Host=localhost"), Q("Port=%1").arg(ClosedPort())});
        SetLoginService(std::make_shared<TCredentialsLogin>(Q("ivanova"), Q("пароль")));
        // The catalog-pane settings are shared by all tests of the process, so the values the
        // tests change are remembered here and put back in TearDown. Hot tracking is not among
        // them; the test that toggles it restores it itself.
        placeType = ContentsFormSettings().GetPlaceType();
        autoClose = ContentsFormSettings().GetBooleanOption(cboAutoClose);
        startPage = ContentsFormSettings().GetStringOption(csoStartPage);
        startItem = ContentsFormSettings().GetStringOption(csoStartItem);
    }
    void TearDown() override {
        ContentsFormSettings().SetPlaceType(placeType);
        ContentsFormSettings().SetBooleanOption(cboAutoClose, autoClose);
        ContentsFormSettings().SetStringOption(csoStartPage, startPage);
        ContentsFormSettings().SetStringOption(csoStartItem, startItem);
        SetLoginService(nullptr);
        InstallRootSettings::TearDown();
    }

    // Opens the settings through the console, runs `steps` on the dialog, then closes it.
    bool RunSettings(TCockpit& cockpit, const std::function<void(TfrmSettings&, TfrmAppListSetup&)>& steps,
                     bool confirm = true) {
        // Has to be set up before ShowSettings, which does not return until the dialog is closed.
        // The asserts inside leave only this function and not the calling test.
        WhenModal([&](QWidget* window) {
            auto* dialog = qobject_cast<TfrmSettings*>(window);
            ASSERT_NE(dialog, nullptr);
            // The form with the console's own pages exists only while the dialog is open, so it is
            // fetched here and handed to the steps.
            TfrmAppListSetup* form = cockpit.SetupItem()->Form();
            ASSERT_NE(form, nullptr);
            steps(*dialog, *form);
            confirm ? dialog->accept() : dialog->reject();
            // A failed apply keeps the dialog open after accept. Rejecting it then lets
            // ShowSettings return, so the test does not hang.
            if (dialog->isVisible()) dialog->reject();
        });
        return cockpit.Services()->ShowSettings(nullptr, 0);
    }

    QString bin;
    TServersFile servers;
    LayoutFileScope layout;
    TContentsFormPlaceType placeType = ptMDIStyle;
    bool autoClose = false;
    QString startPage;
    QString startItem;
    // Command line for the console, naming the server description whose port is closed.
    const QStringList offline{Q("Cockpit"), Q("/server=Закрыт")};
};

// Takes the top level of the tree only, in the order shown.
QStringList RouterCaptions(QTreeWidget* tree) {
    QStringList captions;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        captions << tree->topLevelItem(i)->text(0);
    return captions;
}

TEST_F(ConsoleSettings, ApplyFollowsAChangeAndNoneRemovesAutoConnect) {
    // No answers are prepared, since no message is expected; the last line of the test checks that
    // none was asked for.
    TQzDialogAnswerScope answers(std::vector<TQzDialogAnswer>{});
    TCockpit cockpit(nullptr, offline);
    EXPECT_TRUE(cockpit.Services()->GetAction(actSettings)->isEnabled());
    // An open window outside the dialog with a scheme under the agreed object name, to show that a
    // theme change reaches it. The parameter of the same name hides it inside the steps.
    QWidget form;
    auto* styled = new TQzScheme(&form);
    styled->setObjectName(SCHEME_COMPONENT_NAME);
    const bool confirmed = RunSettings(cockpit, [&](TfrmSettings& dialog, TfrmAppListSetup& form) {
        EXPECT_EQ(dialog.windowTitle(), SettingsDialogCaption);
        EXPECT_EQ(cockpit.SettingsDialog(), &dialog);
        EXPECT_EQ(RouterCaptions(dialog.trvRouter()),
                  (QStringList{Q("Общие"), Q("Содержание"), Q("Клавиатура")}));
        EXPECT_EQ(dialog.QzPageHolder()->ActivePage(), form.PgClientCommon);
        auto* page = qobject_cast<TQzSetupPage*>(form.pgContentsWnd);
        EXPECT_EQ(page->Header().Subtitle().Text(), Q("Настройка окна содержания"));
        // Filled from the settings without a word.
        EXPECT_EQ(form.cmbAutoConnects->currentText(), Q("Демо"));
        EXPECT_EQ(form.cmbAutoConnects->itemText(0), NoneItemText);
        EXPECT_EQ(form.cmbAutoConnects->count(), 3);
        // Blue.qzf and Green.qzf; notes.txt from the same directory is left out.
        EXPECT_EQ(form.edTheme->count(), 2);
        EXPECT_EQ(form.edHomePage->text(), NoneItemText);
        EXPECT_EQ(form.lsbPlaceType->count(), 4);
        // The rows stand in the order of the enumeration, so a row number and a place type convert
        // into each other directly.
        EXPECT_EQ(form.lsbPlaceType->currentRow(), int(ContentsFormSettings().GetPlaceType()));
        // Filling the controls from the settings must not count as a change made by the user.
        EXPECT_FALSE(dialog.btnApply()->isEnabled());

        form.cmbAutoConnects->setCurrentIndex(0);
        EXPECT_TRUE(dialog.btnApply()->isEnabled());
        dialog.btnApply()->click();
        EXPECT_FALSE(dialog.btnApply()->isEnabled());
        // Opened anew after the apply, so it reads what reached the disk and not a copy held by
        // the dialog.
        TMemIniFile ini(bin + ClientIniFileName);
        EXPECT_FALSE(ini.ValueExists(Q("MAIN"), Q("AutoConnect")));
        EXPECT_EQ(ini.ReadString(Q("MAIN"), Q("ICQTiming"), {}), Q("30"));

        // This change and the theme are not applied with the button; accepting the dialog has to
        // apply them.
        form.chbAutoClose->setChecked(!autoClose);
        EXPECT_TRUE(dialog.btnApply()->isEnabled());
        form.edTheme->setCurrentText(Q("Green.qzf"));
    });
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(ContentsFormSettings().GetBooleanOption(cboAutoClose), !autoClose);
    // The theme reaches every open form that keeps a scheme.
    EXPECT_EQ(DeskClientSettings().Value(TDeskValue::SchemeFile), Q("Green.qzf"));
    EXPECT_EQ(styled->SchemeFile(), DeskClientSettings().GetCommonFullPath(int(TDeskValue::SchemeFile)));
    EXPECT_EQ(cockpit.SettingsDialog(), nullptr);
    EXPECT_EQ(cockpit.SetupItem()->Form(), nullptr) << "the pages go when the dialog closes";

    // Cancelled, a change is not applied; a server description chosen becomes AutoConnect.
    EXPECT_FALSE(RunSettings(
        cockpit, [](TfrmSettings&, TfrmAppListSetup& form) { form.chbAutoClose->toggle(); }, false));
    EXPECT_EQ(ContentsFormSettings().GetBooleanOption(cboAutoClose), !autoClose);
    RunSettings(cockpit, [](TfrmSettings&, TfrmAppListSetup& form) {
        // The reopened dialog finds no AutoConnect in the ini, as the first run removed it, and so
        // shows "(нет)".
        EXPECT_EQ(form.cmbAutoConnects->currentText(), NoneItemText);
        form.cmbAutoConnects->setCurrentText(Q("Закрыт"));
    });
    EXPECT_EQ(TDeskClientIni().AutoConnect(), Q("Закрыт"));
    EXPECT_TRUE(answers.Requests().empty());
}

TEST_F(ConsoleSettings, ANewPlaceIsAnnouncedOnceAndTakenWhenTheDialogCloses) {
    // One Enter, for the one message about the new place. A second message would raise the number
    // of requests checked below.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    TCockpit cockpit(nullptr, offline);
    // Picks a place that differs from the current one whatever that is: from the left side it goes
    // to the right, from any other to the left.
    const int other = placeType == ptLeftSide ? ptRightSide : ptLeftSide;
    RunSettings(cockpit, [&](TfrmSettings& dialog, TfrmAppListSetup& form) {
        form.lsbPlaceType->setCurrentRow(other);
        dialog.btnApply()->click();
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, PlaceTypeChangedText);
        // A second, unrelated change makes Apply run again while the new place is still pending.
        // The message must not come twice, and the stored place must still be the old one.
        form.chbHotTrack->toggle();
        dialog.btnApply()->click();
        EXPECT_EQ(ContentsFormSettings().GetPlaceType(), placeType);
    });
    EXPECT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(int(ContentsFormSettings().GetPlaceType()), other);
    // Toggled back by hand, because TearDown does not restore this option.
    ContentsFormSettings().SetBooleanOption(cboHotTrack,
                                            !ContentsFormSettings().GetBooleanOption(cboHotTrack));
}

TEST_F(ConsoleSettings, TheHomePageIsADocumentChosenFromTheCatalogOfAllPages) {
    TQzDialogAnswerScope answers(std::vector<TQzDialogAnswer>{});
    TCockpit cockpit(nullptr, offline);
    // Neither text is a GUID, with or without braces; the dialog has to open all the same and show
    // "(нет)".
    ContentsFormSettings().SetStringOption(csoStartPage, Q("не GUID"));
    ContentsFormSettings().SetStringOption(csoStartItem, Q("{не GUID}"));
    TGUID rootID;
    TGUID reportID;
    RunSettings(cockpit, [&](TfrmSettings& dialog, TfrmAppListSetup& form) {
        EXPECT_EQ(form.edHomePage->text(), NoneItemText) << "an unreadable identifier counts as none";
        // The catalog is built by hand as root, folder and module, so that the chooser offers both
        // a node that can be a home page and one that can't.
        auto* root = static_cast<TQzContentsRootNode*>(
            form.AllPages()->AddChild(nullptr, &TQzContentsRootNode::StaticClass()));
        root->SetText(Q("Продажи"));
        auto* folder =
            static_cast<TQzFolderNode*>(form.AllPages()->AddChild(root, &TQzFolderNode::StaticClass()));
        folder->SetText(Q("Отчёты"));
        auto* report =
            static_cast<TQzModuleNode*>(form.AllPages()->AddChild(folder, &TQzModuleNode::StaticClass()));
        report->SetText(Q("Остатки"));
        rootID = root->ID();
        reportID = report->ID();
        // Set up before the click that opens the chooser, since that click returns only once the
        // chooser is closed. The settings dialog is passed along because it is already open and
        // modal, and the steps are meant for the window above it.
        WhenModal(
            [&](QWidget* window) {
                EXPECT_EQ(window->windowTitle(), ChooseModuleCaption);
                auto* tree = window->findChild<TQzVirtualTree*>();
                ASSERT_NE(tree, nullptr);
                auto* ok = window->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
                tree->FocusByQzNode(folder);
                EXPECT_FALSE(ok->isEnabled()) << "a folder is no home page";
                tree->FocusByQzNode(report);
                EXPECT_TRUE(ok->isEnabled());
                ok->click();
            },
            &dialog);
        form.btnChooseHomePage->click();
        EXPECT_EQ(form.edHomePage->text(), Q("Остатки"));
        EXPECT_TRUE(dialog.btnApply()->isEnabled());
        dialog.btnApply()->click();
        // The start page is the root above the chosen document and the start item the document
        // itself; the folder between them is not stored.
        EXPECT_EQ(ContentsFormSettings().GetStringOption(csoStartPage), GUIDToString(rootID));
        EXPECT_EQ(ContentsFormSettings().GetStringOption(csoStartItem), GUIDToString(reportID));
        // Not applied with the button: accepting the dialog stores the cleared page, and both
        // options then hold the text of the null GUID, not an empty string.
        form.btnClearHomePage->click();
        EXPECT_EQ(form.edHomePage->text(), NoneItemText);
    });
    EXPECT_EQ(ContentsFormSettings().GetStringOption(csoStartPage), GUIDToString(GUID_NULL));
    EXPECT_EQ(ContentsFormSettings().GetStringOption(csoStartItem), GUIDToString(GUID_NULL));
}

TEST_F(ConsoleSettings, ShortcutsEditedOnTheKeyboardPageAreKeptInTheLayoutFile) {
    TQzDialogAnswerScope answers(std::vector<TQzDialogAnswer>{});
    const QKeySequence newKeys(Q("Ctrl+Shift+F12"));
    {
        // Lives in an inner block, so this console is gone before the layout file is read and a
        // second one starts from it.
        TCockpit cockpit(nullptr, offline);
        cockpit.Start();
        QAction* about = cockpit.Services()->GetAction(actAbout);
        ASSERT_NE(about, nullptr);
        RunSettings(cockpit, [&](TfrmSettings& dialog, TfrmAppListSetup& form) {
            QCoreApplication::processEvents();
            TfrmActionShortcuts* editor = form.ShortcutsEditor();
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->parentWidget(), form.pgCustomizeKeyboard);
            // Finds the action the way a user typing in the tree would, by its first three letters
            // in upper case.
            editor->trvActions()->keyboardSearch(about->text().left(3).toUpper());
            // Another action could begin with the same letters, so the test stops here if the
            // search landed elsewhere.
            ASSERT_EQ(editor->trvActions()->currentIndex().data().toString(), about->text());
            EXPECT_FALSE(dialog.btnApply()->isEnabled());
            WhenModal(
                [&](QWidget* window) {
                    auto* change = qobject_cast<TfrmChangeShortCut*>(window);
                    ASSERT_NE(change, nullptr);
                    change->NewHotKey()->setKeySequence(newKeys);
                    change->accept();
                },
                &dialog);
            editor->EditShortCut();
            EXPECT_TRUE(dialog.btnApply()->isEnabled());
            // The editor holds the new keys as a pending change; the action itself gets them only
            // when the settings are applied.
            EXPECT_NE(about->shortcut(), newKeys);
        });
        EXPECT_EQ(about->shortcut(), newKeys);
    }
    TMemIniFile ini(layout.Path());
    EXPECT_EQ(ini.ReadString(Q("TCockpit.ActionShortcuts"), Q("Action_About"), {}), Q("Ctrl+Shift+F12"));
    // A fresh console has only the layout file to take the keys from, which shows that they are
    // read back as well as written.
    TCockpit cockpit(nullptr, offline);
    cockpit.Start();
    EXPECT_EQ(cockpit.Services()->GetAction(actAbout)->shortcut(), newKeys);
}

TEST_F(ConsoleSettings, APluginPageOpensByItsCaptionInAnyCaseAndItsFailureKeepsTheDialogOpen) {
    // One Enter, to close the message of the apply that fails.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    TCockpit cockpit(nullptr, offline);
    PrintingSetup printing;
    RegisterSetupItem(printing.GetInterface<IConsoleSetupItem>());
    // Set up directly and not through RunSettings, because this dialog is opened by the action
    // with a caption as its parameter.
    WhenModal([&](QWidget* window) {
        auto* dialog = qobject_cast<TfrmSettings*>(window);
        ASSERT_NE(dialog, nullptr);
        // A plug-in's page comes after the console's own pages.
        EXPECT_EQ(RouterCaptions(dialog->trvRouter()).last(), Q("Печать"));
        TCustomQzPage* page = dialog->QzPageHolder()->ActivePage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->Caption(), Q("Печать"));
        EXPECT_NE(page->findChild<QLineEdit*>(Q("edPrinter")), nullptr);
        // A provider reports a change of its own this way, which is what enables the Apply button.
        printing.Changed();
        EXPECT_TRUE(dialog->btnApply()->isEnabled());
        // The first accept fails: the message is shown, the dialog stays open and Apply stays
        // enabled, so nothing counts as saved. Once the fault is gone the second accept closes the
        // dialog, which makes applied 1 and not 2.
        printing.failApply = true;
        dialog->accept();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->btnApply()->isEnabled());
        printing.failApply = false;
        dialog->accept();
    });
    // The page's caption with the case of each letter reversed, so only a comparison that ignores
    // case finds it.
    Variant caption = Variant::FromString(Q("пЕЧАТЬ"));
    cockpit.Services()->ExecuteAction(actSettings, caption);
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Text, Q("Принтер не найден"));
    EXPECT_EQ(printing.applied, 1);
    EXPECT_EQ(printing.finalized, 2) << "once around the search for the page, once after the dialog";
    // The provider is a local of this test and must leave the list before it is destroyed, or a
    // later dialog would still find it there.
    UnRegisterSetupItem(printing.GetInterface<IConsoleSetupItem>());
}

} // namespace
