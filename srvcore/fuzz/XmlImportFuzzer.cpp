// Reads any bytes as an XML import file: the first line is the mapping, the rest the document.
// A corrupt document may only raise the system's exceptions; a well-formed one gives a script.
#include "srvcore/XMLUtils.h"

#include <dataset/ClientDataSet.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

namespace {

struct Target {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("idoc.xml"));
    TClientDataSet dataSet;
    Target() {
        dataSet.SetName(QStringLiteral("a"));
        dataSet.FieldDefs().Add(QStringLiteral("b"), TFieldType::ftString, 20);
        dataSet.FieldDefs().Add(QStringLiteral("c"), TFieldType::ftFloat);
        dataSet.FieldDefs().Add(QStringLiteral("d"), TFieldType::ftInteger);
        dataSet.CreateDataSet();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Target target;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype eol = input.indexOf('\n');
    const QString mapping = QString::fromLatin1(eol < 0 ? QByteArray() : input.left(eol));
    {
        QFile file(target.path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        file.write(input.mid(eol + 1));
    }
    try {
        XMLToInsertSQL(target.path, mapping);
    } catch (const Exception&) {
    }
    try {
        if (target.dataSet.State() != TDataSetState::dsBrowse) target.dataSet.Cancel();
        target.dataSet.EmptyDataSet();
        XMLToDataSets(target.path, {&target.dataSet}, mapping);
    } catch (const Exception&) {
    }
    return 0;
}
