#include "corelib/Filer.h"

#include "corelib/CodePages.h"
#include "corelib/Collections.h"
#include "corelib/TaggedVariants.h"

#include <dataset/Params.h>

#include <QBuffer>
#include <QtEndian>
#include <cstring>
#include <limits>

namespace {

constexpr int MaxNesting = 64;
constexpr char Signature[4] = {'T', 'P', 'F', '0'};

QString Kind(TValueType kind) {
    return QString::number(int(kind));
}

// The 1251 bytes of a text, or nothing when the code page lacks one of its characters.
bool ToCp1251(const QString& text, QByteArray& bytes) {
    bytes = StrToCp1251(text);
    return Cp1251ToStr(bytes) == text;
}

template <class T> T FromLE(const char* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return qFromLittleEndian(value);
}

QByteArray RawDouble(double value) {
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits = qToLittleEndian(bits);
    return QByteArray(reinterpret_cast<const char*>(&bits), sizeof bits);
}

} // namespace

// ---------------------------------------------------------------- writer

void TWriter::Write(const void* data, qint64 size) {
    if (size <= 0) return;
    if (m_stream.write(static_cast<const char*>(data), size) != size)
        throw EWriteError(QStringLiteral("Ошибка записи потока"));
}

void TWriter::WriteValue(TValueType value) {
    const char byte = char(value);
    Write(&byte, 1);
}

void TWriter::WriteLength(qint64 length) {
    if (length > std::numeric_limits<qint32>::max())
        throw EWriteError(QStringLiteral("Значение длиной %1 байт не записывается в поток").arg(length));
    const quint32 le = qToLittleEndian(quint32(length));
    Write(&le, 4);
}

void TWriter::WriteInteger(qint64 value) {
    if (value >= -128 && value <= 127) {
        WriteValue(vaInt8);
        const qint8 v = qint8(value);
        Write(&v, 1);
    } else if (value >= -32768 && value <= 32767) {
        WriteValue(vaInt16);
        const qint16 v = qToLittleEndian(qint16(value));
        Write(&v, 2);
    } else if (value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max()) {
        WriteValue(vaInt32);
        const qint32 v = qToLittleEndian(qint32(value));
        Write(&v, 4);
    } else {
        WriteValue(vaInt64);
        const qint64 v = qToLittleEndian(value);
        Write(&v, 8);
    }
}

void TWriter::WriteString(const QString& value) {
    QByteArray bytes;
    if (ToCp1251(value, bytes)) {
        if (bytes.size() <= 255) {
            WriteValue(vaString);
            const char length = char(bytes.size());
            Write(&length, 1);
        } else {
            WriteValue(vaLString);
            WriteLength(bytes.size());
        }
    } else if (bytes = value.toUtf8(); QString::fromUtf8(bytes) == value) {
        WriteValue(vaUTF8String);
        WriteLength(bytes.size());
    } else { // unpaired surrogates, which UTF-8 cannot carry
        WriteValue(vaWString);
        WriteLength(value.size());
        bytes.resize(value.size() * 2);
        for (qsizetype i = 0; i < value.size(); ++i)
            qToLittleEndian(value[i].unicode(), bytes.data() + 2 * i);
    }
    Write(bytes);
}

void TWriter::WriteIdent(const QString& ident) {
    if (ident.compare(u"False", Qt::CaseInsensitive) == 0) return WriteValue(vaFalse);
    if (ident.compare(u"True", Qt::CaseInsensitive) == 0) return WriteValue(vaTrue);
    if (ident.compare(u"nil", Qt::CaseInsensitive) == 0) return WriteValue(vaNil);
    if (ident.compare(u"Null", Qt::CaseInsensitive) == 0) return WriteValue(vaNull);
    WriteValue(vaIdent);
    WriteStr(ident);
}

