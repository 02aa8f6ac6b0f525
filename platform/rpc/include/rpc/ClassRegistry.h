#pragma once
// The server classes that clients may create by name or class GUID. A class marked for the
// socket transport is the only kind a connection with "registered only" creates.

#include "rpc/Dispatch.h"
#include "variant/Guid.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct TRpcClassInfo {
    QString progId; // "library.Class"
    TGUID classId;
    bool socketEnabled = true;
    std::function<std::shared_ptr<IDispatch>()> factory;
};

// Guarded by its own lock: registration and creation may come from any thread.
class TRpcClassRegistry {
public:
    // The process-wide registry that servers use unless given another.
    static TRpcClassRegistry& Instance();

    // A class of the same name or GUID replaces the one registered before.
    void Register(TRpcClassInfo info);
    void Unregister(const QString& progId);
    // Enables or disables a class for the socket transport.
    void EnableSocketTransport(const QString& progId, bool enabled);
    // A new object of the class named by ProgID (ignoring case) or braced GUID text; raises
    // ERpcError "Класс сервера не зарегистрирован: %s" when there is none (or when it is not
    // enabled and registeredOnly is set).
    std::shared_ptr<IDispatch> Create(const QString& nameOrGuid, bool registeredOnly) const;
    QStringList ProgIds(bool registeredOnly) const;

private:
    const TRpcClassInfo* Find(const QString& nameOrGuid) const;

    mutable std::mutex m_lock; // guards m_classes
    std::vector<TRpcClassInfo> m_classes;
};
