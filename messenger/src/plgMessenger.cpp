/*
 * Connects the messenger to the console: a page listing the users, the commands for sending to
 * several users and for sending a document link, and the polling for new messages. A timer runs
 * while the console is connected; each tick refreshes users and statuses, takes waiting messages
 * from the broker and hands them to the manager. The manager then calls back its registered
 * listeners, among them the plugin, which flashes the current-user item and may open a chat.
 * Cached messages are what counts as unread, and both the bold names and the flashing are derived
 * from them.
 */
#include "messenger/plgMessenger.h"

#include "messenger/MessengerBroker.h"
#include "messenger/MessengerSettings.h"
#include "messenger/MsgRunner.h"

#include <catalog/QzContentsRoot.h>
#include <catalogui/QzVirtualTree.h>
#include <catalogui/fraTreeViewPageUnit.h>
#include <clientkit/ClientIni.h>
#include <corelib/BitmapResources.h>
#include <corelib/ConsoleActions.h>
#include <corelib/ContentsIntf.h>
#include <corelib/GuidForms.h>
#include <coreui/QzDialogs.h>
#include <dataclient/QzDBClient.h>
#include <modkit/ConsoleModules.h>
#include <variant/ExceptionText.h>
#include <variant/SysUtils.h>
#include <widgets/BarManager.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>

namespace {

// Given both to the page and to its entry in the plugin's page list, so the two carry the same ID.
const QString PageItemID = QStringLiteral("MessengerPluginID");
const QString MessagesCategory = QStringLiteral("Сообщения");
// Indexed by TImgIndexType in SetCurUserImage, so the order has to follow that enumeration.
const char* const StatusImages[] = {"Qz_EMPTY", "Qz_ONEUSER", "Qz_ICQ_MESSAGE"};

// The console actions the users page has no use for.
constexpr TConsoleAction PageHiddenActions[] = {actAutoFill, actSendAsAttachment, actSort,     actSortCancel,
                                                actGotoFirst, actGotoPrev,        actGotoNext, actGotoLast,
                                                actPostData};

struct TMessengerPlugins {
    TConsolePluginPtr<TMessengerPlugin> messenger;
    TConsolePluginPtr<TMessengerConsolePlugin> console;
};

TMessengerPlugins& Plugins() {
    static TMessengerPlugins plugins;
    return plugins;
}

// The bar manager of the console's main window: the one that holds the current-user item.
TBarManager* MainFormBarManager() {
    // Only bar managers that are direct children of a top-level window are looked at. The result
    // is null when none holds the item, and the callers check for that.
    for (QWidget* window : QApplication::topLevelWidgets())
        for (TBarManager* bars : window->findChildren<TBarManager*>(QString(), Qt::FindDirectChildrenOnly))
            if (bars->ItemByName(QStringLiteral("Menu_CurrentUser"))) return bars;
    return nullptr;
}

// Unread means still in the user's cache: a chat window that opens clears the cache and so brings
// the count to zero.
int UnreadCount(const IUserDataPtr& user) {
    if (!MessengerManager || !user) return 0;
    return MessengerManager().GetUserCache(user)->CreateIterator()->GetCount();
}

// The manager is asked by user data and not by tree node, so a node's fields are copied into a
// fresh object.
IUserDataPtr UserOfNode(const TMSGUserNode* node) {
    return std::make_shared<TUserData>(node->GetUserID(), node->GetUserName(), node->GetUserHint());
}

// Brings a module's form forward (in the MDI area its sub-window).
void BringForward(QWidget* form) {
    // A form in an MDI sub-window is not a window of its own: activateWindow would act on the main
    // window, so the area has to do the activating.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget())) {
        if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
        sub->raise();
        return;
    }
    form->raise();
    form->activateWindow();
}

} // namespace

// Converts seconds to milliseconds with a floor of two seconds: 5 gives 5000, while 0, 1 or a
// negative value gives 2000.
int PollIntervalMs(int icqTiming) {
    return std::max(icqTiming, 2) * 1000;
}

// --- TMessengerPage ---

