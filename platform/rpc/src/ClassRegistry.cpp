/*
 * Keeps one process-wide list of classes that can be created by program name or by GUID text.
 * Registering, removing and switching the socket flag change the list under one mutex; Create
 * looks an entry up under the same mutex but runs its factory after letting go of it. Names are
 * compared without regard to case.
 */
#include "rpc/ClassRegistry.h"

#include "rpc/BlockTransport.h"

#include <QUuid>
#include <algorithm>

namespace {

bool SameGuid(const TGUID& g, const QString& text) {
    // The braced form has 38 characters: 32 hex digits, 4 hyphens and 2 braces. QUuid would also
    // take the text without braces, which the length turns away here.
    if (text.size() != 38) return false;
    const QUuid u(text);
    // Text that does not parse gives a null QUuid, which would otherwise match a class whose id is
    // all zeros.
    if (u.isNull()) return false;
    return u.data1 == g.Data1 && u.data2 == g.Data2 && u.data3 == g.Data3 &&
           std::equal(std::begin(u.data4), std::end(u.data4), g.Data4.begin());
}

} // namespace

TRpcClassRegistry& TRpcClassRegistry::Instance() {
    static TRpcClassRegistry registry;
    return registry;
}

void TRpcClassRegistry::Register(TRpcClassInfo info) {
    std::lock_guard lock(m_lock);
    // One call may remove two entries, one that shares the name and another that shares the id.
    std::erase_if(m_classes, [&](const TRpcClassInfo& c) {
        return c.progId.compare(info.progId, Qt::CaseInsensitive) == 0 || c.classId == info.classId;
    });
    m_classes.push_back(std::move(info));
}

void TRpcClassRegistry::Unregister(const QString& progId) {
    std::lock_guard lock(m_lock);
    std::erase_if(m_classes,
                  [&](const TRpcClassInfo& c) { return c.progId.compare(progId, Qt::CaseInsensitive) == 0; });
}

void TRpcClassRegistry::EnableSocketTransport(const QString& progId, bool enabled) {
    std::lock_guard lock(m_lock);
    for (auto& c : m_classes)
        if (c.progId.compare(progId, Qt::CaseInsensitive) == 0) c.socketEnabled = enabled;
}

// Takes no lock: the caller holds m_lock for as long as it uses the pointer, since the entry may
// be erased afterwards.
const TRpcClassInfo* TRpcClassRegistry::Find(const QString& nameOrGuid) const {
    for (const auto& c : m_classes)
        if (c.progId.compare(nameOrGuid, Qt::CaseInsensitive) == 0 || SameGuid(c.classId, nameOrGuid))
            return &c;
    return nullptr;
}

std::shared_ptr<IDispatch> TRpcClassRegistry::Create(const QString& nameOrGuid, bool registeredOnly) const {
    std::function<std::shared_ptr<IDispatch>()> factory;
    {
        std::lock_guard lock(m_lock);
        const TRpcClassInfo* c = Find(nameOrGuid);
        // The factory is copied out so that a slow one does not hold up the other users of the
        // registry.
        if (c && (c->socketEnabled || !registeredOnly)) factory = c->factory;
    }
    std::shared_ptr<IDispatch> object = factory ? factory() : nullptr;
    // An unknown name, a class barred by registeredOnly and a factory that returned null all end
    // in this error.
    if (!object) throw ERpcError(QStringLiteral("Класс сервера не зарегистрирован: %1").arg(nameOrGuid));
    return object;
}

QStringList TRpcClassRegistry::ProgIds(bool registeredOnly) const {
    std::lock_guard lock(m_lock);
    QStringList names;
    for (const auto& c : m_classes)
        if (c.socketEnabled || !registeredOnly) names << c.progId;
    return names;
}
