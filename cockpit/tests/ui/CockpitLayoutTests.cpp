// The console's layout file: the first start of a user, the bars, their style, their links and
// the last load/save folder kept from one console to the next, the settings notices in their
// order, and the session parameter dialog over the global user parameters. A catalog document
// dragged with Alt onto a bar becomes a run button there.

#include "dataclient/CredentialsLogin.h"
#include "dataclient/LoginService.h"
#include "support/ClosedPort.h"
#include "support/LayoutFileScope.h"
#include "support/ModalDriver.h"
#include "support/ServersFixture.h"

#include <BarManager.h>
#include <Cockpit.h>
#include <ConsoleLayout.h>
#include <ConsoleServices.h>
#include <HistoryList.h>

#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <catalogui/ContentsClasses.h>
#include <catalogui/fraTreeViewPageUnit.h>
#include <corelib/IniFiles.h>
#include <coreui/QzDialogAnswers.h>
#include <ctrlkit/QzBarItems.h>
#include <ctrlkit/QzEnterParams.h>
#include <modkit/QzRunner.h>
#include <support/ModKitFakes.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// Hears the settings notices of the console's services.
class SettingsListener : public TNoRefCountInterfacedObject, public virtual ICommonEvents {
public:
    // The notices in the order they arrive. The first-start test compares the whole list, so a
    // notice too many or out of turn fails it as surely as a missing one.
    QStringList log;
    void BeforeLoadSettings() override { log << Q("before load"); }
    void AfterLoadSettings() override { log << Q("after load"); }
    void BeforeSaveSettings() override { log << Q("before save"); }
    void AfterSaveSettings() override { log << Q("after save"); }
    // Logged as well, so that a change notice mixed into a load or a save shows up in the exact
    // comparison.
    void NotifySettingsChanged(int, const Variant&) override { log << Q("changed"); }
};

// Gives null when no bar has that name.
TBar* BarNamed(TCockpit& cockpit, const QString& name) {
    for (int i = 0; i < cockpit.Bars()->BarCount(); ++i)
        if (cockpit.Bars()->Bars(i)->Name() == name) return cockpit.Bars()->Bars(i);
    return nullptr;
}

// Each link of the bar: "<item>|<caption>|<begins a group>|<UserDefine>|<lines>".
QStringList Described(const TBar* bar) {
    // One plain string per link, so the state of a bar can be compared with a single equality and
    // outlives the console it was read from.
    QStringList links;
    const TBarItemLinks all = bar->ItemLinks();
    for (int i = 0; i < all.Count(); ++i) {
        const TBarItemLink* link = all.Items(i);
        // The flag and the UserDefine bits are written as numbers: a link that begins a group has
        // 1 in the third field, and one with two lines ends in "first;second".
        links << QStringList{link->Item()->Name(), link->text(), QString::number(link->BeginGroup()),
                             QString::number(link->UserDefine()), link->Lines().join(u';')}
                     .join(u'|');
    }
    return links;
}

// The names alone, for tests where only the choice and order of the links matter.
QStringList ItemNames(const TBar* bar) {
    QStringList names;
    const TBarItemLinks all = bar->ItemLinks();
    for (int i = 0; i < all.Count(); ++i)
        names << all.Items(i)->Item()->Name();
    return names;
}

// Lets the drag of a bar item fall at `position` of `target`, in place of Qt's drag loop.
class DropScope {
public:
    // Setting the runner hands back the one that was in force, and that is kept for the
    // destructor. The target is captured as a bare pointer and must outlive the scope.
    DropScope(QWidget* target, const QPoint& position)
        : m_previous(SetBarDragRunner([target, position](QDrag& drag) {
              // The target hears the enter before the drop, as in a real drag. Both events are
              // sent directly, so the drop has been handled by the time the runner returns.
              QDragEnterEvent enter(position, Qt::CopyAction, drag.mimeData(), Qt::LeftButton,
                                    Qt::AltModifier);
              QCoreApplication::sendEvent(target, &enter);
              QDropEvent drop(QPointF(position), Qt::CopyAction, drag.mimeData(), Qt::LeftButton,
                              Qt::AltModifier);
              QCoreApplication::sendEvent(target, &drop);
              // The target's acceptance of the drop becomes the result of the drag: copied if it
              // took the data, ignored if not.
              return drop.isAccepted() ? Qt::CopyAction : Qt::IgnoreAction;
          })) {}
    ~DropScope() { SetBarDragRunner(std::move(m_previous)); }

private:
    TBarDragRunner m_previous;
};

