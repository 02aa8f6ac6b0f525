// The console services on a desktop of real bars, actions and MDI windows: registered actions
// and their buttons, the road of an action through listeners, the active module and the
// console's own commands, the state the rules give the main window's actions, busy brackets,
// progress, user events, bar styles and the settings dialog's notices.

#include "support/ConsoleDesk.h"
#include "support/FakeConsole.h"

#include <ConsoleActionsTable.h>

#include <catalog/QzContents.h>
#include <coreui/QzDialogAnswers.h>
#include <coreui/QzDialogs.h>

#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

// A document module over the test form that records the actions and events it gets.
class LoggingModule : public TCustomQzModule {
public:
    static QStringList* log;
    static TConsoleActions handles;

    void ActionExecute(TConsoleAction action, Variant&, bool& handled) override {
        *log << GetModuleCaption() + QStringLiteral(".action ") + QString::number(action);
        if (handles.test(action)) handled = true;
    }
    void UserEventExecute(TObject*, quint32 event, Variant&, bool& handled) override {
        *log << GetModuleCaption() + QStringLiteral(".event ") + QString::number(event);
        handled = true;
    }
    void NotifyCustomizingForm(TObject*, bool customizing) override {
        *log << GetModuleCaption() + (customizing ? QStringLiteral(".customizing") : QStringLiteral(".done"));
    }

protected:
    void Initialize() override { SetFormClass(FormClassOf<TfmStockForm>(QStringLiteral("TfmStockForm"))); }
};
QStringList* LoggingModule::log = nullptr;
TConsoleActions LoggingModule::handles;

// Settings pages by caption, counting how often they were prepared.
class FakeSetupItem : public TNoRefCountInterfacedObject, public virtual IConsoleSetupItem {
public:
    explicit FakeSetupItem(QStringList captions) : m_captions(std::move(captions)) {}
    int initialized = 0;
    int finalized = 0;

    void Initialize() override { ++initialized; }
    void Finalize() override { ++finalized; }
    void Apply() override {}
    void Changed() override {}
    int GetPageCount() override { return static_cast<int>(m_captions.size()); }
    QWidget* GetPageWinControl(int) override { return nullptr; }
    bool GetPageImage(int, QImage&) override { return false; }
    bool GetPageLargeImage(int, QImage&) override { return false; }
    QString GetPageCaption(int index) override { return m_captions.value(index); }
    QString GetPageTitle(int) override { return {}; }
    QString GetPageSubTitle(int) override { return {}; }

private:
    QStringList m_captions;
};

class OtherAction : public TCustomQzConsoleAction {
public:
    using TCustomQzConsoleAction::TCustomQzConsoleAction;
};

struct ConsoleServicesTest : ::testing::Test {
    ConsoleServicesTest() {
        LoggingModule::log = &log;
        LoggingModule::handles.reset();
        desk.services->AddHooker(hooker);
    }
    ~ConsoleServicesTest() override { LoggingModule::log = nullptr; }

    // A logging module's window, listed in the history and made active.
    std::shared_ptr<TCustomQzModule> OpenLogging(const QString& caption) {
        const std::shared_ptr<TCustomQzModule> module =
            TCustomQzModule::Create(ModuleClassOf<LoggingModule>(QStringLiteral("LoggingModule")),
                                    QStringLiteral("Logging"), caption, drmMDIChild, nullptr);
        module->Execute(femMDI, nullptr, true);
        module->GetForm()->setWindowTitle(caption);
        desk.history->Add(module);
        return module;
    }
    bool Execute(TConsoleAction code, Variant params = Variant::Null()) {
        return desk.services->ExecuteAction(code, params);
    }
    bool Enabled(TConsoleAction code) const { return desk.Action(code)->isEnabled(); }
    bool Visible(TConsoleAction code) const { return desk.Action(code)->isVisible(); }
    void Refresh() { desk.services->UpdateActionsState(nullptr); }

    QStringList log;
    ConsoleDesk desk;
    std::shared_ptr<FakeHooker> hooker = std::make_shared<FakeHooker>(log, QStringLiteral("hook"));
};

