/*
 * Reads the settings of a run and picks the sites it delivers to. Load checks the file's access
 * before parsing it, then fills the plain fields and keeps the parsed INI in a shared pointer, so
 * copies of the settings share it. Credentials and Targets look into that INI on later calls;
 * settings that were not loaded give empty credentials and no targets.
 */
#include "SyncSettings.h"

#include <corelib/ConsoleSettings.h>

#include <QFileInfo>
#include <unistd.h>

namespace {

const QString SrcData = QStringLiteral("SRCDATA");
const QString SenderSectionName = QStringLiteral("SENDER");

// A missing, blank or malformed value ends as the null GUID without an error, which TTransitLogin
// takes as not given.
TGUID ReadGuid(TMemIniFile& ini, const QString& section, const char* key) {
    const QString text = ini.ReadString(section, QLatin1String(key), QString()).trimmed();
    TGUID guid;
    if (text.isEmpty() || !TryStringToGUID(text, guid)) return TGUID{};
    return guid;
}

} // namespace

QString TSyncSettings::DefaultFileName() {
    return DeskClientSettings().GetBinPath() + SyncSettingsFileName;
}

TSyncSettings TSyncSettings::Load(const QString& fileName) {
    const QFileInfo info(fileName);
    if (!info.isFile())
        throw ESyncSettingsError(QStringLiteral("Не найден файл настроек \"%1\"").arg(fileName));
    // Passwords of other sites are in it: a file others may read or change is not trusted.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    // One of the four bits is enough to refuse: mode 640 fails on the group's read bit, 600
    // passes. The owner must be the effective user of the process.
    if ((info.permissions() & others) || info.ownerId() != ::geteuid())
        throw ESyncSettingsError(
            QStringLiteral("Файл настроек \"%1\" доступен не только его владельцу: закройте доступ (chmod 600)")
                .arg(fileName));
    QFile probe(fileName);
    if (!probe.open(QIODevice::ReadOnly))
        throw ESyncSettingsError(
            QStringLiteral("Не удается прочитать файл настроек \"%1\": %2").arg(fileName, probe.errorString()));
    probe.close();

    TSyncSettings settings;
    settings.m_ini = std::make_shared<TMemIniFile>(fileName);
    TMemIniFile& ini = *settings.m_ini;
    settings.m_localSection = ini.ReadString(SrcData, QStringLiteral("IniSection"), DefaultLocalSection).trimmed();
    // The default passed above serves a missing key; a key that is present but blank gets it here.
    if (settings.m_localSection.isEmpty()) settings.m_localSection = DefaultLocalSection;
    settings.m_sender = ini.ReadString(SrcData, QStringLiteral("Sender"), QString()).trimmed();
    settings.m_senderSection = ini.ReadString(SenderSectionName, QStringLiteral("Section"), QString()).trimmed();
    settings.m_senderCredentials = settings.Credentials(SenderSectionName);
    return settings;
}

TSiteCredentials TSyncSettings::Credentials(const QString& section) const {
    TSiteCredentials credentials;
    if (!m_ini) return credentials;
    credentials.Login = m_ini->ReadString(section, QStringLiteral("Login"), QString());
    credentials.Pass = m_ini->ReadString(section, QStringLiteral("Pass"), QString());
    credentials.Domain = ReadGuid(*m_ini, section, "Domain");
    credentials.Profile = ReadGuid(*m_ini, section, "Profile");
    return credentials;
}

QStringList TSyncSettings::Targets(const QStringList& descriptions) const {
    QStringList targets;
    for (const QString& name : descriptions) {
        // The own site is left out whatever its letter case: with the section "Home", a
        // description "HOME" is skipped.
        if (name.compare(m_senderSection, Qt::CaseInsensitive) == 0) continue;
        if (m_ini && m_ini->SectionExists(name)) targets << name;
    }
    return targets;
}