TMessengerPage::TMessengerPage()
    : TCustomTreeContentsPage(MessengerPageCaption, PageItemID, Users.get(), Users->GetRootNode(),
                              QStringLiteral("BMP_MESSENGER_LARGE"), QStringLiteral("BMP_MESSENGER_SMALL")) {
    TQzContentsRootNode* root = Users->GetRootNode();
    root->SetText(MessengerPageCaption);
    root->SetHint(MessengerPageHint);
    if (MessengerManager) {
        IMessengerBroker& broker = MessengerBroker();
        // The current user is set before Initialize, and the tree is built after both, so its
        // status lookups meet a manager that is already set up.
        MessengerManager().SetCurrentUser(
            std::make_shared<TUserData>(broker.CurrentUserID(), broker.CurrentUserName(), QString()));
        MessengerManager().Initialize();
    }
    RecreateTree();
}

TMessengerPage::~TMessengerPage() = default;

// Rebuilding replaces the nodes, so online state and unread counts must be filled in again before
// the view is synchronized. The view is touched only while the page is active.
void TMessengerPage::RecreateTree() {
    Users->RecreateTree();
    UpdateUsersStatus();
    if (TfraTreeViewPage* frame = Get_DisplayControl(); frame && GetIsActive()) frame->Tree()->ResyncTree();
}

// Updates the fields of the user nodes and nothing on screen; a caller that wants the change seen
// follows with RepaintPage.
void TMessengerPage::UpdateUsersStatus() {
    if (!MessengerManager) return;
    const TQzFolderNode* group = Users->GetUsersGroup();
    for (TCustomQzNode* node = group->GetFirstChild(); node; node = node->GetNextSibling())
        if (auto* user = dynamic_cast<TMSGUserNode*>(node)) {
            user->Online = MessengerManager().IsUserOnline(user->ID());
            user->UnreadCount = UnreadCount(UserOfNode(user));
        }
}

// The view cannot notice that a field of a node has changed, so the whole visible area is
// repainted. An inactive page has nothing to repaint.
void TMessengerPage::RepaintPage() {
    if (!GetIsActive()) return;
    if (TfraTreeViewPage* frame = Get_DisplayControl()) {
        frame->Tree()->BeginUpdate();
        frame->Tree()->EndUpdate();
        frame->Tree()->viewport()->update();
    }
}

QWidget* TMessengerPage::GetDisplayControl() {
    return GetIsActive() ? TCustomTreeContentsPage::GetDisplayControl() : nullptr;
}

void TMessengerPage::OnPageActivate() {
    // The base goes first so that the display control can be fetched afterwards. The handlers are
    // set at each activation because OnPageDeactivate removes them.
    TCustomTreeContentsPage::OnPageActivate();
    TfraTreeViewPage* frame = Get_DisplayControl();
    if (!frame) return;
    TQzTreeModel& model = frame->Tree()->Model();
    model.OnGetText = [](TCustomQzNode* node) -> QString {
        if (auto* user = dynamic_cast<TMSGUserNode*>(node)) return user->GetTreeCaption();
        auto* text = dynamic_cast<TQzTextNode*>(node);
        return text ? text->GetText() : QString();
    };
    model.OnIsBold = [](TCustomQzNode* node) {
        auto* user = dynamic_cast<TMSGUserNode*>(node);
        // A user with unread messages stands out in bold.
        return user && user->UnreadCount > 0;
    };
}

void TMessengerPage::OnPageDeactivate() {
    // The handlers are removed before the base deactivates the page, while the frame can still be
    // reached.
    if (TfraTreeViewPage* frame = Get_DisplayControl()) {
        frame->Tree()->Model().OnGetText = nullptr;
        frame->Tree()->Model().OnIsBold = nullptr;
    }
    TCustomTreeContentsPage::OnPageDeactivate();
}

// --- TMessengerPlugin ---