// Records the documents it runs; the console frees it with the other runners.
class RecordingRunner : public TestRunner {
public:
    // The constructor registers the runner itself, so a bare `new` is enough. The extension given
    // here has to match the module name of the document a test wants to run.
    RecordingRunner(std::shared_ptr<QStringList> runs) : TestRunner(Q(".rec")), m_runs(std::move(runs)) {
        RegisterModuleRunner(this, Extensions());
    }
    std::shared_ptr<IConsoleModule> Run(TCustomQzNode* node, TQzParams*, TQzRunModuleFormStyle,
                                        TQzRunParamsMode) override {
        *m_runs << static_cast<TCustomQzDocumentNode*>(node)->GetText();
        // Null means that no module window comes of the run; the recorded caption is the only
        // trace.
        return nullptr;
    }

private:
    // Shared with the test, because the console that frees the runner is declared before the
    // test's own pointer and so goes after it.
    std::shared_ptr<QStringList> m_runs;
};

// The consoles here are given a server entry with a closed port, so the tests exercise the layout
// without a session. Consoles within one test share the layout file: what the first writes when it
// goes, the next reads when it starts.
class CockpitLayout : public ::testing::Test {
protected:
    void SetUp() override {
        servers.Write({Q("[Закрыт]"), Q("ConnectionType=2"), Q("Host=localhost"),
                       Q("Port=%1").arg(ClosedPort()), Q("ConnectName=CT_BROKER")});
        SetLoginService(std::make_shared<TCredentialsLogin>(Q("ivanova"), Q("пароль")));
    }
    void TearDown() override {
        SetLoginService(nullptr);
        // The global user parameters outlive a console, so those made by one test would otherwise
        // still be there for the next.
        GlobalUserParams().Clear();
    }

    const QStringList offline{Q("Cockpit"), Q("/server=Закрыт")};
    TServersFile servers;
    LayoutFileScope layout;
    // A box that no test expects throws with its own text, rather than waiting for an answer
    // nobody will give.
    TQzDialogAnswerScope answers{[](const TQzDialogRequest& request) -> TQzDialogAnswer {
        throw std::runtime_error("unexpected box: " + request.Text.toStdString());
    }};
};

TEST_F(CockpitLayout, FirstStartIsMaximisedAndTheBarsAreKeptForTheNextStart) {
    // Declared outside the block because the save notices come while the console is being
    // destroyed, and the listener must still be alive to hear them.
    SettingsListener listener;
    {
        TCockpit cockpit(nullptr, offline);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Checked before Start: the constructor alone has already chosen the maximised state and
        // the size to restore to.
        EXPECT_TRUE(cockpit.windowState().testFlag(Qt::WindowMaximized));
        // Ten pixels are left free on each side: a screen of 1920 by 1080 at 0,0 gives a window at
        // 10,10 of 1900 by 1060.
        EXPECT_EQ(cockpit.normalGeometry(),
                  QRect(screen.left() + 10, screen.top() + 10, screen.width() - 20, screen.height() - 20));
        // Hooked in before Start, since the load notices are sent during it.
        cockpit.Services()->AddHooker(listener.GetInterface<ICommonEvents>());
        cockpit.Start();
        EXPECT_EQ(listener.log, (QStringList{Q("before load"), Q("after load")}));
        EXPECT_EQ(cockpit.Bars()->Style(), DefaultBarStyle);
        ASSERT_NE(BarNamed(cockpit, Q("ConsoleBar")), nullptr);
        BarNamed(cockpit, Q("ConsoleBar"))->SetVisible(false);
        cockpit.Bars()->SetStyle(1);
        cockpit.SetSaveLoadInitialDir(Q("/home/ivanova/Выгрузки"));
        // Drops the load notices and whatever the changes above may have sent, leaving only what
        // the shut-down sends.
        listener.log.clear();
    }
    EXPECT_EQ(listener.log, (QStringList{Q("before save"), Q("after save")}));
    TMemIniFile file(layout.Path());
    // The default of -1 differs from the style that was set, so a missing key cannot pass for a
    // saved one.
    EXPECT_EQ(file.ReadInteger(Q("frmConsole.BarManager.Main"), Q("Style"), -1), 1);
    EXPECT_EQ(file.ReadString(Q("frmConsole.BarManager.Main"), Q("SaveLoadInitialDir"), QString()),
              Q("/home/ivanova/Выгрузки"));
    EXPECT_EQ(file.ReadString(MainConsoleSection, Q("<P>.WindowState"), QString()), Q("wsMaximized"));

    TCockpit again(nullptr, offline);
    again.Start();
    EXPECT_EQ(again.Bars()->Style(), 1);
    EXPECT_EQ(again.SaveLoadInitialDir(), Q("/home/ivanova/Выгрузки"));
    EXPECT_FALSE(BarNamed(again, Q("ConsoleBar"))->Visible());
    // The bar that was not hidden is the counter-check: visibility is kept for each bar, not lost
    // for all of them.
    EXPECT_TRUE(BarNamed(again, Q("AppBar"))->Visible());
    EXPECT_TRUE(again.windowState().testFlag(Qt::WindowMaximized));
}

