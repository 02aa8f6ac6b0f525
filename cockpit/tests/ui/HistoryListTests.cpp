// The window history on a desktop of real MDI windows and bars: windows of catalog nodes opened
// once or many times, numbered captions and their accelerators in the window menu, the window
// bar's short captions, back and forward, listeners, and windows that leave.

#include "support/ConsoleDesk.h"

#include <ConsoleActionsTable.h>

#include <catalog/QzContents.h>
#include <modkit/QzRunner.h>
#include <modkit/fmAppBase.h>

#include <QApplication>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// Opens stock windows, catalog nodes and a plain form in the window history, then compares the
// history's positions, captions and active window with what the window menu, the window bar and
// the back and forward lists show. The fixture registers two listeners around every test, one that
// throws and one that writes to a shared log, so an expected log line also shows that the failure
// of one does not silence the other. Positions in the history count from 0 while the accelerators
// in the menus count from 1, so the window at position 2 carries "&3".
QString S(const char* text) {
    return QString::fromUtf8(text);
}

// Writes what the history tells its listeners: "<kind> <module caption>".
class HistoryListener : public TObject, public virtual IConsoleModulesEvents {
public:
    explicit HistoryListener(QStringList& log, bool fails = false) : m_log(log), m_fails(fails) {}
    void ModuleNotification(const std::shared_ptr<IConsoleModule>& module,
                            TQzModuleNotification notification) override {
        // Throws before anything is written, so a failing listener leaves no trace in the shared
        // log.
        if (m_fails) throw Exception(QStringLiteral("listener down"));
        // The kind goes in as its number: the tests below see 0 when a window is added, 1 when it
        // leaves, 2 when it is activated and 3 when its title changes.
        m_log << QStringLiteral("%1 %2")
                     .arg(int(notification))
                     .arg(module ? module->GetModuleCaption() : QString());
    }

private:
    QStringList& m_log;
    bool m_fails;
};

struct HistoryTest : ::testing::Test {
    // The throwing listener is registered first, so a history that called them in that order and
    // stopped at the first exception would leave the log empty.
    HistoryTest() {
        RegisterConsoleModulesEventsHooker(failing);
        RegisterConsoleModulesEventsHooker(listener);
    }
    // The body runs before any member is destroyed, so both listeners are unregistered while the
    // log and the desk still exist, and windows that go down with the desk are not logged.
    ~HistoryTest() override {
        UnRegisterConsoleModulesEventsHooker(failing);
        UnRegisterConsoleModulesEventsHooker(listener);
    }

    // The multiInstance flag is what OpenNode reads to choose between reusing an open window and
    // running the module again.
    TCustomQzDocumentNode* StockNode(bool multiInstance) {
        TCustomQzDocumentNode* node =
            contents.GetRootNode()->AddModule(nullptr, S("Остатки"), QString(), drmMDIChild);
        node->SetModuleName(QStringLiteral("TfmStockForm.class"));
        node->SetAllowMultiInstance(multiInstance);
        return node;
    }
    // The catalog's road of a node as far as the history takes part: an open window of a node
    // that allows one instance only is refreshed and brought forward, else a new one opens.
    void OpenNode(TCustomQzDocumentNode* node) {
        const int open = desk.history->IndexOfNode(node->ID());
        // A negative index means no window of the node is open. A node that allows many instances
        // falls through to the runner even when one is open.
        if (open >= 0 && !node->GetAllowMultiInstance()) {
            Variant params = Variant::Null();
            bool handled = false;
            // Whether the module handled the refresh is not looked at, so its window is brought
            // forward in either case.
            desk.history->Modules(open)->ActionExecute(actRefresh, params, handled);
            desk.history->Activate(open);
            return;
        }
        TQzRunnerSupportOptions options;
        const std::shared_ptr<IConsoleModule> module =
            GetConsoleModuleRunner(node, nullptr, options)->Run(node, nullptr, mfsDefault, rpmDefault);
        desk.history->Add(module);
    }
    // Reads the titles of the windows themselves in history order, not the captions of their
    // modules, so the "[n]" suffix of a repeated window shows here.
    QStringList WindowCaptions() const {
        QStringList captions;
        for (int i = 0; i < desk.history->Count(); ++i)
            captions << desk.history->Windows(i)->windowTitle();
        return captions;
    }