TMessengerPlugin::TMessengerPlugin() {
    setObjectName(QStringLiteral("MessengerPlugin"));
    PluginInfo.Description = QStringLiteral("Система обмена сообщениями");
    PluginInfo.PluginID = QStringLiteral("Molvane.MessengerPlugin");
    PluginInfo.PluginVersion = QStringLiteral("5.0");
    GroupID = QStringLiteral("UtilsGroup");
    GroupCaption = QStringLiteral("Утилиты");

    // Has to stay the first command: OnUpdateCommandState and UpdateActionsState fetch it as item
    // 0.
    TQzPluginCommand* multiSend = Commands().Add();
    multiSend->Name = MultiSendCommand;
    multiSend->Caption = QStringLiteral("Выборочная отправка");
    multiSend->Category = MessagesCategory;
    multiSend->Hint = QStringLiteral("Выборочная отправка сообщения нескольким пользователям");
    multiSend->Bitmap = FindBitmapResource(QStringLiteral("Qz_ICQ_GROUP"));
    multiSend->OnExecute = [](TObject*, bool& handled) {
        ShowGroupSendView();
        handled = true;
    };

    // Has to stay the first page, since GetMessengerPage looks at item 0.
    TContentsPageItem* page = Pages().Add();
    page->ID = PageItemID;
    page->Caption = MessengerPageCaption;
    page->SmallImage = FindBitmapResource(QStringLiteral("BMP_MESSENGER_SMALL"));
    page->OnGetPageClass = [](TContentsPageItem*, TContentsPageClass& pageClass) {
        pageClass = ContentsPageClassOf<TMessengerPage>();
    };
    // The command is available once the page exists, as it is the page's constructor that gives
    // the manager its current user and initializes it.
    OnUpdateCommandState = [this](TObject*) { Commands().GetItem(0)->Enabled = GetMessengerPage() != nullptr; };
    OnFirstRun = [this](TObject*) { FirstRun(); };

    tmrICQ = new QTimer(this);
    tmrICQ->setObjectName(QStringLiteral("tmrICQ"));
    connect(tmrICQ, &QTimer::timeout, this, &TMessengerPlugin::tmrICQTimer);
    tmrFlash = new QTimer(this);
    tmrFlash->setObjectName(QStringLiteral("tmrFlash"));
    tmrFlash->setInterval(FlashIntervalMs);
    connect(tmrFlash, &QTimer::timeout, this, &TMessengerPlugin::CheckFlashTimer);

    // Comes after the timers are created, because it sets the interval of tmrICQ.
    LoadICQSettings();
    PrepareCurUserItem();
    AddConnectionHookerInterface(this);
    m_hooked = true;
    if (MessengerManager) MessengerManager().RegisterEventer(Eventer());
    // A console connected already polls at once.
    if (MessengerBroker().Connected()) tmrICQ->start();
}

// The qualified call runs this class's own cleanup. When BeforeDestruction has run already,
// m_hooked keeps the connection hook from being removed twice.
TMessengerPlugin::~TMessengerPlugin() {
    TMessengerPlugin::BeforeDestruction();
}

void TMessengerPlugin::BeforeDestruction() {
    // The timers stop first, so no poll or flash step starts while the rest is being detached.
    tmrICQ->stop();
    tmrFlash->stop();
    if (MessengerManager) MessengerManager().UnRegisterEventer(Eventer());
    if (m_hooked) {
        RemoveConnectionHookerInterface(this);
        m_hooked = false;
    }
    // The item belongs to the main window's bar manager and the handler holds a pointer to the
    // plugin, so it must not stay behind.
    if (m_curUserItem) m_curUserItem->OnClick = nullptr;
    TQzContentsFormPlugin::BeforeDestruction();
}

// A pointer without ownership: the manager's registration does not keep the plugin alive, and the
// plugin has to unregister itself. The cast selects the right interface among the plugin's bases.
std::shared_ptr<IMessengerEventer> TMessengerPlugin::Eventer() {
    return std::shared_ptr<IMessengerEventer>(std::shared_ptr<void>(), static_cast<IMessengerEventer*>(this));
}

void TMessengerPlugin::LoadICQSettings() {
    TDeskClientIni ini;
    tmrICQ->setInterval(PollIntervalMs(ini.ICQTiming()));
}

// Without a main window or the item, m_curUserItem stays null and the messenger works without its
// indicator.
void TMessengerPlugin::PrepareCurUserItem() {
    TBarManager* bars = MainFormBarManager();
    if (!bars) return;
    m_curUserItem = bars->ItemByNameAs<TBarStatic>(QStringLiteral("Menu_CurrentUser"));
    if (!m_curUserItem) return;
    m_curUserItem->OnClick = [this](TBarStatic*) { DoCurUserItemClick(); };
}

