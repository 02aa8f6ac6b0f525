/*
 * Carries out the console's commands and keeps the main window's items in step with the session,
 * the bars and the window history. Commands flow outwards: the active module gets the first say,
 * then a switch hands the work to the host, the history or the contents service. State flows back:
 * WindowState gathers one snapshot, free functions turn it into enabled and visible sets, and
 * status items and menus are set from such snapshots. Progress calls share a depth counter and a
 * paint clock, so each BeginProgress needs its EndProgress.
 */
#include "ConsoleServices.h"

#include "ConsoleActionsTable.h"

#include <catalog/QzContentNodes.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/ContentsIntf.h>
#include <coreui/ActnList.h>
#include <coreui/Forms.h>
#include <coreui/ImgList.h>
#include <coreui/QzDialogs.h>
#include <modkit/FormHost.h>
#include <modkit/QzRunner.h>
#include <modkit/fmAppBase.h>

#include <QDir>

namespace {

const QString RSUserCaption = QStringLiteral("Пользователь");
const QString RSProfileCaption = QStringLiteral("Профиль");
const QString RSPasswordChanged = QStringLiteral("Пароль изменен.");

// A TForm is asked through its own ModalRunning. Other widgets fall back to Qt's isModal, which
// reads the window modality and holds even for a widget that is not on screen. `form` must not be
// null; ApplyBarStyle checks that first.
bool IsShownModal(QWidget* form) {
    if (auto* modalForm = qobject_cast<TForm*>(form)) return modalForm->ModalRunning();
    return form->isModal();
}

} // namespace

std::shared_ptr<TConsoleServices> TConsoleServices::Create(IConsoleHost& host, THistoryList* history,
                                                           TBarManager* barManager,
                                                           TActionExecuteHandler executeHandler,
                                                           QObject* form, TActionList* actionList) {
    const std::shared_ptr<TConsoleServices> services = TCustomActionsService::Create<TConsoleServices>(
        host, history, barManager, std::move(executeHandler), form, actionList);
    // Published only once the factory has returned, so whatever the factory runs still finds the
    // former value of ConsoleInterface.
    ConsoleInterface = services;
    return services;
}

TConsoleServices::TConsoleServices(IConsoleHost& host, THistoryList* history, TBarManager* barManager,
                                   TActionExecuteHandler executeHandler, QObject* form,
                                   TActionList* actionList)
    : TCustomActionsService(barManager, std::move(executeHandler), form,
                            ConsoleActionClassOf<TQzConsoleAction>(QStringLiteral("TQzConsoleAction")),
                            actionList),
      m_host(host), m_history(history) {}

void TConsoleServices::InitActionNames() {
    for (const TInternalConsoleAction& action : cInternalConsoleActions)
        AddActionName(QString::fromLatin1(action.ActionName));
}

// --- Actions ---

void TConsoleServices::DoExecuteAction(TConsoleAction action, Variant& params, bool& handled) {
    // The module receives `handled` by reference, and the console's own command runs only if it is
    // still false afterwards. Closing skips the module, so no module can swallow it. The module
    // comes straight from the history, not through ActiveDocumentModule, so focus in the contents
    // pane makes no difference here.
    if (!handled && action != actClose && m_history)
        if (TCustomQzModuleIntf* module = m_history->ActiveModule())
            module->ActionExecute(action, params, handled);
    if (!handled) ExecuteConsoleCommand(action, params, handled);
}

// Only closing all windows and saving all data pass `handled` on; after the other commands it
// stays as it came. A code without a case, such as one registered at run time, does nothing.
void TConsoleServices::ExecuteConsoleCommand(TConsoleAction action, Variant& params, bool& handled) {
    switch (action) {
    case actApplicationsList:
        ShowContents(params);
        break;
    case actOpen:
        OpenLocation();
        break;
    case actClose:
        m_host.CloseActiveChild();
        break;
    case actCloseAll:
        CloseAllWindows(handled);
        break;
    case actSaveAllData:
        SaveAllData(params, handled);
        break;
    case actSaveToFile:
    case actLoadFromFile:
        // Reads and writes no file: it only moves the current directory, which is shared by the
        // whole process, so relative paths used afterwards start from this folder.
        QDir::setCurrent(DeskClientSettings().GetCommonFullPath(int(TDeskValue::AppDataDir)));
        break;
    case actConnect:
        m_host.ConnectToServer(QString());
        break;
    case actDisconnect:
        DisconnectSession();
        break;
    case actExit:
        m_host.CloseMainForm();
        break;
    case actHelp:
        m_host.ShowHelpIndex();
        break;
    case actSettings:
        OpenSettingsPage(params);
        break;
    case actChangePassword:
        ChangePassword();
        break;
    case actAddToFavorities:
        m_host.AddToFavorites(params.ToObjectAs<TCustomQzDocumentNode>());
        break;
    case actWinBack:
        if (m_history) m_history->Back();
        break;
    case actWinFwd:
        if (m_history) m_history->Forward();
        break;
    case actWinHorArrange:
        m_host.ArrangeWindows(waTileHorizontal);
        break;
    case actWinVertArrange:
        m_host.ArrangeWindows(waTileVertical);
        break;
    case actWinCascade:
        m_host.ArrangeWindows(waCascade);
        break;
    case actHome:
        RunHomeNode();
        break;
    default:
        break;
    }
}