    // Must stand before the listeners: they bind a reference to it when they are created, and
    // since members are destroyed in reverse order it also outlives them.
    QStringList log;
    TQzContents contents;
    ConsoleDesk desk;
    std::shared_ptr<HistoryListener> failing = std::make_shared<HistoryListener>(log, true);
    std::shared_ptr<HistoryListener> listener = std::make_shared<HistoryListener>(log);
};

TEST_F(HistoryTest, SingleInstanceNodeOpenedTwiceGivesOneWindow) {
    TCustomQzDocumentNode* node = StockNode(false);
    OpenNode(node);
    OpenNode(node);
    EXPECT_EQ(desk.history->Count(), 1);
    // The work area is counted apart from the history, which would catch a second window that was
    // created but never added.
    EXPECT_EQ(desk.area->subWindowList().size(), 1);
    EXPECT_EQ(desk.history->IndexOfNode(node->ID()), 0);
    EXPECT_EQ(WindowCaptions(), QStringList{S("Остатки")});
}

TEST_F(HistoryTest, MultiInstanceNodeThreeTimesNumbersItsWindows) {
    TCustomQzDocumentNode* node = StockNode(true);
    for (int i = 0; i < 3; ++i)
        OpenNode(node);
    EXPECT_EQ(desk.area->subWindowList().size(), 3);
    EXPECT_EQ(WindowCaptions(), (QStringList{S("Остатки"), S("Остатки[1]"), S("Остатки[2]")}));
    // The first window has number 0 and no suffix; from the second on, number n shows as "[n]".
    EXPECT_EQ((std::vector<int>{desk.history->DuplicateNumbers(0), desk.history->DuplicateNumbers(1),
                                desk.history->DuplicateNumbers(2)}),
              (std::vector<int>{0, 1, 2}));
    // Accelerator and suffix count separately: the third window stands at position 2, so it gets
    // "&3" from its place and "[2]" from its duplicate number.
    EXPECT_EQ(ConsoleDesk::LinkCaptions(desk.windowMenu->ItemLinks()),
              (QStringList{S("&1 Остатки"), S("&2 Остатки[1]"), S("&3 Остатки[2]")}));
    EXPECT_EQ(ConsoleDesk::LinkCaptions(desk.appBar->ItemLinks()),
              (QStringList{S("Остатки"), S("Остатки[1]"), S("Остатки[2]")}));
    // The windows' component names are told apart as well.
    EXPECT_EQ((QStringList{desk.history->Windows(0)->objectName(), desk.history->Windows(1)->objectName(),
                           desk.history->Windows(2)->objectName()}),
              (QStringList{QStringLiteral("StockForm"), QStringLiteral("StockForm1"),
                           QStringLiteral("StockForm2")}));
    // The last one is active and its button down.
    EXPECT_EQ(desk.history->ActiveIndex(), 2);
    EXPECT_TRUE(desk.history->Buttons(2)->Down());
    EXPECT_FALSE(desk.history->Buttons(0)->Down());
}

TEST_F(HistoryTest, BackAndForwardFromTheMiddle) {
    for (const char* caption : {"Склады", "Цены", "Остатки", "Заказы", "Счета"})
        desk.OpenStockForm(S(caption));
    // With position 2 of five active, the back list holds 1 then 0 and the forward list 3 then 4,
    // nearest first in both. Each link keeps the accelerator of its place in the whole history,
    // not of its place in the list.
    desk.history->Activate(2);
    EXPECT_EQ(ConsoleDesk::LinkCaptions(desk.backPopup->ItemLinks()),
              (QStringList{S("&2 Цены"), S("&1 Склады")}));
    EXPECT_EQ(ConsoleDesk::LinkCaptions(desk.forwardPopup->ItemLinks()),
              (QStringList{S("&4 Заказы"), S("&5 Счета")}));
    desk.services->UpdateActionsState(nullptr);
    EXPECT_TRUE(desk.Action(actWinBack)->isEnabled());
    EXPECT_TRUE(desk.Action(actWinFwd)->isEnabled());

    Variant params = Variant::Null();
    desk.services->ExecuteAction(actWinBack, params);
    EXPECT_EQ(desk.history->ActiveIndex(), 1);
    EXPECT_EQ(desk.area->activeSubWindow()->widget(), desk.history->Windows(1));
    // Four steps forward from position 1 reach 2, 3 and 4, and the last one has nowhere to go: the
    // index stays at 4 and does not wrap round to 0.
    desk.services->ExecuteAction(actWinFwd, params);
    desk.services->ExecuteAction(actWinFwd, params);
    desk.services->ExecuteAction(actWinFwd, params);
    desk.services->ExecuteAction(actWinFwd, params);
    EXPECT_EQ(desk.history->ActiveIndex(), 4);
    EXPECT_TRUE(desk.forwardPopup->ItemLinks().Count() == 0);
    desk.services->UpdateActionsState(nullptr);
    EXPECT_FALSE(desk.Action(actWinFwd)->isEnabled());
    EXPECT_TRUE(desk.Action(actWinFwd)->isVisible());

    // A link of the list activates its window once the click is done.
    desk.backPopup->ItemLinks().Items(3)->trigger();
    // With position 4 active the back list runs 3, 2, 1, 0, so its item 3 stands for window 0. The
    // activation is deferred, so pending events have to run before the index is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(desk.history->ActiveIndex(), 0);
}