void TMessengerPlugin::SetCurUserImage(TImgIndexType image) {
    // Remembered even when there is no item to draw on, because CheckFlashTimer chooses the next
    // image from it.
    m_curUserImage = image;
    if (m_curUserItem)
        m_curUserItem->SetIcon(QIcon(QPixmap::fromImage(FindBitmapResource(QString::fromLatin1(StatusImages[image])))));
}

// Adds the group-send item to the popup menu of the contents pane. Both the item and the menu are
// looked up in other windows, so each may be absent, and then the menu is left alone.
void TMessengerPlugin::FirstRun() {
    const auto contents = ContentsInterface;
    const auto console = ConsoleInterface;
    QWidget* pane = contents ? contents->GetContentsForm() : nullptr;
    TBarManager* main = MainFormBarManager();
    if (!pane || !main) return;
    TBarItem* item = main->ItemByName(GetMenuItemName(MultiSendCommand));
    auto* paneBars = pane->findChild<TBarManager*>();
    auto* popup = paneBars ? paneBars->findChild<TBarPopupMenu*>() : nullptr;
    if (item && popup) popup->ItemLinks().Add(item);
}

// Null as long as no page has been created; callers have to allow for that.
TMessengerPage* TMessengerPlugin::GetMessengerPage() const {
    if (Pages().Count() == 0) return nullptr;
    return dynamic_cast<TMessengerPage*>(Pages().GetItem(0)->Page().get());
}

int TMessengerPlugin::AppServerConnectEvent() {
    // After a new connection the first failed poll is shown to the user again.
    m_pollFailed = false;
    tmrICQ->start();
    return 0;
}

// Polling stops before the users are marked offline. Exceptions end here and become the return
// value 1, so they do not reach the code that reports the disconnect.
int TMessengerPlugin::AppServerDisconnectEvent() {
    tmrICQ->stop();
    m_pollFailed = false;
    try {
        if (MessengerManager) MessengerManager().UpdateUsersStatus(true);
        UpdateMessengerPage();
    } catch (const std::exception& e) {
        qCWarning(lcMessenger) << "marking the users offline:" << e.what();
        return 1;
    }
    return 0;
}

void TMessengerPlugin::AfterPutMessage(const IUserDataPtr&, const IMessageDataPtr&) {}

// The indicator is updated in every mode, but a window is opened or raised only in aggressive
// mode. A user without a module gets one by running his node; an existing form is brought forward
// if it is visible. The handled flag is not touched, as it belongs to the chat window that shows
// the message.
void TMessengerPlugin::UserCacheChanged(const IUserDataPtr& user, bool&) {
    CheckFlashTimer();
    if (!MessengerManager || !user || MessengerManager().GetSettings().GetNotificationMode() != nmAgressive) return;
    TMessengerPage* page = GetMessengerPage();
    if (!page) return;
    TCustomQzModule* module = ConsoleModulesList().GetModules(UserModuleName(user->GetUserID()));
    if (!module) {
        TMSGUserNode* node = page->GetContentsTree().GetUserNodeByID(user->GetUserID());
        if (node && ContentsInterface) ContentsInterface->RunNode(node, nullptr, mfsDefault, rpmDefault);
        return;
    }
    if (QWidget* form = module->GetForm(); form && form->isVisible()) BringForward(form);
}

void TMessengerPlugin::UserStatusChanged(const IUserDataPtr& user, bool online) {
    TMessengerPage* page = GetMessengerPage();
    if (!page || !user) return;
    if (TMSGUserNode* node = page->GetContentsTree().GetUserNodeByID(user->GetUserID())) {
        node->Online = online;
        page->RepaintPage();
    }
}

// On the messenger page the actions without a use there are both disabled and hidden. Elsewhere
// just the group-send command is hidden.
void TMessengerPlugin::UpdateActionsState(TConsoleActions& enabled, TConsoleActions& visible) {
    TQzContentsFormPlugin::UpdateActionsState(enabled, visible);
    if (Pages().GetActivePageItem()) {
        for (TConsoleAction action : PageHiddenActions) {
            enabled.reset(action);
            visible.reset(action);
        }
        return;
    }
    const int multiSend = Commands().GetItem(0)->ActionID();
    // An action ID that is negative or beyond the set is skipped, as there is no bit for it.
    if (multiSend >= 0 && multiSend < int(visible.size())) visible.reset(size_t(multiSend));
}

