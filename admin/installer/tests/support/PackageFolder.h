#pragma once
// A setup wizard's world in a temporary folder: an isolated install root and registry hives, a
// package folder, distribution files built for real (TQzAppContents::BuildAppFile) or by hand,
// and the machine hive's record of installed applications.

#include "support/IsolatedSettings.h"

#include <catalog/QzAppContents.h>
#include <variant/Guid.h>

#include <QByteArray>
#include <QString>
#include <utility>

class TfmSetupWizard;

struct TPackageFile {
    TPackageFile(QString fileName, QString caption, const TGUID& id, quint32 version = 0x01000000,
                 TQzInstallType type = itInstall, QString payload = {}, QString library = {})
        : FileName(std::move(fileName)), Caption(std::move(caption)), ID(id), Version(version), Type(type),
          Payload(std::move(payload)), Library(std::move(library)) {}

    QString FileName; // in the package folder
    QString Caption;
    TGUID ID;
    quint32 Version;
    TQzInstallType Type;
    QString Payload; // a file of the Help folder the package installs; empty: none
    QString Library; // a library of the Bin folder (registration is skipped); empty: none
};

class PackageFolder : public IsolatedSettings {
protected:
    void SetUp() override;
    void TearDown() override;

    // The package folder, ending with "/".
    QString Distrib() const { return Path(QStringLiteral("distrib/")); }
    // Builds the package file; its files are taken from (and afterwards removed from) the site's
    // folders, so that installing it puts them there again.
    QString WritePackage(const TPackageFile& wanted);
    // A package file whose single entry is named `entryName` (any text), by hand.
    QString WriteRawPackage(const QString& fileName, const TGUID& id, const QByteArray& entryName);
    void WriteFile(const QString& path, const QByteArray& bytes);
    // The application's key under the machine hive (registry base 3 or 4), with the values that
    // are given: a negative version or a zero date is left out.
    void RecordInstalled(const TGUID& id, TQzInstallType type, int version, double date);
    bool KeyExists(const TGUID& id, TQzInstallType type) const;

    // Steps the wizard from where it stands (its start) to the list: the folder set to Distrib,
    // "Далее >>" to the analysis, then waits for the worker's end.
    ::testing::AssertionResult ReachList(TfmSetupWizard& wizard);
    static ::testing::AssertionResult WaitForList(TfmSetupWizard& wizard);
};
