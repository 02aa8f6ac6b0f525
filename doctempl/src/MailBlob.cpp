/*
 * Packs a mail body, a list of file paths and the files' contents into one byte string, and reads
 * it back. Every part is a 4-byte little-endian length followed by that many bytes, in the order
 * body, list, then one chunk for each list line. Nothing stores the number of files: the reader
 * takes it from the lines of the list, so list and chunks must agree. LZH packing is optional for
 * the whole blob and for a single file, and is recognised by the leading signature.
 */
#include "doctempl/MailBlob.h"

#include <corelib/CodePages.h>
#include <corelib/LZH.h>

#include <QBuffer>
#include <QtEndian>
#include <limits>

namespace {

const QByteArray LzhSignature = QByteArrayLiteral("LZH");

// The size is checked before it is narrowed to 32 bits; a wrapped length would make the reader
// misplace every part after it.
void AppendInt32(QByteArray& out, qsizetype value) {
    if (value > std::numeric_limits<qint32>::max())
        throw EMailBlobError(RSDamagedMailBlob.arg(QStringLiteral("часть длиннее 2 ГБ")));
    char bytes[4];
    qToLittleEndian<qint32>(qint32(value), bytes);
    out.append(bytes, 4);
}

// Reads the blob front to back; every length is checked against what is left.
class TBlobReader {
public:
    explicit TBlobReader(const QByteArray& data) : m_data(data) {}
    QByteArray Chunk(const char* what) {
        if (m_data.size() - m_at < 4)
            throw EMailBlobError(RSDamagedMailBlob.arg(QStringLiteral("нет длины: ") + QLatin1String(what)));
        const qint32 length = qFromLittleEndian<qint32>(m_data.constData() + m_at);
        m_at += 4;
        // Compared with the bytes left instead of adding to m_at, so a huge length cannot overflow
        // the sum. With 10 bytes of data and m_at at 4, lengths 0 to 6 pass.
        if (length < 0 || length > m_data.size() - m_at)
            throw EMailBlobError(RSDamagedMailBlob.arg(QStringLiteral("неверная длина: ") + QLatin1String(what)));
        const QByteArray chunk = m_data.mid(m_at, length);
        m_at += length;
        return chunk;
    }

private:
    // Only a reference is kept: the byte array must outlive the reader.
    const QByteArray& m_data;
    qsizetype m_at = 0;
};

// `data` through one of the LZH coders.
QByteArray Coded(const QByteArray& data, void (*coder)(QIODevice&, QIODevice&)) {
    QBuffer source;
    source.setData(data);
    source.open(QIODevice::ReadOnly);
    QBuffer coded;
    coded.open(QIODevice::WriteOnly);
    coder(source, coded);
    return coded.data();
}

} // namespace

QString TMailBlobFile::FileName() const {
    // lastIndexOf gives -1 when a separator is absent, so a bare name starts at 0 and is returned
    // whole.
    const qsizetype slash = std::max(Path.lastIndexOf(u'\\'), Path.lastIndexOf(u'/'));
    return Path.mid(slash + 1);
}

QString TMailBlob::BodyText() const {
    return Cp1251ToStr(Body);
}

QStringList TMailBlob::Paths() const {
    QStringList paths;
    for (const TMailBlobFile& file : Files)
        paths << file.Path;
    return paths;
}

// Matches the full path or the bare file name. The first match wins when two folders hold the same
// name, and the pointer is valid only while Files stays unchanged.
const TMailBlobFile* TMailBlob::Find(const QString& name) const {
    for (const TMailBlobFile& file : Files)
        if (file.Path.compare(name, Qt::CaseInsensitive) == 0 || file.FileName().compare(name, Qt::CaseInsensitive) == 0)
            return &file;
    return nullptr;
}

// CR, LF and CR LF each end one line. Empty lines are kept because each line stands for a chunk:
// "a\r\n\r\nb" gives "a", "" and "b". A final line end adds no extra line.
QList<QByteArray> ListLines(const QByteArray& listText) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < listText.size(); ++i) {
        if (listText[i] != '\r' && listText[i] != '\n') continue;
        lines << listText.mid(start, i - start);
        if (listText[i] == '\r' && i + 1 < listText.size() && listText[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < listText.size()) lines << listText.mid(start);
    return lines;
}

QByteArray PackLzh(const QByteArray& data) {
    return Coded(data, PackStream);
}

QByteArray UnpackLzh(const QByteArray& data) {
    // Data without the signature comes back unchanged, so callers need not know whether it was
    // packed.
    if (!data.startsWith(LzhSignature)) return data;
    return Coded(data, UnPackStream);
}

QByteArray WriteMailBlob(const QByteArray& body, const QByteArray& listText, const std::vector<QByteArray>& chunks) {
    QByteArray blob;
    AppendInt32(blob, body.size());
    blob += body;
    AppendInt32(blob, listText.size());
    blob += listText;
    for (const QByteArray& chunk : chunks) {
        AppendInt32(blob, chunk.size());
        blob += chunk;
    }
    return blob;
}

TMailBlob ReadMailBlob(const QByteArray& stored) {
    const QByteArray data = UnpackLzh(stored);
    TBlobReader reader(data);
    TMailBlob blob;
    blob.Body = reader.Chunk("текст");
    const QByteArray list = reader.Chunk("список файлов");
    for (const QByteArray& line : ListLines(list)) {
        TMailBlobFile file;
        file.Path = Cp1251ToStr(line);
        file.Content = UnpackLzh(reader.Chunk("файл"));
        blob.Files.push_back(std::move(file));
    }
    return blob;
}