TEST_F(ConsoleServicesTest, RegisteredActionsTakeCodesFrom63) {
    const int actionsBefore = desk.actions->ActionCount();
    const int code = desk.services->RegisterAction(
        QStringLiteral("actExportCsv"), S("Экспорт в CSV"), S("Записать в CSV"), S("Записи"),
        QKeyCombination(Qt::ControlModifier, Qt::Key_E).toCombined(), QImage(), QString());
    EXPECT_EQ(code, 63);
    // Another letter case is the same name: nothing is made twice.
    EXPECT_EQ(
        desk.services->RegisterAction(QStringLiteral("ACTEXPORTCSV"), S("x"), {}, S("Записи"), 0, {}, {}),
        63);
    EXPECT_EQ(desk.actions->ActionCount(), actionsBefore + 1);
    EXPECT_EQ(desk.services->GetActionName(63), QStringLiteral("actExportCsv"));
    EXPECT_EQ(desk.services->GetActionName(200), QString());
    EXPECT_EQ(desk.services->IndexOfActionName(QStringLiteral("actopen")), 28);

    auto* action =
        qobject_cast<TQzConsoleAction*>(desk.services->FindActionByName(QStringLiteral("actexportcsv")));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->objectName(), QStringLiteral("Action_ExportCsv"));
    EXPECT_EQ(action->ConsoleAction(), 63);
    EXPECT_EQ(action->text(), S("Экспорт в CSV"));
    EXPECT_EQ(action->Category(), S("Записи"));
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    EXPECT_EQ(action->ImageIndex(), -1);
    EXPECT_TRUE(action->ImageUpdatesSuspended());
    auto* button = desk.bars->ItemByNameAs<TBarButton>(QStringLiteral("Menu_ExportCsv"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Action(), action);
    EXPECT_EQ(desk.bars->Categories().value(button->Category()), S("Записи"));

    // Triggering it runs the console's road with its code.
    action->trigger();
    EXPECT_EQ(log, (QStringList{QStringLiteral("hook.before 63"), QStringLiteral("hook.after 63")}));
}

TEST_F(ConsoleServicesTest, ButtonsJoinTheMenusOfTheirCategory) {
    auto* records = new TBarSubItem(desk.bars, &desk.main);
    records->SetName(QStringLiteral("Menu_Records"));
    records->SetCaption(S("&Записи"));
    desk.services->RegisterAction(QStringLiteral("actRecalc"), S("Пересчитать"), {}, S("записи"), 0, {}, {});
    EXPECT_EQ(ConsoleDesk::LinkCaptions(records->ItemLinks()), QStringList{S("Пересчитать")});

    // No sub-menu of that category or name: one of the menu's name is made, on no bar.
    desk.services->RegisterAction(QStringLiteral("actCheck"), S("Проверить"), {}, S("Сервис"), 0, {},
                                  QStringLiteral("Menu_Service"));
    auto* service = desk.bars->ItemByNameAs<TBarSubItem>(QStringLiteral("Menu_Service"));
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->Caption(), S("Сервис"));
    EXPECT_EQ(service->Category(), 0);
    EXPECT_EQ(ConsoleDesk::LinkCaptions(service->ItemLinks()), QStringList{S("Проверить")});
    EXPECT_TRUE(service->Links().empty());

    // Without a menu name nothing is made.
    const int items = desk.bars->ItemCount();
    desk.services->RegisterAction(QStringLiteral("actLonely"), S("Одно"), {}, S("Разное"), 0, {}, {});
    EXPECT_EQ(desk.bars->ItemCount(), items + 1);

    // On a bar, at its beginning; an unknown item changes nothing.
    EXPECT_EQ(
        desk.services->AddActionToBar(QStringLiteral("Menu_Nothing"), {}, QStringLiteral("AppBar"), true),
        nullptr);
    desk.appBar->ItemLinks().Add(desk.currentUser);
    QObject* link =
        desk.services->AddActionToBar(QStringLiteral("menu_check"), {}, QStringLiteral("AppBar"), true);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(desk.appBar->ItemLinks().Items(0), link);
    // A bar is found by its own name too, whatever its caption says.
    desk.appBar->setObjectName(QStringLiteral("WindowsBar"));
    link = desk.services->AddActionToBar(QStringLiteral("menu_check"), {}, QStringLiteral("WindowsBar"), true);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(desk.appBar->ItemLinks().Items(0), link);
    // Into a sub-menu on a bar: no link is answered.
    EXPECT_EQ(desk.services->AddActionToBar(QStringLiteral("Menu_Check"), WindowMenuName, {}, false),
              nullptr);
    EXPECT_EQ(ConsoleDesk::LinkCaptions(desk.windowMenu->ItemLinks()), QStringList{S("Проверить")});
}

