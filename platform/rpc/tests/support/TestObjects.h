#pragma once
// A small server class for the tests: arithmetic, by-reference arguments, failures, a slow
// member, members that wait for other callers or for the test, a property, objects handed out
// and callbacks on the caller's objects.

#include "rpc/ClassRegistry.h"
#include "rpc/DispatchObject.h"

#include <atomic>
#include <mutex>

inline QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// How many test objects are alive (server objects are freed when the client lets go).
extern std::atomic<int> gLiveCalcs;
// Callers that entered Meet; Hold answers once gReleaseHeld is set, and counts its callers.
extern std::atomic<int> gMet;
extern std::atomic<bool> gReleaseHeld;
extern std::atomic<int> gHolding;

class TCalc : public TDispatchObject {
public:
    TCalc();
    ~TCalc() override;

private:
    QString m_name = Q("калькулятор");
};

// A session: Login and Logout change what it tells the listener; End([reason]) logs it out as
// the server ends a session, giving that reason (as does the listener's RpcEndSession); Echo
// answers its argument.
class TTestSession : public TDispatchObject, public IRpcLoginState {
public:
    TTestSession();
    bool RpcLoggedIn() const override { return m_loggedIn; }
    bool RpcSessionEnded() const override { return m_ended; }
    QString RpcSessionEndReason() const override;
    void RpcEndSession(const QString& reason) override;

private:
    bool End(const QString& reason);

    std::atomic<bool> m_loggedIn{false};
    std::atomic<bool> m_ended{false};
    mutable std::mutex m_reasonLock;
    QString m_reason;
};

// Registers "test.Calc" (socket-enabled) and "test.Hidden" (not enabled) in `registry`.
void RegisterTestClasses(TRpcClassRegistry& registry);
// A registry of the process with the test classes and "test.Session".
TRpcClassRegistry& TestClasses();
