#pragma once
// The messenger's windows, each the form of a console module (MsgRunner.h) and a listener of the
// manager from the end of its construction to the start of its destruction.
//
// TfrmMsgView, the chat with one peer: the message log above a send box, "История" and
// "&Отправить" (Ctrl+Enter) below. Told its user (SetupUserData) it shows the peer's presence as
// its icon and moves the peer's unread messages into its log, emptying the cache; every later
// cache notice of the peer does the same (and answers Handled). Sending puts the text of the box
// (an empty one too) as a sent message for the peer, into its cache, so that it shows in the log
// through the cache notice; the box is cleared only after the message was put - a failure is
// shown and the text stays. "История" opens the peer's history window.
//
// TfrmMsgHistory, ": история сообщений": the peer's stored messages, then every message put for
// that peer while it is open.
//
// TfrmMsgGrpSendView, the group send: a chat whose user is the null GUID ("Выборочная отправка")
// with a check-box tree of all users beside it, all checked at the start; checking a node checks
// its whole subtree. Sending puts the message for each checked user (not into their caches) and
// shows it once in its own log; a user the server refuses does not stop the others: those who
// got it are unchecked and the refusals are shown together, the text staying for another send. A message put for the null GUID with a text, received, is a line
// for its box (the document-link command). Its "История" button is hidden.

#include "messenger/MessengerClasses.h"
#include "messenger/MessengerTree.h"
#include "messenger/fraMsgLogUnit.h"

#include <modkit/fmFormBase.h>

#include <QRecursiveMutex>
#include <memory>

class QAction;
class QPushButton;
class QSplitter;
class QTextEdit;
class TCustomImageList;
class TQzVirtualTree;

inline const QString GroupSendUserName = QStringLiteral("Выборочная отправка");
inline const QString HistoryCaption = QStringLiteral(": история сообщений");

class TfrmMessengerFormBase : public TfmConsoleFormBase, public IMessengerEventer, public IMsgRunnerForm {
    Q_OBJECT
public:
    explicit TfrmMessengerFormBase(const std::shared_ptr<IConsoleModule>& module = nullptr);
    ~TfrmMessengerFormBase() override;

    // IMessengerEventer: nothing here.
    void AfterPutMessage(const IUserDataPtr& user, const IMessageDataPtr& msg) override;
    void UserCacheChanged(const IUserDataPtr& user, bool& handled) override;
    void UserStatusChanged(const IUserDataPtr& user, bool online) override;
    // IMsgRunnerForm: keeps a copy of the user (ID, name, hint).
    void SetupUserData(const IUserDataPtr& user) override;

    const IUserDataPtr& UserData() const noexcept { return m_user; }

protected:
    // Listening starts once the form is complete and ends before it goes.
    void AfterConstruction() override;
    void BeforeDestruction() override;
    bool IsShownUser(const IUserDataPtr& user) const;

private:
    void StopListening();
    std::shared_ptr<IMessengerEventer> Eventer();

    IUserDataPtr m_user;
    bool m_listening = false;
};

class TfrmMsgView : public TfrmMessengerFormBase {
    Q_OBJECT
public:
    explicit TfrmMsgView(const std::shared_ptr<IConsoleModule>& module = nullptr);

    TfraMsgLog* fraMsgLog = nullptr;
    QSplitter* Splitter = nullptr;
    QTextEdit* rchSend = nullptr;
    QPushButton* btnHistory = nullptr;
    QPushButton* btnSend = nullptr;
    QAction* actSend = nullptr;
    QAction* actCancel = nullptr;
    QAction* actHistory = nullptr;
    TCustomImageList* imlMain = nullptr;

    void SetupUserData(const IUserDataPtr& user) override;
    void UserCacheChanged(const IUserDataPtr& user, bool& handled) override;
    void UserStatusChanged(const IUserDataPtr& user, bool online) override;

    // The peer's cached messages into the log, the cache emptied when asked.
    void ProcessMessageCache(bool clearCache);
    void actSendExecute();
    void btnHistoryClick();

protected:
    // Puts the message for the shown user, into the cache.
    virtual void DoSendMessage(const IMessageDataPtr& msg);

private:
    QRecursiveMutex m_cacheLock;
};

class TfrmMsgHistory : public TfrmMessengerFormBase {
    Q_OBJECT
public:
    explicit TfrmMsgHistory(const std::shared_ptr<IConsoleModule>& module = nullptr);

    TfraMsgLog* fraMsgLog = nullptr;

    void SetupUserData(const IUserDataPtr& user) override;
    void AfterPutMessage(const IUserDataPtr& user, const IMessageDataPtr& msg) override;
};

class TfrmMsgGrpSendView : public TfrmMsgView {
    Q_OBJECT
public:
    explicit TfrmMsgGrpSendView(const std::shared_ptr<IConsoleModule>& module = nullptr);
    ~TfrmMsgGrpSendView() override;

    TQzVirtualTree* trvUsers = nullptr;
    TMSGUsersTree& UsersTree() { return *m_usersTree; }

    void SetupUserData(const IUserDataPtr& user) override;
    void UserStatusChanged(const IUserDataPtr& user, bool online) override;
    void AfterPutMessage(const IUserDataPtr& user, const IMessageDataPtr& msg) override;
    // All known users under the folder, expanded, the folder checked (and so all of them).
    void UpdateUsersTree();
    bool IsChecked(const TCustomQzNode* node) const;
    void SetChecked(TCustomQzNode* node, bool checked);

protected:
    void DoSendMessage(const IMessageDataPtr& msg) override;

private:
    std::unique_ptr<TMSGUsersTree> m_usersTree;
};
