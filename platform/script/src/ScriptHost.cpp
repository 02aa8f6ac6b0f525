/*
 * Supplies a default host whose lookups decline by returning false, and one shared slot for the
 * current host. ScriptHost hands out a shared_ptr copy made under the lock, so a host replaced
 * meanwhile lives on until its last user lets go.
 */
#include "script/ScriptHost.h"

#include <QDebug>
#include <mutex>

bool TScriptHost::GetName(const QString&, TScriptAccess, TScriptArgs&, Variant&) { return false; }
bool TScriptHost::SetName(const QString&, const Variant&) { return false; }
bool TScriptHost::GetMember(const Variant&, const QString&, TScriptAccess, TScriptArgs&, Variant&) { return false; }
bool TScriptHost::SetMember(const Variant&, const QString&, const TScriptArgs&, const Variant&) { return false; }
bool TScriptHost::HasMember(const Variant&, const QString&) { return false; }
bool TScriptHost::IsInstanceOf(const Variant&, const QString&, bool&) { return false; }
QString TScriptHost::ExceptionParent(const QString&) { return QString(); }
void TScriptHost::ShowMessage(const QString& text) { qInfo().noquote() << text; }

namespace {

std::mutex& HostLock() {
    static std::mutex lock;
    return lock;
}

// The reference is not guarded by itself: take HostLock before the call and keep it while using
// the slot.
std::shared_ptr<TScriptHost>& HostSlot() {
    static std::shared_ptr<TScriptHost> host = std::make_shared<TScriptHost>();
    return host;
}

}  // namespace

std::shared_ptr<TScriptHost> ScriptHost() {
    std::lock_guard<std::mutex> guard(HostLock());
    return HostSlot();
}

void SetScriptHost(std::shared_ptr<TScriptHost> host) {
    std::lock_guard<std::mutex> guard(HostLock());
    // Null brings the default host back, so the slot is never left empty.
    HostSlot() = host ? std::move(host) : std::make_shared<TScriptHost>();
}
