/*
 * Builds one package object from its file and turns what the file and the registry say into the
 * texts and the starting action of a list row. The constructor loads the header and catalog, then
 * walks the entry headers, and any failure leaves it as an exception. The worker thread catches
 * that and passes it to PackageProblemText for the user's wording.
 */
#include "AppSetup.h"

#include <catalog/ContentsKey.h>
#include <corelib/ConsoleSettings.h>
#include <registry/TRegistry.h>
#include <variant/ExceptionText.h>
#include <variant/Exceptions.h>
#include <variant/Guid.h>
#include <variant/SysUtils.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace {

// Reads every entry header of the package file from its start, which raises at the first one
// that is cut short or impossible.
void WalkEntries(TQzAppContents& package, const QString& path) {
    // The file is opened afresh because the walk needs its own position: header, catalog length,
    // catalog, then the entries.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Не удалось открыть файл \"%1\"").arg(path));
    package.GetAppFileHeader(file);
    char length[4];
    if (file.read(length, 4) != 4)
        throw EQzAppContentsError(QStringLiteral("Дистрибутив повреждён: содержание обрезано"));
    // The position is already behind the four length bytes: at position 20 a length of 100 puts
    // the end of the catalog at 120.
    const qint64 catalogEnd = file.pos() + qFromLittleEndian<quint32>(length);
    // QFile can seek beyond the end of a file without failing, so a cut catalog has to be found by
    // comparing sizes.
    if (catalogEnd > file.size())
        throw EQzAppContentsError(QStringLiteral("Дистрибутив повреждён: содержание обрезано"));
    file.seek(catalogEnd);
    while (package.SkipFile(file)) {
    }
}

} // namespace

qint32 PackageFileAge(const QString& path) {
    const QDateTime time = QFileInfo(path).lastModified();
    if (!time.isValid()) return -1;
    const QDate date = time.date();
    // The packed year has seven bits counted from 1980, which ends at 1980 + 127 = 2107.
    if (date.year() < 1980 || date.year() > 2107) return -1;
    // 15 March 2024 packs as 44 << 9 | 3 << 5 | 15 = 0x586F.
    const quint32 dosDate = quint32((date.year() - 1980) << 9 | date.month() << 5 | date.day());
    const QTime clock = time.time();
    // Seconds are stored in steps of two: 12:30:45 packs as 0x63D6 and reads back as 12:30:44.
    const quint32 dosTime = quint32(clock.hour() << 11 | clock.minute() << 5 | clock.second() / 2);
    return qint32(dosDate << 16 | dosTime);
}

QString PackageProblemText(const QString& path, const std::exception& error) {
    const QString message = ExceptionText(error);
    // Recognised by type, since the message of this exception carries the full path, which the row
    // must not show.
    if (dynamic_cast<const EFOpenError*>(&error)) return QStringLiteral("Файл не открывается для чтения");
    if (message == u"Invalid File Format!") {
        // A file that begins as a package but ends within its header was cut short.
        QFile file(path);
        // A file shorter than the signature gives fewer bytes, compares unequal and counts as no
        // package.
        const bool startsAsPackage =
            file.open(QIODevice::ReadOnly) && file.read(AppContentsSignature.size()) == AppContentsSignature;
        return startsAsPackage ? QStringLiteral("Дистрибутив обрезан: заголовок файла неполон")
                               : QStringLiteral("Файл не является дистрибутивом приложения");
    }
    if (message == u"Invalid File Header!")
        return QStringLiteral("Дистрибутив повреждён: заголовок вложенного файла обрезан или неверен");
    // The package's own Russian texts, but for what the catalog's reader adds in brackets.
    static const QString Damaged = QStringLiteral("Дистрибутив повреждён");
    static const QString Unreadable = QStringLiteral("Дистрибутив повреждён: содержание не читается");
    // This test has to come before the next one: Unreadable itself begins with Damaged, and the
    // message would otherwise be returned with its bracketed details.
    if (message.startsWith(Unreadable)) return Unreadable;
    if (message.startsWith(Damaged)) return message;
    return Damaged;
}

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
    // The catalog is loaded first; the walk then goes over the same file again for the entries
    // behind it.
    LoadFromAppFile(m_filePath);
    WalkEntries(*this, m_filePath);
    m_fileAge = PackageFileAge(m_filePath);
    m_action = CheckRegistry() ? saIgnore : saInstall;
    if (GetInstallType() == itInstall) {
        try {
            m_updatesSite = QFileInfo(SiteCatalogPath()).isFile();
        } catch (const EQzAppContentsError&) {
            // Several spellings of the catalog: the installation says so when it is tried.
            m_updatesSite = true;
        }
    }
}

bool TAppSetup::InstallDate(double& date) {
    try {
        TRegistry registry(HKEY_LOCAL_MACHINE);
        // Updates and applications are recorded under different base keys, each with a subkey
        // named by the package's GUID.
        const QString key = TDeskClientSettings::GetRegistryBase(GetInstallType() == itUpdate ? 4 : 3) +
                            u'\\' + GUIDToString(GetID());
        if (!registry.OpenKeyReadOnly(key)) return false;
        date = registry.ReadDateTime(QStringLiteral("Date"));
        // A stored zero counts as no date, so StatusText reports it as unknown.
        return date != 0;
    } catch (const Exception&) {
        return false;
    }
}

QString TAppSetup::StatusText() {
    // The registry is asked on each call, so the text can change without a new action. A package
    // that is not recorded has a text for installing alone.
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
            return m_updatesSite ? QStringLiteral("Будет обновлено") : QStringLiteral("Будет установлено");
        case saUninstall:
            return QStringLiteral("Будет удалено");
        }
        return QString();
    }
    if (m_action != saInstall) return QString();
    return m_updatesSite ? QStringLiteral("Будет обновлено") : QStringLiteral("Будет установлено");
}