TEST_F(ConsoleServicesTest, ActionsOfAnotherClassAreRefused) {
    TActionList list;
    const auto service = TCustomActionsService::Create<TCustomActionsService>(
        desk.bars, TActionExecuteHandler(), nullptr,
        ConsoleActionClassOf<OtherAction>(QStringLiteral("OtherAction")), &list);
    try {
        service->RegisterAction(QStringLiteral("actOdd"), S("Странное"), {}, S("Разное"), 0, {}, {});
        FAIL() << "registered";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid class type OtherAction!"));
    }
    EXPECT_EQ(service->IndexOfActionName(QStringLiteral("actOdd")), -1);
    EXPECT_EQ(list.ActionCount(), 0);
}

TEST_F(ConsoleServicesTest, ActionRoadHookersModuleConsole) {
    OpenLogging(S("Остатки"));
    log.clear();
    // Nobody handles refresh: the module hears it, the console has no command for it.
    EXPECT_FALSE(Execute(actRefresh));
    EXPECT_EQ(log, (QStringList{QStringLiteral("hook.before 19"), S("Остатки.action 19"),
                                QStringLiteral("hook.after 19")}));
    // Closing a window never asks the module.
    log.clear();
    Execute(actClose);
    EXPECT_EQ(log, (QStringList{QStringLiteral("hook.before 29"), QStringLiteral("hook.after 29")}));
    EXPECT_EQ(desk.host.log, QStringList{QStringLiteral("close child")});
    // A module that handles a code keeps the console's command from running.
    log.clear();
    desk.host.log.clear();
    LoggingModule::handles.set(actExit);
    EXPECT_TRUE(Execute(actExit));
    EXPECT_TRUE(desk.host.log.isEmpty());
    // A listener that handles it keeps the module from hearing it.
    log.clear();
    hooker->handlesActions = true;
    EXPECT_TRUE(Execute(actRefresh));
    EXPECT_EQ(log, (QStringList{QStringLiteral("hook.before 19"), QStringLiteral("hook.after 19")}));
}

TEST_F(ConsoleServicesTest, SaveAllAsksEveryWindowLastFirst) {
    OpenLogging(S("Склады"));
    OpenLogging(S("Цены"));
    log.clear();
    Execute(actSaveAllData);
    EXPECT_EQ(log, (QStringList{QStringLiteral("hook.before 32"), S("Цены.action 32"), S("Цены.action 31"),
                                S("Склады.action 31"), QStringLiteral("hook.after 32")}));
}

TEST_F(ConsoleServicesTest, ConsoleCommands) {
    struct Case {
        TConsoleAction code;
        Variant params;
        QStringList hostLog;
    };
    const Case cases[] = {
        {actApplicationsList, Variant::Null(), {S("contents shown")}},
        {actApplicationsList, Variant(), {S("contents hidden")}},
        {actApplicationsList, Variant::FromString(QStringLiteral("true")), {S("contents shown")}},
        {actApplicationsList, Variant::FromString(QStringLiteral("maybe")), {}},
        {actApplicationsList, Variant::FromString(QStringLiteral("False")), {S("contents hidden")}},
        {actConnect, Variant::Null(), {S("connect ''")}},
        {actExit, Variant::Null(), {S("close main")}},
        {actHelp, Variant::Null(), {S("help index")}},
        {actWinHorArrange, Variant::Null(), {S("arrange 0")}},
        {actWinVertArrange, Variant::Null(), {S("arrange 1")}},
        {actWinCascade, Variant::Null(), {S("arrange 2")}},
        {actAddToFavorities, Variant::Null(), {S("favourite window")}},
        {actFind, Variant::Null(), {}},
    };
    for (const Case& c : cases) {
        desk.host.log.clear();
        Variant params = c.params;
        EXPECT_FALSE(desk.services->ExecuteAction(c.code, params)) << int(c.code);
        EXPECT_EQ(desk.host.log, c.hostLog) << int(c.code);
    }
    // A catalog node in the parameters is the one added to favourites.
    TQzContents contents;
    TCustomQzDocumentNode* node =
        contents.GetRootNode()->AddModule(nullptr, S("Остатки"), QString(), drmMDIChild);
    desk.host.log.clear();
    Execute(actAddToFavorities, Variant::FromObject(node));
    EXPECT_EQ(desk.host.log, QStringList{S("favourite Остатки")});
}

