#pragma once
// The running server, the same in both modes. Start: the shared object loads the settings,
// packages, stores and modules (the administrator of a new site is made, with the password of
// VORNA_ADMIN_PASSWORD or a generated one shown once on the standard output, never in the log);
// the mail of error reports is made in the background (SMTPObject.h); the session class is
// registered; the listeners open on the configured ports with TLS. Stop goes the other way: the
// listeners close first (every client's call finishes and its session ends), then the mail,
// then the shared object goes (process threads stopped, modules, stores, settings), then the
// libraries of business modules.

#include <QString>
#include <functional>
#include <memory>

class TErrorMail;
class TRDMSharedObject;
class TSocketListeners;

// The context of the log lines of start-up.
inline const QString StartContext = QStringLiteral("ServerHost Start: ");

class TServerInstance {
public:
    TServerInstance();
    ~TServerInstance(); // Stop
    TServerInstance(const TServerInstance&) = delete;
    TServerInstance& operator=(const TServerInstance&) = delete;

    // True when the server runs, with the line "<title> запущен; порты ..." in the log; false
    // with the reason in the log (what had started stays until Stop).
    bool Start();
    void Stop();

    // Both nullptr before Start and after Stop.
    TRDMSharedObject* Shared() const noexcept { return m_shared.get(); }
    TSocketListeners* Listeners() const noexcept { return m_listeners.get(); }
    // The ports listened on, as the log and the service manager are told them.
    const QString& PortsText() const noexcept { return m_portsText; }

    // Told when the listeners exist, before they open: hooks set then see every client.
    std::function<void(TSocketListeners&)> OnListenersMade;

private:
    std::unique_ptr<TRDMSharedObject> m_shared;
    std::unique_ptr<TErrorMail> m_mail;
    std::unique_ptr<TSocketListeners> m_listeners;
    bool m_registered = false;
    QString m_portsText;
};
