/*
 * Reads parts out of a zip package held in memory and writes new packages with libzip. OpenBytes
 * checks the whole directory against the limits before anything is inflated and indexes the parts
 * by name; Read then holds each part to the size declared there. WriteTo merges the old parts with
 * the changes into a temporary file, which ReplaceFileWithWritten renames over the target, while
 * ZipOfParts builds an archive in memory. Errors are thrown as EOfficeError, except that
 * ReplaceFileWithWritten returns its text.
 */
#include "ZipPackage.h"

#include "office/OfficeErrors.h"

#include <zip.h>

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// QTemporaryFile makes its file for the owner alone; a new package gets these wider rights,
// readable by group and others.
constexpr QFileDevice::Permissions NewFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                        QFileDevice::ReadGroup | QFileDevice::ReadOther;

QString ZipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The text may belong to the error object, so it is copied before zip_error_fini.
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// zlib's default level, as office programs write their parts: libzip's own is the best
// compression, several times as slow on a large sheet for a few percent of its size.
constexpr zip_uint32_t PartDeflateLevel = 6;

// Adds a part from `bytes` (read at zip_close); false when libzip refuses it.
bool AddPart(zip_t* zip, const QString& name, const QByteArray& bytes) {
    zip_source_t* source = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    if (!source) return false;
    const zip_int64_t index = zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    // The archive takes over the source only when the add succeeds; until then it has to be freed
    // here.
    if (index < 0) {
        zip_source_free(source);
        return false;
    }
    // On failure the source already belongs to the archive, so nothing is freed here: the caller
    // discards the archive as a whole.
    return zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, PartDeflateLevel) == 0;
}

QString ArchiveErrorText(zip_t* zip) {
    return QString::fromUtf8(zip_strerror(zip));
}

} // namespace

struct TZipPackage::Handle {
    zip_t* zip = nullptr;
    // Discarding closes without writing. It also covers the throws in OpenBytes once the archive
    // is open.
    ~Handle() {
        if (zip) zip_discard(zip);
    }
};

// The constructors, assignment and destructor are defined here because unique_ptr needs the
// complete Handle to delete it.
TZipPackage::TZipPackage() : m_zip(std::make_unique<Handle>()) {}
TZipPackage::TZipPackage(TZipPackage&&) noexcept = default;
TZipPackage& TZipPackage::operator=(TZipPackage&&) noexcept = default;
TZipPackage::~TZipPackage() = default;

QByteArray ReadPackageFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.exists()) throw EOfficeError(QStringLiteral("файл не найден"));
    if (!file.open(QIODevice::ReadOnly)) throw EOfficeError(file.errorString());
    // Checked before readAll, so an oversized file is never loaded.
    if (file.size() > TZipPackage::MaxTotalSize) throw EOfficeError(QStringLiteral("файл слишком велик"));
    return file.readAll();
}

TZipPackage TZipPackage::OpenFile(const QString& fileName) {
    return OpenBytes(ReadPackageFile(fileName));
}

TZipPackage TZipPackage::OpenBytes(const QByteArray& bytes) {
    TZipPackage package;
    package.m_bytes = bytes;
    zip_error_t error;
    zip_error_init(&error);
    // libzip reads straight from this buffer and does not copy it, so the package keeps the bytes
    // for as long as the archive is open. The 0 says that libzip must not free them.
    zip_source_t* source = zip_source_buffer_create(package.m_bytes.constData(),
                                                    zip_uint64_t(package.m_bytes.size()), 0, &error);
    if (!source) {
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw EOfficeError(why);
    }
    package.m_zip->zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!package.m_zip->zip) {
        // A failed open leaves the source with the caller; after a successful one the archive
        // frees it.
        zip_source_free(source);
        const QString why =
            QStringLiteral("не zip-архив (%1)").arg(QString::fromUtf8(zip_error_strerror(&error)));
        zip_error_fini(&error);
        throw EOfficeError(why);
    }
    zip_error_fini(&error);
    const zip_int64_t count = zip_get_num_entries(package.m_zip->zip, 0);
    if (count < 0 || count > MaxEntries) throw EOfficeError(QStringLiteral("слишком много частей в архиве"));
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(package.m_zip->zip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
            !(st.valid & ZIP_STAT_SIZE))
            throw EOfficeError(QStringLiteral("повреждён каталог архива"));
        // The single size is tested first, so a huge unsigned value is rejected before it is
        // converted and added to the total.
        if (st.size > zip_uint64_t(MaxEntrySize) || (total += qint64(st.size)) > MaxTotalSize)
            throw EOfficeError(QStringLiteral("часть %1 слишком велика").arg(QString::fromUtf8(st.name)));
        const QString name = QString::fromUtf8(st.name);
        // When a name occurs twice the first entry wins, and the later one is neither listed nor
        // readable. The names keep the archive's order, which WriteTo repeats.
        if (package.m_index.emplace(name, i).second) package.m_names << name;
    }
    return package;
}