void TWriter::WriteStr(const QString& value) {
    QByteArray bytes;
    if (!ToCp1251(value, bytes) || bytes.size() > 255)
        throw EWriteError(
            QStringLiteral("Имя \"%1\" не записывается в поток: больше 255 байт или не в кодировке 1251")
                .arg(value));
    const char length = char(bytes.size());
    Write(&length, 1);
    Write(bytes);
}

void TWriter::WriteFloat(double value) {
    WriteValue(vaDouble);
    Write(RawDouble(value));
}

void TWriter::WriteSingle(float value) {
    WriteValue(vaSingle);
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits = qToLittleEndian(bits);
    Write(&bits, 4);
}

void TWriter::WriteCurrency(qint64 scaled) {
    WriteValue(vaCurrency);
    const qint64 v = qToLittleEndian(scaled);
    Write(&v, 8);
}

void TWriter::WriteDate(double value) {
    WriteValue(vaDate);
    Write(RawDouble(value));
}

void TWriter::WriteBinary(const QByteArray& bytes) {
    WriteValue(vaBinary);
    WriteLength(bytes.size());
    Write(bytes);
}

void TWriter::WriteSet(quint64 bits, const TTypeInfo& setType) {
    WriteValue(vaSet);
    for (int bit = 0; bit < 64; ++bit) {
        if (!(bits & (quint64(1) << bit))) continue;
        if (bit >= setType.Names.size())
            throw EWriteError(
                QStringLiteral("Элемент %1 множества %2 не имеет имени").arg(bit).arg(setType.Name));
        WriteStr(setType.Names[bit]);
    }
    WriteStr(QString());
}

void TWriter::WriteVariant(const Variant& value) {
    WriteVariant(value, false);
}

void TWriter::WriteVariant(const Variant& value, bool inList) {
    if (value.IsByteArray()) return WriteBinary(value.Bytes());
    if (value.IsArray()) {
        if (value.DimCount() != 1)
            throw EWriteError(QStringLiteral("Тип вариантного значения %1 не записывается в поток")
                                  .arg(VarTypeAsText(value.VarType())));
        WriteListBegin();
        for (const Variant& element : value.ToVector())
            WriteVariant(element, true);
        return WriteListEnd();
    }
    switch (value.VarType()) {
    case varEmpty:
        return WriteValue(vaNil);
    case varNull:
        if (!inList) return WriteValue(vaNull);
        WriteValue(vaIdent); // vaNull would end the list
        return WriteStr(QStringLiteral("Null"));
    case varShortInt:
    case varByte:
    case varSmallint:
    case varWord:
    case varInteger:
    case varLongWord:
    case varInt64:
        return WriteInteger(value.ToInt64());
    case varBoolean:
        return WriteBoolean(value.ToBool());
    case varSingle:
        return WriteSingle(float(value.ToDouble()));
    case varDouble:
        return WriteFloat(value.ToDouble());
    case varCurrency:
        return WriteCurrency(value.ToCurrencyScaled());
    case varDate:
        return WriteDate(value.ToDate());
    case varOleStr:
    case varString:
        return WriteString(value.ToString());
    default:
        throw EWriteError(QStringLiteral("Тип вариантного значения %1 не записывается в поток")
                              .arg(VarTypeAsText(value.VarType())));
    }
}

void TWriter::WriteItems(int count, const std::function<const TObject&(int)>& item) {
    WriteValue(vaCollection);
    const QString path = m_propPath;
    m_propPath.clear();
    for (int i = 0; i < count; ++i) {
        WriteListBegin();
        WriteProperties(item(i));
        WriteListEnd();
    }
    m_propPath = path;
    WriteListEnd();
}

void TWriter::WriteCollection(const TCollection& collection) {
    WriteItems(collection.Count(), [&](int i) -> const TObject& { return *collection.Items(i); });
}

void TWriter::WriteParams(const TParams& params) {
    WriteItems(params.Count(), [&](int i) -> const TObject& { return *params.Items(i); });
}