void TConsoleServices::ShowContents(const Variant& params) {
    // No parameter toggles the pane, while the texts TRUE and FALSE, in either case, set it. Any
    // other value leaves the pane as it is, but the action state is still refreshed below.
    if (params.IsEmptyOrNull()) {
        m_host.SetContentsVisible(!m_host.IsContentsVisible());
    } else if (params.IsString()) {
        const QString text = params.ToString();
        if (text.compare(u"TRUE", Qt::CaseInsensitive) == 0)
            m_host.SetContentsVisible(true);
        else if (text.compare(u"FALSE", Qt::CaseInsensitive) == 0)
            m_host.SetContentsVisible(false);
    }
    UpdateActionsState(this);
}

void TConsoleServices::OpenLocation() {
    // The dialog works on a copy that starts from the last location. m_lastOpened is written only
    // after a confirmation, so a cancelled dialog leaves it unchanged.
    QString location = m_lastOpened;
    if (!m_host.ExecuteOpenDialog(GetFilesFilterStr(), location)) return;
    m_lastOpened = location;
    if (const std::shared_ptr<ContentsIntf::IContents> contents = ContentsInterface)
        contents->RunModule(location, location, drmMDIChild, nullptr);
}

void TConsoleServices::CloseAllWindows(bool& handled) {
    if (!m_history) return;
    // A window may take others with it: the walk goes on from the new end of the list.
    for (int index = m_history->Count() - 1; index >= 0; index = std::min(index, m_history->Count()) - 1) {
        // The loop step copes with a list that shrinks by more than one. With 5 windows, closing
        // index 4 normally leaves 4, and min(4, 4) - 1 gives 3. If it takes two others along, 2
        // are left and min(4, 2) - 1 gives 1, the new last one. If the window refuses to close,
        // min(4, 5) - 1 still moves on to 3, so the walk ends.
        TCustomQzModuleIntf* module = m_history->Modules(index);
        if (!module || !module->Module()) continue;
        if (QWidget* window = m_history->Windows(index)) window->close();
        // Set for each entry with a module, whether or not its window agreed to close.
        handled = true;
    }
}

// Turns one command into actSaveData for each open module, from the last to the first. All of them
// share the same `params` and `handled`, so a module sees what those before it left there.
void TConsoleServices::SaveAllData(Variant& params, bool& handled) {
    if (!m_history) return;
    for (int index = m_history->Count() - 1; index >= 0; --index)
        if (TCustomQzModuleIntf* module = m_history->Modules(index); module && module->Module())
            module->ActionExecute(actSaveData, params, handled);
}

void TConsoleServices::DisconnectSession() {
    // What a window has not saved yet is saved (or dropped) while the session still stands.
    if (m_history && !m_history->SettleUnsavedWork()) return;
    // The actions are refreshed on both paths, since a failed disconnect may also have changed the
    // connection; the exception then goes on to the caller. The null sender matters: it makes
    // UpdateActionsState do the full refresh even while the settings dialog is open.
    try {
        m_host.Disconnect();
    } catch (...) {
        UpdateActionsState(nullptr);
        throw;
    }
    UpdateActionsState(nullptr);
}