void TMessengerPlugin::tmrICQTimer() {
    try {
        DoCheckNewMessages();
        m_pollFailed = false;
    } catch (const std::exception& e) {
        qCWarning(lcMessenger) << "poll:" << e.what();
        // Once, until a poll succeeds or the console connects again.
        if (m_pollFailed) return;
        // Set before the message is shown, so a tick that fails while it is open is only logged.
        // Three failed polls in a row give three log entries and one message.
        m_pollFailed = true;
        ErrorMsg(ExceptionText(e));
    }
}

// The order matters: users are refreshed first so that statuses and senders meet the current list,
// messages are fetched next, and the page is updated last to show the new unread counts.
void TMessengerPlugin::DoCheckNewMessages() {
    if (!MessengerManager) return;
    TMessengerManager& manager = MessengerManagerInstance();
    if (manager.UsersRefreshPending() && MessengerBroker().Connected()) {
        manager.RefreshUsers();
        if (TMessengerPage* page = GetMessengerPage()) page->RecreateTree();
    }
    manager.UpdateUsersStatus(false);
    if (TMessengerPage* page = GetMessengerPage()) page->UpdateUsersStatus();
    CheckNewMessages();
    UpdateMessengerPage();
}

// Each message is read twice: the first call leaves it in the queue, the second removes it once
// the manager has stored it. If storing throws, the removal is not reached and the message is
// still there for the next poll.
void TMessengerPlugin::CheckNewMessages() {
    IMessengerBroker& broker = MessengerBroker();
    if (!broker.Connected() || !MessengerManager) return;
    TMessengerManager& manager = MessengerManagerInstance();
    bool pageChanged = false;
    manager.BeginUpdate();
    try {
        // At most the messages that wait now: the rest are the next poll's.
        int left = -1;
        while (left != 0) {
            QString subject, sender;
            double time = 0;
            int flags = 0;
            Variant data = Variant::Null();
            const int count = broker.ReceiveData(subject, sender, time, flags, data, false);
            if (count <= 0) break;
            // The first count fixes the number of rounds, and -1 means it is not known yet. With 3
            // waiting, left goes 2, 1, 0 and the loop ends, even if more have arrived meanwhile.
            left = (left < 0 ? count : left) - 1;
            if (sender.isEmpty()) {
                qCWarning(lcMessenger) << "a queued message without a sender is dropped";
            } else {
                IUserDataPtr user = manager.GetUserByName(sender);
                if (!user) {
                    // A sender missing from the user list still gets his message through; he is
                    // added on the spot and the page is rebuilt after the loop.
                    user = manager.AddTransientUser(sender);
                    pageChanged = true;
                }
                manager.PutMessage(user, std::make_shared<TMessageData>(time, subject, data, flags, mtInBound), true);
            }
            // Stored: now the server may let it go.
            QString removedSubject, removedSender;
            Variant removedData;
            broker.ReceiveData(removedSubject, removedSender, time, flags, removedData, true);
        }
    } catch (...) {
        // Keeps BeginUpdate and EndUpdate paired when the broker or the manager throws;
        // tmrICQTimer then reports the error.
        manager.EndUpdate();
        throw;
    }
    // Rebuilt before EndUpdate, so a listener called from there on can find a node for a newly
    // added sender, as UserCacheChanged needs to.
    if (pageChanged)
        if (TMessengerPage* page = GetMessengerPage()) page->RecreateTree();
    manager.EndUpdate();
}

void TMessengerPlugin::UpdateMessengerPage() {
    TMessengerPage* page = GetMessengerPage();
    if (!page) return;
    page->UpdateUsersStatus();
    page->RepaintPage();
}

// Stops at the first user with something unread; the number does not matter to the indicator.
bool TMessengerPlugin::GetIsMsgExists() {
    if (!MessengerManager) return false;
    for (IUserIteratorPtr it = MessengerManager().CreateUsersIterator(); !it->IsDone(); it->Next())
        if (UnreadCount(it->GetCurrentItem()) > 0) return true;
    return false;
}