TEST_F(HistoryTest, LongCaptionShortenedOnTheWindowBar) {
    const QString caption = S("Журнал хозяйственных операций!");
    // Guards the premise of the test: the text must be longer than what the window bar keeps.
    ASSERT_EQ(caption.size(), 30);
    desk.OpenStockForm(caption);
    TBarItemLink* barLink = desk.appBar->ItemLinks().Items(0);
    // Of the 30 characters the first 26 stay and two dots follow, giving "Журнал хозяйственных
    // опера..". The tooltip and the window menu keep the full text.
    EXPECT_EQ(barLink->text(), caption.left(26) + QStringLiteral(".."));
    EXPECT_EQ(barLink->toolTip(), caption);
    EXPECT_TRUE(barLink->BeginGroup());
    EXPECT_EQ(barLink->Data(), hlmWindowBar);
    EXPECT_EQ(desk.windowMenu->ItemLinks().Items(0)->text(), S("&1 ") + caption);
}

TEST_F(HistoryTest, ListenersHearWindowsComeAndGo) {
    desk.OpenStockForm(S("Остатки"));
    // The failing listener keeps nobody else from hearing.
    EXPECT_EQ(log, (QStringList{S("2 Остатки"), S("0 Остатки")}));
    // Emptied before each step, so that the next comparison sees only what that step caused.
    log.clear();
    QPointer<QWidget> form = desk.history->Windows(0);
    form->setWindowTitle(S("Остатки на складе"));
    // Listeners hear of the module, whose own caption stays the one it was run with.
    EXPECT_EQ(log, QStringList{S("3 Остатки")});
    EXPECT_EQ(desk.history->Captions(0), S("Остатки на складе"));
    EXPECT_EQ(ConsoleDesk::LinkCaptions(desk.windowMenu->ItemLinks()),
              QStringList{S("&1 Остатки на складе")});
    log.clear();
    int reopened = 0;
    // The only window is closed below, so the call is expected exactly once, when the history
    // becomes empty.
    desk.history->OnReopenContents = [&reopened] { ++reopened; };
    form->close();
    EXPECT_EQ(log, QStringList{S("1 Остатки")});
    EXPECT_EQ(desk.history->Count(), 0);
    EXPECT_EQ(reopened, 1);
    EXPECT_EQ(desk.windowMenu->ItemLinks().Count(), 0);
    EXPECT_EQ(desk.appBar->ItemLinks().Count(), 0);
}

TEST_F(HistoryTest, RemovingAnEarlierWindowKeepsTheActiveOne) {
    for (const char* caption : {"Склады", "Цены", "Остатки"})
        desk.OpenStockForm(S(caption));
    // Position 1 is active when window 0 closes. "Цены" then moves to position 0 and has to stay
    // active, so the check goes by the window's title and not by its index.
    desk.history->Activate(1);
    desk.history->Windows(0)->close();
    EXPECT_EQ(desk.history->ActiveWindow()->windowTitle(), S("Цены"));
    // Accelerators follow the new positions.
    EXPECT_EQ(ConsoleDesk::LinkCaptions(desk.windowMenu->ItemLinks()),
              (QStringList{S("&1 Цены"), S("&2 Остатки")}));
    // The button of "Остатки" stood at position 2, so its tag has to be renumbered along with the
    // accelerators.
    EXPECT_EQ(desk.history->Buttons(1)->Tag(), 1);
    // A window destroyed without closing leaves as well.
    delete desk.history->Windows(1);
    EXPECT_EQ(desk.history->Count(), 1);
    EXPECT_EQ(ConsoleDesk::LinkCaptions(desk.windowMenu->ItemLinks()), QStringList{S("&1 Цены")});
}