TEST_F(CockpitLayout, TheBarsKeepTheirLinksFromOneStartToTheNext) {
    const QString mainMenu = Q("frmConsole.BarManager.MainMenu");
    QStringList kept;
    QStringList paneKept;
    {
        TCockpit cockpit(nullptr, offline);
        cockpit.Start();
        TBarItemLinks links = cockpit.Bars()->MainMenuBar()->ItemLinks();
        // The edits below need three links. With A, B, C on the bar, the insert gives A, run, B,
        // C; the group mark falls on B; deleting A leaves run, B, C. So Link0 in the file is the
        // run button and Link1 is B.
        ASSERT_GT(links.Count(), 2);
        TBarItemLink* run = links.Insert(1, cockpit.Bars()->ItemByName(AppRunItemName));
        run->SetUserCaption(Q("Приход товара"));
        run->SetLineValue(Q("ContentsID"), Q("{6F1D2C3A-0000-4000-8000-000000000001}"));
        run->SetLineValue(Q("NodeID"), Q("{6F1D2C3A-0000-4000-8000-000000000002}"));
        run->SetUserDefine(udCaption | udLinkParams);
        links.Items(2)->SetBeginGroup(true);
        delete links.Items(0);
        // Read after the last edit and while the console still lives; both the file and the next
        // console are measured against it.
        kept = Described(cockpit.Bars()->MainMenuBar());
        // The catalog pane's bar likewise.
        TBar* paneBar = cockpit.ContentsPane()->Bars()->Bars(0);
        // Deleting the link object takes it off the bar itself, even though the list it was
        // reached through is a temporary.
        delete paneBar->ItemLinks().Items(0);
        paneKept = ItemNames(paneBar);
    }
    TMemIniFile file(layout.Path());
    EXPECT_EQ(file.ReadInteger(mainMenu, Q("Links"), -1), kept.size());
    EXPECT_EQ(file.ReadString(mainMenu, Q("Link0.Item"), QString()), AppRunItemName);
    // Lines are numbered from 0 in the order they were set, so Line1 is the NodeID, set after the
    // ContentsID.
    EXPECT_EQ(file.ReadString(mainMenu, Q("Link0.Line1"), QString()),
              Q("NodeID={6F1D2C3A-0000-4000-8000-000000000002}"));
    // The status bar was not edited, yet its links are written too.
    EXPECT_EQ(file.ReadString(Q("frmConsole.BarManager.StatusBar"), Q("Link0.Item"), QString()),
              AppServerItemName);
    // A link to an item that is gone (its plug-in removed) is skipped, and so is a second link
    // of a sub-menu the bar has already (a menu shows once).
    const QString subMenu = file.ReadString(mainMenu, Q("Link1.Item"), QString());
    // The count has to grow with the entries. With 5 links kept, Links becomes 7, Link5 names the
    // removed menu and Link6 repeats the sub-menu of Link1.
    file.WriteInteger(mainMenu, Q("Links"), int(kept.size()) + 2);
    file.WriteString(mainMenu, Q("Link%1.Item").arg(kept.size()), Q("Menu_Removed"));
    file.WriteString(mainMenu, Q("Link%1.Item").arg(kept.size() + 1), subMenu);
    // The changes live in memory until this call; without it the next console would read the file
    // as the first one left it.
    file.UpdateFile();

    TCockpit again(nullptr, offline);
    again.Start();
    // Makes sure that the repeated item really is a sub-menu, because otherwise the comparison
    // below would say nothing about repeated menus.
    ASSERT_NE(qobject_cast<TBarSubItem*>(again.Bars()->ItemByName(subMenu)), nullptr)
        << subMenu.toStdString();
    EXPECT_EQ(Described(again.Bars()->MainMenuBar()), kept);
    TBar* paneBar = again.ContentsPane()->Bars()->Bars(0);
    EXPECT_EQ(ItemNames(paneBar), paneKept);
    // Its section chooser, no link of the bar, has a line of its own under the bar.
    QComboBox* chooser = again.ContentsPane()->PageSelector();
    EXPECT_FALSE(paneBar->Control()->isAncestorOf(chooser));
    EXPECT_TRUE(again.ContentsPane()->isAncestorOf(chooser));
}

