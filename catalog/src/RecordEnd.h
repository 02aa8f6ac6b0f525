#pragma once

#include <corelib/Filer.h>

// True when a node record has no bytes left: fields that joined a record late are read only
// when there is something to read (the tree hands each node a reader of just its record).
inline bool AtRecordEnd(TReader& reader) {
    return reader.Stream().bytesAvailable() <= 0;
}