// A text parameter is taken as a page caption, compared without regard to case. Anything else
// opens the dialog with no page chosen, and a caption that no item has opens nothing.
void TConsoleServices::OpenSettingsPage(const Variant& params) {
    if (!params.IsString()) {
        ShowSettings(nullptr, 0);
        return;
    }
    const QString caption = params.ToString();
    for (const IInterfacePtr& entry : ConsoleSetupItems().Snapshot()) {
        const auto item = Supports<IConsoleSetupItem>(entry);
        if (!item) continue;
        int page = -1;
        // Captions are asked for only between Initialize and Finalize, and Finalize also runs when
        // a caption throws. The item is finalized before ShowSettings gets it, so the dialog does
        // not receive it still initialized from this search.
        item->Initialize();
        try {
            // The first match ends the loop through `page < 0`. With captions "Fonts" and
            // "Colors", looking for "colors" leaves page at -1 for i = 0 and sets it to 1 for i =
            // 1.
            for (int i = 0; i < item->GetPageCount() && page < 0; ++i)
                if (item->GetPageCaption(i).compare(caption, Qt::CaseInsensitive) == 0) page = i;
        } catch (...) {
            item->Finalize();
            throw;
        }
        item->Finalize();
        if (page >= 0) {
            ShowSettings(item, page);
            return;
        }
    }
}

void TConsoleServices::ChangePassword() {
    if (!m_host.IsConnected() || m_host.ServerDescriptionName().isEmpty()) return;
    // A failure that leaves the error text empty is passed over without any message.
    QString error;
    if (m_host.ChangePassword(error))
        InfoMsg(RSPasswordChanged);
    else if (!error.isEmpty())
        ErrorMsg(error);
}

void TConsoleServices::RunHomeNode() {
    QString nodeID;
    QString contentsID;
    m_host.GetHomeNode(nodeID, contentsID);
    if (const std::shared_ptr<ContentsIntf::IContents> contents = ContentsInterface)
        contents->RunDocumentByIDs(nodeID, contentsID);
}

// --- State ---

void TConsoleServices::UpdateActionsState(TObject* sender) {
    TObject* dialog = m_host.SettingsDialog();
    // While the dialog is open, a sender that is neither the dialog nor a settings page is dropped
    // without a refresh, so the actions keep their state until a later update gets through. A null
    // sender always gets through.
    if (!dialog || !sender) {
        TCustomActionsService::UpdateActionsState(sender);
        return;
    }
    if (sender == dialog)
        NotifySettingsEvent(sekNotifySettingsChanged);
    else if (dynamic_cast<IConsoleSetupItem*>(sender))
        m_host.EnableSettingsApply();
}

TCustomQzModuleIntf* TConsoleServices::ActiveDocumentModule() const {
    return m_history && !m_host.ContentsHoldsFocus() ? m_history->ActiveModule() : nullptr;
}

TConsoleActionsInput TConsoleServices::WindowState() const {
    TConsoleActionsInput input;
    input.connected = m_host.IsConnected();
    input.connectionNull = m_host.IsConnectionNull();
    input.customizing = BarManager() && BarManager()->Customizing();
    // Fields that are not filled keep the defaults of TConsoleActionsInput: without a history all
    // those below, without an active document module those read from the module.
    if (!m_history) return input;
    input.historyCount = m_history->Count();
    if (QWidget* window = m_history->ActiveWindow()) {
        input.hasActiveWindow = true;
        input.activeIsAppPane = qobject_cast<TfmConsoleAppBase*>(window) != nullptr;
        input.activeWindowCaption = window->windowTitle();
    }
    // The pane beside the work area with the focus: the document window waits, its commands
    // (and their keys) with it.
    if (m_host.ContentsHoldsFocus()) input.activeIsAppPane = true;
    if (TCustomQzModuleIntf* module = ActiveDocumentModule()) {
        input.notHandled = module->GetNotHandledActions();
        input.moduleStatusText = module->GetStatusText();
        input.bof = module->Bof();
        input.eof = module->Eof();
        input.readOnly = module->ReadOnly();
        input.active = module->Active();
    }
    if (TBarPopupMenu* back = m_history->BackPopup()) input.backHasItems = back->ItemLinks().Count() > 0;
    if (TBarPopupMenu* forward = m_history->ForwardPopup())
        input.forwardHasItems = forward->ItemLinks().Count() > 0;
    return input;
}

void TConsoleServices::DoUpdateActionsState() {
    // One snapshot serves both the rules and the status items, so they cannot disagree. The module
    // comes last and works on the same two sets, so it can change what the console's rules
    // decided.
    const TConsoleActionsInput input = WindowState();
    ::UpdateConsoleActions(input, EnabledSet(), VisibleSet());
    UpdateStatusItems(input);
    if (TCustomQzModuleIntf* module = ActiveDocumentModule())
        module->UpdateActionsState(EnabledSet(), VisibleSet());
}

