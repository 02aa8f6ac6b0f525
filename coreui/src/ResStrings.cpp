#include "coreui/ResStrings.h"

#include <QHash>
#include <QMutex>

namespace {

// Guards the table: packages add their strings from whichever thread loads them.
QMutex& TableLock() {
    static QMutex lock;
    return lock;
}

QHash<quint16, QString>& Table() {
    static QHash<quint16, QString> table;
    return table;
}

} // namespace

void AddResString(quint16 ident, const QString& text) {
    QMutexLocker locker(&TableLock());
    Table().insert(ident, text);
}

void RemoveResString(quint16 ident) {
    QMutexLocker locker(&TableLock());
    Table().remove(ident);
}

QString LoadStr(quint16 ident) {
    QMutexLocker locker(&TableLock());
    return Table().value(ident);
}
