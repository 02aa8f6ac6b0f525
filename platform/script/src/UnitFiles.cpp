/*
 * Reads script text from disk, finds a unit's file by name, and keeps parsed units in one map
 * shared by the whole process. An entry pairs a unit with the stamp its file had just before
 * parsing, and a lookup returns the unit only while that stamp, and those of the units it uses,
 * still hold. StoreLock guards the map but is released before files are checked or parsed, since
 * the mutex is not recursive.
 */
#include "UnitFiles.h"

#include "script/ScriptError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <mutex>

namespace script {

namespace {

constexpr qint64 kMaxScriptSize = 16 * 1024 * 1024;

[[noreturn]] void FailFile(const QString& text) {
    throw EScriptError(EScriptError::TKind::Runtime, text, QStringLiteral("EScriptError"), QString(), 0, 0);
}

struct Stamp {
    QDateTime modified;
    qint64 size = -1;
    bool operator==(const Stamp&) const = default;
};

// A missing file gives size -1, which differs from an empty file's 0.
Stamp StampOf(const QString& fileName) {
    const QFileInfo info(fileName);
    if (!info.exists()) return {};
    return {info.lastModified(), info.size()};
}

struct Entry {
    Stamp stamp;
    std::shared_ptr<const CompiledUnit> unit;
};

std::mutex& StoreLock() {
    static std::mutex lock;
    return lock;
}

QHash<QString, Entry>& Store() {
    static QHash<QString, Entry> store;
    return store;
}

// The zero character keeps the two parts apart: without it "ab" with "c" and "a" with "bc" would
// share one key.
QString StoreKey(const QString& fileName, const QString& context) { return fileName + QChar(0) + context; }

// Whether a unit parsed earlier still matches its file and the units it uses.
bool IsCurrent(const CompiledUnit& unit, const QString& context, int depth = 0) {
    if (depth > 64) return false;
    const QString key = StoreKey(unit.file->fileName, context);
    Stamp stored;
    {
        std::lock_guard<std::mutex> guard(StoreLock());
        const auto it = Store().constFind(key);
        // A later parse may have replaced the entry; a unit that still points at the replaced one
        // counts as stale too.
        if (it == Store().cend() || it->unit.get() != &unit) return false;
        stored = it->stamp;
    }
    if (!(StampOf(unit.file->fileName) == stored)) return false;
    for (const auto& used : unit.uses)
        if (!IsCurrent(*used, context, depth + 1)) return false;
    return true;
}

}  // namespace

QString ReadScriptFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) FailFile(QStringLiteral("Не удалось открыть файл скрипта %1").arg(fileName));
    if (file.size() > kMaxScriptSize) FailFile(QStringLiteral("Файл скрипта %1 слишком велик").arg(fileName));
    QByteArray bytes = file.read(kMaxScriptSize + 1);
    // Checked again on the bytes read, as the file may have grown since size() was asked; the one
    // extra byte reveals it.
    if (bytes.size() > kMaxScriptSize) FailFile(QStringLiteral("Файл скрипта %1 слишком велик").arg(fileName));
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    // Stateless makes a sequence cut off at the end an error too, so such text falls through to
    // code page 1251.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError()) return text;
    QStringDecoder cp1251("windows-1251");
    if (cp1251.isValid()) return cp1251(bytes);
    return QString::fromLatin1(bytes);
}

QString FindUnitFile(const QString& unitName, const QStringList& folders) {
    for (const QString& folder : folders) {
        // An empty path would make QDir search the current directory.
        if (folder.isEmpty()) continue;
        const QDir dir(folder);
        const QStringList entries = dir.entryList({unitName + QStringLiteral(".*")}, QDir::Files | QDir::Readable);
        for (const QString& entry : entries) {
            const QFileInfo info(entry);
            const QString suffix = info.suffix().toLower();
            // For "Unit" the pattern also matches "Unit.old.pas"; its complete base name is
            // "Unit.old", so it is refused here.
            if (info.completeBaseName().compare(unitName, Qt::CaseInsensitive) == 0 &&
                (suffix == QLatin1String("pas") || suffix == QLatin1String("bas")))
                return dir.filePath(entry);
        }
    }
    return QString();
}

std::shared_ptr<const CompiledUnit> CachedUnit(const QString& fileName, const QString& context,
                                               const std::function<std::shared_ptr<const CompiledUnit>()>& parse) {
    const QString key = StoreKey(fileName, context);
    std::shared_ptr<const CompiledUnit> cached;
    {
        std::lock_guard<std::mutex> guard(StoreLock());
        const auto it = Store().constFind(key);
        if (it != Store().cend()) cached = it->unit;
    }
    if (cached && IsCurrent(*cached, context)) return cached;
    // Taken before parsing, so a file changed meanwhile no longer matches its stamp and is parsed
    // again next time.
    const Stamp stamp = StampOf(fileName);
    std::shared_ptr<const CompiledUnit> unit = parse();
    std::lock_guard<std::mutex> guard(StoreLock());
    Store().insert(key, {stamp, unit});
    return unit;
}

}  // namespace script
