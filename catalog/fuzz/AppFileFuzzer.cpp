// Installs any bytes as a distribution file into a fresh folder. Bytes as they come rarely get
// past the enciphered catalog, so the first byte chooses how the input is used:
//   0     the whole rest is the file
//   other a valid header (the version chosen by that byte: the current one, a dateless one, an
//         older 24-byte header) and a small valid catalog, then, with bit 5 of that byte clear,
//         the rest as the entries; with it set, entries made whole around the input (a length
//         byte and the name, a folder kind byte, a length byte and the data, again), so that
//         names and folders get past the zlib streams to the checks that confine them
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

// Layout 0 the current one, 1 dateless entries, 2 the 24-byte header.
QByteArray Assemble(int layout, bool update, const QByteArray& entries) {
    const char type = update ? itUpdate : itInstall;
    QByteArray file = AppContentsSignature;
    switch (layout) {
    case 0:
        file += Le32(AppContentsVersion) + type + char(3);
        break;
    case 1:
        file += Le32(0x00020001) + type + char(3);
        break;
    default:
        file += Le32(1) + QByteArray(3, '\0') + type + QByteArray(3, '\0');
        break;
    }
    return file + Le32(quint32(Catalog().size())) + Catalog() + entries;
}

// Whole entries in the current layout around the pieces the input names.
QByteArray Entries(const QByteArray& input) {
    QByteArray entries;
    qsizetype at = 0;
    auto piece = [&] {
        const qsizetype length = at < input.size() ? quint8(input[at++]) : 0;
        const QByteArray bytes = input.mid(at, length);
        at += length;
        return bytes;
    };
    while (at < input.size()) {
        const QByteArray name = piece();
        const quint32 kind = at < input.size() ? quint8(input[at++]) : 0;
        const QByteArray data = piece();
        const QByteArray packed = qCompress(data, 9).mid(4);
        entries += Le32(quint32(name.size())) + name + Le32(kind) + Le32(quint32(data.size())) +
                   Le32(quint32(packed.size())) + Le32(0) + QByteArray(8, '\0') + packed;
    }
    return entries;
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
    const bool whole = data[0] & 0x20, update = data[0] & 0x10;
    const QByteArray bytes = data[0] == 0 ? rest
                             : whole      ? Assemble(0, update, Entries(rest))
                                          : Assemble(data[0] % 3, update, rest);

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
