#pragma once
// The zip container of an xlsx or docx file, read with its sizes checked before anything is
// inflated, and written anew with some parts replaced, added or left out.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class TZipPackage {
public:
    static constexpr int MaxEntries = 10000;
    static constexpr qint64 MaxEntrySize = 256LL * 1024 * 1024;
    static constexpr qint64 MaxTotalSize = 1024LL * 1024 * 1024;

    // Throw EOfficeError with the reason when the container is no readable zip or breaks a limit.
    static TZipPackage OpenFile(const QString& fileName);
    static TZipPackage OpenBytes(const QByteArray& bytes);

    TZipPackage(TZipPackage&&) noexcept;
    TZipPackage& operator=(TZipPackage&&) noexcept;
    ~TZipPackage();

    // Entry names in the order of the archive.
    const QStringList& Names() const noexcept { return m_names; }
    bool Has(const QString& name) const { return m_index.count(name) != 0; }
    // The inflated bytes of an entry; EOfficeError when it is missing or damaged.
    QByteArray Read(const QString& name) const;

    // Writes a new container: every entry of this one in order, but those named in `replaced`
    // with the new bytes, those in `dropped` left out, then the entries of `added`. The file is
    // written beside its place and moved there when whole; EOfficeError with the reason.
    void WriteTo(const QString& fileName, const std::map<QString, QByteArray>& replaced,
                 const std::set<QString>& dropped = {},
                 const std::map<QString, QByteArray>& added = {}) const;

private:
    struct Handle;
    TZipPackage();

    std::unique_ptr<Handle> m_zip;
    QByteArray m_bytes; // the archive's bytes when opened from memory (libzip reads them in place)
    QStringList m_names;
    std::map<QString, qint64> m_index; // name -> entry number
};

// The bytes of a new zip holding `parts` in order; EOfficeError with the reason.
QByteArray ZipOfParts(const std::vector<std::pair<QString, QByteArray>>& parts);

// The bytes of a package file, refused when missing, unreadable or larger than a package may be.
QByteArray ReadPackageFile(const QString& fileName);

// Moves `tempPath` (written in full) to `fileName`: the file keeps the permissions it had, a new
// one gets those of a new document. Answers the reason when it fails, an empty text when done.
QString ReplaceFileWithWritten(const QString& tempPath, const QString& fileName);
