#pragma once
// What the session's brokers share in the process: the module registry, the listeners, every
// broker component (so that design mode finds those being designed), and the two locks. The
// broker lock is taken before the module lock when both are needed; both are re-entrant.

#include <corelib/DBClientIntf.h>

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

class TQzConnectionBroker;

struct TSessionLists {
    std::recursive_mutex brokerLock; // notices, the abnormal-disconnect call, the handlers
    std::recursive_mutex moduleLock; // modules, hookers, components
    // Business modules by name (compared ignoring case) with their use counts, in the order listed.
    std::vector<std::pair<QString, int>> modules;
    std::vector<IConnectionHooker*> hookers;
    std::vector<TQzConnectionBroker*> components;

    // The entry of a listed module, or end().
    std::vector<std::pair<QString, int>>::iterator FindModule(const QString& name);
};

TSessionLists& SessionLists();

// The text of a failure, as the server and the platform word it.
QString FailureText(const std::exception& e);

// The failures of a sequence that goes on to its end: each step runs, a failing one is noted,
// and Raise reports them all at once (EDBClientError, one line each) when the sequence is done.
class TSequenceFailures {
public:
    void Run(const std::function<void()>& step);
    void Add(const QString& text);
    void Add(const QStringList& texts);
    bool Empty() const noexcept { return m_texts.isEmpty(); }
    // Raises the one failure as it was, several as one error; nothing when none.
    void Raise() const;

private:
    QStringList m_texts;
    std::exception_ptr m_first;
};
