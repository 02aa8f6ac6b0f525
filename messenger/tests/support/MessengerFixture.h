#pragma once
// What the messenger's tests stand on: a broker of the test's own in place of the client's
// session (users, online names, a queue of messages, calls counted, a send that may fail), a
// listener that writes down every notice, and the package's classes started over a settings
// folder of the test's own.

#include "messenger/MessengerBroker.h"
#include "messenger/MessengerClasses.h"
#include "support/ServersFixture.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QHash>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

struct TFakeUser {
    TGUID ID;
    QString Name;
    QString Hint;
};

class TFakeBroker : public IMessengerBroker {
public:
    struct TSent {
        QString Subject;
        QString Recipient;
        int Flags = 0;
        Variant Data;
    };
    struct TQueued {
        QString Subject;
        QString Sender;
        double Time = 0;
        int Flags = 0;
        Variant Data;
    };

    bool connected = true;
    TGUID ownID;
    QString ownName;
    std::vector<TFakeUser> users;
    QStringList online;
    std::deque<TQueued> queue;
    // A message waiting for the own user from `sender`.
    void Queue(const QString& sender, const QString& text) { queue.push_back({text, sender, 45000.5, 0, Variant::Null()}); }
    // Set: SendData raises it as the server's refusal; GetOnlineUsers as a server that fails.
    QString sendFailure;
    // Recipient's login name -> the refusal SendData raises for him alone.
    QHash<QString, QString> refusedFor;
    QString onlineFailure;
    std::vector<TSent> sent;
    int serverCalls = 0;

    bool Connected() override { return connected; }
    TGUID CurrentUserID() override { return connected ? ownID : TGUID{}; }
    QString CurrentUserName() override { return connected ? ownName : QString(); }
    Variant GetSecurityData(int securityType, int subType) override;
    QStringList GetOnlineUsers() override;
    void SendData(const QString& subject, const QString& recipient, int flags, const Variant& data) override;
    int ReceiveData(QString& subject, QString& sender, double& time, int& flags, Variant& data,
                    bool canRemove) override;
};

// Every notice a listener gets, as text: "cache <name>", "status <name> 1|0", "put <name> <text>".
class TNoticeLog : public TObject, public IMessengerEventer {
public:
    QStringList notices;
    // UserCacheChanged answers Handled with this.
    bool handle = false;

    void AfterPutMessage(const IUserDataPtr& user, const IMessageDataPtr& msg) override;
    void UserCacheChanged(const IUserDataPtr& user, bool& handled) override;
    void UserStatusChanged(const IUserDataPtr& user, bool online) override;
    QStringList Take() { return std::exchange(notices, {}); }
};

// The package's classes started over a settings folder of their own (the user's configuration
// folder), talking to `broker`, while the scope lives.
class TMessengerScope {
public:
    explicit TMessengerScope(std::shared_ptr<IMessengerBroker> broker);
    ~TMessengerScope();
    TMessengerScope(const TMessengerScope&) = delete;
    TMessengerScope& operator=(const TMessengerScope&) = delete;

    const QString& ConfigFolder() const { return m_configPath; }

private:
    QTemporaryDir m_config;
    QString m_configPath;
    QByteArray m_savedConfig;
};

// The package's classes started for the test (TMessengerScope) over the fake broker.
class MessengerTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    TMessengerManager& Manager() { return MessengerManagerInstance(); }
    // The manager's current user is `broker`'s own user.
    void SetOwnUser();
    // The folder of the current user's history files.
    QString LogFolder() const;
    IMessageDataPtr Message(const QString& text, TMsgType type, double stamp = 45000.5);

    std::shared_ptr<TFakeBroker> broker = std::make_shared<TFakeBroker>();

private:
    std::unique_ptr<TMessengerScope> m_scope;
};
