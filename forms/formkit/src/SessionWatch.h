#pragma once
// Tells a form of every connect and disconnect of the session while it lives: the forms read
// what depends on the session (the user's rights, the server's users) again.

#include <corelib/ConsoleIntf.h>
#include <corelib/DBClientIntf.h>

#include <functional>

class TSessionWatch : public TNoRefCountInterfacedObject, public IConnectionHooker {
public:
    explicit TSessionWatch(std::function<void(bool connected)> changed);
    ~TSessionWatch() override;
    TSessionWatch(const TSessionWatch&) = delete;
    TSessionWatch& operator=(const TSessionWatch&) = delete;

    // A failure is logged and answers 1.
    int AppServerConnectEvent() override { return Notify(true); }
    int AppServerDisconnectEvent() override { return Notify(false); }

private:
    int Notify(bool connected);

    std::function<void(bool connected)> m_changed;
};