TEST_F(CockpitLayout, ALayoutWithoutLinksLeavesTheBarsAsMade) {
    QStringList made;
    {
        TCockpit cockpit(nullptr, offline);
        // Start is not called on this console, so these are the links the bars were constructed
        // with.
        made = ItemNames(cockpit.Bars()->MainMenuBar()) + ItemNames(BarNamed(cockpit, Q("StatusBar")));
        ASSERT_FALSE(made.isEmpty());
    }
    // As written before the bars kept their links.
    TMemIniFile file(layout.Path());
    // Two shapes of a file without links: the main menu loses its whole section, while the status
    // bar keeps its section and loses only the keys that begin with "Link", the count "Links"
    // among them.
    file.EraseSection(Q("frmConsole.BarManager.MainMenu"));
    QStringList keys;
    // The keys are collected first, so that deleting does not disturb the listing.
    file.ReadSection(Q("frmConsole.BarManager.StatusBar"), keys);
    for (const QString& key : keys)
        if (key.startsWith(Q("Link"))) file.DeleteKey(Q("frmConsole.BarManager.StatusBar"), key);
    file.UpdateFile();

    TCockpit cockpit(nullptr, offline);
    cockpit.Start();
    EXPECT_EQ(ItemNames(cockpit.Bars()->MainMenuBar()) + ItemNames(BarNamed(cockpit, Q("StatusBar"))), made);
}

TEST_F(CockpitLayout, ADocumentDraggedWithAltBecomesARunButtonOnABar) {
    TCockpit cockpit(nullptr, offline);
    cockpit.Start();
    const auto runs = std::make_shared<QStringList>();
    new RecordingRunner(runs);
    TQzContents catalog;
    catalog.SetCaption(Q("Склад"));
    // The run button will refer to the catalog by this ID, so it needs one of its own.
    catalog.GetRootNode()->SetID(NewGUID());
    TCustomQzDocumentNode* document =
        catalog.GetRootNode()->AddModule(nullptr, Q("Приход товара"), QString(), drmMDIChild);
    // The extension is the one the recording runner registered for.
    document->SetModuleName(Q("income.rec"));
    const auto group =
        std::make_shared<TCustomContentsGroup>(Q("Приложения"), Q("{APPS}"), QString(), QString());
    const auto page = std::make_shared<TCustomTreeContentsPage>(Q("Склад"), catalog.GetRootNode()->GetID(),
                                                                &catalog, catalog.GetRootNode());
    const std::shared_ptr<TContentsServices> contents = cockpit.ContentsPane()->Contents();
    // The page points into the local catalog, while the console, declared earlier, outlives it.
    // The guard comes after the catalog and so runs before the catalog is destroyed, even when an
    // assertion leaves the test early.
    const auto clear = qScopeGuard([&contents] { contents->Clear(); });
    contents->AddGroup(group);
    group->AddPage(page, true);
    contents->SetActivePage(page);
    TfraTreeViewPage* frame = GetTreeContentsDisplayControl();
    ASSERT_EQ(cockpit.ContentsPane()->DisplayControl(), frame);
    frame->Tree()->FocusByQzNode(document);

    // Left button with Alt, moved past the drag distance: the drop falls past the bar's links.
    QToolBar* bar = qobject_cast<QToolBar*>(BarNamed(cockpit, Q("ConsoleBar"))->Control());
    const int before = BarNamed(cockpit, Q("ConsoleBar"))->ItemLinks().Count();
    QCoreApplication::sendPostedEvents(); // the bar lays out its buttons
    // Two pixels right of the last button's centre lies in its right half: a button from x 100 to
    // 139 has its centre at 119 and the drop falls at 121. A bar without links has no button to
    // measure from, so a point near its corner is used.
    const QPoint past =
        before == 0 ? QPoint(2, 2)
                    : bar->actionGeometry(BarNamed(cockpit, Q("ConsoleBar"))->ItemLinks().Items(before - 1))
                              .center() +
                          QPoint(2, 0);
    {
        // Must be in force before the mouse moves, because the drag begins and ends inside the
        // handling of that move.
        DropScope drop(bar, past);
        QWidget* viewport = frame->Tree()->viewport();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), viewport->mapToGlobal(QPointF(5, 5)),
                          Qt::LeftButton, Qt::LeftButton, Qt::AltModifier);
        QCoreApplication::sendEvent(viewport, &press);
        // The move is 20 pixels, against Qt's default drag distance of 10. A move event names no
        // button as its cause; the held left button is given in the button state instead.
        QMouseEvent move(QEvent::MouseMove, QPointF(25, 5), viewport->mapToGlobal(QPointF(25, 5)),
                         Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
        QCoreApplication::sendEvent(viewport, &move);
    }
    const TBarItemLinks links = BarNamed(cockpit, Q("ConsoleBar"))->ItemLinks();
    ASSERT_EQ(links.Count(), before + 1);
    // Links count from 0, so the old count is the index of the link just appended.
    TBarItemLink* link = links.Items(before);
    EXPECT_EQ(link->Item()->Name(), AppRunItemName);
    EXPECT_EQ(link->text(), Q("Приход товара"));
    // The button holds the two IDs rather than a pointer to the document, which is what lets it be
    // written to the layout file.
    EXPECT_EQ(link->LineValue(Q("ContentsID")), catalog.GetRootNode()->GetID());
    EXPECT_EQ(link->LineValue(Q("NodeID")), document->GetID());
    EXPECT_TRUE(link->UserDefine() & udLinkParams);

    link->trigger();
    // Pumps the event loop before looking, so that a run posted by the click counts as well as a
    // direct one.
    QCoreApplication::processEvents();
    EXPECT_EQ(*runs, QStringList{Q("Приход товара")});
}

