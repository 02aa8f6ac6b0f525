// Installs any bytes as a distribution file into a fresh folder. Bytes as they come rarely get
// past the enciphered catalog, so the first byte chooses how the input is used:
//   0     the whole rest is the file
//   other a valid header (the version chosen by that byte: the current one, a dateless one, an
//         older 24-byte header) and a small valid catalog, then the rest as the entries
// Whatever happens, nothing may land outside the install folder, and an installation that fails
// must leave that folder empty. Only the system's own errors may come out.

#include "catalog/QzAppContents.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdlib>

namespace {

QByteArray Catalog() {
    static const QByteArray bytes = [] {
        TQzContents contents(Qz_INTERNAL_GUID);
        contents.SetCaption(QStringLiteral("Склад"));
        TQzFileList files;
        files.Add(QStringLiteral("a.pas"), fdUnits);
        files.SetFileFlags(0, cfCrypted);
        contents.SetFileList(files);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        contents.SaveToStream(buffer);
        return buffer.data();
    }();
    return bytes;
}

QByteArray Le32(quint32 value) {
    const quint32 le = qToLittleEndian(value);
    return QByteArray(reinterpret_cast<const char*>(&le), 4);
}

QByteArray Assemble(quint8 mode, const QByteArray& entries) {
    QByteArray file = AppContentsSignature;
    switch (mode % 3) {
    case 0:
        file += Le32(AppContentsVersion) + char(mode & 0x10 ? itUpdate : itInstall) + char(3);
        break;
    case 1:
        file += Le32(0x00020001) + char(itInstall) + char(3);
        break;
    default:
        file += Le32(1) + QByteArray(3, '\0') + char(mode & 0x10 ? itUpdate : itInstall) + QByteArray(3, '\0');
        break;
    }
    return file + Le32(quint32(Catalog().size())) + Catalog() + entries;
}

bool Empty(const QString& folder) {
    return !QDirIterator(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories)
                .hasNext();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    SetContentsSiteKey(Qz_INTERNAL_GUID);
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const QByteArray bytes = data[0] == 0 ? rest : Assemble(data[0], rest);

    QTemporaryDir dir;
    const QString appFile = dir.filePath(QStringLiteral("fuzz.app"));
    const QString folder = dir.filePath(QStringLiteral("inst"));
    const QString outside = dir.filePath(QStringLiteral("outside"));
    QDir().mkpath(folder);
    QDir().mkpath(outside);
    {
        QFile file(appFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) std::abort();
    }
    TQzAppContents contents;
    contents.OnRegFileError = [](TQzAppContents*, const QString&, const QString&) {};
    bool installed = true;
    try {
        contents.ExtractFiles(appFile, nullptr, folder);
    } catch (const Exception&) {
        installed = false;
    }
    if (!Empty(outside)) std::abort();
    if (!installed && !Empty(folder)) std::abort();
    return 0;
}
