#pragma once
// Units plgMessenger and plgConsoleMsgr: what the console sees of the messenger.
//
// TMessengerPlugin, a page plug-in: the page "Обмен сообщениями" (group "Утилиты") with the tree
// of the users, the command "Выборочная отправка" (the group-send window; visible only while the
// page is the active one, whose own page hides the data-navigation actions), the listener of the
// connection, the poll and the signal of unread messages.
//
// Poll (tmrICQ, every Max(ICQTiming, 2) seconds of the console ini, from connect to disconnect):
// presence, then the queued messages, then the page. A message is taken from the server only
// after it is stored: it is read without being removed, put into the sender's history and cache,
// and only then removed - a failure between loses nothing, the next poll reads it again. A sender
// who is not among the known users gets a transient user of that name, and the users are read
// again at the next poll. A poll that fails is reported once, and again only after a poll that
// succeeded or a new connection.
//
// New messages (UserCacheChanged): with nmAgressive the peer's chat is opened or brought forward
// (it shows and empties the cache); nmNormal and nmPassive open nothing. While a cache holds
// messages and FlashInStatusBar is on, the console's status item "Menu_CurrentUser" blinks
// (tmrFlash, 800 ms) between the empty and the message picture; else it shows the user picture.
// A click on it opens the chat of every peer with unread messages.
//
// TMessengerConsolePlugin: the console action actSendAsAttachment puts a link to the active
// document ("cockpit://RunDocument?DocId='{GUID}'") into the group-send window's box; nothing
// for a messenger window or a window without a catalog node.

#include "messenger/MessengerClasses.h"
#include "messenger/MessengerTree.h"

#include <catalogui/ContentsClasses.h>
#include <corelib/ConsoleIntf.h>
#include <corelib/DBClientIntf.h>
#include <pluginhost/ContentsFormPlugin.h>

#include <QPointer>
#include <QTimer>
#include <memory>

#include <widgets/BarManager.h>

inline const QString MessengerPageCaption = QStringLiteral("Обмен сообщениями");
inline const QString MessengerPageHint = QStringLiteral("Обмен сообщениями между пользователями");
inline const QString MultiSendCommand = QStringLiteral("actMsgMultiSend");
inline const QString DocumentLinkFormat = QStringLiteral("cockpit://RunDocument?DocId='%1'");
constexpr int FlashIntervalMs = 800;

// The poll period of an ICQTiming value (seconds, 0 when the key is missing): at least 2 s.
int PollIntervalMs(int icqTiming);

// The page's tree, made before the page that shows it.
struct TMessengerPageTree {
    std::unique_ptr<TMSGUsersTree> Users = std::make_unique<TMSGUsersTree>();
};

class TMessengerPage : private TMessengerPageTree, public TCustomTreeContentsPage {
public:
    // The users of the manager, the session's user set as its current user.
    TMessengerPage();
    ~TMessengerPage() override;

    TMSGUsersTree& GetContentsTree() { return *Users; }
    // Online flags and unread counts of every user node.
    void UpdateUsersStatus();
    void RepaintPage();
    // The page's control while it is the active page, else nullptr.
    QWidget* GetDisplayControl() override;
    // The tree shows display names with unread counts, bold while a user has any.
    void OnPageActivate() override;
    void OnPageDeactivate() override;
    void RecreateTree();
};

enum TImgIndexType { itEmpty, itCurUser, itMessage };

class TMessengerPlugin : public TQzContentsFormPlugin, public IMessengerEventer, public IConnectionHooker {
    Q_OBJECT
public:
    TMessengerPlugin();
    ~TMessengerPlugin() override;

    QTimer* tmrICQ = nullptr;
    QTimer* tmrFlash = nullptr;

    // IConnectionHooker
    int AppServerConnectEvent() override;
    int AppServerDisconnectEvent() override;
    // IMessengerEventer
    void AfterPutMessage(const IUserDataPtr& user, const IMessageDataPtr& msg) override;
    void UserCacheChanged(const IUserDataPtr& user, bool& handled) override;
    void UserStatusChanged(const IUserDataPtr& user, bool online) override;

    void UpdateActionsState(TConsoleActions& enabled, TConsoleActions& visible) override;
    void BeforeDestruction() override;

    // The page the console made, nullptr until then.
    TMessengerPage* GetMessengerPage() const;
    // One tick of tmrICQ: a failure is reported once (see the top).
    void tmrICQTimer();
    // Presence, messages and the page; a failure is raised.
    void DoCheckNewMessages();
    void CheckNewMessages();
    void UpdateMessengerPage();
    void CheckFlashTimer();
    // Opens the chat of every peer with unread messages.
    void DoCurUserItemClick();
    // Whether some known user has unread messages.
    bool GetIsMsgExists();
    TBarStatic* CurUserItem() const { return m_curUserItem; }
    TImgIndexType CurUserImage() const { return m_curUserImage; }

private:
    void LoadICQSettings();
    void PrepareCurUserItem();
    void SetCurUserImage(TImgIndexType image);
    void FirstRun();
    std::shared_ptr<IMessengerEventer> Eventer();

    QPointer<TBarStatic> m_curUserItem;
    TImgIndexType m_curUserImage = itCurUser;
    bool m_pollFailed = false;
    bool m_hooked = false;
};

class TMessengerConsolePlugin : public TQzConsolePlugin {
    Q_OBJECT
public:
    TMessengerConsolePlugin();
};

// Puts the link to `module`'s document into the group-send window (see the top); false when the
// module is none, a messenger window or without a catalog node.
bool SendDocumentLink(IConsoleModule* module);

// The two plug-ins of the package, made known to the console; freed by FreeMessengerPlugins.
void CreateMessengerPlugins();
void FreeMessengerPlugins();
TMessengerPlugin* MessengerPlugin();
TMessengerConsolePlugin* MessengerConsolePlugin();