TEST_F(CockpitLayout, TheWorkSpacePopupOffersTheWindowCommandsAndCustomizing) {
    TCockpit cockpit(nullptr, offline);
    cockpit.Start();
    const TBarItemLinks links = cockpit.MainFormPopup()->ItemLinks();
    // With at least two links, the first and the last checked below are different commands.
    ASSERT_GT(links.Count(), 1);
    TBarItem* customize = links.Items(links.Count() - 1)->Item();
    EXPECT_EQ(customize->Name(), CustomizePopupItemName);
    EXPECT_EQ(links.Items(0)->Item()->Caption(), Q("Закрыть"));

    // Customizing shows the progress item with its caption and hides the windows' buttons.
    auto* progress = cockpit.Bars()->ItemByNameAs<TBarProgress>(ProgressItemName);
    auto* status = cockpit.Bars()->ItemByName(StatusTextItemName);
    // The same command switches customizing on and off; the second click below has to undo every
    // effect of the first.
    customize->Click();
    EXPECT_TRUE(cockpit.Bars()->Customizing());
    EXPECT_TRUE(progress->IsShown());
    EXPECT_EQ(progress->Caption(), Q("Прогресс"));
    EXPECT_EQ(status->Caption(), Q("Подсказка"));
    EXPECT_FALSE(cockpit.History()->ButtonsShown());
    customize->Click();
    EXPECT_FALSE(cockpit.Bars()->Customizing());
    EXPECT_FALSE(progress->IsShown());
    EXPECT_TRUE(progress->Caption().isEmpty());
    EXPECT_TRUE(cockpit.History()->ButtonsShown());
}

TEST_F(CockpitLayout, TheActiveWindowsCommandsAndTheSettingsCommandWithoutItsDialog) {
    TCockpit cockpit(nullptr, offline);
    cockpit.Start();
    auto* form = new QWidget;
    QMdiSubWindow* child = cockpit.Desktop()->addSubWindow(form);
    child->show();
    // The window commands take no window argument and act on the active one, so the child is made
    // active explicitly.
    cockpit.Desktop()->setActiveSubWindow(child);
    cockpit.CurrentWindowCommand(cwMaximize);
    EXPECT_TRUE(child->isMaximized());
    cockpit.CurrentWindowCommand(cwRestore);
    EXPECT_FALSE(child->isMaximized());
    const QPointer<QMdiSubWindow> closed(child);
    cockpit.CurrentWindowCommand(cwClose);
    // Objects given to deleteLater wait for an event loop that the test does not run, so their
    // deletion is delivered by hand. The QPointer then turns null by itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    cockpit.CurrentWindowCommand(cwMinimize); // no window: nothing happens

    EXPECT_TRUE(cockpit.Services()->GetAction(actSettings)->isEnabled());
}

