// The tables-list reader over any bytes: a list is taken whole or refused with a message, and a
// dataset loaded from it always has the structure of the blank list.

#include "formedit/MDTablesList.h"

#include <dataclient/QzClientDataSet.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TQzClientDataSet tables;
    QString error;
    const bool taken = LoadDBTablesList(bytes, tables, error);
    if (!tables.FindField(DBTablesFieldsName)) std::abort();
    if (!taken && error.isEmpty()) std::abort();
    return 0;
}
