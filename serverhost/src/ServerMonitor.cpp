/*
 * Gives the server's window its data and its commands. Refresh copies the session tree and the
 * served applications into plain strings, so the display does not depend on the server's own
 * objects. The commands look up the shared object anew on each call, and exceptions from the
 * server's calls end as log lines.
 */
#include "ServerMonitor.h"

#include "QzScktMain.h"
#include "RDMSharedObject.h"
#include "ServerLog.h"

#include <corelib/StringLists.h>
#include <corelib/Strings.h>
#include <srvcore/QzAppServerContents.h>
#include <srvcore/SvrIni.h>
#include <srvcore/SvrTreeInfo.h>
#include <variant/SysUtils.h>

namespace {

const QString MonitorContext = QStringLiteral("fmServer: ");

// The shared object's own lock around the stores, for a caller that reads one directly.
class TStoreLock {
public:
    // Held inside the try block of Refresh, so a failed read releases the stores before the error
    // is logged.
    explicit TStoreLock(TRDMSharedObject& shared) : m_shared(shared) { m_shared.Lock(); }
    ~TStoreLock() { m_shared.Unlock(); }
    TStoreLock(const TStoreLock&) = delete;
    TStoreLock& operator=(const TStoreLock&) = delete;

private:
    TRDMSharedObject& m_shared;
};

} // namespace

TServerMonitor::TServerMonitor() : m_started(Now()) {}

// Goes down through the children by recursion and along siblings by the loop. Nothing in the copy
// points into the source, which in Refresh is a local tree that is soon gone.
TSessionNode TServerMonitor::CopyNode(const TSvrTreeInfoNode& source) {
    TSessionNode node;
    node.Text = source.GetText();
    const TQzParams& params = *source.Params();
    for (int i = 0; i < params.Count(); ++i)
        node.Params.emplace_back(params[i]->Name(), params[i]->AsString());
    for (const TSvrTreeInfoNode* child = source.GetFirstChild(); child; child = child->GetNextSibling())
        node.Children.push_back(CopyNode(*child));
    return node;
}

void TServerMonitor::Refresh() {
    // Emptied first, so that a stopped server or a failed read shows nothing instead of old
    // entries.
    m_sessions.clear();
    m_applications.clear();
    TRDMSharedObject* shared = SharedObject();
    if (!shared) return;
    try {
        TSvrTreeInfo tree;
        shared->FillTreeInfo(tree);
        for (const TSvrTreeInfoNode* node = tree.GetFirst(); node; node = node->GetNextSibling())
            m_sessions.push_back(CopyNode(*node));
    } catch (const std::exception& e) {
        WriteServerError(MonitorContext + QStringLiteral("сессии: "), e);
    }
    // A try block of its own: the applications are still read when the sessions failed.
    try {
        TStoreLock lock(*shared);
        if (TQzAppServerContents* contents = shared->Contents()) {
            TStringList served;
            contents->GetAllowedContentList(&served, false);
            m_applications = served.ToStringList();
        }
    } catch (const std::exception& e) {
        WriteServerError(MonitorContext + QStringLiteral("приложения: "), e);
    }
}

// The start time is the moment this monitor was made, and "ОК" means only that a shared object
// exists.
std::array<QString, 4> TServerMonitor::StatusTexts(const QString& mailStatus) const {
    return {QStringLiteral("Запущен ") + DateTimeToStr(m_started), mailStatus,
            SharedObject() ? QStringLiteral("Инициализация: ОК") : QStringLiteral("Ошибка инициализации"),
            Decline(SessionCount(), QStringLiteral("пользователь|пользователя|пользователей"), true)};
}

void TServerMonitor::DisconnectUser(const TSessionNode& session) {
    TRDMSharedObject* shared = SharedObject();
    if (!shared) return;
    // The session is found by its RDMID parameter, copied at the last Refresh. A node without one
    // is left alone; a value that is not a number is logged.
    for (const auto& [name, value] : session.Params) {
        if (name.compare(QLatin1String("RDMID"), Qt::CaseInsensitive) != 0) continue;
        try {
            shared->DisconnectUser(StrToInt(value), WhoAdministers(QString(), QString()));
        } catch (const std::exception& e) {
            WriteServerError(MonitorContext + QStringLiteral("отключение пользователя: "), e);
        }
        return;
    }
}

// Both halves are tried even if the first fails. The result is true only when each succeeded;
// without listeners the first alone decides.
bool TServerMonitor::RefreshConfiguration(TSocketListeners* listeners) {
    bool done = true;
    try {
        TRDMSharedObject* shared = SharedObject();
        if (shared) shared->SystemRefresh(WhoAdministers(QString(), QString()));
        done = shared != nullptr;
    } catch (const std::exception& e) {
        WriteServerError(MonitorContext + QStringLiteral("обновление конфигурации: "), e);
        done = false;
    }
    if (!listeners) return done;
    try {
        // The shared settings stay as the sessions read them; the ports come from the file.
        TServerHostIni current(false, false);
        listeners->RefreshListeners(current);
    } catch (const std::exception& e) {
        WriteServerError(MonitorContext + QStringLiteral("обновление портов: "), e);
        done = false;
    }
    return done;
}

// Children count before the level: a session with modules gets siParent, and siSession is left for
// a top node without any.
TSessionImage TServerMonitor::NodeImage(bool topLevel, bool hasChildren) {
    if (hasChildren) return siParent;
    return topLevel ? siSession : siModule;
}
