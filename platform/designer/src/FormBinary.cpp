// The binary form of a form stream (the filer's component stream): its writer and its reader.

#include "FormCodePage.h"
#include "designer/FormStream.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using TKind = TFormValue::TKind;

// The kinds of values, numbered as the filer numbers them.
enum Kind : quint8 {
    // Zero does double duty: as a value it is Null, and between values it closes property lists,
    // child lists, lists and collections. The writer has to keep a Null value out of the places
    // where the reader looks for that end.
    kNull = 0,
    kList = 1,
    kInt8 = 2,
    kInt16 = 3,
    kInt32 = 4,
    kExtended = 5,
    kString = 6,
    kIdent = 7,
    kFalse = 8,
    kTrue = 9,
    kBinary = 10,
    kSet = 11,
    kLString = 12,
    kNil = 13,
    kCollection = 14,
    kSingle = 15,
    kCurrency = 16,
    kDate = 17,
    kWString = 18,
    kInt64 = 19,
    kUTF8String = 20,
    kDouble = 21
};

// The array's own trailing zero is not part of the signature: QByteArray stops at it, so four
// bytes are written, and Form() steps over four.
constexpr char kSignature[] = "TPF0";

bool Is(const QString& text, const char* word) {
    return text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// ---- writer ------------------------------------------------------------------------------------

class BinaryWriter {
public:
    QByteArray Result() const { return m_out; }

    // Layout: class name, name, properties, a zero, the children in the same layout, a zero. A
    // TForm named F with neither properties nor children becomes 05 "TForm" 01 "F" 00 00.
    void Object(const TFormObject& object) {
        Name(object.className);
        Name(object.name);
        Properties(object.properties);
        Byte(kNull);
        for (const TFormObject& child : object.children)
            Object(child);
        Byte(kNull);
    }

private:
    void Byte(quint8 b) { m_out += char(b); }
    template <class T> void Raw(T value) {
        // The stream is little-endian on every host: the 16-bit value 258 goes out as 02 01.
        const T le = qToLittleEndian(value);
        m_out.append(reinterpret_cast<const char*>(&le), sizeof le);
    }
    void RawDouble(double value) {
        // The bits go through an integer so that Raw() can order their bytes as it does for whole
        // numbers.
        quint64 bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        Raw(bits);
    }

    // A length byte and code page 1251 bytes.
    void Name(const QString& name) {
        const auto bytes = designer::Encode1251(name);
        // A name has one length byte and no wider form to fall back on, as Text() has, so a name
        // that does not fit is refused rather than cut.
        if (!bytes || bytes->size() > 255)
            throw EWriteError(QStringLiteral("Имя «%1» не записывается в поток компонента").arg(name));
        Byte(quint8(bytes->size()));
        m_out += *bytes;
    }

    void Properties(const std::vector<TFormProperty>& properties) {
        for (const TFormProperty& p : properties) {
            // An empty name would be a single zero byte, which the reader takes for the end of the
            // property list.
            if (p.name.isEmpty()) throw EWriteError(QStringLiteral("Свойство без имени не записывается в поток"));
            Name(p.name);
            Value(p.value, false);
        }
    }

    void Integer(qint64 v) {
        // The smallest kind that holds the value is chosen, the sign included: -128 becomes 02 80,
        // while 200 no longer fits a signed byte and becomes 03 C8 00.
        if (v >= -128 && v <= 127) {
            Byte(kInt8);
            Byte(quint8(qint8(v)));
        } else if (v >= -32768 && v <= 32767) {
            Byte(kInt16);
            Raw(qint16(v));
        } else if (v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max()) {
            Byte(kInt32);
            Raw(qint32(v));
        } else {
            Byte(kInt64);
            Raw(v);
        }
    }

    void Text(const QString& text) {
        // Three forms are tried in turn: code page 1251, then UTF-8, then raw UTF-16 for text with
        // unpaired surrogates, which UTF-8 could not give back unchanged. Within code page 1251,
        // 255 bytes still take the one-byte length and 256 take the four-byte one.
        if (const auto bytes = designer::Encode1251(text)) {
            if (bytes->size() <= 255) {
                Byte(kString);
                Byte(quint8(bytes->size()));
            } else {
                Byte(kLString);
                Raw(quint32(bytes->size()));
            }
            m_out += *bytes;
        } else if (text.isValidUtf16()) {
            const QByteArray utf8 = text.toUtf8();
            Byte(kUTF8String);
            Raw(quint32(utf8.size()));
            m_out += utf8;
        } else {
            Byte(kWString);
            // The length counts 16-bit units here, not bytes as in the other string kinds.
            Raw(quint32(text.size()));
            for (const QChar c : text)
                Raw(quint16(c.unicode()));
        }
    }

    void Value(const TFormValue& v, bool inList) {
        switch (v.kind) {
        case TKind::Integer: Integer(v.integer); break;
        case TKind::Float: Byte(kDouble); RawDouble(v.number); break;
        case TKind::Single: {
            Byte(kSingle);
            const float f = float(v.number);
            quint32 bits = 0;
            std::memcpy(&bits, &f, sizeof bits);
            Raw(bits);
            break;
        }
        case TKind::Currency: Byte(kCurrency); Raw(v.integer); break;
        case TKind::Date: Byte(kDate); RawDouble(v.number); break;
        case TKind::String: Text(v.text); break;
        // The four words are matched without regard to case and shrink to one byte, so TRUE comes
        // back from the reader as True.
        case TKind::Ident:
            // Null ends a list, so an element Null stays an identifier there.
            if (Is(v.text, "False")) Byte(kFalse);
            else if (Is(v.text, "True")) Byte(kTrue);
            else if (Is(v.text, "nil")) Byte(kNil);
            else if (Is(v.text, "Null") && !inList) Byte(kNull);
            else {
                Byte(kIdent);
                Name(v.text);
            }
            break;
        case TKind::Set:
            Byte(kSet);
            for (const QString& name : v.names) {
                // The reader ends a set at the first empty name, so an empty element would cut the
                // set short and leave the rest to be read as something else.
                if (name.isEmpty()) throw EWriteError(QStringLiteral("Пустой элемент множества не записывается в поток"));
                Name(name);
            }
            Byte(0);
            break;
        case TKind::List:
            Byte(kList);
            for (const TFormValue& item : v.items)
                Value(item, true);
            Byte(kNull);
            break;
        case TKind::Collection:
            Byte(kCollection);
            for (const TFormItem& item : v.collection) {
                // The order number is optional and needs no flag: the reader sees an integer kind
                // where kList would otherwise stand.
                if (item.order) Integer(*item.order);
                Byte(kList);
                Properties(item.properties);
                Byte(kNull);
            }
            Byte(kNull);
            break;
        case TKind::Binary:
            Byte(kBinary);
            Raw(quint32(v.bytes.size()));
            m_out += v.bytes;
            break;
        }
    }

    QByteArray m_out;
};

// ---- reader ------------------------------------------------------------------------------------

class BinaryReader {
public:
    // Only a reference is kept, so the bytes must outlive the reader.
    explicit BinaryReader(const QByteArray& bytes) : m_bytes(bytes) {}

    TFormObject Form() {
        if (!m_bytes.startsWith(kSignature)) Fail(QStringLiteral("нет подписи TPF0"));
        m_pos = 4;
        TFormObject form = Object(1);
        // Bytes left over mean that the structure was misread or the stream is not a single form,
        // so the form is rejected.
        if (m_pos != m_bytes.size()) Fail(QStringLiteral("лишние байты после конца формы"));
        return form;
    }

private:
    [[noreturn]] void Fail(const QString& what) const {
        throw EReadError(QStringLiteral("Поток компонента повреждён, смещение %1: %2").arg(m_pos).arg(what));
    }

    void Deeper(int depth) const {
        // Objects and values share one depth count, which bounds the recursion: a list inside a
        // property of a child at depth 2 is read at depth 3, and its items at depth 4.
        if (depth > kFormMaxDepth) Fail(QStringLiteral("слишком глубокая вложенность"));
    }

    // `size` bytes, checked against what is left before anything is taken.
    const char* Take(qint64 size) {
        // The size is compared with what remains instead of being added to the position, so a huge
        // length from the stream cannot overflow the test.
        if (size < 0 || size > m_bytes.size() - m_pos) Fail(QStringLiteral("поток обрывается"));
        const char* at = m_bytes.constData() + m_pos;
        m_pos += size;
        return at;
    }
    quint8 Byte() { return quint8(*Take(1)); }
    quint8 PeekByte() const {
        if (m_pos >= m_bytes.size()) Fail(QStringLiteral("поток обрывается"));
        return quint8(m_bytes[m_pos]);
    }
    template <class T> T Raw() {
        T value;
        // Values lie at arbitrary offsets in the stream, so they are copied out rather than read
        // through a cast pointer, which could be misaligned.
        std::memcpy(&value, Take(sizeof value), sizeof value);
        return qFromLittleEndian(value);
    }
    double RawDouble() {
        const quint64 bits = Raw<quint64>();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // Widened before use, so that FFFFFFFF is a length of 4294967295 that Take() refuses, and not
    // -1.
    qint64 Length32() { return qint64(Raw<quint32>()); }

    QString Name() {
        const quint8 size = Byte();
        return designer::Decode1251(QByteArrayView(Take(size), size));
    }

    TFormObject Object(int depth) {
        Deeper(depth);
        TFormObject object;
        object.className = Name();
        // For a child the loop below has already seen a length other than zero, so a zero length
        // can reach this test only from the root.
        if (object.className.isEmpty()) Fail(QStringLiteral("объект без класса"));
        object.name = Name();
        object.properties = Properties(depth);
        // A child starts with the length of its class name, which is never zero, so a zero in that
        // place can only be the end of the children. It is peeked at because Object() has to read
        // the length itself.
        while (PeekByte() != kNull)
            object.children.push_back(Object(depth + 1));
        ++m_pos;
        return object;
    }

    // Up to the end of the list, which is consumed.
    std::vector<TFormProperty> Properties(int depth) {
        std::vector<TFormProperty> properties;
        while (PeekByte() != kNull) {
            QString name = Name();
            properties.push_back({std::move(name), Value(Byte(), depth + 1)});
        }
        ++m_pos;
        return properties;
    }

    static bool IsInteger(quint8 kind) { return kind == kInt8 || kind == kInt16 || kind == kInt32 || kind == kInt64; }

    qint64 IntegerOf(quint8 kind) {
        switch (kind) {
        // The cast to a signed byte restores the sign: FF is -1, not 255.
        case kInt8: return qint8(Byte());
        case kInt16: return Raw<qint16>();
        case kInt32: return Raw<qint32>();
        default: return Raw<qint64>();
        }
    }

    // The caller has already taken the kind byte, which lets the list and collection loops test it
    // for their end before they ask for a value.
    TFormValue Value(quint8 kind, int depth) {
        Deeper(depth);
        TFormValue v;
        if (IsInteger(kind)) return FormInteger(IntegerOf(kind));
        switch (kind) {
        // Reached for a property's value; inside a list the loop stops at this byte first.
        case kNull: return FormIdent(QStringLiteral("Null"));
        case kFalse: return FormIdent(QStringLiteral("False"));
        case kTrue: return FormIdent(QStringLiteral("True"));
        case kNil: return FormIdent(QStringLiteral("nil"));
        case kIdent: return FormIdent(Name());
        case kString: {
            const quint8 size = Byte();
            return FormString(designer::Decode1251(QByteArrayView(Take(size), size)));
        }
        case kLString: {
            const qint64 size = Length32();
            return FormString(designer::Decode1251(QByteArrayView(Take(size), size)));
        }
        case kUTF8String: {
            const qint64 size = Length32();
            return FormString(QString::fromUtf8(Take(size), size));
        }
        case kWString: {
            const qint64 count = Length32();
            // Checked before the string is allocated, so a false count cannot ask for gigabytes.
            // Dividing what is left avoids overflow: seven bytes left hold three units.
            if (count > (m_bytes.size() - m_pos) / 2) Fail(QStringLiteral("поток обрывается"));
            QString text(count, Qt::Uninitialized);
            for (qint64 i = 0; i < count; ++i)
                text[i] = QChar(char16_t(Raw<quint16>()));
            return FormString(text);
        }
        case kExtended: return Extended();
        case kDouble:
            v.kind = TKind::Float;
            v.number = RawDouble();
            return v;
        case kDate:
            v.kind = TKind::Date;
            v.number = RawDouble();
            return v;
        case kSingle: {
            const quint32 bits = Raw<quint32>();
            float f;
            std::memcpy(&f, &bits, sizeof f);
            v.kind = TKind::Single;
            v.number = f;
            return v;
        }
        case kCurrency:
            v.kind = TKind::Currency;
            v.integer = Raw<qint64>();
            return v;
        case kSet:
            v.kind = TKind::Set;
            for (QString name = Name(); !name.isEmpty(); name = Name())
                v.names << name;
            return v;
        case kList:
            v.kind = TKind::List;
            for (quint8 item = Byte(); item != kNull; item = Byte())
                v.items.push_back(Value(item, depth + 1));
            return v;
        case kCollection:
            v.kind = TKind::Collection;
            for (quint8 head = Byte(); head != kNull; head = Byte()) {
                TFormItem item;
                if (IsInteger(head)) {
                    item.order = IntegerOf(head);
                    head = Byte();
                }
                // After an optional order number the element must open with kList. Properties()
                // then consumes the element's own closing zero, so the next byte read is the next
                // element or the end of the collection.
                if (head != kList) Fail(QStringLiteral("недопустимый элемент коллекции"));
                item.properties = Properties(depth + 1);
                v.collection.push_back(std::move(item));
            }
            return v;
        case kBinary: {
            const qint64 size = Length32();
            return FormBinary(QByteArray(Take(size), size));
        }
        default: Fail(QStringLiteral("недопустимый вид значения %1").arg(kind));
        }
    }

    // An 80-bit float of older streams, as a double.
    TFormValue Extended() {
        // Ten bytes: the 64-bit mantissa with its explicit leading bit, then the sign and a 15-bit
        // exponent. For 1.0 the mantissa is 2^63 and the exponent 16383, so ldexp scales 2^63 by
        // 2^-63 and gives 1.
        const quint64 mantissa = Raw<quint64>();
        const quint16 signExponent = Raw<quint16>();
        const bool negative = signExponent & 0x8000;
        const int exponent = signExponent & 0x7FFF;
        double value = 0;
        // The shift drops the explicit leading bit: with the highest exponent, a remainder of zero
        // is infinity and anything else is not a number.
        if (exponent == 0x7FFF) value = (mantissa << 1) != 0 ? std::numeric_limits<double>::quiet_NaN()
                                                     : std::numeric_limits<double>::infinity();
        else if (mantissa != 0) value = std::ldexp(double(mantissa), exponent - 16383 - 63);
        TFormValue v;
        v.kind = TKind::Float;
        v.number = negative ? -value : value;
        return v;
    }

    const QByteArray& m_bytes;
    qint64 m_pos = 0;
};

} // namespace

QByteArray WriteFormBinary(const TFormObject& form) {
    BinaryWriter writer;
    writer.Object(form);
    return QByteArray(kSignature) + writer.Result();
}

TFormObject ReadFormBinary(const QByteArray& bytes) {
    // Checked before parsing starts, so the limit holds for callers that did not read the bytes
    // from a file.
    CheckFormSize(bytes.size());
    return BinaryReader(bytes).Form();
}