TEST_F(ConsoleServicesTest, OpenDialogRunsTheLocationThroughTheCatalogServices) {
    QStringList contentsLog;
    const auto contents = std::make_shared<FakeContents>(contentsLog);
    ContentsInterface = contents;
    Execute(actOpen);
    EXPECT_TRUE(contentsLog.isEmpty());
    desk.host.openAnswer = QStringLiteral("/data/sales.rep");
    EXPECT_THROW(Execute(actOpen), Exception); // the fake knows no runner for it
    EXPECT_EQ(contentsLog, QStringList{QStringLiteral("contents.module /data/sales.rep 0")});
    EXPECT_EQ(desk.services->LastOpenedLocation(), QStringLiteral("/data/sales.rep"));
    // The dialog starts where the last one ended.
    desk.host.openAnswer.clear();
    desk.host.log.clear();
    Execute(actOpen);
    EXPECT_TRUE(desk.host.log.at(0).endsWith(QStringLiteral("from '/data/sales.rep'")));
    ContentsInterface.reset();
}

TEST_F(ConsoleServicesTest, DisconnectRefreshesAlsoWhenItFails) {
    desk.host.connected = true;
    desk.host.connectionNull = false;
    Refresh();
    EXPECT_TRUE(Enabled(actOpen));
    desk.host.disconnectFails = true;
    // The session is gone even though closing it reported an error.
    desk.host.connected = false;
    EXPECT_THROW(Execute(actDisconnect), Exception);
    EXPECT_FALSE(Enabled(actOpen));
    EXPECT_FALSE(Visible(actDisconnect));
}

TEST_F(ConsoleServicesTest, SettingsPageByCaptionIgnoringCase) {
    FakeSetupItem general({S("Общие")});
    FakeSetupItem printing({S("Шрифты"), S("Параметры печати")});
    RegisterSetupItem(general.GetInterface<IConsoleSetupItem>());
    RegisterSetupItem(printing.GetInterface<IConsoleSetupItem>());
    Execute(actSettings, Variant::FromString(S("ПАРАМЕТРЫ ПЕЧАТИ")));
    EXPECT_EQ(desk.host.log, QStringList{S("settings Параметры печати 1")});
    EXPECT_EQ(general.initialized, 1);
    EXPECT_EQ(general.finalized, 1);
    EXPECT_EQ(printing.finalized, 1);
    desk.host.log.clear();
    Execute(actSettings, Variant::FromString(S("Нет такой")));
    EXPECT_TRUE(desk.host.log.isEmpty());
    Execute(actSettings);
    EXPECT_EQ(desk.host.log, QStringList{S("settings - 0")});
    UnRegisterSetupItem(general.GetInterface<IConsoleSetupItem>());
    UnRegisterSetupItem(printing.GetInterface<IConsoleSetupItem>());
}

TEST_F(ConsoleServicesTest, ChangePassword) {
    Execute(actChangePassword);
    desk.host.connected = true;
    Execute(actChangePassword);
    // Only a session opened with a server description changes its password.
    EXPECT_TRUE(desk.host.log.isEmpty());
    desk.host.serverName = QStringLiteral("Главный");
    desk.host.passwordChanged = true;
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        Execute(actChangePassword);
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, S("Пароль изменен."));
        EXPECT_EQ(answers.Requests()[0].Caption, RSInformation);
    }
    desk.host.passwordChanged = false;
    desk.host.passwordError = S("Старый пароль неверен");
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        Execute(actChangePassword);
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, S("Старый пароль неверен"));
        EXPECT_EQ(answers.Requests()[0].Caption, RSError);
    }
    // Cancelled: no box at all.
    desk.host.passwordError.clear();
    TQzDialogAnswerScope none(std::vector<TQzDialogAnswer>{});
    Execute(actChangePassword);
    EXPECT_TRUE(none.Requests().empty());
}

