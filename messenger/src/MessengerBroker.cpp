/*
 * Gives the messenger its access to the server through one replaceable object. Callers go through
 * MessengerBroker(), which prefers the broker stored by SetMessengerBroker and otherwise falls
 * back to a stateless one that fetches the client's session entry anew on each call. Only the
 * identity queries test the connection first; the other calls go straight to the entry.
 */
#include "messenger/MessengerBroker.h"

#include <dataclient/QzDBClient.h>
#include <rpc/Dispatch.h>
#include <rpc/MemberCall.h>
#include <srvcore/SessionContract.h>

namespace {

// The process-wide session of the client.
class TSessionBroker : public IMessengerBroker {
public:
    bool Connected() override { return IsGlobalAppServerConnected(); }
    // Without a connection the entry is not touched and the answer is the null GUID.
    TGUID CurrentUserID() override { return Connected() ? GetBrokerEntry()->GetGUIDs(0) : TGUID{}; }
    QString CurrentUserName() override { return Connected() ? GetBrokerEntry()->GetNames(0) : QString(); }

    Variant GetSecurityData(int securityType, int subType) override {
        const auto server = GetBrokerEntry()->GetAppServer().ToInterface<IDispatch>();
        // A server object without IDispatch gives a Null variant, not an exception.
        if (!server) return Variant::Null();
        return CallMemberOf<QzSession::GetSecurityData>(*server, TDispArg(Variant(securityType)),
                                                        TDispArg(Variant(subType)));
    }

    QStringList GetOnlineUsers() override {
        QStringList names;
        GetBrokerEntry()->GetOnlineUsers(&names);
        return names;
    }

    void SendData(const QString& subject, const QString& recipient, int flags, const Variant& data) override {
        GetBrokerEntry()->SendData(subject, recipient, flags, data);
    }

    int ReceiveData(QString& subject, QString& sender, double& time, int& flags, Variant& data,
                    bool canRemove) override {
        return GetBrokerEntry()->ReceiveData(subject, sender, time, flags, data, canRemove);
    }
};

// A function-local static exists from its first use, so a broker can be set even during static
// initialisation.
std::shared_ptr<IMessengerBroker>& SetBroker() {
    static std::shared_ptr<IMessengerBroker> broker;
    return broker;
}

} // namespace

IMessengerBroker& MessengerBroker() {
    // The reference carries no ownership: don't keep it across a SetMessengerBroker call.
    if (const auto& set = SetBroker()) return *set;
    static TSessionBroker session;
    return session;
}

void SetMessengerBroker(std::shared_ptr<IMessengerBroker> broker) {
    // Storing nullptr brings the session broker back.
    SetBroker() = std::move(broker);
}
