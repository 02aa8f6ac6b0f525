/*
 * Building blocks for packed application files: little-endian integers, DOS time stamps, checks on
 * names and target paths, and zlib streaming. ConfinedRelativePath yields a relative path with
 * forward slashes, the form TargetRefusal splits when it compares the path with what is already on
 * disk. DeflateBest collects its output in memory, while InflateExact passes each chunk on to the
 * sink. Stream write errors throw, but damaged or short packed data makes InflateExact return
 * false.
 */
#include "AppFileFormat.h"

#include <QFileInfo>
#include <QtEndian>
#include <variant/Exceptions.h>
#include <zlib.h>

#include <array>
#include <cmath>

void WriteLE32(QIODevice& stream, quint32 value) {
    const quint32 le = qToLittleEndian(value);
    if (stream.write(reinterpret_cast<const char*>(&le), 4) != 4)
        throw EWriteError(QStringLiteral("Ошибка записи потока"));
}

// A short read counts as failure; size 0 succeeds without touching the stream.
bool ReadExact(QIODevice& stream, char* data, qint64 size) {
    return size == 0 || stream.read(data, size) == size;
}

quint32 LE32(const char* bytes) {
    return qFromLittleEndian<quint32>(bytes);
}

// The date fills the high word and the time the low one, with seconds halved: 2024-03-05 10:30:07
// gives 0x5865 and 0x53C3, which reads back as 10:30:06. The year has seven bits, hence the limits
// 1980 to 2107; other times give 0.
quint32 ToDosDateTime(const QDateTime& time) {
    const QDate d = time.date();
    const QTime t = time.time();
    if (!time.isValid() || d.year() < 1980 || d.year() > 2107) return 0;
    const quint32 date = quint32((d.year() - 1980) << 9 | d.month() << 5 | d.day());
    const quint32 clock = quint32(t.hour() << 11 | t.minute() << 5 | t.second() / 2);
    return date << 16 | clock;
}

QDateTime FromDosDateTime(quint32 value) {
    const quint32 date = value >> 16, clock = value & 0xFFFF;
    const QDate d(int(date >> 9) + 1980, int(date >> 5 & 0x0F), int(date & 0x1F));
    const QTime t(int(clock >> 11), int(clock >> 5 & 0x3F), int(clock & 0x1F) * 2);
    // A value of 0 has month 0 and day 0, so it comes back as an invalid time.
    if (!d.isValid() || !t.isValid()) return {};
    return QDateTime(d, t);
}

QString ConfinedRelativePath(const QString& name) {
    QString path = name;
    path.replace(u'\\', u'/');
    if (path.isEmpty() || path.startsWith(u'/') || (path.size() >= 2 && path.at(1) == u':')) return {};
    for (const QChar c : path)
        if (c.unicode() < 32 || c.unicode() == 127) return {};
    // Splitting keeps empty parts, so "a//b" and "a/" are refused as well as "a/../b".
    for (const QStringView part : QStringView(path).split(u'/'))
        if (part.isEmpty() || part == u"." || part == u"..") return {};
    return path;
}

bool IsPlainFileName(const QString& name) {
    const QString path = ConfinedRelativePath(name);
    return !path.isEmpty() && !path.contains(u'/');
}

QString TargetRefusal(const QString& base, const QString& relative) {
    const QStringList parts = relative.split(u'/');
    QString path = base.endsWith(u'/') ? base.chopped(1) : base;
    for (int i = 0; i < parts.size(); ++i) {
        path += u'/' + parts[i];
        const QFileInfo info(path);
        const bool last = i == parts.size() - 1;
        // Tested before isDir, which follows links and would accept a link to a folder. Parts that
        // don't exist yet pass.
        if (info.isSymLink()) return QStringLiteral("\"%1\" является символической ссылкой").arg(path);
        if (!last && info.exists() && !info.isDir())
            return QStringLiteral("\"%1\" не является папкой").arg(path);
        if (last && info.isDir()) return QStringLiteral("\"%1\" является папкой").arg(path);
    }
    return {};
}

namespace {

constexpr qint64 Chunk = 64 * 1024;

int Percent(qint64 done, qint64 size) {
    return size <= 0 ? 100 : int(std::lround(double(done) / double(size) * 100));
}

} // namespace

QByteArray DeflateBest(QIODevice& source, qint64 size, const TPackProgress& progress) {
    z_stream z{};
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK)
        throw EWriteError(QStringLiteral("Не удалось начать сжатие файла"));
    QByteArray packed;
    std::array<char, Chunk> in{}, out{};
    qint64 done = 0;
    int rc = Z_OK;
    try {
        do {
            const qint64 got = source.read(in.data(), Chunk);
            if (got < 0) throw EReadError(QStringLiteral("Ошибка чтения файла"));
            done += got;
            z.next_in = reinterpret_cast<Bytef*>(in.data());
            z.avail_in = uInt(got);
            // An empty source finishes on the first pass, and one that ends early still closes the
            // zlib stream; the count after the loop catches the difference.
            const int flush = got == 0 || done >= size ? Z_FINISH : Z_NO_FLUSH;
            do {
                z.next_out = reinterpret_cast<Bytef*>(out.data());
                z.avail_out = uInt(Chunk);
                rc = deflate(&z, flush);
                packed.append(out.data(), Chunk - qint64(z.avail_out));
            } while (z.avail_out == 0);
            if (progress) progress(Percent(done, size));
        } while (rc != Z_STREAM_END);
    } catch (...) {
        deflateEnd(&z);
        throw;
    }
    deflateEnd(&z);
    if (done != size) throw EReadError(QStringLiteral("Размер файла изменился во время сжатия"));
    return packed;
}

// On false the sink may already hold the chunks written before the failure.
bool InflateExact(QIODevice& source, quint32 packed, quint32 size, QIODevice& sink,
                  const TPackProgress& progress) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    std::array<char, Chunk> in{}, out{};
    qint64 left = packed, written = 0;
    int rc = Z_OK;
    bool ok = true;
    while (ok && rc != Z_STREAM_END) {
        if (z.avail_in == 0) {
            // Bounded by `left`, so reading never runs past this entry into the data behind it.
            const qint64 want = std::min<qint64>(left, Chunk);
            if (want == 0 || !ReadExact(source, in.data(), want)) {
                ok = false;
                break;
            }
            left -= want;
            z.next_in = reinterpret_cast<Bytef*>(in.data());
            z.avail_in = uInt(want);
        }
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(Chunk);
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            ok = false;
            break;
        }
        const qint64 produced = Chunk - qint64(z.avail_out);
        // More than announced is a damaged (or hostile) entry: stop before writing it.
        if (written + produced > qint64(size)) {
            ok = false;
            break;
        }
        if (produced > 0 && sink.write(out.data(), produced) != produced) {
            inflateEnd(&z);
            throw EWriteError(QStringLiteral("Ошибка записи файла"));
        }
        written += produced;
        if (progress) progress(Percent(written, size));
    }
    inflateEnd(&z);
    // Both lengths must match exactly: if the zlib stream ends after 90 of 100 packed bytes, 10
    // remain in `avail_in` and the result is false.
    return ok && written == qint64(size) && z.avail_in == 0 && left == 0;
}