TEST_F(ConsoleServicesTest, NoWindowState) {
    Refresh();
    for (const TConsoleAction code :
         {actClose, actCloseAll, actWinHorArrange, actWinVertArrange, actWinCascade}) {
        EXPECT_FALSE(Enabled(code)) << int(code);
        EXPECT_FALSE(Visible(code)) << int(code);
    }
    for (const TConsoleAction code : {actWinBack, actWinFwd}) {
        EXPECT_FALSE(Enabled(code)) << int(code);
        EXPECT_TRUE(Visible(code)) << int(code);
    }
    EXPECT_FALSE(desk.windowMenu->Links().front()->isVisible());
    EXPECT_FALSE(desk.statusText->Links().front()->isVisible());
    EXPECT_FALSE(desk.currentUser->Links().front()->isVisible());
}

TEST_F(ConsoleServicesTest, ModuleAtBofAndEof) {
    const std::shared_ptr<TCustomQzModule> module = OpenLogging(S("Остатки"));
    auto* form = qobject_cast<TfmStockForm*>(module->GetForm());
    ASSERT_NE(form, nullptr);
    form->state->bof = true;
    form->state->eof = true;
    Refresh();
    EXPECT_FALSE(Enabled(actEditRecord));
    EXPECT_FALSE(Visible(actEditRecord));
    EXPECT_FALSE(Visible(actDelRecord));
    for (const TConsoleAction code : {actGotoFirst, actGotoPrev, actGotoNext, actGotoLast}) {
        EXPECT_FALSE(Enabled(code)) << int(code);
        EXPECT_TRUE(Visible(code)) << int(code);
    }
    EXPECT_TRUE(Enabled(actNewRecord));
    EXPECT_TRUE(Enabled(actClose));
    EXPECT_TRUE(desk.windowMenu->Links().front()->isVisible());
    // The status bar shows the window's caption while the module has no text of its own.
    EXPECT_EQ(desk.statusText->Caption(), S("Остатки"));
    form->state->statusText = S("Запись 1 из 1");
    Refresh();
    EXPECT_EQ(desk.statusText->Caption(), S("Запись 1 из 1"));
}

TEST_F(ConsoleServicesTest, NotHandledActionsAreHiddenEvenInADocumentWindow) {
    const std::shared_ptr<TCustomQzModule> module = OpenLogging(S("Остатки"));
    auto* form = qobject_cast<TfmStockForm*>(module->GetForm());
    form->state->notHandled.set(actRefresh);
    form->state->notHandled.set(actGotoNext);
    Refresh();
    EXPECT_FALSE(Enabled(actRefresh));
    EXPECT_FALSE(Visible(actRefresh));
    EXPECT_TRUE(Enabled(actLoadData));
    // A record move keeps its row's hide flag: disabled, still shown.
    EXPECT_FALSE(Enabled(actGotoNext));
    EXPECT_TRUE(Visible(actGotoNext));
}

TEST_F(ConsoleServicesTest, SessionItemsFollowTheConnection) {
    auto* plain = new TAction(&desk.main);
    plain->setObjectName(GlobalParamsActionName);
    plain->SetActionList(desk.actions);
    Refresh();
    EXPECT_FALSE(plain->isVisible());
    desk.host.connected = true;
    desk.host.connectionNull = false;
    desk.host.userName = QStringLiteral("petrov");
    desk.host.profile = S("Бухгалтерия");
    Refresh();
    EXPECT_TRUE(plain->isVisible());
    EXPECT_TRUE(desk.currentUser->Links().front()->isVisible());
    EXPECT_EQ(desk.currentUser->Caption(), QStringLiteral("petrov"));
    EXPECT_EQ(desk.currentRole->Hint(), S("Профиль: Бухгалтерия"));
    EXPECT_TRUE(Enabled(actChangePassword));
    desk.bars->SetCustomizing(true);
    Refresh();
    EXPECT_EQ(desk.currentUser->Caption(), S("Пользователь"));
    EXPECT_EQ(desk.statusText->Caption(), S("Подсказка"));
}