TEST_F(HistoryTest, ButtonClicksActivateOrCloseWithShift) {
    desk.OpenStockForm(S("Склады"));
    desk.OpenStockForm(S("Цены"));
    desk.history->ButtonClick(0, Qt::NoModifier);
    EXPECT_EQ(desk.history->ActiveIndex(), 0);
    EXPECT_TRUE(desk.history->Buttons(0)->Down());
    EXPECT_FALSE(desk.history->Buttons(1)->Down());
    // Shift closes the clicked window, here the one that is not active, and leaves the other in
    // place.
    desk.history->ButtonClick(1, Qt::ShiftModifier);
    EXPECT_EQ(desk.history->Count(), 1);
    EXPECT_EQ(desk.history->Windows(0)->windowTitle(), S("Склады"));
}

TEST_F(HistoryTest, PlainFormsJoinWithAStandInModule) {
    EXPECT_THROW(desk.history->AddForm(nullptr), Exception);
    TfmPlainForm pane;
    pane.setWindowTitle(S("Содержание"));
    log.clear();
    EXPECT_EQ(desk.history->AddForm(&pane), 0);
    // A form already in the history is refused with -1, and the log below shows that this second
    // call notified nobody.
    EXPECT_EQ(desk.history->AddForm(&pane), -1);
    // A form tells its listeners before it is activated.
    EXPECT_EQ(log, (QStringList{S("0 Содержание"), S("2 Содержание")}));
    const std::shared_ptr<IConsoleModule> module = desk.history->GetModule(0);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->GetModuleName(), QStringLiteral("TfmPlainForm"));
    EXPECT_EQ(module->GetForm(), &pane);
    pane.setWindowTitle(S("Каталог"));
    EXPECT_EQ(module->GetModuleCaption(), S("Каталог"));
    // A stand-in module reports no data: record actions stay off.
    desk.services->UpdateActionsState(nullptr);
    EXPECT_FALSE(desk.Action(actNewRecord)->isVisible());
    EXPECT_TRUE(desk.Action(actRefresh)->isVisible());
    // The pane is a local and is destroyed before the fixture's desk, so it leaves the history
    // while it is still whole.
    desk.history->RemoveForm(&pane);
    EXPECT_EQ(desk.history->Count(), 0);
}

TEST_F(HistoryTest, ModulesWithoutNameOrFormAreRefused) {
    // The module has a name but a null form, so it is the missing form that makes Add throw.
    const std::shared_ptr<TCustomQzModule> formless =
        TCustomQzModule::Create(ModuleClassOf<TCustomQzModule>(QStringLiteral("TCustomQzModule")),
                                QStringLiteral("Stock"), S("Остатки"), drmMDIChild, nullptr);
    // Caught by hand because the message text is compared too; FAIL is reached only if Add returns
    // normally.
    try {
        desk.history->Add(formless);
        FAIL() << "added";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unit name or Form not specified!"));
    }
    EXPECT_EQ(desk.history->Count(), 0);
}

TEST_F(HistoryTest, CloseAllClosesEveryWindow) {
    for (const char* caption : {"Склады", "Цены", "Остатки"})
        desk.OpenStockForm(S(caption));
    Variant params = Variant::Null();
    EXPECT_TRUE(desk.services->ExecuteAction(actCloseAll, params));
    EXPECT_EQ(desk.history->Count(), 0);
    // The window state reported by the services has to agree with the history's own count.
    EXPECT_EQ(desk.services->WindowState().historyCount, 0);
}

TEST_F(HistoryTest, ButtonsHideWhileTheBarsAreCustomized) {
    desk.OpenStockForm(S("Склады"));
    EXPECT_TRUE(desk.appBar->ItemLinks().Items(0)->isVisible());
    // Hides the links on the window bar and in the window menu alike.
    desk.history->SetButtonsShown(false);
    EXPECT_FALSE(desk.appBar->ItemLinks().Items(0)->isVisible());
    EXPECT_FALSE(desk.windowMenu->ItemLinks().Items(0)->isVisible());
    desk.history->SetButtonsShown(true);
    EXPECT_TRUE(desk.windowMenu->ItemLinks().Items(0)->isVisible());
}

} // namespace
