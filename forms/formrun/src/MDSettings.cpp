/*
 * Gives each node its own settings file in the user's profile folder and keeps binary values in it
 * as hexadecimal text. Written values stay in memory until Update saves the file.
 */
#include "formrun/MDSettings.h"

#include "FormRunLog.h"

#include <corelib/ConsoleSettings.h>
#include <variant/Exceptions.h>

#include <QDir>

namespace {

int HexDigit(QChar c) {
    // Gives 0 to 15, or -1 for a character that is not a hexadecimal digit.
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    return -1;
}

} // namespace

QString mdsettings::PageSizeKey(const QString& pageName) {
    return QStringLiteral("pgc") + pageName + QStringLiteral("_Size");
}

QString GetMDBrowserFileName(const TGUID& node) {
    QString folder = DeskClientSettings().GetUserAppDataPath();
    folder.replace(u'\\', u'/');
    // Drops what follows the last slash: D:/App/desk.dat becomes D:/App/, while a path that ends
    // in a slash is kept whole.
    folder = folder.left(folder.lastIndexOf(u'/') + 1);
    if (!folder.endsWith(u'/')) folder += u'/';
    folder += QStringLiteral("Profile/MDBROWSER");
    // The folder is created on every request, so callers can write at once; failure is logged with
    // the path and thrown.
    if (!QDir().mkpath(folder)) {
        qCWarning(lcFormRun) << "the settings folder of the forms cannot be made:" << folder;
        throw EWriteError(QStringLiteral("Не удается создать папку настроек форм пользователя"));
    }
    return folder + u'/' + GUIDToString(node) + QStringLiteral(".ini");
}

QString SettingsStreamText(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QByteArray SettingsStreamBytes(const QString& text, const QString& name) {
    auto damaged = [&] {
        return EReadError(QStringLiteral("Значение %1 в файле настроек повреждено").arg(name));
    };
    // Each byte takes two digits, so an odd length is damage. The size limit is checked before
    // memory is allocated.
    if (text.size() % 2 != 0 || text.size() / 2 > MaxSettingsStreamBytes) throw damaged();
    QByteArray bytes(text.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int high = HexDigit(text[2 * i]);
        const int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) throw damaged();
        // The pair 4F gives 4 * 16 + 15 = 79. Each byte is written or the function throws, so the
        // uninitialised buffer is never returned.
        bytes[i] = char(high * 16 + low);
    }
    return bytes;
}

TMDSettingsFile::TMDSettingsFile(const QString& fileName)
    : m_fileName(fileName), m_ini(std::make_unique<TMemIniFile>(fileName)) {}

QByteArray TMDSettingsFile::ReadStream(const QString& section, const QString& key) {
    // A missing key reads as an empty text and gives no bytes, not an error; the section and key
    // are passed on for the damage message.
    return SettingsStreamBytes(m_ini->ReadString(section, key, QString()).trimmed(), section + u'/' + key);
}

void TMDSettingsFile::WriteStream(const QString& section, const QString& key, const QByteArray& bytes) {
    m_ini->WriteString(section, key, SettingsStreamText(bytes));
}

void TMDSettingsFile::Update() {
    m_ini->UpdateFile();
}