QByteArray TZipPackage::Read(const QString& name) const {
    const auto it = m_index.find(name);
    if (it == m_index.end()) throw EOfficeError(QStringLiteral("нет части %1").arg(name));
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip->zip, zip_uint64_t(it->second), 0, &st) != 0)
        throw EOfficeError(QStringLiteral("часть %1: %2").arg(name, ArchiveErrorText(m_zip->zip)));
    zip_file_t* file = zip_fopen_index(m_zip->zip, zip_uint64_t(it->second), 0);
    if (!file) throw EOfficeError(QStringLiteral("часть %1: %2").arg(name, ArchiveErrorText(m_zip->zip)));
    QByteArray bytes(qsizetype(st.size), '\0');
    const zip_int64_t read = zip_fread(file, bytes.data(), st.size);
    // One byte more would mean the entry inflates beyond its declared size.
    char extra = 0;
    // Tried only when the first read filled the buffer. With 100 bytes declared, reading 80 is an
    // error, and so is a 101st byte; 0 here means the entry ends where it should.
    const zip_int64_t beyond = read == zip_int64_t(st.size) ? zip_fread(file, &extra, 1) : 0;
    // The message is taken before zip_fclose, which frees the file it comes from.
    const QString why = read < 0 || beyond < 0 ? QString::fromUtf8(zip_file_strerror(file)) : QString();
    zip_fclose(file);
    if (read != zip_int64_t(st.size) || beyond != 0)
        throw EOfficeError(
            QStringLiteral("часть %1 повреждена%2").arg(name, why.isEmpty() ? QString() : u": " + why));
    return bytes;
}

void TZipPackage::WriteTo(const QString& fileName, const std::map<QString, QByteArray>& replaced,
                          const std::set<QString>& dropped,
                          const std::map<QString, QByteArray>& added) const {
    // Every part is read before the new archive is begun, so that a damaged one stops the write
    // with nothing left open; libzip reads the buffers only at zip_close, so they live until then.
    std::vector<std::pair<QString, QByteArray>> parts;
    parts.reserve(std::size_t(m_names.size()) + added.size());
    for (const QString& name : m_names) {
        // Dropping comes before replacing, so a part named in both is left out. A replacement for
        // a name the package lacks has no effect.
        if (dropped.count(name)) continue;
        const auto it = replaced.find(name);
        parts.emplace_back(name, it != replaced.end() ? it->second : Read(name));
    }
    // An added part gives way to one the package already has, even when that one is being dropped.
    for (const auto& [name, bytes] : added)
        if (!Has(name)) parts.emplace_back(name, bytes);

    // Made beside the target, so that the later rename stays within one file system.
    QTemporaryFile temp(fileName + QStringLiteral(".XXXXXX"));
    if (!temp.open()) throw EOfficeError(temp.errorString());
    temp.close();
    const QByteArray path = QFile::encodeName(temp.fileName());
    int code = 0;
    // The temporary file already exists and is empty; truncating makes libzip start a new archive
    // instead of reading it as one.
    zip_t* out = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!out) throw EOfficeError(ZipErrorText(code));
    const auto fail = [&] {
        const QString why = ArchiveErrorText(out);
        zip_discard(out);
        return EOfficeError(why);
    };
    for (const auto& [name, bytes] : parts)
        if (!AddPart(out, name, bytes)) throw fail();
    // A failed zip_close leaves the archive open, so `fail` can still read its error and discard
    // it.
    if (zip_close(out) != 0) throw fail();
    const QString why = ReplaceFileWithWritten(temp.fileName(), fileName);
    if (!why.isEmpty()) throw EOfficeError(why);
    temp.setAutoRemove(false);
}

QByteArray ZipOfParts(const std::vector<std::pair<QString, QByteArray>>& parts) {
    zip_error_t error;
    zip_error_init(&error);
    // With no initial data the source is a buffer that grows as the archive is written into it.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) {
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw EOfficeError(why);
    }
    // The buffer outlives the archive written into it, which is read back below.
    zip_source_keep(buffer);
    // Gives back the reference taken by zip_source_keep on each way out. zip_close releases the
    // archive's own reference, and without the extra one the bytes would be gone before they are
    // read.
    const auto release = qScopeGuard([&] {
        zip_source_free(buffer);
        zip_error_fini(&error);
    });
    zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!zip) throw EOfficeError(QString::fromUtf8(zip_error_strerror(&error)));
    const auto fail = [&] {
        const QString why = ArchiveErrorText(zip);
        zip_discard(zip);
        return EOfficeError(why);
    };
    for (const auto& [name, bytes] : parts)
        if (!AddPart(zip, name, bytes)) throw fail();
    if (zip_close(zip) != 0) throw fail();
    if (zip_source_open(buffer) != 0)
        throw EOfficeError(QString::fromUtf8(zip_error_strerror(zip_source_error(buffer))));
    QByteArray out;
    char chunk[16384];
    zip_int64_t n = 0;
    // 20000 bytes come as 16384, then 3616, then 0, which ends the loop; a negative count is an
    // error.
    while ((n = zip_source_read(buffer, chunk, sizeof chunk)) > 0)
        out.append(chunk, qsizetype(n));
    zip_source_close(buffer);
    // Tested after closing, so that the source is closed in both cases.
    if (n < 0) throw EOfficeError(QString::fromUtf8(zip_error_strerror(zip_source_error(buffer))));
    return out;
}

// Returns an empty string on success, otherwise the system's message; the temporary file is then
// still the caller's to remove.
QString ReplaceFileWithWritten(const QString& tempPath, const QString& fileName) {
    const QFileDevice::Permissions permissions =
        QFile::exists(fileName) ? QFile::permissions(fileName) : NewFilePermissions;
    // The rights are set before the rename, so the file never appears under its final name with
    // the temporary one's. On POSIX systems rename replaces an existing file in one step, and
    // readers see either the old file or the new one.
    if (!QFile::setPermissions(tempPath, permissions) ||
        std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(fileName).constData()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return {};
}
