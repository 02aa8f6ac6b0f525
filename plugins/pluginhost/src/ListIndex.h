#pragma once
// The plug-in collections' bounds check.

#include <corelib/Persistent.h>

#include <QString>

// Raises EListError "List index out of bounds (%d)" outside 0..count-1.
inline void CheckListIndex(int index, int count) {
    if (index < 0 || index >= count)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}
