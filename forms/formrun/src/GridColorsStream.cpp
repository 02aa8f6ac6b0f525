/*
 * Turns a list of grid colour rules into a block of bytes and back. The block holds a magic mark,
 * a version and a rule count, then for each rule its flags, options, colours and three
 * length-prefixed UTF-8 texts, with numbers in little-endian order. Saving and loading name the
 * fields in the same order, so a change to one needs the same change in the other. Loading parses
 * into a local list and replaces the caller's rules only once the whole block has been accepted.
 */
#include "formrun/GridColorsStream.h"

#include <ctrlkit/GridColors.h>
#include <variant/Exceptions.h>

#include <QStringDecoder>
#include <QtEndian>
#include <vector>

namespace {

constexpr char Magic[4] = {'Q', 'Z', 'G', 'C'};
constexpr quint16 Version = 1;
enum : quint8 { RuleActive = 1, RuleReadOnly = 2 };

class TWriter {
public:
    void Bytes(const char* data, qsizetype size) { m_out.append(data, size); }
    template <class T> void Number(T value) {
        char bytes[sizeof(T)];
        qToLittleEndian(value, bytes);
        Bytes(bytes, sizeof(T));
    }
    void Text(const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        // The length counts UTF-8 bytes, not characters: a text of two Cyrillic letters is stored
        // with length 4.
        Number<quint32>(quint32(utf8.size()));
        Bytes(utf8.constData(), utf8.size());
    }
    QByteArray Take() { return std::move(m_out); }

private:
    QByteArray m_out;
};

// Every read checks what is left before it takes anything.
class TReader {
public:
    explicit TReader(const QByteArray& bytes) : m_bytes(bytes) {}
    void Need(qsizetype size) const {
        // Subtracting from the total avoids the overflow that m_pos + size could meet with a large
        // size.
        if (size < 0 || m_bytes.size() - m_pos < size) Fail();
    }
    template <class T> T Number() {
        Need(sizeof(T));
        const T value = qFromLittleEndian<T>(m_bytes.constData() + m_pos);
        m_pos += sizeof(T);
        return value;
    }
    QString Text() {
        const quint32 size = Number<quint32>();
        if (size > quint32(MaxGridColorTextBytes)) Fail();
        Need(qsizetype(size));
        // Stateless makes a multi-byte sequence cut off at the end count as an error instead of
        // being held back for a next call.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(QByteArrayView(m_bytes.constData() + m_pos, qsizetype(size)));
        if (utf8.hasError()) Fail();
        m_pos += qsizetype(size);
        return text;
    }
    void ExpectMagic() {
        Need(4);
        if (m_bytes.mid(m_pos, 4) != QByteArray(Magic, 4)) Fail();
        m_pos += 4;
    }
    bool AtEnd() const { return m_pos == m_bytes.size(); }
    [[noreturn]] static void Fail() {
        throw EReadError(QStringLiteral("Сохраненные правила раскраски повреждены"));
    }

private:
    // Only a reference is kept, so the byte array must outlive the reader.
    const QByteArray& m_bytes;
    qsizetype m_pos = 0;
};

} // namespace

QByteArray SaveGridColorRules(const TGridColors& rules) {
    TWriter out;
    out.Bytes(Magic, 4);
    out.Number<quint16>(Version);
    out.Number<quint32>(quint32(rules.Count()));
    for (int i = 0; i < rules.Count(); ++i) {
        const TRecordSetStyle& rule = rules.Rule(i);
        out.Number<quint8>(quint8((rule.Active ? RuleActive : 0) | (rule.ReadOnly ? RuleReadOnly : 0)));
        out.Number<quint8>(rule.Options);
        out.Number<quint8>(rule.FontStyles);
        out.Number<qint32>(rule.Color);
        out.Number<qint32>(rule.FontColor);
        out.Text(rule.Name);
        out.Text(rule.FilterStr);
        out.Text(rule.DataField);
    }
    return out.Take();
}

void LoadGridColorRules(const QByteArray& bytes, TGridColors& rules) {
    std::vector<TRecordSetStyle> read;
    // Empty input is not an error: it stands for no rules and ends in a plain Clear.
    if (!bytes.isEmpty()) {
        TReader in(bytes);
        in.ExpectMagic();
        if (in.Number<quint16>() != Version) TReader::Fail();
        const quint32 count = in.Number<quint32>();
        if (count > quint32(MaxGridColorRules)) TReader::Fail();
        for (quint32 i = 0; i < count; ++i) {
            TRecordSetStyle rule;
            const quint8 flags = in.Number<quint8>();
            // Unknown flag bits are refused: 3 passes, while 4 leaves 4 after the mask and fails.
            if (flags & ~(RuleActive | RuleReadOnly)) TReader::Fail();
            rule.Active = (flags & RuleActive) != 0;
            rule.ReadOnly = (flags & RuleReadOnly) != 0;
            rule.Options = in.Number<quint8>();
            rule.FontStyles = in.Number<quint8>();
            rule.Color = in.Number<qint32>();
            rule.FontColor = in.Number<qint32>();
            rule.Name = in.Text();
            rule.FilterStr = in.Text();
            rule.DataField = in.Text();
            read.push_back(std::move(rule));
        }
        // Bytes left over after the last rule also count as damage.
        if (!in.AtEnd()) TReader::Fail();
    }
    // Any failure above has thrown by now, so damaged input leaves the caller's rules as they
    // were.
    rules.Clear();
    for (const TRecordSetStyle& rule : read)
        rules.Add(rule);
}
