#pragma once
// One distribution file of the package folder as the setup wizard holds it: the package read
// from the file (its header and catalog), where it lies, its age, its pictures' place in the
// wizard's image lists and the action the user chose for it.

#include <catalog/QzAppContents.h>

#include <QString>
#include <memory>

enum TAppSetupAction : quint8 { saIgnore = 0, saInstall = 1, saUninstall = 2 };

class TAppSetup : public TQzAppContents {
public:
    // Reads the package of `folder` + `fileName` under the built-in catalog key and walks the
    // headers of its files, so that a file cut short is known before anything is offered; its
    // action is ignore when the registry records this version or a newer one, else install.
    // Raises what reading the file raises.
    TAppSetup(const QString& folder, const QString& fileName);

    const QString& FilePath() const noexcept { return m_filePath; }
    // The file's name as the folder lists it.
    const QString& FileName() const noexcept { return m_fileName; }
    // The modification time as a packed DOS date-time; -1 when it cannot be read.
    qint32 FileAge() const noexcept { return m_fileAge; }
    int ImageIndex() const noexcept { return m_imageIndex; }
    void SetImageIndex(int index) { m_imageIndex = index; }
    TAppSetupAction Action() const noexcept { return m_action; }
    void SetAction(TAppSetupAction action) { m_action = action; }
    // Whether the registry records this version or a newer one now (CheckRegistry).
    bool Installed() { return CheckRegistry(); }
    // Whether installing the package replaces a catalog the site has (of its name, whatever the
    // case): the site's own catalog is updated, not installed.
    bool UpdatesSite() const noexcept { return m_updatesSite; }

    // The "Заметки" text of the package list for the current action.
    QString StatusText();
    // The application's key under the machine hive holds a readable, non-zero "Date": true and
    // the date-time.
    bool InstallDate(double& date);

private:
    QString m_filePath;
    QString m_fileName;
    qint32 m_fileAge = -1;
    int m_imageIndex = -1;
    TAppSetupAction m_action = saIgnore;
    bool m_updatesSite = false;
};

// A file name the folder listing gave that the wizard may open: a plain name (no separators, not
// "." or ".."), no control characters.
bool IsPlainPackageName(const QString& name);

// The modification time of a file as a packed DOS date-time; -1 when it cannot be read.
qint32 PackageFileAge(const QString& path);

// Why the package file at `path` could not be read, as the package list tells its user: what
// reading it raised (`error`), put in Russian and without the file's folder.
QString PackageProblemText(const QString& path, const std::exception& error);
inline const QString SPackageNotFound = QStringLiteral("Файл не найден");
