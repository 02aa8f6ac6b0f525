#pragma once
// The messenger's view of the application server: the few calls of the client's session that the
// messenger makes. By default they go to the process-wide connection broker; tests put a broker
// of their own in its place (SetMessengerBroker).
//
// Unlike the session's own SendData, a failure of the server call is raised to the caller here,
// so that a message the server did not take is never recorded as sent.

#include <variant/Guid.h>
#include <variant/Variant.h>

#include <QString>
#include <QStringList>
#include <memory>

class IMessengerBroker {
public:
    virtual ~IMessengerBroker() = default;

    // Whether the session is logged in.
    virtual bool Connected() = 0;
    // The logged-in user: ID and login name (the null GUID and empty offline).
    virtual TGUID CurrentUserID() = 0;
    virtual QString CurrentUserName() = 0;
    // The server's GetSecurityData: a table of the security store as a data packet (Null when
    // the server answers nothing). A failure of the call is raised.
    virtual Variant GetSecurityData(int securityType, int subType) = 0;
    // The login names of the users connected to the server. A failure of the call is raised.
    virtual QStringList GetOnlineUsers() = 0;
    // Queues a message for `recipient` (a login name). A failure of the call is raised.
    virtual void SendData(const QString& subject, const QString& recipient, int flags, const Variant& data) = 0;
    // The next queued message for the session's user, taken from the queue when `canRemove`;
    // 0 when there is none. A failure of the call is raised.
    virtual int ReceiveData(QString& subject, QString& sender, double& time, int& flags, Variant& data,
                            bool canRemove) = 0;
};

// The broker the messenger talks to: the one set, else the process-wide session.
IMessengerBroker& MessengerBroker();
// nullptr puts the process-wide session back.
void SetMessengerBroker(std::shared_ptr<IMessengerBroker> broker);
