/*
 * Puts the files of an installation in place by renaming, so that it either goes through whole or
 * is undone. Each staged target gets a record with its temporary name, and Commit notes there how
 * far the swap has come: the name the old file was set aside under, and whether the new one is
 * placed. RollBack, run by the destructor unless the commit went through, works only from these
 * records and the list of folders made.
 */
#include "AppInstallation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>

namespace {

// rename(2): replaces a file in one step and never follows a link at the target.
bool Rename(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

QString SideName(const QString& target, const char* tag) {
    QTemporaryFile probe(QFileInfo(target).absolutePath() + QStringLiteral("/.") +
                         QFileInfo(target).fileName() + QLatin1String(tag) + QStringLiteral("XXXXXX"));
    // The empty file must stay after the probe is gone, since it holds the name until it is
    // written or renamed over. Lying in the target's own folder, it can be renamed without
    // crossing file systems.
    probe.setAutoRemove(false);
    if (!probe.open())
        throw EFCreateError(QStringLiteral("Не удалось создать временный файл рядом с \"%1\"").arg(target));
    return probe.fileName();
}

} // namespace

TQzAppContents::Installation::~Installation() {
    if (!m_committed) RollBack();
}

void TQzAppContents::Installation::MakeFolders(const QString& folder) {
    std::vector<QString> missing;
    // Climbs to the nearest folder that exists, then makes the missing ones from the outside in.
    // With /a present, /a/b/c gives the list /a/b/c, /a/b, and /a/b is made first.
    for (QString dir = QDir::cleanPath(folder); !QFileInfo::exists(dir); dir = QFileInfo(dir).path()) {
        missing.push_back(dir);
        if (dir == QFileInfo(dir).path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!QDir().mkdir(*it)) throw EFCreateError(QStringLiteral("Ошибка создания папки %1").arg(*it));
        m_madeFolders.push_back(*it);
    }
}

QString TQzAppContents::Installation::Stage(const QString& target, bool catalog) {
    MakeFolders(QFileInfo(target).absolutePath());
    File file;
    file.target = target;
    file.catalog = catalog;
    file.temp = SideName(target, ".part");
    m_files.push_back(file);
    return file.temp;
}

void TQzAppContents::Installation::HoldEditMark(const QString& catalogPath) {
    auto mark = std::make_unique<TCatalogEditMark>(catalogPath);
    if (!mark->TryHold() && mark->Refused())
        throw EQzAppContentsError(CatalogBeingEditedText(QFileInfo(catalogPath).fileName()));
    m_marks.push_back(std::move(mark));
}

void TQzAppContents::Installation::Commit() {
    for (File& file : m_files) {
        const QFileInfo info(file.target);
        // exists() follows a link, so a link whose goal is gone is noticed only by isSymLink().
        file.existed = info.exists() || info.isSymLink();
        if (file.existed) {
            m_owner.DoSaveOldFile(file.target);
            file.previous = SideName(file.target, ".old");
            if (!Rename(file.target, file.previous)) {
                // The side file is still the empty placeholder here; were its name kept, RollBack
                // would take it for the old file.
                QFile::remove(file.previous);
                file.previous.clear();
                throw EFCreateError(QStringLiteral("Не удалось заменить файл \"%1\"").arg(file.target));
            }
        }
        if (!Rename(file.temp, file.target)) {
            if (file.existed) Rename(file.previous, file.target);
            file.previous.clear();
            throw EFCreateError(QStringLiteral("Не удалось заменить файл \"%1\"").arg(file.target));
        }
        file.temp.clear();
        file.placed = true;
    }
    // Set before the old files are deleted: from here on an exception while recording must not
    // start a roll-back.
    m_committed = true;
    for (const File& file : m_files)
        if (!file.previous.isEmpty()) QFile::remove(file.previous);
    for (const File& file : m_files) {
        if (file.catalog) {
            m_owner.AddInstalledFile(file.target, aftApplication);
            continue;
        }
        m_owner.AddInstalledFile(file.target, file.existed ? aftUpdFiles : aftInstFiles);
        const QString upper = QFileInfo(file.target).fileName().toUpper();
        if (upper.endsWith(u".DLL") || upper.endsWith(u".OCX") || upper.endsWith(u".TLB") ||
            upper == u"SERVERHOST.EXE")
            m_owner.AddInstalledFile(file.target, aftRegFiles);
        if (m_owner.OnFileExtracted) m_owner.OnFileExtracted(&m_owner, file.target);
    }
}

void TQzAppContents::Installation::RollBack() {
    // Backwards, so a target staged twice goes back through its first new file to the original.
    for (auto it = m_files.rbegin(); it != m_files.rend(); ++it) {
        if (it->placed) {
            QFile::remove(it->target);
            if (it->existed) Rename(it->previous, it->target);
        } else if (!it->previous.isEmpty()) {
            Rename(it->previous, it->target);
        }
        if (!it->temp.isEmpty()) QFile::remove(it->temp);
    }
    // The catalog's edit mark lies in a folder the installation may have made.
    m_marks.clear();
    // Innermost first, as rmdir takes only empty folders.
    for (auto it = m_madeFolders.rbegin(); it != m_madeFolders.rend(); ++it)
        QDir().rmdir(*it);
}