TEST_F(ConsoleServicesTest, BusyBracketsNest) {
    EXPECT_FALSE(Enabled(actOpen));
    desk.services->SetBusy(true);
    {
        TBusyBracket inner(desk.services);
        desk.host.connected = true;
        Refresh();
        EXPECT_FALSE(Enabled(actOpen));
    }
    EXPECT_TRUE(desk.services->IsBusy());
    EXPECT_FALSE(Enabled(actOpen));
    desk.services->SetBusy(false);
    EXPECT_FALSE(desk.services->IsBusy());
    EXPECT_TRUE(Enabled(actOpen));
    // An end without a beginning leaves the count at 0: the next bracket still counts.
    desk.services->SetBusy(false);
    desk.services->SetBusy(true);
    EXPECT_TRUE(desk.services->IsBusy());
    desk.services->SetBusy(false);
}

TEST_F(ConsoleServicesTest, ProgressNestsAndEveryEndHidesTheBar) {
    desk.services->BeginProgress(10, S("Загрузка"));
    desk.services->BeginProgress(4, S("Шаг"));
    EXPECT_EQ(desk.services->ProgressDepth(), 2);
    EXPECT_TRUE(desk.services->IsBusy());
    EXPECT_EQ(desk.progress->Visible(), ivAlways);
    EXPECT_EQ(desk.statusText->Caption(), S("Шаг"));
    desk.services->SetProgress(3);
    EXPECT_EQ(desk.progress->Position(), 3);
    EXPECT_EQ(desk.progress->Max(), 4);
    EXPECT_TRUE(desk.progress->ShowCaption());
    desk.services->EndProgress();
    EXPECT_EQ(desk.services->ProgressDepth(), 1);
    EXPECT_EQ(desk.progress->Visible(), ivInCustomizing);
    EXPECT_EQ(desk.progress->Position(), 0);
    EXPECT_EQ(desk.statusText->Caption(), QString());
    EXPECT_TRUE(desk.services->IsBusy());
    desk.services->EndProgress();
    desk.services->EndProgress();
    EXPECT_EQ(desk.services->ProgressDepth(), 0);
    EXPECT_FALSE(desk.services->IsBusy());
}

// Paints of the desk's status bar (the status text and progress items are on it) while it lives.
class StatusBarPaints : public QObject {
public:
    explicit StatusBarPaints(QMainWindow& main) {
        for (QToolBar* bar : main.findChildren<QToolBar*>())
            if (bar->windowTitle() == S("Строка состояния")) m_bar = bar;
        qApp->installEventFilter(this);
    }
    ~StatusBarPaints() override { qApp->removeEventFilter(this); }
    int count = 0;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_bar)
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && m_bar->isAncestorOf(widget)) ++count;
        return false;
    }

private:
    QToolBar* m_bar = nullptr;
};

// The work of a progress holds the event loop, so what it shows is painted at once; but only once
// the work has lasted, and not more often than its period: a short run paints nothing of it. The
// period is set per step so that no step depends on how fast the machine is.
TEST_F(ConsoleServicesTest, ProgressPaintsAtOnceOnlyOnceItsWorkLasts) {
    constexpr qint64 Never = 24 * 3600 * 1000;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&desk.main));
    QCoreApplication::processEvents();
    StatusBarPaints paints(desk.main);
    desk.services->SetProgressPaintPeriod(Never);
    desk.services->BeginProgress(3, S("Загрузка"));
    desk.services->SetProgress(1);
    desk.services->SetStatusText(S("Шаг 1"));
    EXPECT_EQ(paints.count, 0);
    // The model stands as it would painted.
    EXPECT_EQ(desk.progress->Visible(), ivAlways);
    EXPECT_EQ(desk.statusText->Caption(), S("Шаг 1"));

    // The period has passed: the next step paints, and the period starts again from that paint.
    desk.services->SetProgressPaintPeriod(0);
    desk.services->SetProgress(2);
    const int afterPeriod = paints.count;
    EXPECT_GT(afterPeriod, 0);
    desk.services->SetProgressPaintPeriod(Never);
    desk.services->SetStatusText(S("Шаг 2"));
    desk.services->SetProgress(3);
    EXPECT_EQ(paints.count, afterPeriod);
    // The end of a progress that painted paints its status text away at once.
    desk.services->EndProgress();
    EXPECT_GT(paints.count, afterPeriod);
    EXPECT_EQ(desk.statusText->Caption(), QString());

    // A short run ends without a paint; the event loop shows the bar as it stands.
    const int beforeShortRun = paints.count;
    desk.services->BeginProgress(2, S("Коротко"));
    desk.services->SetProgress(1);
    desk.services->EndProgress();
    EXPECT_EQ(paints.count, beforeShortRun);
    EXPECT_EQ(desk.statusText->Caption(), QString());
    EXPECT_EQ(desk.progress->Visible(), ivInCustomizing);

    // A status text outside a progress paints at once, as before.
    desk.services->SetStatusText(S("Готово"));
    EXPECT_GT(paints.count, beforeShortRun);
}

