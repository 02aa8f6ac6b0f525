/*
 * Prepares the folder, files and registry records a setup wizard is tested on, and drives the
 * wizard to its package list. The settings are loaded over the isolated root first, because the
 * paths of the packed files come from them. Packages are built either from real site files, which
 * are deleted once packed, or byte by byte for contents the builder is not used for. Installed
 * applications are written to and looked up under the same registry key, and the wizard is stepped
 * page by page until its analysis worker has delivered the list.
 */
#include "support/PackageFolder.h"

#include "fmSetupWizard.h"

#include <catalog/ContentsKey.h>
#include <catalog/QzFileList.h>
#include <corelib/ConsoleSettings.h>
#include <registry/TRegistry.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QtEndian>

namespace {

constexpr int AnalysisTimeoutMs = 60000;

// The four bytes in little-endian order on any machine: 0x01000000 gives 00 00 00 01.
QByteArray Le32(quint32 value) {
    const quint32 le = qToLittleEndian(value);
    return QByteArray(reinterpret_cast<const char*>(&le), 4);
}

// Updates are recorded under registry base 4 and everything else under base 3, so one id can have
// a record of each kind.
QString ApplicationKey(const TGUID& id, TQzInstallType type) {
    return TDeskClientSettings::GetRegistryBase(type == itUpdate ? 4 : 3) + u'\\' + GUIDToString(id);
}

} // namespace

void PackageFolder::SetUp() {
    IsolatedSettings::SetUp();
    DeskClientSettings().Load(true);
    ASSERT_TRUE(QDir().mkpath(Distrib()));
}

void PackageFolder::TearDown() {
    IsolatedSettings::TearDown();
    // Loaded again after the base fixture has finished, since the settings object is shared by the
    // tests that follow.
    DeskClientSettings().Load(false);
}

void PackageFolder::WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QString PackageFolder::WritePackage(const TPackageFile& wanted) {
    TQzAppContents package;
    package.SetCryptGUID(Qz_INTERNAL_GUID);
    package.SetID(wanted.ID);
    package.SetCaption(wanted.Caption);
    package.SetHint(QStringLiteral("Примечание к ") + wanted.Caption);
    package.SetAppVersion(wanted.Version);
    // The list takes bare names with a folder kind; the full paths are collected beside it for
    // writing and deleting the same files.
    TQzFileList files;
    QStringList written;
    if (!wanted.Payload.isEmpty()) {
        files.Add(wanted.Payload, fdHelp);
        written << DeskClientSettings().GetPaths(fdHelp) + wanted.Payload;
    }
    if (!wanted.Library.isEmpty()) {
        files.Add(wanted.Library, fdBin);
        written << DeskClientSettings().GetPaths(fdBin) + wanted.Library;
    }
    package.SetFileList(files);
    // The files have to be on disk before BuildAppFile runs. Their content is the caption, so
    // packages with different captions carry different bytes.
    for (const QString& file : written)
        WriteFile(file, wanted.Caption.toUtf8());
    const QString path = Distrib() + wanted.FileName;
    package.BuildAppFile(path, wanted.Type);
    // With the originals gone, a file found in the site's folder later can only have come from an
    // installation.
    for (const QString& file : written)
        QFile::remove(file);
    return path;
}

QString PackageFolder::WriteRawPackage(const QString& fileName, const TGUID& id,
                                       const QByteArray& entryName) {
    TQzContents catalog(Qz_INTERNAL_GUID);
    catalog.SetID(id);
    catalog.SetCaption(QStringLiteral("Чужой пакет"));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    catalog.SaveToStream(buffer);
    const QByteArray data("escaped");
    // qCompress puts a four-byte length before the zlib stream; the package stores its sizes
    // separately, so that prefix is cut off.
    const QByteArray packed = qCompress(data, 9).mid(4);
    QByteArray bytes = AppContentsSignature + Le32(AppContentsVersion) + char(itInstall) + char(3) +
                       Le32(quint32(buffer.data().size())) + buffer.data();
    // The entry is the name's length and the name, the folder, the unpacked size (7 for "escaped")
    // and the packed size, then twelve more bytes before the data. The name goes in unchecked,
    // which is what lets a test use a path as a name.
    bytes += Le32(quint32(entryName.size())) + entryName + Le32(fdHelp) + Le32(quint32(data.size())) +
             Le32(quint32(packed.size())) + Le32(0x5A8C6000) + QByteArray(8, '\0') + packed;
    const QString path = Distrib() + fileName;
    WriteFile(path, bytes);
    return path;
}

void PackageFolder::RecordInstalled(const TGUID& id, TQzInstallType type, int version, double date) {
    TRegistry registry(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(ApplicationKey(id, type), true));
    registry.WriteString(QStringLiteral("Caption"), QStringLiteral("Установленное"));
    if (version >= 0) registry.WriteInteger(QStringLiteral("Version"), version);
    if (date != 0) registry.WriteDateTime(QStringLiteral("Date"), date);
}

bool PackageFolder::KeyExists(const TGUID& id, TQzInstallType type) const {
    return TRegistry(HKEY_LOCAL_MACHINE).KeyExists(ApplicationKey(id, type));
}

::testing::AssertionResult PackageFolder::WaitForList(TfmSetupWizard& wizard) {
    // qWaitFor keeps the event loop running, without which the worker's queued results would not
    // reach the window.
    if (!QTest::qWaitFor([&] { return wizard.PageHolder()->ActivePage() == wizard.pgList; },
                         AnalysisTimeoutMs))
        return ::testing::AssertionFailure() << "the analysis did not end";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult PackageFolder::ReachList(TfmSetupWizard& wizard) {
    wizard.edFolder->setText(Distrib());
    // The number of steps depends on where the wizard stands. A step that leaves the page
    // unchanged is reported as a failure, which also keeps this loop from running forever.
    while (wizard.PageHolder()->ActivePage() != wizard.pgAnalysis) {
        TCustomQzPage* before = wizard.PageHolder()->ActivePage();
        wizard.GoNext();
        if (wizard.PageHolder()->ActivePage() == before)
            return ::testing::AssertionFailure() << "\"Далее >>\" did not move on";
        // The analysis may already be over when GoNext returns; the list then counts as reached
        // and there is nothing to wait for.
        if (wizard.PageHolder()->ActivePage() == wizard.pgList) return ::testing::AssertionSuccess();
    }
    return WaitForList(wizard);
}
