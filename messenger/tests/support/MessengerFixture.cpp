#include "support/MessengerFixture.h"

#include "messenger/MessengerSettings.h"

#include <dataset/ClientDataSet.h>

#include <QFile>

Variant TFakeBroker::GetSecurityData(int securityType, int subType) {
    ++serverCalls;
    if (securityType != UsersSecurityType || subType != UsersSecuritySubType) return Variant::Null();
    TClientDataSet table;
    table.FieldDefs().Add(Q("ID"), TFieldType::ftString, 38);
    table.FieldDefs().Add(Q("Name"), TFieldType::ftString, 40);
    table.FieldDefs().Add(Q("Hint"), TFieldType::ftString, 80);
    table.CreateDataSet();
    for (const TFakeUser& user : users)
        table.AppendRecord({Variant(GUIDToString(user.ID)), Variant(user.Name), Variant(user.Hint)});
    table.MergeChangeLog();
    return table.Data();
}

QStringList TFakeBroker::GetOnlineUsers() {
    ++serverCalls;
    if (!onlineFailure.isEmpty()) throw Exception(onlineFailure);
    return online;
}

void TFakeBroker::SendData(const QString& subject, const QString& recipient, int flags, const Variant& data) {
    ++serverCalls;
    if (!sendFailure.isEmpty()) throw Exception(sendFailure);
    if (refusedFor.contains(recipient)) throw Exception(refusedFor.value(recipient));
    sent.push_back({subject, recipient, flags, data});
}

int TFakeBroker::ReceiveData(QString& subject, QString& sender, double& time, int& flags, Variant& data,
                             bool canRemove) {
    ++serverCalls;
    if (queue.empty()) return 0;
    const TQueued& next = queue.front();
    subject = next.Subject;
    sender = next.Sender;
    time = next.Time;
    flags = next.Flags;
    data = next.Data;
    const int count = int(queue.size());
    if (canRemove) queue.pop_front();
    return count;
}

void TNoticeLog::AfterPutMessage(const IUserDataPtr& user, const IMessageDataPtr& msg) {
    notices << Q("put %1 %2").arg(user->GetUserName(), msg->GetMsgText());
}

void TNoticeLog::UserCacheChanged(const IUserDataPtr& user, bool& handled) {
    notices << Q("cache %1").arg(user->GetUserName());
    if (handle) handled = true;
}

void TNoticeLog::UserStatusChanged(const IUserDataPtr& user, bool online) {
    notices << Q("status %1 %2").arg(user->GetUserName()).arg(online ? 1 : 0);
}

TMessengerScope::TMessengerScope(std::shared_ptr<IMessengerBroker> broker)
    : m_configPath(m_config.path()), m_savedConfig(qgetenv("XDG_CONFIG_HOME")) {
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_configPath));
    SetMessengerBroker(std::move(broker));
    InitializeMessengerClasses();
}

TMessengerScope::~TMessengerScope() {
    FinalizeMessengerClasses();
    SetMessengerBroker(nullptr);
    qputenv("XDG_CONFIG_HOME", m_savedConfig);
}

void MessengerTest::SetUp() {
    m_scope = std::make_unique<TMessengerScope>(broker);
}

void MessengerTest::TearDown() {
    m_scope.reset();
}

void MessengerTest::SetOwnUser() {
    Manager().SetCurrentUser(std::make_shared<TUserData>(broker->ownID, broker->ownName, QString()));
}

QString MessengerTest::LogFolder() const {
    return MessengerManagerInstance().GetSettingsFolder() + Q("Log/") + GUIDToString(broker->ownID) + u'/';
}

IMessageDataPtr MessengerTest::Message(const QString& text, TMsgType type, double stamp) {
    return std::make_shared<TMessageData>(stamp, text, Variant::Null(), 0, type);
}