TEST_F(ConsoleServicesTest, UserEventsByNameIgnoringCase) {
    EXPECT_EQ(desk.services->RegisterUserEvent(S("Пересчёт")), 1u);
    EXPECT_EQ(desk.services->RegisterUserEvent(S("Печать")), 2u);
    EXPECT_EQ(desk.services->RegisterUserEvent(S("ПЕРЕСЧЁТ")), 1u);
    // The forwarding routines of the base library reach these services.
    EXPECT_EQ(RegisterUserEvent(S("печать")), 2u);

    OpenLogging(S("Остатки"));
    log.clear();
    Variant params;
    EXPECT_TRUE(desk.services->SendUserEvent(nullptr, 2, params));
    EXPECT_EQ(log, (QStringList{QStringLiteral("hook.event 2"), S("Остатки.event 2")}));
    log.clear();
    hooker->handlesEvents = true;
    EXPECT_TRUE(desk.services->SendUserEvent(nullptr, 1, params));
    EXPECT_EQ(log, QStringList{QStringLiteral("hook.event 1")});
}

TEST_F(ConsoleServicesTest, CustomizingNoticeReachesListenersAndModules) {
    OpenLogging(S("Остатки"));
    log.clear();
    desk.services->NotifyCustomizingForm(nullptr, true);
    EXPECT_EQ(log, QStringList{S("Остатки.customizing")});
}

TEST_F(ConsoleServicesTest, SettingsDialogNotices) {
    FakeSetupItem page({S("Общие")});
    TObject dialog;
    desk.host.settingsDialog = &dialog;
    EXPECT_FALSE(Enabled(actOpen));
    desk.host.connected = true;
    desk.services->UpdateActionsState(&dialog);
    EXPECT_EQ(log, QStringList{QStringLiteral("hook.settings 0")});
    desk.services->UpdateActionsState(&page);
    EXPECT_EQ(desk.host.log, QStringList{QStringLiteral("apply on")});
    // Any other sender changes nothing while the dialog is open; without a sender it refreshes.
    TObject other;
    desk.services->UpdateActionsState(&other);
    EXPECT_FALSE(Enabled(actOpen));
    desk.services->UpdateActionsState(nullptr);
    EXPECT_TRUE(Enabled(actOpen));
}

TEST_F(ConsoleServicesTest, BarStyleOfForms) {
    desk.bars->SetStyle(3);
    const std::shared_ptr<TCustomQzModule> module = OpenLogging(S("Остатки"));
    QWidget* form = module->GetForm();
    auto* formBars = new TBarManager(form);
    auto* menuBar = new QMenuBar(form);
    TBar* mainMenu = formBars->AddMainMenuBar(menuBar);
    TBar* toolBar = formBars->AddBar(new QToolBar(form));
    desk.services->ApplyBarStyle(form);
    EXPECT_EQ(formBars->Style(), 3);
    EXPECT_FALSE(toolBar->AllowQuickCustomizing());
    // An MDI child shows its menu in the console's.
    EXPECT_FALSE(mainMenu->Visible());
    FormHost().SetFormStyle(form, fsNormal);
    desk.services->ApplyBarStyle(form);
    EXPECT_TRUE(mainMenu->Visible());
    // The main window and a form without bars of its own are left as they are.
    auto* mainBars = desk.bars;
    desk.bars->SetStyle(1);
    desk.services->ApplyBarStyle(&desk.main);
    EXPECT_EQ(mainBars->Style(), 1);
    QWidget bare;
    desk.services->ApplyBarStyle(&bare);
    desk.services->ApplyBarStyle(nullptr);
}

} // namespace
