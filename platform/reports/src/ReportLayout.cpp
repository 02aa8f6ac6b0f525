/*
 * Writes and reads the binary form of a report layout: little-endian numbers, and strings and byte
 * blocks preceded by a 32-bit length. The writer appends to one growing buffer. In the reader the
 * primitives go through Take, which checks the remaining length and moves the position, and values
 * that cannot be valid end in Fail, which throws ELayoutError. The two sides must agree on order
 * and width, since the data carries no field marks.
 */
#include "reports/ReportLayout.h"

#include <QStringDecoder>
#include <QtEndian>
#include <cmath>
#include <cstring>

void TfrLayoutWriter::WriteU8(std::uint8_t value) {
    m_data.append(char(value));
}

void TfrLayoutWriter::WriteU16(std::uint16_t value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    m_data.append(bytes, 2);
}

void TfrLayoutWriter::WriteU32(std::uint32_t value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    m_data.append(bytes, 4);
}

void TfrLayoutWriter::WriteInt64(qint64 value) {
    char bytes[8];
    qToLittleEndian(value, bytes);
    m_data.append(bytes, 8);
}

void TfrLayoutWriter::WriteDouble(double value) {
    quint64 bits;
    // Copies the bit pattern, so the value is stored exactly and in a byte order independent of
    // the machine.
    std::memcpy(&bits, &value, sizeof bits);
    char bytes[8];
    qToLittleEndian(bits, bytes);
    m_data.append(bytes, 8);
}

void TfrLayoutWriter::WriteString(const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    // The limit counts UTF-8 bytes, not characters, and matches the one in ReadString, so a string
    // that can be written can also be read.
    if (quint64(utf8.size()) > reports::kMaxLayoutString)
        throw ELayoutError(
            QStringLiteral("Текст длиннее %1 байт не записывается в макет").arg(reports::kMaxLayoutString));
    WriteU32(std::uint32_t(utf8.size()));
    m_data.append(utf8);
}

void TfrLayoutWriter::WriteBytes(const QByteArray& value) {
    if (quint64(value.size()) > reports::kMaxLayoutBytes)
        throw ELayoutError(
            QStringLiteral("Данные длиннее %1 байт не записываются в макет").arg(reports::kMaxLayoutBytes));
    WriteU32(std::uint32_t(value.size()));
    m_data.append(value);
}

void TfrLayoutWriter::WriteColor(const QColor& value) {
    // An invalid color is stored as 0 and comes back from ReadColor as a valid, fully transparent
    // one.
    WriteU32(value.isValid() ? value.rgba() : 0u);
}

// Overwrites four bytes already written, for values known only later; the buffer does not grow.
void TfrLayoutWriter::PatchU32(qsizetype offset, std::uint32_t value) {
    if (offset < 0 || offset + 4 > m_data.size())
        throw ELayoutError(QStringLiteral("Неверное смещение в макете"));
    qToLittleEndian(value, m_data.data() + offset);
}

void TfrLayoutReader::Fail(const QString& text) {
    throw ELayoutError(QStringLiteral("Макет отчета поврежден: %1").arg(text));
}

// The position moves only after the check has passed. The pointer refers to the reader's own
// bytes.
const char* TfrLayoutReader::Take(qsizetype size) {
    if (size < 0 || size > Remaining()) Fail(QStringLiteral("данные обрываются"));
    const char* at = m_bytes.data() + m_pos;
    m_pos += size;
    return at;
}

std::uint8_t TfrLayoutReader::ReadU8() {
    return std::uint8_t(*Take(1));
}
std::uint16_t TfrLayoutReader::ReadU16() {
    return qFromLittleEndian<std::uint16_t>(Take(2));
}
std::uint32_t TfrLayoutReader::ReadU32() {
    return qFromLittleEndian<std::uint32_t>(Take(4));
}
qint64 TfrLayoutReader::ReadInt64() {
    return qFromLittleEndian<qint64>(Take(8));
}

double TfrLayoutReader::ReadDouble() {
    const quint64 bits = qFromLittleEndian<quint64>(Take(8));
    double value;
    std::memcpy(&value, &bits, sizeof value);
    // Infinity and NaN are stopped here, so the range checks of callers can rely on ordinary
    // comparisons.
    if (!std::isfinite(value)) Fail(QStringLiteral("число не конечно"));
    return value;
}

bool TfrLayoutReader::ReadBool() {
    const std::uint8_t value = ReadU8();
    if (value > 1) Fail(QStringLiteral("логическое значение %1").arg(value));
    return value == 1;
}

QString TfrLayoutReader::ReadString() {
    const std::uint32_t size = ReadU32();
    if (size > reports::kMaxLayoutString) Fail(QStringLiteral("текст длиной %1 байт").arg(size));
    const char* bytes = Take(qsizetype(size));
    // Stateless makes a sequence cut off at the end count as an error, and the other flag keeps a
    // leading byte order mark as text. Assigning to a QString runs the decoding, which must happen
    // before hasError is asked.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder(QByteArrayView(bytes, size));
    if (decoder.hasError()) Fail(QStringLiteral("текст не в UTF-8"));
    return text;
}

QByteArray TfrLayoutReader::ReadBytes() {
    const std::uint32_t size = ReadU32();
    if (size > reports::kMaxLayoutBytes) Fail(QStringLiteral("данные длиной %1 байт").arg(size));
    const char* bytes = Take(qsizetype(size));
    // This copies the bytes, unlike ReadSpan.
    return QByteArray(bytes, qsizetype(size));
}

QColor TfrLayoutReader::ReadColor() {
    return QColor::fromRgba(ReadU32());
}

double TfrLayoutReader::ReadMm(bool size) {
    const double value = ReadDouble();
    if (value > reports::kMaxLayoutMm || value < (size ? 0.0 : -reports::kMaxLayoutMm))
        Fail(QStringLiteral("размер %1 мм вне допустимых пределов").arg(value));
    return value;
}

// Refuses a count the remaining data cannot hold, before a caller allocates for it: with 40 bytes
// left and at least 8 per item, 5 passes and 6 fails. The product is taken in 64 bits, where two
// 32-bit factors cannot overflow.
std::uint32_t TfrLayoutReader::ReadCount(std::uint32_t minItemBytes) {
    const std::uint32_t count = ReadU32();
    if (minItemBytes == 0) minItemBytes = 1;
    if (quint64(count) * minItemBytes > quint64(Remaining()))
        Fail(QStringLiteral("число элементов %1 больше, чем вмещают данные").arg(count));
    return count;
}

std::uint8_t TfrLayoutReader::ReadBits(std::uint8_t allowed, const char* what) {
    const std::uint8_t value = ReadU8();
    if (value & ~allowed)
        Fail(QStringLiteral("неизвестные признаки %1 (%2)").arg(QLatin1String(what)).arg(value));
    return value;
}

// The view shares the reader's bytes and must not outlive them.
QByteArrayView TfrLayoutReader::ReadSpan(std::uint32_t size) {
    const char* bytes = Take(qsizetype(size));
    return QByteArrayView(bytes, qsizetype(size));
}

void TfrLayoutReader::ExpectEnd(const QString& what) const {
    if (!AtEnd()) Fail(QStringLiteral("лишние данные в конце (%1)").arg(what));
}
