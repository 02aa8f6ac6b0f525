#pragma once
// Tells a window of every connect of the session while it lives: the administration windows load
// their tables when they open while connected and again after each reconnect.

#include <corelib/DBClientIntf.h>
#include <corelib/ConsoleIntf.h>

#include <functional>

class TConnectWatch : public TNoRefCountInterfacedObject, public IConnectionHooker {
public:
    explicit TConnectWatch(std::function<void()> onConnect);
    ~TConnectWatch() override;
    TConnectWatch(const TConnectWatch&) = delete;
    TConnectWatch& operator=(const TConnectWatch&) = delete;

    // A failure is shown to the user and answers 1.
    int AppServerConnectEvent() override;
    int AppServerDisconnectEvent() override { return 0; }

private:
    std::function<void()> m_onConnect;
};