void TWriter::WritePropName(const QString& name) {
    WriteStr(m_propPath + name);
}

void TWriter::WriteProperties(const TObject& instance) {
    if (const TClassInfo* info = ClassInfoOf(instance))
        for (const TPropInfo* prop : info->Properties())
            if (IsStoredProp(instance, *prop)) WriteProperty(instance, *prop);
    if (auto* persistent = dynamic_cast<const TPersistent*>(&instance))
        const_cast<TPersistent*>(persistent)->DefineProperties(*this);
}

void TWriter::WriteProperty(const TObject& instance, const TPropInfo& prop) {
    const TTypeInfo& type = *prop.PropType;
    switch (type.Kind) {
    case TTypeKind::tkMethod:
    case TTypeKind::tkUnknown:
    case TTypeKind::tkArray:
    case TTypeKind::tkRecord:
    case TTypeKind::tkInterface:
    case TTypeKind::tkDynArray:
        return;
    case TTypeKind::tkClass: {
        TObject* object = GetObjectProp(instance, prop);
        if (!object) return;
        if (auto* collection = dynamic_cast<TCollection*>(object)) {
            WritePropName(prop.Name);
            return WriteCollection(*collection);
        }
        if (auto* params = dynamic_cast<TParams*>(object)) {
            WritePropName(prop.Name);
            return WriteParams(*params);
        }
        if (auto* component = dynamic_cast<TComponent*>(object)) {
            if (component->Name().isEmpty()) return;
            WritePropName(prop.Name);
            return WriteIdent(component->Name());
        }
        const QString path = m_propPath;
        m_propPath = path + prop.Name + QStringLiteral(".");
        WriteProperties(*object);
        m_propPath = path;
        return;
    }
    default:
        break;
    }
    const Variant value = prop.Get(instance);
    WritePropName(prop.Name);
    switch (type.Kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64:
        return WriteInteger(value.ToInt64());
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
    case TTypeKind::tkWString:
        return WriteString(value.ToString());
    case TTypeKind::tkEnumeration: {
        const qint64 ordinal = GetOrdProp(instance, prop);
        if (ordinal < 0 || ordinal >= type.Names.size())
            throw EWriteError(
                QStringLiteral("Недопустимое значение %1 свойства %2").arg(ordinal).arg(prop.Name));
        return WriteIdent(type.Names[int(ordinal)]);
    }
    case TTypeKind::tkSet:
        return WriteSet(quint64(value.ToInt64()), type);
    case TTypeKind::tkFloat:
        if (type.IsDateTime()) return WriteDate(value.ToDouble());
        if (type.FloatType == TFloatType::ftSingle) return WriteSingle(float(value.ToDouble()));
        if (type.FloatType == TFloatType::ftCurr)
            return WriteCurrency(Variant::FromCurrency(value.ToDouble()).ToCurrencyScaled());
        return WriteFloat(value.ToDouble());
    case TTypeKind::tkVariant:
        return WriteVariant(value);
    default:
        return;
    }
}

void TWriter::WriteSignature() {
    Write(Signature, 4);
}

void TWriter::WriteComponent(const TComponent& component) {
    auto& c = const_cast<TComponent&>(component);
    c.SetState(csWriting, true);
    try {
        WriteStr(component.ClassName());
        WriteStr(component.Name());
        WriteProperties(component);
        WriteListEnd();
        component.GetChildren([this](TComponent* child) { WriteComponent(*child); }, m_root);
        WriteListEnd();
    } catch (...) {
        c.SetState(csWriting, false);
        throw;
    }
    c.SetState(csWriting, false);
}

void TWriter::WriteRootComponent(const TComponent& root) {
    SetRoot(const_cast<TComponent*>(&root));
    WriteSignature();
    WriteComponent(root);
}