void TConsoleServices::RefreshActions() {
    TBarUpdateLock lock(BarManager());
    TCustomActionsService::RefreshActions();
    // Has to follow the base refresh: the sub-menus are judged by their visible links, and asked
    // earlier they would reflect the state before it. The lock above lasts until this is done.
    UpdateMenusVisibility(WindowState());
}

void TConsoleServices::UpdateStatusItems(const TConsoleActionsInput& input) {
    if (TActionList* actions = ActionList())
        for (int i = 0; i < actions->ActionCount(); ++i)
            if (actions->Actions(i)->objectName() == GlobalParamsActionName)
                actions->Actions(i)->setVisible(input.connected);
    if (TBarItem* status = Item(StatusTextItemName)) {
        const QString text = ConsoleStatusText(input);
        status->SetCaption(text);
        status->SetVisible(text.isEmpty() ? ivNever : ivAlways);
    }
    const auto showUser = [&input](TBarItem* item, const QString& caption, const QString& value) {
        if (!item) return;
        const TUserStatusItem state = UserStatusItem(caption, value, input.connected, input.customizing);
        item->SetVisible(state.shown ? ivAlways : ivNever);
        item->SetCaption(state.caption);
        // During customizing the hint is left alone, while the caption and visibility are still
        // set.
        if (!input.customizing) item->SetHint(state.hint);
    };
    // The host is asked for the user and profile only in a live session outside customizing;
    // otherwise an empty value goes to UserStatusItem together with both flags.
    const bool session = input.connected && !input.customizing;
    showUser(Item(CurrentUserItemName), RSUserCaption, session ? m_host.ActiveUserName() : QString());
    showUser(Item(CurrentRoleItemName), RSProfileCaption, session ? m_host.ActiveProfileString() : QString());
}

void TConsoleServices::UpdateMenusVisibility(const TConsoleActionsInput& input) {
    const TConsoleMenusVisibility menus = ConsoleMenusVisibility(input);
    const auto show = [this](const QString& name, bool shown) {
        // The cast yields null both for a missing item and for one that is not a sub-menu, and
        // either is skipped.
        auto* subItem = qobject_cast<TBarSubItem*>(Item(name));
        if (subItem)
            subItem->SetVisible(shown && subItem->ItemLinks().HasVisibleLinks() ? ivAlways : ivNever);
    };
    show(DataMenuName, menus.data);
    show(WindowMenuName, menus.window);
    show(GotoMenuName, menus.gotoExportFilter);
    show(ExportMenuName, menus.gotoExportFilter);
    show(FilterMenuName, menus.gotoExportFilter);
    // While the bars are customized the user's menus show, so that items can be put into them.
    for (int i = 0; i < UserMenuCount; ++i)
        if (auto* userMenu = qobject_cast<TBarSubItem*>(Item(UserMenuName(i))))
            userMenu->SetVisible(input.customizing || userMenu->ItemLinks().HasVisibleLinks() ? ivAlways
                                                                                              : ivNever);
}

TBarItem* TConsoleServices::Item(const QString& name) const {
    return BarManager() ? BarManager()->ItemByName(name) : nullptr;
}

// --- Progress and status ---

void TConsoleServices::BeginProgress(int max, const QString& text) {
    // Only the outermost begin starts the clock, so the first paint waits a full period. A nested
    // begin raises the depth and lets the clock run on, but replaces the maximum and text and sets
    // the position back to 0.
    if (m_progressDepth++ == 0) {
        m_progressPaintClock.start();
        m_progressPainted = false;
    }
    if (auto* progress = qobject_cast<TBarProgress*>(Item(ProgressItemName))) progress->SetMax(max);
    if (TBarItem* status = Item(StatusTextItemName)) status->SetVisible(ivAlways);
    SetStatusText(text);
    SetProgress(0);
    SetBusy(true);
}

void TConsoleServices::SetProgress(int position) {
    auto* progress = qobject_cast<TBarProgress*>(Item(ProgressItemName));
    if (!progress) return;
    progress->SetCaption(QString());
    progress->SetShowCaption(true);
    progress->SetPosition(position);
    progress->SetVisible(ivAlways);
    PaintProgressItems(progress);
}

void TConsoleServices::SetStatusText(const QString& text) {
    TBarItem* status = Item(StatusTextItemName);
    if (!status) return;
    status->SetCaption(text);
    PaintProgressItems(status);
}