// Takes one step of the flashing and decides whether it goes on. While messages wait, the image
// runs from itCurUser to itEmpty, then itMessage, itEmpty and so on; with none left it returns to
// itCurUser and the timer stops. Besides the timer, new messages and clicks on the item also call
// it.
void TMessengerPlugin::CheckFlashTimer() {
    const bool flash = GetIsMsgExists() && MessengerManager && MessengerManager().GetSettings().GetFlashInStatusBar();
    if (m_curUserImage == itEmpty)
        SetCurUserImage(flash ? itMessage : itCurUser);
    else
        SetCurUserImage(flash ? itEmpty : itCurUser);
    // start() on a running timer would begin its interval anew, so frequent calls could keep
    // putting off the next tick.
    if (flash && !tmrFlash->isActive()) tmrFlash->start();
    if (!flash) tmrFlash->stop();
}

// Opens a chat for each user with unread messages. The users are collected before the first chat
// opens, because opening one clears a cache and could disturb the walk through the tree. The
// indicator is checked again afterwards, when the caches may be empty.
void TMessengerPlugin::DoCurUserItemClick() {
    TMessengerPage* page = GetMessengerPage();
    const auto contents = ContentsInterface;
    if (page && contents) {
        TMSGUsersTree& tree = page->GetContentsTree();
        std::vector<TMSGUserNode*> unread;
        for (TCustomQzNode* node = tree.GetFirst(); node; node = tree.GetNext(node))
            if (auto* user = dynamic_cast<TMSGUserNode*>(node); user && UnreadCount(UserOfNode(user)) > 0)
                unread.push_back(user);
        for (TMSGUserNode* node : unread)
            contents->RunNode(node, nullptr, mfsDefault, rpmDefault);
    }
    CheckFlashTimer();
}

// --- TMessengerConsolePlugin ---

TMessengerConsolePlugin::TMessengerConsolePlugin() {
    setObjectName(QStringLiteral("MessengerConsolePlugin"));
    PluginInfo.PluginID = QStringLiteral("{6060415A-A653-4A77-9F63-7D35E6EB13FB}");
    PluginInfo.PluginVersion = QStringLiteral("5.0");
    TQzPluginCommand* attach = Commands().Add();
    attach->Name = QStringLiteral("actSendAsAttachment");
    attach->OnExecute = [](TObject*, bool& handled) {
        const auto modules = ConsoleModulesInterface;
        const std::shared_ptr<IConsoleModule> active = modules ? modules->GetActiveModule() : nullptr;
        SendDocumentLink(active.get());
        // Set whatever SendDocumentLink returns, so the command counts as dealt with even when
        // there was no document to link.
        handled = true;
    };
}

// Places a link to the module's document in the group window, where the user picks recipients and
// sends it. It returns false, opening nothing, without a module, for the messenger's own message
// views, and for a module whose node ID is null.
bool SendDocumentLink(IConsoleModule* module) {
    if (!module || dynamic_cast<TQzMsgViewModule*>(module->GetObjectInstance()) || IsNullGUID(module->GetNodeID()))
        return false;
    // The window has to be open and listening before the message is put, as it picks the link up
    // in AfterPutMessage.
    ShowGroupSendView();
    // The null ID marks the message as meant for the group window's edit box and not for a real
    // user.
    const auto nobody = std::make_shared<TUserData>(TGUID{}, QStringLiteral("Выборочная отправка"), QString());
    MessengerManager().PutMessage(
        nobody,
        std::make_shared<TMessageData>(Now(), DocumentLinkFormat.arg(GUIDToString(module->GetNodeID())), Variant::Null(),
                                       0, mtInBound),
        false);
    return true;
}

// --- The instances ---

void CreateMessengerPlugins() {
    TMessengerPlugins& plugins = Plugins();
    // Each plugin is created only if it is not there yet, so repeated calls are harmless.
    if (!plugins.messenger) plugins.messenger = CreateConsolePlugin<TMessengerPlugin>();
    if (!plugins.console) plugins.console = CreateConsolePlugin<TMessengerConsolePlugin>();
}

void FreeMessengerPlugins() {
    TMessengerPlugins& plugins = Plugins();
    // Released in the reverse order of creation.
    plugins.console.reset();
    plugins.messenger.reset();
}

// Null before CreateMessengerPlugins and after FreeMessengerPlugins; the pointer stays owned by
// the static holder.
TMessengerPlugin* MessengerPlugin() {
    return Plugins().messenger.get();
}

TMessengerConsolePlugin* MessengerConsolePlugin() {
    return Plugins().console.get();
}