void TWriter::DefineProperty(const QString& name, const TReaderProc&, const TWriterProc& writeData,
                             bool hasData) {
    if (!hasData || !writeData) return;
    WritePropName(name);
    writeData(*this);
}

void TWriter::DefineBinaryProperty(const QString& name, const TStreamProc&, const TStreamProc& writeData,
                                   bool hasData) {
    if (!hasData || !writeData) return;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeData(buffer);
    WritePropName(name);
    WriteBinary(buffer.data());
}

// ---------------------------------------------------------------- reader

// Counts one level of nesting for as long as it lives.
class TReader::Nesting {
public:
    explicit Nesting(TReader& reader) : m_reader(reader) {
        if (++m_reader.m_depth > MaxNesting) {
            --m_reader.m_depth;
            throw EReadError(QStringLiteral("Слишком глубокая вложенность значений в потоке"));
        }
    }
    ~Nesting() { --m_reader.m_depth; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

private:
    TReader& m_reader;
};

void TReader::Read(void* data, qint64 size) {
    if (size <= 0) return;
    if (m_stream.read(static_cast<char*>(data), size) != size)
        throw EReadError(
            QStringLiteral("Ошибка чтения потока: данные обрываются в позиции %1").arg(m_stream.pos()));
}

QByteArray TReader::ReadBytes(qint64 size) {
    if (size < 0 || size > std::numeric_limits<qint32>::max())
        throw EReadError(QStringLiteral("Ошибка чтения потока: недопустимая длина %1").arg(size));
    if (!m_stream.isSequential()) {
        if (size > m_stream.size() - m_stream.pos())
            throw EReadError(
                QStringLiteral("Ошибка чтения потока: длина %1 больше оставшихся данных").arg(size));
        QByteArray bytes(size, Qt::Uninitialized);
        Read(bytes.data(), size);
        return bytes;
    }
    QByteArray bytes; // a pipe: grown as the bytes arrive, never ahead of them
    while (bytes.size() < size) {
        const qint64 part = std::min<qint64>(size - bytes.size(), 65536);
        const qsizetype at = bytes.size();
        bytes.resize(at + part);
        Read(bytes.data() + at, part);
    }
    return bytes;
}

void TReader::Invalid(TValueType found) const {
    throw EReadError(QStringLiteral("Недопустимое значение свойства (тип значения %1 в позиции %2)")
                         .arg(Kind(found))
                         .arg(m_stream.pos() - 1));
}

TValueType TReader::ReadValue() {
    char byte;
    Read(&byte, 1);
    return TValueType(quint8(byte));
}

TValueType TReader::NextValue() {
    char byte;
    if (m_stream.peek(&byte, 1) != 1)
        throw EReadError(
            QStringLiteral("Ошибка чтения потока: данные обрываются в позиции %1").arg(m_stream.pos()));
    return TValueType(quint8(byte));
}

void TReader::CheckValue(TValueType value) {
    const TValueType found = ReadValue();
    if (found != value) Invalid(found);
}

qint64 TReader::ReadLength() {
    char bytes[4];
    Read(bytes, 4);
    return FromLE<quint32>(bytes);
}

qint64 TReader::ReadIntegerValue(TValueType kind) {
    char bytes[8];
    switch (kind) {
    case vaInt8:
        Read(bytes, 1);
        return qint8(bytes[0]);
    case vaInt16:
        Read(bytes, 2);
        return FromLE<qint16>(bytes);
    case vaInt32:
        Read(bytes, 4);
        return FromLE<qint32>(bytes);
    case vaInt64:
        Read(bytes, 8);
        return FromLE<qint64>(bytes);
    default:
        Invalid(kind);
    }
}

int TReader::ReadInteger() {
    const TValueType kind = ReadValue();
    const qint64 value = ReadIntegerValue(kind);
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        throw EReadError(QStringLiteral("Целое значение %1 вне допустимого диапазона").arg(value));
    return int(value);
}

qint64 TReader::ReadInt64() {
    return ReadIntegerValue(ReadValue());
}

quint32 TReader::ReadUInt32() {
    const TValueType kind = ReadValue();
    const qint64 value = ReadIntegerValue(kind);
    if (kind != vaInt64) return quint32(qint32(value));
    if (value < 0 || value > std::numeric_limits<quint32>::max())
        throw EReadError(QStringLiteral("Целое значение %1 вне допустимого диапазона").arg(value));
    return quint32(value);
}

bool TReader::ReadBoolean() {
    const TValueType kind = ReadValue();
    if (kind != vaTrue && kind != vaFalse) Invalid(kind);
    return kind == vaTrue;
}

QChar TReader::ReadChar() {
    const QString text = ReadString();
    if (text.size() != 1)
        throw EReadError(QStringLiteral("Недопустимое значение свойства: ожидался один символ"));
    return text[0];
}

QString TReader::ReadString() {
    return ReadStringValue(ReadValue());
}

QString TReader::ReadStringValue(TValueType kind) {
    switch (kind) {
    case vaString:
    case vaIdent: {
        char length;
        Read(&length, 1);
        return Cp1251ToStr(ReadBytes(quint8(length)));
    }
    case vaLString:
        return Cp1251ToStr(ReadBytes(ReadLength()));
    case vaUTF8String:
        return QString::fromUtf8(ReadBytes(ReadLength()));
    case vaWString: {
        const qint64 count = ReadLength();
        const QByteArray bytes = ReadBytes(count * 2);
        QString text(count, Qt::Uninitialized);
        for (qint64 i = 0; i < count; ++i)
            text[i] = QChar(FromLE<quint16>(bytes.constData() + 2 * i));
        return text;
    }
    default:
        Invalid(kind);
    }
}

QString TReader::ReadIdent() {
    const TValueType kind = ReadValue();
    switch (kind) {
    case vaIdent:
        return ReadStr();
    case vaFalse:
        return QStringLiteral("False");
    case vaTrue:
        return QStringLiteral("True");
    case vaNil:
        return QStringLiteral("nil");
    case vaNull:
        return QStringLiteral("Null");
    default:
        Invalid(kind);
    }
}

QString TReader::ReadStr() {
    char length;
    Read(&length, 1);
    return Cp1251ToStr(ReadBytes(quint8(length)));
}

double TReader::ReadFloat() {
    return ReadFloatValue(ReadValue());
}

double TReader::ReadFloatValue(TValueType kind) {
    char bytes[10];
    switch (kind) {
    case vaExtended:
        Read(bytes, 10);
        return double(ExtendedFromBytes(bytes));
    case vaDouble:
    case vaDate: {
        Read(bytes, 8);
        const quint64 bits = FromLE<quint64>(bytes);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    case vaSingle: {
        Read(bytes, 4);
        const quint32 bits = FromLE<quint32>(bytes);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    case vaCurrency:
        Read(bytes, 8);
        return double(FromLE<qint64>(bytes)) / 10000.0;
    default:
        return double(ReadIntegerValue(kind));
    }
}

qint64 TReader::ReadCurrency() {
    return ReadCurrencyValue(ReadValue());
}

qint64 TReader::ReadCurrencyValue(TValueType kind) {
    if (kind == vaCurrency) {
        char bytes[8];
        Read(bytes, 8);
        return FromLE<qint64>(bytes);
    }
    return Variant::FromCurrency(ReadFloatValue(kind)).ToCurrencyScaled();
}

QByteArray TReader::ReadBinary() {
    CheckValue(vaBinary);
    return ReadBytes(ReadLength());
}

quint64 TReader::ReadSet(const TTypeInfo& setType) {
    CheckValue(vaSet);
    quint64 bits = 0;
    for (;;) {
        const QString name = ReadStr();
        if (name.isEmpty()) return bits;
        const int bit = setType.EnumValue(name);
        if (bit < 0 || bit >= 64)
            throw EReadError(
                QStringLiteral("Недопустимое значение множества %1: %2").arg(setType.Name, name));
        bits |= quint64(1) << bit;
    }
}

Variant TReader::ReadVariant() {
    return ReadVariantValue(ReadValue());
}

Variant TReader::ReadVariantValue(TValueType kind) {
    switch (kind) {
    case vaNil:
        return Variant();
    case vaNull:
        return Variant::Null();
    case vaInt8:
    case vaInt16:
    case vaInt32:
        return Variant(int(ReadIntegerValue(kind)));
    case vaInt64:
        return Variant(static_cast<long long>(ReadIntegerValue(kind)));
    case vaFalse:
    case vaTrue:
        return Variant(kind == vaTrue);
    case vaString:
    case vaLString:
    case vaWString:
    case vaUTF8String:
        return Variant(ReadStringValue(kind));
    case vaExtended:
    case vaDouble:
        return Variant(ReadFloatValue(kind));
    case vaSingle:
        return Variant(float(ReadFloatValue(kind)));
    case vaDate:
        return Variant::FromDate(ReadFloatValue(kind));
    case vaCurrency:
        return Variant::FromCurrencyScaled(ReadCurrencyValue(kind));
    case vaBinary:
        return Variant::FromBytes(ReadBytes(ReadLength()));
    case vaIdent: {
        const QString ident = ReadStr();
        if (ident.compare(u"Null", Qt::CaseInsensitive) != 0) Invalid(kind);
        return Variant::Null();
    }
    case vaList: {
        Nesting level(*this);
        std::vector<Variant> items;
        while (!EndOfList())
            items.push_back(ReadVariant());
        ReadListEnd();
        return Variant::ArrayOf(items);
    }
    default:
        Invalid(kind);
    }
}

void TReader::SkipValue() {
    const TValueType kind = ReadValue();
    switch (kind) {
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil:
        return;
    case vaList: {
        Nesting level(*this);
        while (!EndOfList())
            SkipValue();
        return ReadListEnd();
    }
    case vaInt8:
    case vaInt16:
    case vaInt32:
    case vaInt64:
        ReadIntegerValue(kind);
        return;
    case vaExtended:
        ReadBytes(10);
        return;
    case vaString:
    case vaIdent:
        ReadStr();
        return;
    case vaBinary:
    case vaLString:
    case vaUTF8String:
        ReadBytes(ReadLength());
        return;
    case vaWString:
        ReadBytes(ReadLength() * 2);
        return;
    case vaSet:
        while (!ReadStr().isEmpty()) {
        }
        return;
    case vaCollection: {
        Nesting level(*this);
        while (!EndOfList()) {
            const TValueType next = NextValue();
            if (next == vaInt8 || next == vaInt16 || next == vaInt32) ReadInteger();
            ReadListBegin();
            while (!EndOfList()) {
                ReadStr();
                SkipValue();
            }
            ReadListEnd();
        }
        return ReadListEnd();
    }
    case vaSingle:
        ReadBytes(4);
        return;
    case vaCurrency:
    case vaDate:
    case vaDouble:
        ReadBytes(8);
        return;
    default:
        Invalid(kind);
    }
}

void TReader::ReadItems(const std::function<TObject&()>& add) {
    CheckValue(vaCollection);
    Nesting level(*this);
    while (!EndOfList()) {
        const TValueType next = NextValue();
        if (next == vaInt8 || next == vaInt16 || next == vaInt32) ReadInteger(); // the item's order
        ReadListBegin();
        TObject& item = add();
        while (!EndOfList())
            ReadProperty(item);
        ReadListEnd();
    }
    ReadListEnd();
}

void TReader::ReadCollection(TCollection& collection) {
    collection.BeginUpdate();
    try {
        collection.Clear();
        ReadItems([&]() -> TObject& { return *collection.Add(); });
    } catch (...) {
        collection.EndUpdate();
        throw;
    }
    collection.EndUpdate();
}

void TReader::ReadParams(TParams& params) {
    params.Clear();
    ReadItems([&]() -> TObject& { return *params.Add(); });
}

void TReader::ReadProperties(TObject& instance) {
    while (!EndOfList())
        ReadProperty(instance);
}

void TReader::ReadProperty(TObject& instance) {
    const QString path = ReadStr();
    const QStringList parts = path.split(u'.');
    TObject* object = &instance;
    for (int i = 0; i + 1 < parts.size(); ++i) {
        const TPropInfo* prop = GetPropInfo(*object, parts[i]);
        object = prop ? GetObjectProp(*object, *prop) : nullptr;
        if (!object) throw EReadError(QStringLiteral("Свойство %1 не существует").arg(path));
    }
    if (const TPropInfo* prop = GetPropInfo(*object, parts.last())) return ReadPropValue(*object, *prop);
    auto* persistent = dynamic_cast<TPersistent*>(object);
    m_propName = parts.last();
    m_propFound = false;
    if (persistent) persistent->DefineProperties(*this);
    const bool found = m_propFound;
    m_propName.clear();
    m_propFound = false;
    if (!found) throw EReadError(QStringLiteral("Свойство %1 не существует").arg(path));
}

void TReader::ReadPropValue(TObject& instance, const TPropInfo& prop) {
    const TTypeInfo& type = *prop.PropType;
    if (type.Kind == TTypeKind::tkMethod) return SkipValue();
    if (type.Kind == TTypeKind::tkClass) {
        const TValueType next = NextValue();
        if (next == vaCollection) {
            TObject* object = GetObjectProp(instance, prop);
            if (auto* collection = dynamic_cast<TCollection*>(object)) return ReadCollection(*collection);
            if (auto* params = dynamic_cast<TParams*>(object)) return ReadParams(*params);
        } else if (next == vaNil && prop.Set) {
            ReadValue();
            return prop.Set(instance, Variant::FromObject(nullptr));
        } else if (next == vaIdent && prop.Set) {
            ReadValue();
            m_fixups.push_back({&instance, &prop, ReadStr()});
            return;
        }
        Invalid(ReadValue());
    }
    if (!prop.Set) throw EReadError(QStringLiteral("Свойство %1 только для чтения").arg(prop.Name));
    switch (type.Kind) {
    case TTypeKind::tkInteger:
        return prop.Set(instance, Variant(ReadInteger()));
    case TTypeKind::tkInt64:
        return prop.Set(instance, Variant(static_cast<long long>(ReadInt64())));
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
        return prop.Set(instance, Variant(QString(ReadChar())));
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
    case TTypeKind::tkWString:
        return prop.Set(instance, Variant(ReadString()));
    case TTypeKind::tkEnumeration: {
        const QString ident = ReadIdent();
        const int ordinal = type.EnumValue(ident);
        if (ordinal < 0)
            throw EReadError(QStringLiteral("Недопустимое значение свойства %1: %2").arg(prop.Name, ident));
        return prop.Set(instance, Variant(ordinal));
    }
    case TTypeKind::tkSet:
        return prop.Set(instance, Variant(static_cast<long long>(ReadSet(type))));
    case TTypeKind::tkFloat:
        if (type.FloatType == TFloatType::ftCurr)
            return prop.Set(instance, Variant(double(ReadCurrency()) / 10000.0));
        return prop.Set(instance, Variant(ReadFloat()));
    case TTypeKind::tkVariant:
        return prop.Set(instance, ReadVariant());
    default:
        SkipValue();
    }
}

void TReader::ReadSignature() {
    char bytes[4];
    if (m_stream.read(bytes, 4) != 4 || std::memcmp(bytes, Signature, 4) != 0)
        throw EReadError(QStringLiteral("Недопустимый формат потока компонента"));
}

void TReader::ReadComponentBody(TComponent& component, std::vector<TComponent*>& read) {
    component.SetState(csLoading | csReading, true);
    read.push_back(&component);
    ReadProperties(component);
    ReadListEnd();
}

void TReader::ReadChildren(TComponent& root, std::vector<TComponent*>& read) {
    Nesting level(*this);
    while (!EndOfList()) {
        QString name;
        TComponentPtr<TComponent> created = CreateComponent(ReadComponentHeader(name));
        created->SetName(name);
        TComponent* child = created.get();
        root.InsertComponent(child);
        created.release();
        ReadComponentBody(*child, read);
        ReadChildren(root, read);
    }
    ReadListEnd();
}

void TReader::Finish(TComponent& root, const std::vector<TComponent*>& read) {
    for (const Fixup& f : m_fixups) {
        TComponent* target =
            root.Name().compare(f.name, Qt::CaseInsensitive) == 0 ? &root : root.FindComponent(f.name);
        if (target) f.prop->Set(*f.instance, Variant::FromObject(target));
    }
    m_fixups.clear();
    for (TComponent* c : read) {
        c->SetState(csReading, false);
        c->Loaded();
    }
}

QString TReader::ReadComponentHeader(QString& name) {
    const TValueType prefix = NextValue();
    if ((prefix & 0xF0) == 0xF0) {
        ReadValue();
        if (prefix & 0x02) ReadInteger(); // the child's position, which the order gives anyway
    }
    const QString className = ReadStr();
    name = ReadStr();
    return className;
}

void TReader::ReadRootBody(TComponent& root, const QString& name) {
    SetRoot(&root);
    std::vector<TComponent*> read;
    try {
        root.SetName(name);
        ReadComponentBody(root, read);
        ReadChildren(root, read);
    } catch (...) {
        for (TComponent* c : read)
            c->SetState(csLoading | csReading, false);
        throw;
    }
    Finish(root, read);
}

void TReader::ReadRootComponent(TComponent& root) {
    ReadSignature();
    QString name;
    ReadComponentHeader(name); // the class name: the given instance is what is read into
    ReadRootBody(root, name);
}

TComponentPtr<TComponent> TReader::ReadRootComponent() {
    ReadSignature();
    QString name;
    TComponentPtr<TComponent> root = CreateComponent(ReadComponentHeader(name));
    ReadRootBody(*root, name);
    return root;
}

TComponentPtr<TComponent> TReader::CreateComponent(const QString& className) {
    std::unique_ptr<TObject> object = FindClass(className).Create();
    auto* component = dynamic_cast<TComponent*>(object.get());
    if (!component) throw EReadError(QStringLiteral("Класс %1 не является компонентом").arg(className));
    object.release();
    return TComponentPtr<TComponent>(component);
}

void TReader::DefineProperty(const QString& name, const TReaderProc& readData, const TWriterProc&, bool) {
    if (m_propFound || !readData || name.compare(m_propName, Qt::CaseInsensitive) != 0) return;
    m_propFound = true;
    readData(*this);
}

void TReader::DefineBinaryProperty(const QString& name, const TStreamProc& readData, const TStreamProc&,
                                   bool) {
    if (m_propFound || !readData || name.compare(m_propName, Qt::CaseInsensitive) != 0) return;
    m_propFound = true;
    QByteArray bytes = ReadBinary();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    readData(buffer);
}

void WriteComponentToStream(QIODevice& stream, const TComponent& component) {
    TWriter writer(stream);
    writer.WriteRootComponent(component);
}

void ReadComponentFromStream(QIODevice& stream, TComponent& instance) {
    TReader reader(stream);
    reader.ReadRootComponent(instance);
}

TComponentPtr<TComponent> ReadComponentFromStream(QIODevice& stream) {
    TReader reader(stream);
    return reader.ReadRootComponent();
}
