#include "AppSetup.h"

#include <catalog/ContentsKey.h>
#include <corelib/ConsoleSettings.h>
#include <registry/TRegistry.h>
#include <variant/Exceptions.h>
#include <variant/Guid.h>
#include <variant/SysUtils.h>

#include <QDateTime>
#include <QFileInfo>

namespace {

// The packed DOS date-time of a file's modification time (date in the high word).
qint32 DosFileAge(const QString& path) {
    const QDateTime time = QFileInfo(path).lastModified();
    if (!time.isValid()) return -1;
    const QDate date = time.date();
    if (date.year() < 1980 || date.year() > 2107) return -1;
    const quint32 dosDate = quint32((date.year() - 1980) << 9 | date.month() << 5 | date.day());
    const QTime clock = time.time();
    const quint32 dosTime = quint32(clock.hour() << 11 | clock.minute() << 5 | clock.second() / 2);
    return qint32(dosDate << 16 | dosTime);
}

} // namespace

bool IsPlainPackageName(const QString& name) {
    if (name.isEmpty() || name == u"." || name == u"..") return false;
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) return false;
    return true;
}

TAppSetup::TAppSetup(const QString& folder, const QString& fileName)
    : m_filePath(folder + fileName), m_fileName(fileName) {
    // Packages travel between sites: they are read under the built-in key. The catalog file an
    // installation writes keeps the install GUID, the site's own key.
    SetCryptGUID(Qz_INTERNAL_GUID);
    LoadFromAppFile(m_filePath);
    m_fileAge = DosFileAge(m_filePath);
    m_action = CheckRegistry() ? saIgnore : saInstall;
}

bool TAppSetup::InstallDate(double& date) {
    try {
        TRegistry registry(HKEY_LOCAL_MACHINE);
        const QString key = TDeskClientSettings::GetRegistryBase(GetInstallType() == itUpdate ? 4 : 3) +
                            u'\\' + GUIDToString(GetID());
        if (!registry.OpenKeyReadOnly(key)) return false;
        date = registry.ReadDateTime(QStringLiteral("Date"));
        return date != 0;
    } catch (const Exception&) {
        return false;
    }
}

QString TAppSetup::StatusText() {
    if (CheckRegistry()) {
        switch (m_action) {
        case saIgnore: {
            double date = 0;
            if (!InstallDate(date)) return QStringLiteral("Дата установки не известна");
            const TFormatSettings& fs = FormatSettings();
            return QStringLiteral("Установлено ") +
                   FormatDateTime(fs.ShortDateFormat + u' ' + fs.LongTimeFormat, date);
        }
        case saInstall:
            return QStringLiteral("Будет установлено");
        case saUninstall:
            return QStringLiteral("Будет удалено");
        }
        return QString();
    }
    return m_action == saInstall ? QStringLiteral("Будет установлено") : QString();
}
