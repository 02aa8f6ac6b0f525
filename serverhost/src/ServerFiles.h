#pragma once
// Where a file name that a client sends may lead on the server. A name is resolved inside the
// folder of its folder kind and nowhere else:
//   - "\" is read as "/"; an empty or absolute name, a ".." part, and a path whose real location
//     (links followed) leaves the folder are refused;
//   - a name that no entry of its folder has exactly names the entry that has it in another
//     letter case, when there is one;
//   - the system folder kind has no folder here and is refused;
//   - the kinds that hold programs, settings, users or the catalogs (Units, Bin, SysData, DB,
//     Root, Temp, Update, Contents) are the administrator's; the others are open to every
//     logged-in user;
//   - the server's own settings, the database connections file and the server's TLS key are
//     never read out as they stand; the administrator reads the two settings files with their
//     secrets blanked (fuReadBlanked, SettingsSecrets.h).
// Refusals raise EServerFileError with the text the client sees.

#include <corelib/ConsoleSettings.h>
#include <variant/Exceptions.h>

#include <QString>
#include <QStringList>

VORNA_EXCEPTION(EServerFileError, Exception)

enum class TServerFileUse {
    fuRead,  // content or existence
    fuReadBlanked, // content that the caller hands out with the settings' secrets blanked
    fuList,  // a mask of names ("*", "?" in its last part)
    fuWrite, // replaced or deleted
};

class TServerFiles {
public:
    // `keyFile`: the listeners' key file as configured (a relative name is a file of the Bin
    // folder); empty for the default one.
    explicit TServerFiles(const QString& keyFile = QString());

    // Whether only the administrator may use folders of this kind.
    static bool IsAdminKind(TQzFileDir kind);
    // The full path of `name` inside the folder of `kind` for that use; raises EServerFileError
    // when the name is refused, and the administrator's text when `admin` is false and the kind
    // is the administrator's.
    QString Resolve(int kind, const QString& name, TServerFileUse use, bool admin) const;
    // The full path of `name` inside `folder` by the same rules (no mask, no secret check);
    // raises EServerFileError when it is refused.
    static QString ResolveIn(const QString& folder, const QString& name);
    // Raises the refusal of a bad file name unless `name` is one plain name as a user may type
    // it (IsPlainTypedFileName).
    static void CheckTypedName(const QString& name);
    // Whether the file is one the server never hands out as it stands.
    bool IsSecretFile(const QString& path) const;
    // Whether the file is one of the two settings files whose secrets can be blanked: the
    // server's own settings or the database connections file.
    bool IsSettingsFile(const QString& path) const;

    // The names of the plain files that match the mask's last part (no folders, hidden or
    // system entries), sorted ignoring case; with `folder`, links whose real location leaves
    // that folder (or leads nowhere) are left out.
    static QStringList ListNames(const QString& maskPath, const QString& folder = QString());
    // The folder of a kind (as Resolve uses it).
    static QString Folder(int kind);
    // The file's date-time stamp (the platform's packed file date); -1 when missing.
    static int FileDate(const QString& path);
    // The bytes of a file; raises EServerFileError with the system's reason.
    static QByteArray ReadBytes(const QString& path);
    // Replaces the file as a whole (a failed write leaves the old one), its read-only mark
    // cleared and its folder made first; raises EServerFileError on failure.
    static void WriteBytes(const QString& path, const QByteArray& bytes);

private:
    QStringList m_secretPaths; // real paths of the secret files that exist
    QString m_connectionsPath; // real path of the database connections file, when it exists
};
