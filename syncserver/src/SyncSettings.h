#pragma once
// "SyncServer.ini" of the Bin folder: which local database holds the transit tables, the name of
// this site, and the credentials on the own site's server and on every target site's server.
//
//   [SRCDATA]   IniSection   database connection section of the local tables ("QzDB")
//               Sender       this site's name, written as FROMTO into delivered documents
//   [SENDER]    Section      server description of the own site's server
//               Login, Pass, Domain, Profile
//                            credentials there; Domain (enterprise) and Profile (role) are
//                            braced GUIDs, the null GUID by default
//   [<server description>]   Login, Pass, Domain, Profile on that target site's server
//
// The file holds passwords: it is read only when no one but its owner may read or write it.

#include <corelib/IniFiles.h>
#include <variant/Exceptions.h>
#include <variant/Guid.h>

#include <QString>
#include <QStringList>
#include <memory>

inline const QString SyncSettingsFileName = QStringLiteral("SyncServer.ini");
inline const QString DefaultLocalSection = QStringLiteral("QzDB");

struct TSiteCredentials {
    QString Login;
    QString Pass;
    TGUID Domain;  // enterprise
    TGUID Profile; // role
    ~TSiteCredentials() { Pass.fill(u'\0'); }
};

VORNA_EXCEPTION(ESyncSettingsError, Exception)

class TSyncSettings {
public:
    // Reads the file; ESyncSettingsError when it is missing, open to others or unreadable.
    static TSyncSettings Load(const QString& fileName);
    // The file of the Bin folder of this installation.
    static QString DefaultFileName();

    const QString& LocalSection() const noexcept { return m_localSection; }
    const QString& Sender() const noexcept { return m_sender; }
    const QString& SenderSection() const noexcept { return m_senderSection; }
    const TSiteCredentials& SenderCredentials() const noexcept { return m_senderCredentials; }

    // The target sites among the server descriptions `descriptions` (in their order): every one
    // that has a section here and is not the own site's.
    QStringList Targets(const QStringList& descriptions) const;
    // The credentials of a section (empty values when the section has none).
    TSiteCredentials Credentials(const QString& section) const;

private:
    std::shared_ptr<TMemIniFile> m_ini;
    QString m_localSection = DefaultLocalSection;
    QString m_sender;
    QString m_senderSection;
    TSiteCredentials m_senderCredentials;
};
