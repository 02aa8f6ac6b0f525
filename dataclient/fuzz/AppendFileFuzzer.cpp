// Arbitrary bytes as a saved dataset file appended to a client dataset and to an ADO dataset: a
// file is merged or refused, and a refused one leaves the dataset as it was.

#include "dataclient/AppendFromFile.h"

#include <adokit/QzADODataSet.h>
#include <dataset/ClientDataSet.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

template <class T> void AppendTo(const QString& path) {
    T ds;
    ds.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
    ds.FieldDefs().Add(QStringLiteral("NAME"), TFieldType::ftString, 20);
    ds.CreateDataSet();
    ds.AppendRecord({Variant(1), Variant(QStringLiteral("один"))});
    try {
        AppendFromFile(&ds, path, true);
    } catch (const Exception&) {
        if (ds.RecordCount() != 1) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saved.cds"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    AppendTo<TClientDataSet>(path);
    AppendTo<TQzADODataSet>(path);
    return 0;
}
