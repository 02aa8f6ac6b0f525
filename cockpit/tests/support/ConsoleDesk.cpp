#include "support/ConsoleDesk.h"

#include <ConsoleActionsTable.h>

#include <catalog/QzContentNodes.h>
#include <modkit/FormHost.h>
#include <modkit/QzRunner.h>
#include <modkit/fmFormBase.h>

#include <QApplication>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QToolBar>

void FakeConsoleHost::Disconnect() {
    log << QStringLiteral("disconnect");
    if (disconnectFails) throw Exception(QStringLiteral("сервер недоступен"));
    connected = false;
    connectionNull = true;
}

bool FakeConsoleHost::ChangePassword(QString& error) {
    log << QStringLiteral("change password");
    error = passwordError;
    return passwordChanged;
}

void FakeConsoleHost::SetContentsVisible(bool visible) {
    log << QStringLiteral("contents %1").arg(visible ? u"shown" : u"hidden");
    contentsVisible = visible;
}

void FakeConsoleHost::GetHomeNode(QString& nodeID, QString& contentsID) {
    nodeID = homeNodeID;
    contentsID = homeContentsID;
}

void FakeConsoleHost::AddToFavorites(TCustomQzNode* node) {
    auto* text = dynamic_cast<TQzTextNode*>(node);
    log << (text ? QStringLiteral("favourite ") + text->GetText() : QStringLiteral("favourite window"));
}

void FakeConsoleHost::ArrangeWindows(TWindowArrangement arrangement) {
    log << QStringLiteral("arrange %1").arg(int(arrangement));
}

bool FakeConsoleHost::ExecuteOpenDialog(const QString& filter, QString& location) {
    log << QStringLiteral("open dialog '%1' from '%2'").arg(filter, location);
    if (openAnswer.isEmpty()) return false;
    location = openAnswer;
    return true;
}

bool FakeConsoleHost::ShowSettingsDialog(const std::shared_ptr<IConsoleSetupItem>& item, int pageIndex) {
    log << QStringLiteral("settings %1 %2")
               .arg(item ? item->GetPageCaption(pageIndex) : QStringLiteral("-"))
               .arg(pageIndex);
    return settingsResult;
}

ConsoleDesk::ConsoleDesk() : area(new QMdiArea) {
    TQzRunnerSupportOptions options;
    if (!GetConsoleModuleRunner(QStringLiteral("TfmStockForm.class"), drmMDIChild, nullptr, options)) {
        m_handlerRunner = std::make_unique<TQzHandlerModuleRunner>();
        RegisterModuleRunner(m_handlerRunner.get(), m_handlerRunner->Extensions());
    }
    main.setCentralWidget(area);
    main.resize(1000, 700);
    host.mainForm = &main;

    bars = new TBarManager(&main);
    bars->AddMainMenuBar(main.menuBar());
    windowMenu = new TBarSubItem(bars, &main);
    windowMenu->SetName(WindowMenuName);
    windowMenu->SetCaption(QStringLiteral("&Окна"));
    bars->MainMenuBar()->ItemLinks().Add(windowMenu);
    auto* appToolBar = main.addToolBar(QStringLiteral("AppBar"));
    appBar = bars->AddBar(appToolBar);
    backPopup = new TBarPopupMenu(&main);
    forwardPopup = new TBarPopupMenu(&main);
    auto* statusBar = new QToolBar(QStringLiteral("Строка состояния"));
    main.addToolBar(Qt::BottomToolBarArea, statusBar);
    TBar* status = bars->AddBar(statusBar);
    statusText = new TBarStatic(bars, &main);
    statusText->SetName(StatusTextItemName);
    progress = new TBarProgress(bars, &main);
    progress->SetName(ProgressItemName);
    progress->SetVisible(ivInCustomizing);
    currentUser = new TBarStatic(bars, &main);
    currentUser->SetName(CurrentUserItemName);
    currentRole = new TBarStatic(bars, &main);
    currentRole->SetName(CurrentRoleItemName);
    for (TBarItem* item : std::initializer_list<TBarItem*>{statusText, progress, currentUser, currentRole})
        status->ItemLinks().Add(item);

    actions = new TActionList(&main);
    CreateMainFormActions(actions, ExecuteConsoleActionOf);
    for (int i = 0; i < actions->ActionCount(); ++i)
        main.addAction(actions->Actions(i));

    history = std::make_unique<THistoryList>(windowMenu, appBar, backPopup, forwardPopup);
    ConsoleModulesInterface = history->GetInterface<IConsoleModules>();
    services = TConsoleServices::Create(host, history.get(), bars, ExecuteConsoleActionOf, &main, actions);
    m_previousHost = SetFormHost(std::make_shared<TWidgetFormHost>(area));
    services->UpdateActionsState(nullptr);
    main.show();
}

ConsoleDesk::~ConsoleDesk() {
    history->SetReopenContents(false);
    history->Clear();
    // Forms in the MDI area and forms a test made windows of their own; one may take others along.
    std::vector<QPointer<QWidget>> forms;
    for (QMdiSubWindow* subWindow : area->subWindowList())
        forms.emplace_back(subWindow->widget());
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<TfmConsoleFormBase*>(widget)) forms.emplace_back(widget);
    for (const QPointer<QWidget>& form : forms)
        delete form.data();
    SetFormHost(m_previousHost);
    ConsoleInterface.reset();
    ConsoleModulesInterface.reset();
    services.reset();
    history.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QAction* ConsoleDesk::Action(TConsoleAction code) const {
    return services->GetAction(code);
}

std::shared_ptr<IConsoleModule> ConsoleDesk::RunStockForm(const QString& caption) {
    const QString name = QStringLiteral("TfmStockForm.class");
    TQzRunnerSupportOptions options;
    const std::shared_ptr<IConsoleModule> module =
        GetConsoleModuleRunner(name, drmMDIChild, nullptr, options)->Run(name, caption, drmMDIChild, nullptr);
    module->GetForm()->setWindowTitle(caption);
    return module;
}

int ConsoleDesk::OpenStockForm(const QString& caption) {
    const std::shared_ptr<IConsoleModule> module = RunStockForm(caption);
    const int index = history->Add(module);
    if (auto* form = qobject_cast<TfmConsoleFormBase*>(module->GetForm()))
        form->SetSuppressCaptionUpdate(false);
    return index;
}

QStringList ConsoleDesk::LinkCaptions(const TBarItemLinks& links) {
    QStringList captions;
    for (int i = 0; i < links.Count(); ++i)
        captions << links.Items(i)->text();
    return captions;
}