TEST_F(CockpitLayout, SessionParametersAskOnlyWhatIsVisibleAndChangeOnlyOnOk) {
    TCockpit cockpit(nullptr, offline);
    cockpit.ExecuteGlobalParams(); // no parameters: no dialog is even made
    EXPECT_EQ(cockpit.findChild<TQzEnterParamsDlg*>(), nullptr);
    // A hidden parameter exists but is not to be asked, which differs from the empty list above;
    // its value must come through untouched.
    GlobalUserParams()
        .CreateParamEx(TFieldType::ftString, Q("pHidden"), Q("Скрытый"), QString(), poHidden,
                       TParamType::ptInput)
        ->SetValue(Variant(Q("1")));
    cockpit.ExecuteGlobalParams(); // nothing to ask: no dialog
    EXPECT_EQ(GlobalUserParams().ParamByName(Q("pHidden"))->Value().ToString(), Q("1"));

    GlobalUserParams()
        .CreateParamEx(TFieldType::ftString, Q("pDesk"), Q("Склад"), QString(), {}, TParamType::ptInput)
        ->SetValue(Variant(Q("Центральный")));
    QString caption;
    // Arranged before the call, since ExecuteGlobalParams does not return while its dialog is
    // open. The callback closes the dialog by rejecting it.
    WhenModal([&caption](QWidget* window) {
        caption = window->windowTitle();
        auto* form = qobject_cast<TQzEnterParamsDlgForm*>(window);
        ASSERT_NE(form, nullptr);
        form->reject();
    });
    cockpit.ExecuteGlobalParams();
    // The caption starts out empty and is filled only by the callback, so this also proves that
    // the dialog was shown this time.
    EXPECT_EQ(caption, GlobalParamsDialogCaption);
    EXPECT_EQ(GlobalUserParams().ParamByName(Q("pDesk"))->Value().ToString(), Q("Центральный"));
}

} // namespace

namespace {

TEST_F(CockpitLayout, TheWindowBarsPopupActivatesTheWindowUnderTheMouse) {
    TCockpit cockpit(nullptr, offline);
    cockpit.Start();
    QWidget* windows[2] = {new QWidget, new QWidget};
    for (QWidget* window : windows) {
        window->setWindowTitle(window == windows[0] ? Q("Остатки") : Q("Заказы"));
        cockpit.Desktop()->addSubWindow(window)->show();
        cockpit.History()->AddForm(window);
    }
    const int first = cockpit.History()->IndexOfWindow(windows[0]);
    // The first window must not be active yet, or the right click could not be seen to activate
    // it.
    ASSERT_NE(cockpit.History()->ActiveIndex(), first);
    auto* bar = cockpit.findChild<QToolBar*>(Q("AppBar"));
    ASSERT_NE(bar, nullptr);
    QWidget* button = nullptr;
    // A tool bar makes its own widget for each action, so the button is reached through the link
    // whose item the history keeps for that window.
    for (QAction* action : bar->actions())
        if (auto* link = qobject_cast<TBarItemLink*>(action);
            link && link->Item() == cockpit.History()->Buttons(first))
            button = bar->widgetForAction(action);
    ASSERT_NE(button, nullptr);

    const auto menuOf = [&cockpit](const char* name) {
        return cockpit.findChild<TBarPopupMenu*>(Q(name))->Menu();
    };
    // The event goes to the bar, not to the button under the point, so the bar has to work out
    // from the position what was hit.
    const auto rightClick = [bar](const QPoint& at) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, bar->mapToGlobal(at));
        QApplication::sendEvent(bar, &event);
    };
    QCoreApplication::sendPostedEvents(); // the bar lays out its new buttons
    // The button's position means something only once it is laid out and shown.
    ASSERT_TRUE(button->isVisible());
    rightClick(button->geometry().center());
    EXPECT_TRUE(menuOf("Popup_BtnOnAppBar")->isVisible());
    EXPECT_EQ(cockpit.History()->ActiveIndex(), first);
    // Closed before the next click, so that only one popup is open at a time.
    menuOf("Popup_BtnOnAppBar")->close();

    // Two pixels from the right edge at half height, past the window buttons: on a bar of 800 by
    // 30 that is 798,15. The other popup opens there and the active window stays as it was.
    rightClick(QPoint(bar->width() - 2, bar->height() / 2));
    EXPECT_TRUE(menuOf("Popup_OnAppBar")->isVisible());
    EXPECT_EQ(cockpit.History()->ActiveIndex(), first);
    menuOf("Popup_OnAppBar")->close();
}

} // namespace