void TConsoleServices::PaintProgressItems(TBarItem* changed) {
    if (m_progressDepth == 0) {
        changed->Repaint();
        return;
    }
    // With a period of 100 ms, calls at 40 and 90 ms return here, and one at 120 ms paints and
    // restarts the clock, so the next paint comes at 220 ms or later. Captions and positions set
    // in between are not lost: they are already in the items and show with the next paint.
    if (m_progressPaintClock.elapsed() < m_progressPaintPeriodMs) return;
    m_progressPaintClock.start();
    m_progressPainted = true;
    for (const QString& name : {StatusTextItemName, ProgressItemName})
        if (TBarItem* item = Item(name)) item->Repaint();
}

void TConsoleServices::EndProgress() {
    // Lowered before the status is painted: at the outermost end the depth is 0 and
    // PaintProgressItems paints at once, while an inner end still waits for the period. Stopping
    // at 0 matters too, because after an unmatched end a depth of -1 would keep the next begin
    // from counting as the outermost.
    if (m_progressDepth > 0) --m_progressDepth;
    auto* progress = qobject_cast<TBarProgress*>(Item(ProgressItemName));
    if (progress) progress->SetVisible(ivInCustomizing);
    if (TBarItem* status = Item(StatusTextItemName)) {
        status->SetCaption(QString());
        // A progress that never painted has nothing to paint away.
        if (m_progressPainted) PaintProgressItems(status);
    }
    if (progress) progress->SetPosition(progress->Min());
    SetBusy(false);
}

// --- Forms, events, settings ---

void TConsoleServices::ApplyBarStyle(QWidget* form) {
    if (!form || form == m_host.MainForm()) return;
    // Only a manager that is a direct child of the form counts; one deeper down, in an embedded
    // form for instance, is not found.
    auto* formBars = form->findChild<TBarManager*>(QString(), Qt::FindDirectChildrenOnly);
    if (!formBars) return;
    if (BarManager()) formBars->SetStyle(BarManager()->Style());
    for (int i = 0; i < formBars->BarCount(); ++i)
        formBars->Bars(i)->SetAllowQuickCustomizing(false);
    // The style and the quick customizing setting are already applied here, so a modal form misses
    // only the change to its menu bar.
    if (IsShownModal(form)) return;
    if (TBar* mainMenu = formBars->MainMenuBar())
        mainMenu->SetVisible(FormHost().GetFormStyle(form) != fsMDIChild);
}

void TConsoleServices::UpdateWindowCaption(QWidget* form) {
    if (form && m_history) m_history->UpdateWindowCaption(form);
}

// The code is the name's position plus one, so 0 is never given out. Names are only appended,
// which keeps codes already given valid. If "Refresh" gets 1 and "Print" gets 2, asking for
// "REFRESH" answers 1 again.
quint32 TConsoleServices::RegisterUserEvent(const QString& name) {
    for (qsizetype i = 0; i < m_userEvents.size(); ++i)
        if (m_userEvents[i].compare(name, Qt::CaseInsensitive) == 0) return static_cast<quint32>(i + 1);
    m_userEvents.append(name);
    return static_cast<quint32>(m_userEvents.size());
}

bool TConsoleServices::SendUserEvent(TObject* sender, quint32 event, Variant& params) {
    bool handled = false;
    for (const IInterfacePtr& hooker : Hookers().Snapshot()) {
        const auto listener = Supports<IConsoleEvents>(hooker);
        if (!listener) continue;
        // All listeners get the same `params`, so one that changes it without handling the event
        // passes the change on to the next and then to the modules.
        listener->UserEventExecute(sender, event, params, handled);
        if (handled) return true;
    }
    return ConsoleModulesList().NotifyUserEvent(sender, event, params);
}

bool TConsoleServices::ShowSettings(const std::shared_ptr<IConsoleSetupItem>& item, int pageIndex) {
    return m_host.ShowSettingsDialog(item, pageIndex);
}

void TConsoleServices::NotifyCustomizingForm(TObject* sender, bool customizing) {
    // Unlike in SendUserEvent there is no handled flag: no listener can end the walk by its
    // answer, and the modules are told as well.
    for (const IInterfacePtr& hooker : Hookers().Snapshot())
        if (const auto listener = Supports<IConsoleEvents>(hooker))
            listener->NotifyCustomizingForm(sender, customizing);
    ConsoleModulesList().NotifyCustomizingForm(sender, customizing);
}
