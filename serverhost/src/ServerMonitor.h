#pragma once
// What the main window of the windowed server shows, without its widgets: the sessions of the
// shared object as a tree (a session, its business modules below, each node with its parameters
// as name/value rows), the catalogs the catalog store serves, the four texts of the status bar,
// and the commands that reach the shared object: disconnect a session, re-read the stores and the
// listened ports. Every one of them reads SharedObject() afresh; an error is logged and the
// display stays as far as it got.

#include <QString>
#include <QStringList>
#include <array>
#include <utility>
#include <vector>

class TSocketListeners;
class TSvrTreeInfoNode;

struct TSessionNode {
    QString Text;
    std::vector<std::pair<QString, QString>> Params; // name, value as text
    std::vector<TSessionNode> Children;
};

// The pictures of the session tree: a node with children, a deeper leaf, a top-level leaf.
enum TSessionImage { siParent = 0, siModule = 1, siSession = 2 };

class TServerMonitor {
public:
    // The start time is taken now.
    TServerMonitor();

    // FillTreeInfo of the shared object copied node by node, and the catalogs served; both empty
    // without a shared object.
    void Refresh();
    const std::vector<TSessionNode>& Sessions() const noexcept { return m_sessions; }
    int SessionCount() const noexcept { return int(m_sessions.size()); }
    const QStringList& Applications() const noexcept { return m_applications; }

    // Panels 0-3: "Запущен " and the start time; the mail object's status; "Инициализация: ОК"
    // with a shared object, else "Ошибка инициализации"; the number of sessions ("1 пользователь",
    // "2 пользователя", "5 пользователей").
    std::array<QString, 4> StatusTexts(const QString& mailStatus) const;

    // A session node's "RDMID" disconnects that session (nothing for a node without one); the
    // log names the operator at this window.
    static void DisconnectUser(const TSessionNode& session);
    // The stores initialised anew, then the ports that the settings file lists now opened where
    // they have no listener yet (when there are listeners); each step's error is logged alone.
    // False when a step failed (or there is no shared object).
    static bool RefreshConfiguration(TSocketListeners* listeners);

    static TSessionImage NodeImage(bool topLevel, bool hasChildren);

private:
    static TSessionNode CopyNode(const TSvrTreeInfoNode& source);

    double m_started;
    std::vector<TSessionNode> m_sessions;
    QStringList m_applications;
};
