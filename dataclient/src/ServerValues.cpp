/*
 * Converts string lists into variants for server calls and replies into bytes, and reads or writes
 * local files whole. A reply of the wrong type or a file that fails ends in EDBClientError, for
 * files with the device's reason in the text.
 */
#include "ServerValues.h"

#include "dataclient/DBClientErrors.h"

#include <QFile>
#include <QSaveFile>
#include <variant/SaveFileCommit.h>

Variant StringsToVariant(const QStringList& strings) {
    std::vector<Variant> items;
    items.reserve(std::size_t(strings.size()));
    for (const QString& s : strings)
        items.emplace_back(s);
    return Variant::ArrayOf(items);
}

QByteArray VariantToBytes(const Variant& data) {
    if (data.IsEmptyOrNull()) return {};
    // Only a byte array passes: a string is refused, not converted into bytes.
    if (data.VarType() != (varArray | varByte))
        throw EDBClientError(QStringLiteral("Сервер прислал вместо содержимого файла значение другого типа"));
    return data.Bytes();
}

QByteArray ReadLocalFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EDBClientError(
            QStringLiteral("Не удалось открыть файл \"%1\": %2").arg(fileName, file.errorString()));
    QByteArray bytes = file.readAll();
    // readAll has no failure result of its own, so a read that broke off shows only in the error
    // state.
    if (file.error() != QFileDevice::NoError)
        throw EDBClientError(
            QStringLiteral("Не удалось прочитать файл \"%1\": %2").arg(fileName, file.errorString()));
    return bytes;
}

void WriteLocalFile(const QString& fileName, const QByteArray& bytes) {
    QSaveFile file(fileName);
    if (!SaveWholeFile(file, bytes))
        throw EDBClientError(
            QStringLiteral("Не удалось записать файл \"%1\": %2").arg(fileName, file.errorString()));
}
