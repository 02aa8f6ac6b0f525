/*
 * Writes and reads objects as a tagged binary stream, in which a value begins with a kind byte and
 * lists close with vaNull. The writer puts out an object's declared properties, then its defined
 * ones, then a component's children; the reader takes them back in stream order and sets
 * references between components by name once the whole tree is read. Both work on bytes in memory
 * where they can and on a QIODevice otherwise. The reader also remembers recent texts, items and
 * class look-ups, so that repeated data is not decoded again.
 */
#include "corelib/Filer.h"

#include "corelib/CodePages.h"
#include "corelib/Collections.h"
#include "QzParamsReading.h"
#include "corelib/TaggedVariants.h"

#include <dataset/Params.h>

#include <QBuffer>
#include <QtEndian>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>
#include <typeinfo>

namespace {

// Bounds the recursion through lists, collections and child components, so a damaged stream ends
// in an EReadError rather than exhausting the stack.
constexpr int MaxNesting = 64;
constexpr char Signature[4] = {'T', 'P', 'F', '0'};

QString Kind(TValueType kind) {
    return QString::number(int(kind));
}

// The 1251 bytes of a text into `out` (one byte a character); false when the code page lacks one
// of its characters.
bool EncodeCp1251(QStringView text, char* out) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            out[i] = char(c);
            continue;
        }
        const char byte = CharToCp1251(QChar(c));
        // A real question mark is ASCII and was handled above, so '?' here can only stand for a
        // character the code page lacks.
        if (byte == '?') return false;
        out[i] = byte;
    }
    return true;
}

// The view points into the caller's buffer and must not outlive it. 255 characters suffice because
// a name's length is stored in one byte.
QStringView Decoded(QByteArrayView name, char16_t (&buffer)[255]) {
    Cp1251ToUtf16(name.data(), name.size(), buffer);
    return QStringView(buffer, name.size());
}

// The first of `names` that the 1251 bytes of a name spell exactly, as the look-ups by name try
// first: names are ASCII, so a name is matched on its bytes before any is decoded. Bytes beyond
// ASCII never match here; their decoded form decides.
template <class Names, class NameOf>
qsizetype ExactIndex(const Names& names, NameOf nameOf, QByteArrayView bytes) {
    for (qsizetype i = 0; i < qsizetype(names.size()); ++i) {
        const QString& name = nameOf(names[i]);
        // Code page 1251 uses one byte a character, so names of different lengths cannot match and
        // are dropped without comparing.
        if (name.size() != bytes.size()) continue;
        qsizetype k = 0;
        while (k < bytes.size() && quint8(bytes[k]) < 0x80 && name[k].unicode() == quint8(bytes[k]))
            ++k;
        if (k == bytes.size()) return i;
    }
    return -1;
}

// The kinds of properties whose value is one variant, written and read as a value of its own.
bool IsPlainKind(TTypeKind kind) {
    switch (kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64:
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
    case TTypeKind::tkWString:
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkSet:
    case TTypeKind::tkFloat:
    case TTypeKind::tkVariant:
        return true;
    default:
        return false;
    }
}

template <class T> T FromLE(const char* bytes) {
    T value;
    // Copied rather than cast, since values in the stream lie at arbitrary offsets and may be
    // misaligned for T.
    std::memcpy(&value, bytes, sizeof value);
    return qFromLittleEndian(value);
}

// A kind byte and 8 bytes of a double.
void PutDouble(char (&out)[9], TValueType kind, double value) {
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    out[0] = char(kind);
    qToLittleEndian(bits, out + 1);
}

} // namespace

// ---------------------------------------------------------------- writer

TWriter::TWriter() = default;

TWriter::~TWriter() = default;

const QByteArray& TWriter::Data() const {
    // While writing to memory, m_data is grown ahead of need and m_used marks the real end, so the
    // slack is cut off before the bytes are shown. Once Stream() has made a buffer, the array's
    // size is already exact.
    if (!m_own) m_data.truncate(m_used);
    return m_data;
}

// Starts the output again. In memory mode the array keeps its size and is overwritten from the
// front; with the writer's own buffer both the array and the position go back to zero. Output
// already sent to a caller's device stays there.
void TWriter::Clear() {
    m_used = 0;
    if (m_own) {
        m_data.truncate(0);
        m_own->seek(0);
    }
    m_propPath.clear();
    m_root = nullptr;
}

QIODevice& TWriter::Stream() {
    if (!m_stream) {
        // The buffer appends at the end of the array, so unused slack must go first or it would
        // remain as garbage between the old bytes and the new. From here on Write goes through the
        // device and m_used no longer counts.
        m_data.truncate(m_used);
        auto buffer = std::make_unique<QBuffer>(&m_data);
        buffer->open(QIODevice::WriteOnly | QIODevice::Append);
        m_own = std::move(buffer);
        m_stream = m_own.get();
    }
    return *m_stream;
}

void TWriter::Write(const void* data, qint64 size) {
    if (size <= 0) return;
    if (!m_stream) {
        // Growth is geometric, which keeps many small writes cheap: the first byte makes the array
        // 256 bytes long, and outgrowing that makes it 768. A single large write gets just the
        // size it needs when that is more.
        if (size > m_data.size() - m_used) m_data.resize(std::max(m_used + size, 2 * m_data.size() + 256));
        std::memcpy(m_data.data() + m_used, data, size_t(size));
        m_used += size;
        return;
    }
    if (m_stream->write(static_cast<const char*>(data), size) != size)
        throw EWriteError(QStringLiteral("Ошибка записи потока"));
}

void TWriter::WriteValue(TValueType value) {
    const char byte = char(value);
    Write(&byte, 1);
}

void TWriter::WriteLength(qint64 length) {
    // The field has 32 bits, but the limit is the signed maximum, because the reader refuses
    // greater lengths.
    if (length > std::numeric_limits<qint32>::max())
        throw EWriteError(QStringLiteral("Значение длиной %1 байт не записывается в поток").arg(length));
    const quint32 le = qToLittleEndian(quint32(length));
    Write(&le, 4);
}

// Picks the shortest form that holds the value: 100 takes two bytes with its kind, 200 no longer
// fits a signed byte and takes three, and 40000 takes five. The reader's integer methods accept
// these forms alike.
void TWriter::WriteInteger(qint64 value) {
    char out[9];
    qint64 size;
    if (value >= -128 && value <= 127) {
        out[0] = char(vaInt8);
        out[1] = char(qint8(value));
        size = 2;
    } else if (value >= -32768 && value <= 32767) {
        out[0] = char(vaInt16);
        qToLittleEndian(qint16(value), out + 1);
        size = 3;
    } else if (value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max()) {
        out[0] = char(vaInt32);
        qToLittleEndian(qint32(value), out + 1);
        size = 5;
    } else {
        out[0] = char(vaInt64);
        qToLittleEndian(value, out + 1);
        size = 9;
    }
    Write(out, size);
}

// Tries the forms from the most compact to the most general: 1251 with a one-byte length, 1251
// with a four-byte length, UTF-8, then raw 16-bit units. A text of 255 characters or fewer that
// 1251 cannot hold also falls through to the UTF-8 step.
void TWriter::WriteString(const QString& value) {
    if (value.size() <= 255) {
        char out[2 + 255];
        if (EncodeCp1251(value, out + 2)) {
            out[0] = char(vaString);
            out[1] = char(value.size());
            return Write(out, 2 + value.size());
        }
    } else if (QByteArray bytes(value.size(), Qt::Uninitialized); EncodeCp1251(value, bytes.data())) {
        WriteValue(vaLString);
        WriteLength(bytes.size());
        return Write(bytes);
    }
    QByteArray bytes = value.toUtf8();
    // Decoding again shows whether UTF-8 kept the text; a lone surrogate comes back as a
    // replacement character and fails the comparison.
    if (QString::fromUtf8(bytes) == value) {
        WriteValue(vaUTF8String);
        WriteLength(bytes.size());
    } else { // unpaired surrogates, which UTF-8 cannot carry
        WriteValue(vaWString);
        // For vaWString the length counts 16-bit units, not bytes; the reader doubles it.
        WriteLength(value.size());
        bytes.resize(value.size() * 2);
        for (qsizetype i = 0; i < value.size(); ++i)
            qToLittleEndian(value[i].unicode(), bytes.data() + 2 * i);
    }
    Write(bytes);
}

// Four names have kind bytes of their own and take one byte in all, whatever their case; KindIdent
// turns them back into text. Other names follow vaIdent with a one-byte length.
void TWriter::WriteIdent(const QString& ident) {
    if (ident.size() >= 3 && ident.size() <= 5) { // the lengths of the four names below
        if (ident.compare(u"False", Qt::CaseInsensitive) == 0) return WriteValue(vaFalse);
        if (ident.compare(u"True", Qt::CaseInsensitive) == 0) return WriteValue(vaTrue);
        if (ident.compare(u"nil", Qt::CaseInsensitive) == 0) return WriteValue(vaNil);
        if (ident.compare(u"Null", Qt::CaseInsensitive) == 0) return WriteValue(vaNull);
    }
    char out[2 + 255];
    out[0] = char(vaIdent);
    if (ident.size() > 255 || !EncodeCp1251(ident, out + 2)) {
        WriteValue(vaIdent);
        return WriteStr(ident); // refuses it
    }
    out[1] = char(ident.size());
    Write(out, 2 + ident.size());
}

// Writes a bare name: a length byte and the 1251 bytes, with no kind byte. The reader must
// therefore know from the position that a name comes next.
void TWriter::WriteStr(const QString& value) {
    char out[1 + 255];
    if (value.size() > 255 || !EncodeCp1251(value, out + 1))
        throw EWriteError(
            QStringLiteral("Имя \"%1\" не записывается в поток: больше 255 байт или не в кодировке 1251")
                .arg(value));
    out[0] = char(value.size());
    Write(out, 1 + value.size());
}

void TWriter::WriteFloat(double value) {
    char out[9];
    PutDouble(out, vaDouble, value);
    Write(out, 9);
}

void TWriter::WriteSingle(float value) {
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    char out[5] = {char(vaSingle)};
    qToLittleEndian(bits, out + 1);
    Write(out, 5);
}

// `scaled` is the amount times 10000, so 12.5 is written as 125000 and no rounding takes place.
void TWriter::WriteCurrency(qint64 scaled) {
    char out[9] = {char(vaCurrency)};
    qToLittleEndian(scaled, out + 1);
    Write(out, 9);
}

// The payload is the same as for vaDouble; the separate kind is what lets ReadVariant give back a
// date instead of a number.
void TWriter::WriteDate(double value) {
    char out[9];
    PutDouble(out, vaDate, value);
    Write(out, 9);
}

void TWriter::WriteBinary(const QByteArray& bytes) {
    WriteValue(vaBinary);
    WriteLength(bytes.size());
    Write(bytes);
}

// Stores the names of the set bits rather than the mask, so the stream does not depend on the
// order of the elements. Bits 5 (binary 101) give the names of elements 0 and 2, then an empty
// name that ends the set.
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
    // Tested before IsArray so that a byte array goes out as one binary block and not as a list
    // with a kind byte for each element.
    if (value.IsByteArray()) return WriteBinary(value.Bytes());
    if (value.IsArray()) {
        if (value.DimCount() != 1)
            throw EWriteError(QStringLiteral("Тип вариантного значения %1 не записывается в поток")
                                  .arg(VarTypeAsText(value.VarType())));
        WriteListBegin();
        // Elements may be arrays themselves and recurse; only the dimension count of each array is
        // limited to one.
        for (const Variant& element : value.ToVector())
            WriteVariant(element, true);
        return WriteListEnd();
    }
    switch (value.VarType()) {
    case varEmpty:
        return WriteValue(vaNil);
    case varNull:
        // Inside a list, Null is spelt out as an identifier, which ReadVariantValue turns back
        // into Null.
        if (!inList) return WriteValue(vaNull);
        WriteValue(vaIdent); // vaNull would end the list
        return WriteStr(QStringLiteral("Null"));
    // The width of an integer variant is not kept: a varByte holding 5 is written as vaInt8 and
    // read back as an int.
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
    // Names inside an item are relative to that item, so the prefix of the enclosing object is put
    // aside while the items are written and restored for the properties that follow.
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
    WriteStr(m_propPath.isEmpty() ? name : m_propPath + name);
}

void TWriter::WriteProperties(const TObject& instance) {
    if (const TClassInfo* info = ClassInfoOf(instance))
        for (const TPropInfo* prop : info->Properties())
            WriteStoredProperty(instance, *prop);
    // DefineProperties serves reading as well as writing and so is not const, which is why the
    // const is cast away. It runs after the declared properties, and its names follow theirs in
    // the same list.
    if (const TPersistent* persistent = PersistentOf(instance))
        const_cast<TPersistent*>(persistent)->DefineProperties(*this);
}

// WriteProperty when IsStoredProp passes, the value got once for both.
void TWriter::WriteStoredProperty(const TObject& instance, const TPropInfo& prop) {
    if (!prop.IsStored(instance)) return;
    // Objects are handled before the check for plain kinds, and a null object leaves no trace in
    // the stream. Other kinds that are not plain, such as methods, are passed over without an
    // error.
    if (prop.Kind() == TTypeKind::tkClass) {
        if (TObject* object = GetObjectProp(instance, prop)) WriteObjectProperty(prop, *object);
        return;
    }
    if (!IsPlainKind(prop.Kind())) return;
    const Variant value = prop.Get(instance);
    if (IsStoredValue(prop, value)) WritePropertyValue(prop, value);
}

// Writes one property without asking whether it is stored, unlike WriteStoredProperty. Kinds that
// have no stream form are ignored, and so is a null object.
void TWriter::WriteProperty(const TObject& instance, const TPropInfo& prop) {
    switch (prop.Kind()) {
    case TTypeKind::tkMethod:
    case TTypeKind::tkUnknown:
    case TTypeKind::tkArray:
    case TTypeKind::tkRecord:
    case TTypeKind::tkInterface:
    case TTypeKind::tkDynArray:
        return;
    case TTypeKind::tkClass:
        if (TObject* object = GetObjectProp(instance, prop)) WriteObjectProperty(prop, *object);
        return;
    default:
        return WritePropertyValue(prop, prop.Get(instance));
    }
}

void TWriter::WriteObjectProperty(const TPropInfo& prop, TObject& object) {
    if (auto* collection = dynamic_cast<TCollection*>(&object)) {
        WritePropName(prop.Name);
        return WriteCollection(*collection);
    }
    if (auto* params = dynamic_cast<TParams*>(&object)) {
        WritePropName(prop.Name);
        return WriteParams(*params);
    }
    if (auto* component = dynamic_cast<TComponent*>(&object)) {
        // A reference to a component is stored by name alone, so one without a name cannot be
        // expressed and is left out.
        if (component->Name().isEmpty()) return;
        WritePropName(prop.Name);
        return WriteIdent(component->Name());
    }
    // Any other object has no value of its own in the stream: its properties are written in the
    // owner's list under dotted names. Writing Size of an object held in Font gives "Font.Size",
    // and deeper objects lengthen the prefix further. ReadPropertyOf splits such names again.
    const QString path = m_propPath;
    m_propPath = path + prop.Name + QStringLiteral(".");
    WriteProperties(object);
    m_propPath = path;
}

void TWriter::WritePropertyValue(const TPropInfo& prop, const Variant& value) {
    const TTypeInfo& type = *prop.PropType;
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
        const qint64 ordinal = OrdinalOf(value);
        // An enumeration is stored by name, so an ordinal outside the list of names cannot be
        // written.
        if (ordinal < 0 || ordinal >= type.Names.size())
            throw EWriteError(
                QStringLiteral("Недопустимое значение %1 свойства %2").arg(ordinal).arg(prop.Name));
        return WriteIdent(type.Names[int(ordinal)]);
    }
    case TTypeKind::tkSet:
        return WriteSet(quint64(value.ToInt64()), type);
    case TTypeKind::tkFloat:
        // Date properties are floating-point too, so they are picked out before the choice by
        // precision.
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
        // The layout is class name, own name, properties, vaNull, children, vaNull. Each child has
        // the same layout, so the second vaNull is what returns the reader to the parent's level.
        WriteStr(component.ClassName());
        WriteStr(component.Name());
        WriteProperties(component);
        WriteListEnd();
        component.GetChildren([this](TComponent* child) { WriteComponent(*child); }, m_root);
        WriteListEnd();
    } catch (...) {
        // The flag must come off on failure too, or the component would go on reporting that it is
        // being written.
        c.SetState(csWriting, false);
        throw;
    }
    c.SetState(csWriting, false);
}

void TWriter::WriteRootComponent(const TComponent& root) {
    // The root is set before writing starts because GetChildren is passed it for each component in
    // the tree.
    SetRoot(const_cast<TComponent*>(&root));
    WriteSignature();
    WriteComponent(root);
}

// Called back from an object's DefineProperties. The name gets the current dotted prefix, and a
// property without data or without a writing procedure leaves nothing in the stream.
void TWriter::DefineProperty(const QString& name, const TReaderProc&, const TWriterProc& writeData,
                             bool hasData) {
    if (!hasData || !writeData) return;
    WritePropName(name);
    writeData(*this);
}

void TWriter::DefineBinaryProperty(const QString& name, const TStreamProc&, const TStreamProc& writeData,
                                   bool hasData) {
    if (!hasData || !writeData) return;
    // The data is collected in memory first, because its length has to precede it in the stream.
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
            // A destructor does not run for an object whose constructor throws, so the count is
            // taken back by hand.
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

// One call of the reader. On a QBuffer the outermost call reads the buffer's bytes in place and
// gives the buffer its new position when it ends, however it ends; calls inside it share that.
class TReader::Operation {
public:
    explicit Operation(TReader& reader) : m_reader(reader) {
        // The count goes up whether or not there is a buffer to attach; Reattach relies on it to
        // know that a call is in progress.
        if (m_reader.m_operations++ == 0 && m_reader.m_buffer) m_reader.Attach();
    }
    ~Operation() {
        if (--m_reader.m_operations == 0) m_reader.Detach();
    }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

private:
    TReader& m_reader;
};

TReader::TReader(QIODevice& stream) : TFiler(stream) {
    // Only QBuffer itself: a class derived from it may serve other bytes than its buffer's.
    if (typeid(stream) == typeid(QBuffer)) m_buffer = static_cast<QBuffer*>(&stream);
}

// The pointers refer to the reader's own m_bytes. The window stays open between calls here, unlike
// that on a device, until Stream() asks for one.
TReader::TReader(const QByteArray& bytes) : m_bytes(bytes) {
    m_begin = m_cur = m_bytes.constData();
    m_end = m_begin + m_bytes.size();
    m_window = true;
}

TReader::TReader(const QByteArray& bytes, std::shared_ptr<SharedTexts> texts) : TReader(bytes) {
    m_texts = std::move(texts);
}

TReader::~TReader() = default;

QIODevice& TReader::Stream() {
    if (!m_stream) {
        // Turns a reader in memory into one on a device, placed at the byte where the window
        // stood. Because m_buffer is set as well, a later call can open a window on the new buffer
        // and read in place again.
        m_own = std::make_unique<QBuffer>();
        m_own->setData(m_bytes);
        m_own->open(QIODevice::ReadOnly);
        m_own->seek(m_cur - m_begin);
        m_stream = m_buffer = m_own.get();
        m_window = false;
    } else {
        Detach(); // the caller may read the device itself; the reader takes its bytes again after
    }
    return *m_stream;
}

// Inside a window the device's own position is stale until Detach moves it, so the pointer gives
// the answer.
qint64 TReader::Position() const {
    return m_window ? m_cur - m_begin : m_stream->pos();
}

bool TReader::Attach() {
    // In text mode or inside a transaction the device does work of its own on a read, so the raw
    // array cannot stand in for it. Returning false makes the caller read through the device.
    if (!m_buffer->isReadable() || m_buffer->isTextModeEnabled() || m_buffer->isTransactionStarted())
        return false;
    const QByteArray& data = m_buffer->data();
    const qint64 pos = m_buffer->pos();
    if (pos < 0 || pos > data.size()) return false;
    m_begin = data.constData();
    m_end = m_begin + data.size();
    // The starting point is kept so that Detach can tell whether anything was consumed.
    m_cur = m_attachedAt = m_begin + pos;
    m_window = true;
    return true;
}

// Opens the window again in the middle of a call, after a callback has taken the device through
// Stream(). The position is read afresh from the buffer, so bytes the callback consumed are not
// read twice.
bool TReader::Reattach() {
    return m_buffer && m_operations > 0 && Attach();
}

void TReader::Detach() {
    if (!m_window || !m_stream) return; // a reader in memory keeps its bytes
    m_window = false;
    // The device learns its new position here; without the seek, the next reader of the device
    // would see the same bytes again.
    if (m_cur != m_attachedAt) m_buffer->seek(m_cur - m_begin);
}

void TReader::Truncated() const {
    throw EReadError(QStringLiteral("Ошибка чтения потока: данные обрываются в позиции %1").arg(Position()));
}

// Reads exactly `size` bytes or throws. A size of zero or less is a no-op, so empty strings and
// blocks need no special case.
void TReader::Take(void* data, qint64 size) {
    if (size <= 0) return;
    if (Windowed()) {
        if (size > m_end - m_cur) {
            m_cur = m_end; // what there was is read, as a device would have
            Truncated();
        }
        if (size == 1) // kind and length bytes, most of what a reader takes
            *static_cast<char*>(data) = *m_cur;
        else
            std::memcpy(data, m_cur, size_t(size));
        m_cur += size;
        return;
    }
    if (m_stream->read(static_cast<char*>(data), size) != size) Truncated();
}

// A short result is not an error here. ReadSignature uses this so that a stream of three bytes is
// reported as a wrong format and not as truncated data.
qint64 TReader::TakeUpTo(void* data, qint64 size) {
    if (!Windowed()) return m_stream->read(static_cast<char*>(data), size);
    const qint64 n = std::min(size, qint64(m_end - m_cur));
    if (n > 0) std::memcpy(data, m_cur, size_t(n));
    m_cur += n;
    return n;
}

char TReader::Peek() {
    if (Windowed()) {
        if (m_cur == m_end) Truncated();
        return *m_cur;
    }
    char byte;
    if (m_stream->peek(&byte, 1) != 1) Truncated();
    return byte;
}

// Gives a pointer to the next bytes without copying when a window is open; otherwise the bytes are
// read into `holder`. Callers must keep `holder` alive as long as they use the pointer and cannot
// count on it being filled.
const char* TReader::Span(qint64 size, QByteArray& holder) {
    if (!Windowed()) {
        holder = ReadBytes(size);
        return holder.constData();
    }
    if (size < 0 || size > std::numeric_limits<qint32>::max())
        throw EReadError(QStringLiteral("Ошибка чтения потока: недопустимая длина %1").arg(size));
    // Compared with what remains before the pointer moves, so a damaged length cannot take it past
    // the end.
    if (size > m_end - m_cur)
        throw EReadError(QStringLiteral("Ошибка чтения потока: длина %1 больше оставшихся данных").arg(size));
    const char* bytes = m_cur;
    m_cur += size;
    return bytes;
}

void TReader::ReadThrough(void* data, qint64 size) {
    if (size <= 0) return;
    Operation op(*this);
    Take(data, size);
}

QByteArray TReader::ReadBytes(qint64 size) {
    Operation op(*this);
    if (size < 0 || size > std::numeric_limits<qint32>::max())
        throw EReadError(QStringLiteral("Ошибка чтения потока: недопустимая длина %1").arg(size));
    if (Windowed() || !m_stream->isSequential()) {
        // Checked before the allocation: a damaged length would otherwise reserve up to 2 GB just
        // to find the data missing.
        if (size > (Windowed() ? m_end - m_cur : m_stream->size() - m_stream->pos()))
            throw EReadError(
                QStringLiteral("Ошибка чтения потока: длина %1 больше оставшихся данных").arg(size));
        QByteArray bytes(size, Qt::Uninitialized);
        Take(bytes.data(), size);
        return bytes;
    }
    QByteArray bytes; // a pipe: grown as the bytes arrive, never ahead of them
    while (bytes.size() < size) {
        // The size of a sequential device is unknown, so memory grows by at most 65536 bytes ahead
        // of each read. A request for 150000 bytes is read as 65536, 65536 and 18928.
        const qint64 part = std::min<qint64>(size - bytes.size(), 65536);
        const qsizetype at = bytes.size();
        bytes.resize(at + part);
        Take(bytes.data() + at, part);
    }
    return bytes;
}

// Returns a separate reader over the next `size` bytes and moves this one past them. Both share
// one table of texts, so what one record teaches helps the next.
TReader TReader::ReadRecord(qint64 size) {
    Operation op(*this);
    if (!m_texts) m_texts = std::make_shared<SharedTexts>();
    if (!Windowed()) return TReader(ReadBytes(size), m_texts);
    QByteArray holder;
    const char* bytes = Span(size, holder);
    // No copy is made: the new reader points into this reader's bytes and must not be used after
    // they are changed or freed.
    return TReader(QByteArray::fromRawData(bytes, size), m_texts);
}

void TReader::Invalid(TValueType found) const {
    // The kind byte has already been taken, so the position reported is one back, where the value
    // begins.
    throw EReadError(QStringLiteral("Недопустимое значение свойства (тип значения %1 в позиции %2)")
                         .arg(Kind(found))
                         .arg(Position() - 1));
}

TValueType TReader::TakeKind() {
    // The quick way for the commonest read. With no window, or at its end, Take does the rest: it
    // reattaches, reads the device or reports the truncation.
    if (m_window && m_cur != m_end) return TValueType(quint8(*m_cur++));
    char byte;
    Take(&byte, 1);
    return TValueType(quint8(byte));
}

void TReader::Expect(TValueType value) {
    const TValueType found = TakeKind();
    if (found != value) Invalid(found);
}

TValueType TReader::ReadValue() {
    Operation op(*this);
    return TakeKind();
}

TValueType TReader::NextValue() {
    Operation op(*this);
    return PeekKind();
}

void TReader::CheckValue(TValueType value) {
    Operation op(*this);
    Expect(value);
}

qint64 TReader::ReadLength() {
    char bytes[4];
    Take(bytes, 4);
    // Read as unsigned, so a damaged length never turns negative; Span and ReadBytes refuse what
    // is too large. The 64-bit result also leaves room to double it for vaWString.
    return FromLE<quint32>(bytes);
}

qint64 TReader::ReadIntegerValue(TValueType kind) {
    char bytes[8];
    switch (kind) {
    case vaInt8:
        Take(bytes, 1);
        // The cast to a signed byte extends the sign whether or not char is signed on the
        // platform: 0xFF becomes -1.
        return qint8(bytes[0]);
    case vaInt16:
        Take(bytes, 2);
        return FromLE<qint16>(bytes);
    case vaInt32:
        Take(bytes, 4);
        return FromLE<qint32>(bytes);
    case vaInt64:
        Take(bytes, 8);
        return FromLE<qint64>(bytes);
    default:
        Invalid(kind);
    }
}

int TReader::ReadInteger() {
    Operation op(*this);
    const TValueType kind = TakeKind();
    const qint64 value = ReadIntegerValue(kind);
    // Judged by the value and not by its kind, so a vaInt64 holding 7 is accepted.
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        throw EReadError(QStringLiteral("Целое значение %1 вне допустимого диапазона").arg(value));
    return int(value);
}

qint64 TReader::ReadInt64() {
    Operation op(*this);
    return ReadIntegerValue(TakeKind());
}

quint32 TReader::ReadUInt32() {
    Operation op(*this);
    const TValueType kind = TakeKind();
    const qint64 value = ReadIntegerValue(kind);
    // The shorter forms are signed, so their bits are reinterpreted: a stored -1 gives 4294967295.
    // A vaInt64 must hold the unsigned value itself, which is how WriteInteger stores numbers
    // above 2147483647.
    if (kind != vaInt64) return quint32(qint32(value));
    if (value < 0 || value > std::numeric_limits<quint32>::max())
        throw EReadError(QStringLiteral("Целое значение %1 вне допустимого диапазона").arg(value));
    return quint32(value);
}

bool TReader::ReadBoolean() {
    Operation op(*this);
    const TValueType kind = TakeKind();
    if (kind != vaTrue && kind != vaFalse) Invalid(kind);
    return kind == vaTrue;
}

QChar TReader::ReadChar() {
    Operation op(*this);
    const QString text = ReadString();
    // One UTF-16 unit is meant: a character that takes a surrogate pair is refused, as is an empty
    // string.
    if (text.size() != 1)
        throw EReadError(QStringLiteral("Недопустимое значение свойства: ожидался один символ"));
    return text[0];
}

QString TReader::ReadString() {
    Operation op(*this);
    return ReadStringValue(TakeKind());
}

// The bytes of the last item read at each of the first places of a list whose items repeat
// (TRepeatedItems: the documents of a catalog mostly repeat their parameters), from its list
// begin to its list end. Once an item has come twice in a row a copy of it is kept, where the
// list says a copy stands for it, and the next items of the same bytes are copied from it rather
// than read again.
//
// An item whose bytes differ (a parameter whose value changes from document to document)
// still mostly repeats its properties: the first properties of the item last read at each
// place are kept too, each with its bytes (name and value), the declared property they set and
// the value they set it to. A property of the same bytes at the same position of an item of
// the same class sets that value again, as reading it would, without decoding it. Properties
// of plain kinds only (neither objects, methods nor defined properties), and no array values.
struct TReader::RepeatedProperty {
    std::string bytes;
    const TClassInfo* info = nullptr;
    const TPropInfo* prop = nullptr; // nullptr: nothing kept
    Variant value;
};
struct TReader::RepeatedItem {
    std::string bytes;
    std::unique_ptr<TObject> item;
    bool copied = false; // whether `item` is a copy of the item read from `bytes`
    std::array<RepeatedProperty, 8> properties;
};

// A table of texts by their bytes, one entry a slot: a text that comes again finds the string
// made for it the first time, unless another text took the slot in between.
struct TReader::SharedTexts {
    static constexpr qint64 MaxSize = 40;
    struct Entry {
        QString text;
        // No text has this length, so an unused slot cannot match, not even for an empty text of
        // size 0.
        qint64 size = -1;
        char bytes[MaxSize];
    };
    std::array<Entry, 256> entries;

    std::array<RepeatedItem, 4> repeated;
    // ReadParams reserves room for this many items before it reads the next list.
    size_t itemCount = 0; // items of the list of repeated items read last

    // The classes of the objects whose properties were read last, with their information: a
    // stream mostly goes back and forth between a node class and an item class, and the look-up
    // costs as much as reading one of their properties.
    struct ClassMemo {
        const std::type_info* type = nullptr;
        const TClassInfo* info = nullptr;
    };
    std::array<ClassMemo, 2> classes;
    size_t nextClass = 0;

    static size_t Slot(const char* bytes, qint64 size) {
        quint32 hash = 2166136261u; // FNV-1a
        for (qint64 i = 0; i < size; ++i)
            hash = (hash ^ quint8(bytes[i])) * 16777619u;
        // Folds the four bytes of the hash into one, which gives an index from 0 to 255 for the
        // 256 entries.
        return (hash ^ (hash >> 8) ^ (hash >> 16) ^ (hash >> 24)) & 0xFF;
    }
};

// Marks the reading of collection items, whose short texts are shared.
class TReader::ItemTexts {
public:
    // A count and not a flag, since a collection item can hold a collection of its own and leaving
    // the inner one must not end the sharing.
    explicit ItemTexts(TReader& reader) : m_reader(reader) { ++m_reader.m_items; }
    ~ItemTexts() { --m_reader.m_items; }
    ItemTexts(const ItemTexts&) = delete;
    ItemTexts& operator=(const ItemTexts&) = delete;

private:
    TReader& m_reader;
};

QString TReader::ReadText1251(qint64 size) {
    QByteArray holder;
    const char* bytes = Span(size, holder);
    // Sharing is limited to short texts within collection items, where names and values tend to
    // recur; elsewhere the hash and the comparison would be paid for little.
    if (m_items > 0 && size <= SharedTexts::MaxSize) return SharedText1251(bytes, size);
    QString text(size, Qt::Uninitialized);
    Cp1251ToUtf16(bytes, size, reinterpret_cast<char16_t*>(text.data()));
    return text;
}

QString TReader::SharedText1251(const char* bytes, qint64 size) {
    if (!m_texts) m_texts = std::make_shared<SharedTexts>();
    SharedTexts::Entry& entry = m_texts->entries[SharedTexts::Slot(bytes, size)];
    // The slot says only that the hashes agree, so length and bytes decide. On a match the stored
    // string is returned, which shares its data under Qt's implicit sharing and allocates nothing.
    if (entry.size == size && std::memcmp(entry.bytes, bytes, size_t(size)) == 0) return entry.text;
    QString text(size, Qt::Uninitialized);
    Cp1251ToUtf16(bytes, size, reinterpret_cast<char16_t*>(text.data()));
    entry.text = text;
    entry.size = size;
    std::memcpy(entry.bytes, bytes, size_t(size));
    return text;
}

// The view refers to the window or to `holder`, so it is valid while both stay unchanged. Nothing
// is decoded yet, which lets look-ups compare raw bytes first.
QByteArrayView TReader::ReadNameBytes(QByteArray& holder) {
    char length;
    Take(&length, 1);
    const qint64 size = quint8(length);
    return QByteArrayView(Span(size, holder), size);
}

// Decodes into the caller's array, so the result survives the local holder.
QStringView TReader::ReadName(char16_t (&name)[255]) {
    QByteArray holder;
    return Decoded(ReadNameBytes(holder), name);
}

QString TReader::ReadStringValue(TValueType kind) {
    switch (kind) {
    case vaString:
    case vaIdent: {
        char length;
        Take(&length, 1);
        return ReadText1251(quint8(length));
    }
    case vaLString:
        return ReadText1251(ReadLength());
    case vaUTF8String: {
        const qint64 size = ReadLength();
        QByteArray holder;
        return QString::fromUtf8(Span(size, holder), size);
    }
    case vaWString: {
        const qint64 count = ReadLength();
        QByteArray holder;
        // Doubling turns units into bytes. Span then checks the total, so the string below is not
        // allocated for a length the data cannot fill.
        const char* bytes = Span(count * 2, holder);
        QString text(count, Qt::Uninitialized);
        for (qint64 i = 0; i < count; ++i)
            text[i] = QChar(FromLE<quint16>(bytes + 2 * i));
        return text;
    }
    default:
        Invalid(kind);
    }
}

// Consumes a string only if it equals `text`; on false nothing has been read and the caller can
// read the value in the usual way. False does not prove a difference: without a window, with
// another string kind or with text beyond ASCII the answer is also false.
bool TReader::ReadStringIf(QStringView text) {
    Operation op(*this);
    if (!Windowed() || m_end - m_cur < 2 + text.size() || m_cur[0] != char(vaString) ||
        quint8(m_cur[1]) != text.size())
        return false;
    const char* bytes = m_cur + 2;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i].unicode() >= 0x80 || text[i].unicode() != quint8(bytes[i])) return false;
    m_cur = bytes + text.size();
    return true;
}

// The inverse of the short forms in WriteIdent: it gives the text for kinds that stand for a name
// and refuses the rest.
QString TReader::KindIdent(TValueType kind) const {
    switch (kind) {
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

QString TReader::ReadIdent() {
    Operation op(*this);
    const TValueType kind = TakeKind();
    return kind == vaIdent ? ReadStr() : KindIdent(kind);
}

QString TReader::ReadStr() {
    Operation op(*this);
    char length;
    Take(&length, 1);
    return ReadText1251(quint8(length));
}

double TReader::ReadFloat() {
    Operation op(*this);
    return ReadFloatValue(TakeKind());
}

// Accepts each numeric kind, integers included, so a property whose type has changed from integer
// to float can still read an old stream.
double TReader::ReadFloatValue(TValueType kind) {
    char bytes[10];
    switch (kind) {
    case vaExtended:
        Take(bytes, 10);
        return double(ExtendedFromBytes(bytes));
    case vaDouble:
    case vaDate: {
        Take(bytes, 8);
        const quint64 bits = FromLE<quint64>(bytes);
        double value;
        // The bits are put in native byte order as an integer first and then copied, since
        // converting the integer would give its numeric value instead.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    case vaSingle: {
        Take(bytes, 4);
        const quint32 bits = FromLE<quint32>(bytes);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    case vaCurrency:
        Take(bytes, 8);
        return double(FromLE<qint64>(bytes)) / 10000.0;
    default:
        return double(ReadIntegerValue(kind));
    }
}

qint64 TReader::ReadCurrency() {
    Operation op(*this);
    return ReadCurrencyValue(TakeKind());
}

qint64 TReader::ReadCurrencyValue(TValueType kind) {
    // A currency value is taken as its scaled integer and stays exact; other numeric kinds pass
    // through a double and are scaled afterwards.
    if (kind == vaCurrency) {
        char bytes[8];
        Take(bytes, 8);
        return FromLE<qint64>(bytes);
    }
    return Variant::FromCurrency(ReadFloatValue(kind)).ToCurrencyScaled();
}

QByteArray TReader::ReadBinary() {
    Operation op(*this);
    Expect(vaBinary);
    return ReadBytes(ReadLength());
}

quint64 TReader::ReadSet(const TTypeInfo& setType) {
    Operation op(*this);
    Expect(vaSet);
    quint64 bits = 0;
    for (;;) {
        char16_t buffer[255];
        const QStringView name = ReadName(buffer);
        // The empty name closes the set, so an empty set is just the kind byte and one zero byte.
        if (name.isEmpty()) return bits;
        const int bit = setType.EnumValue(name);
        // The mask has 64 bits, so an element beyond that is refused along with an unknown name. A
        // name that occurs twice sets the same bit again and does no harm.
        if (bit < 0 || bit >= 64)
            throw EReadError(
                QStringLiteral("Недопустимое значение множества %1: %2").arg(setType.Name, name.toString()));
        bits |= quint64(1) << bit;
    }
}

Variant TReader::ReadVariant() {
    Operation op(*this);
    return ReadVariantValue(TakeKind());
}

// Restores a variant of the type that the kind implies. The byte has already been taken, so the
// caller can look at it before choosing how to read on.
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
    // Stays a 64-bit variant, whereas the three shorter kinds become int.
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
    // WriteVariant writes an identifier only for a Null inside a list, so no other name is
    // accepted as a value.
    case vaIdent: {
        char16_t buffer[255];
        if (ReadName(buffer).compare(u"Null", Qt::CaseInsensitive) != 0) Invalid(kind);
        return Variant::Null();
    }
    case vaList: {
        // Raised before the elements are read, as each may be a list that comes back through here.
        Nesting level(*this);
        std::vector<Variant> items;
        while (!AtListEnd())
            items.push_back(ReadVariant());
        Expect(vaNull);
        return Variant::ArrayOf(items);
    }
    default:
        Invalid(kind);
    }
}

// Passes over one whole value, nested ones included. It has to follow each layout exactly: a
// miscounted byte would make the next name be read from the middle of a value.
void TReader::SkipValue() {
    Operation op(*this);
    const TValueType kind = TakeKind();
    QByteArray holder;
    switch (kind) {
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil:
        return;
    case vaList: {
        Nesting level(*this);
        while (!AtListEnd())
            SkipValue();
        return Expect(vaNull);
    }
    case vaInt8:
    case vaInt16:
    case vaInt32:
    case vaInt64:
        ReadIntegerValue(kind);
        return;
    case vaExtended:
        Span(10, holder);
        return;
    case vaString:
    case vaIdent: {
        char length;
        Take(&length, 1);
        Span(quint8(length), holder);
        return;
    }
    case vaBinary:
    case vaLString:
    case vaUTF8String:
        Span(ReadLength(), holder);
        return;
    case vaWString:
        Span(ReadLength() * 2, holder);
        return;
    case vaSet:
        // Reads names up to the empty one that ends the set; the loop header does all the work.
        for (char16_t buffer[255]; !ReadName(buffer).isEmpty();) {
        }
        return;
    case vaCollection: {
        Nesting level(*this);
        // The same layout as in ReadItems: an optional integer, then a list of names and values
        // for each item. Names are read without a kind byte, the values by recursion.
        while (!AtListEnd()) {
            const TValueType next = PeekKind();
            if (next == vaInt8 || next == vaInt16 || next == vaInt32) ReadInteger();
            Expect(vaList);
            while (!AtListEnd()) {
                char16_t buffer[255];
                ReadName(buffer);
                SkipValue();
            }
            Expect(vaNull);
        }
        return Expect(vaNull);
    }
    case vaSingle:
        Span(4, holder);
        return;
    case vaCurrency:
    case vaDate:
    case vaDouble:
        Span(8, holder);
        return;
    default:
        Invalid(kind);
    }
}

// Reads a collection's items through `add`. With `repeated`, an item equal to the one remembered
// at its place is copied instead, and its first properties can be set from remembered values. A
// device without a window gets plain reading, since the comparisons need the bytes in place.
void TReader::ReadItems(const std::function<TObject&()>& add, const TRepeatedItems* repeated) {
    Expect(vaCollection);
    Nesting level(*this);
    ItemTexts texts(*this);
    size_t place = 0;
    for (; !AtListEnd(); ++place) {
        const TValueType next = PeekKind();
        if (next == vaInt8 || next == vaInt16 || next == vaInt32) ReadInteger(); // the item's order
        TObject* added = nullptr;
        if (repeated && CopyRepeatedItem(*repeated, place, added)) continue;
        // Marked after the order number and before the list begin, so the remembered bytes cover
        // the item alone and match even where the order differs.
        const char* begin = m_window ? m_cur : nullptr;
        Expect(vaList);
        // CopyRepeatedItem may have added the item before finding that it could not be copied
        // into; adding again would leave an empty one in the list.
        TObject& item = added ? *added : add();
        const TClassInfo* info = InfoOf(item);
        RepeatedItem* memo = repeated && begin ? RememberedItem(place) : nullptr;
        for (size_t position = 0; !AtListEnd(); ++position) {
            if (memo && position < memo->properties.size())
                ReadRepeatedProperty(item, info, memo->properties[position]);
            else
                ReadPropertyOf(item, info);
        }
        Expect(vaNull);
        if (memo) RememberItem(*repeated, item, *memo, begin);
    }
    Expect(vaNull);
    if (repeated && m_texts) m_texts->itemCount = place;
}

TReader::RepeatedItem* TReader::RememberedItem(size_t place) {
    // Places beyond the remembered ones get nullptr and are read in the ordinary way.
    if (!m_texts || place >= m_texts->repeated.size()) return nullptr;
    return &m_texts->repeated[place];
}

// True when the next bytes are those the item copied at `place` was read from: the item is added
// to `params` as a copy of it and the bytes are passed. A list of another item class gets its
// item added (`added`) to be read from the bytes as any item is.
bool TReader::CopyRepeatedItem(const TRepeatedItems& repeated, size_t place, TObject*& added) {
    const RepeatedItem* remembered = m_window ? RememberedItem(place) : nullptr;
    if (!remembered) return false;
    const RepeatedItem& memo = *remembered;
    // The remaining length is compared first, so memcmp cannot run past the end of the window.
    if (!memo.copied || qint64(memo.bytes.size()) > m_end - m_cur ||
        std::memcmp(memo.bytes.data(), m_cur, memo.bytes.size()) != 0)
        return false;
    TObject& item = repeated.Add();
    if (!repeated.Assign(item, *memo.item)) {
        added = &item;
        return false;
    }
    m_cur += memo.bytes.size();
    return true;
}

// A property of a parameter item at the position `memo` was kept for: set from the memo when its
// bytes are the memo's, else read, and kept when it is of a kind the memo keeps.
void TReader::ReadRepeatedProperty(TObject& item, const TClassInfo* info, RepeatedProperty& memo) {
    if (!m_window || !info) return ReadPropertyOf(item, info);
    const char* begin = m_cur;
    const qint64 size = qint64(memo.bytes.size());
    // The class information must match as well as the bytes, because the same name may be a
    // different property in another class.
    if (memo.prop && memo.info == info && size <= m_end - m_cur &&
        std::memcmp(memo.bytes.data(), m_cur, size_t(size)) == 0) {
        m_cur += size;
        return memo.prop->Set(item, memo.value);
    }
    // Cleared before reading, so that an exception or a property of an unsuitable kind does not
    // leave an entry with old contents that still looks valid.
    memo.prop = nullptr;
    QByteArray holder;
    const TPropInfo* prop = DeclaredProperty(*info, ReadNameBytes(holder));
    if (!prop || !prop->Set || !IsPlainKind(prop->Kind())) {
        // Goes back to the start of the name, because ReadPropertyOf reads the name itself.
        m_cur = begin;
        return ReadPropertyOf(item, info);
    }
    Variant value = ReadPlainValue(*prop);
    prop->Set(item, value);
    // An array is not kept, and without a window `begin` and the current position no longer mark a
    // stretch of bytes to copy.
    if (value.IsArray() || !m_window) return;
    memo.bytes.assign(begin, m_cur);
    memo.info = info;
    memo.prop = prop;
    memo.value = std::move(value);
}

void TReader::RememberItem(const TRepeatedItems& repeated, const TObject& item, RepeatedItem& memo,
                           const char* begin) {
    // A callback during the reading may have closed or moved the window, so `begin` is used only
    // if it still lies before the current position in it.
    if (!m_window || begin < m_begin || begin > m_cur) return;
    const std::string_view bytes(begin, size_t(m_cur - begin));
    if (bytes != memo.bytes) {
        // Most items that differ from the one before them never come again: only their bytes
        // are kept, and an item is copied once it comes twice.
        memo.bytes.assign(bytes);
        memo.copied = false;
        return;
    }
    // Reached when the same bytes come twice running. If Keep declines, `copied` stays false and
    // later equal items are read in full.
    memo.copied = repeated.Keep(item, memo.item);
}

void TReader::ReadCollection(TCollection& collection) {
    Operation op(*this);
    collection.BeginUpdate();
    try {
        // The stream replaces what the collection held; nothing is merged.
        collection.Clear();
        ReadItems([&]() -> TObject& { return *collection.Add(); });
    } catch (...) {
        // Balances BeginUpdate on failure as well, or the collection would stay locked in its
        // updating state.
        collection.EndUpdate();
        throw;
    }
    collection.EndUpdate();
}

void TReader::ReadParams(TParams& params) {
    Operation op(*this);
    params.Clear();
    // The lists of a catalog's documents mostly hold as many items as the list read before.
    if (m_texts) params.Reserve(int(m_texts->itemCount));
    const TRepeatedItems repeated = RepeatedParamsOf(params);
    ReadItems(repeated.Add, &repeated);
}

// Remembers the class information of two types, nullptr results included. A reader that has no
// table yet does the full look-up.
const TClassInfo* TReader::InfoOf(const TObject& instance) {
    if (!m_texts) return ClassInfoOf(instance);
    const std::type_info* type = &typeid(instance);
    for (const SharedTexts::ClassMemo& memo : m_texts->classes)
        if (memo.type == type) return memo.info;
    // The two entries are replaced in turn, so reading that alternates between two classes keeps
    // finding both.
    SharedTexts::ClassMemo& memo = m_texts->classes[m_texts->nextClass++ % m_texts->classes.size()];
    memo = {type, ClassInfoOf(instance)};
    return memo.info;
}

// Stops in front of the closing vaNull and leaves it for the caller, as ReadComponentBody shows.
void TReader::ReadProperties(TObject& instance) {
    Operation op(*this);
    const TClassInfo* info = InfoOf(instance);
    while (!AtListEnd())
        ReadPropertyOf(instance, info);
}

void TReader::ReadProperty(TObject& instance) {
    Operation op(*this);
    ReadPropertyOf(instance, ClassInfoOf(instance));
}

// The property of the class that a name read from the stream declares: the name as spelt first,
// then ignoring case; nullptr when the class declares none of that name.
const TPropInfo* TReader::DeclaredProperty(const TClassInfo& info, QByteArrayView bytes) {
    const auto& props = info.Properties();
    const qsizetype exact = ExactIndex(
        props, [](const TPropInfo* p) -> const QString& { return p->Name; }, bytes);
    if (exact >= 0) return props[size_t(exact)];
    char16_t buffer[255];
    return info.FindProperty(Decoded(bytes, buffer));
}

// `info` is the class information of `instance`, looked up once for all its properties.
void TReader::ReadPropertyOf(TObject& instance, const TClassInfo* info) {
    QByteArray holder;
    const QByteArrayView bytes = ReadNameBytes(holder);
    // Declared names hold no dot: a name the class declares is one of its own properties.
    if (const TPropInfo* prop = info ? DeclaredProperty(*info, bytes) : nullptr)
        return ReadPropValue(instance, *prop);
    char16_t buffer[255];
    const QStringView name = Decoded(bytes, buffer);
    if (!name.contains(u'.')) {
        const QString path = name.toString();
        return ReadDefinedProperty(instance, path, path);
    }
    const QString path = name.toString();
    const QStringList parts = path.split(u'.');
    TObject* object = &instance;
    // Goes through each part but the last: for "Font.Size" it fetches the object in Font and
    // leaves Size to be set on it. The objects on the way must already exist, as none is created
    // here.
    for (int i = 0; i + 1 < parts.size(); ++i) {
        const TPropInfo* prop = GetPropInfo(*object, parts[i]);
        object = prop ? GetObjectProp(*object, *prop) : nullptr;
        if (!object) throw EReadError(QStringLiteral("Свойство %1 не существует").arg(path));
    }
    if (const TPropInfo* prop = GetPropInfo(*object, parts.last())) return ReadPropValue(*object, *prop);
    // The short name is what the object knows, while the full path serves the error message.
    ReadDefinedProperty(*object, parts.last(), path);
}

// Finds the property by letting the object name its own: DefineProperties calls back into
// DefineProperty or DefineBinaryProperty, which compare each name with m_propName, read the value
// on a match and set m_propFound. An object that is not persistent has nothing to offer, so the
// result is an error.
void TReader::ReadDefinedProperty(TObject& object, const QString& name, const QString& path) {
    TPersistent* persistent = PersistentOf(object);
    m_propName = name;
    m_propFound = false;
    if (persistent) persistent->DefineProperties(*this);
    const bool found = m_propFound;
    m_propName.clear();
    m_propFound = false;
    if (!found) throw EReadError(QStringLiteral("Свойство %1 не существует").arg(path));
}

int TReader::ReadEnumValue(const TPropInfo& prop) {
    const TValueType kind = TakeKind();
    char16_t buffer[255];
    QString other;
    QStringView ident;
    if (kind == vaIdent) {
        QByteArray holder;
        const QByteArrayView bytes = ReadNameBytes(holder);
        const auto same = [](const QString& name) -> const QString& { return name; };
        const qsizetype exact = ExactIndex(prop.PropType->Names, same, bytes);
        // Names are stored in ordinal order, so the index found is the value.
        if (exact >= 0) return int(exact);
        ident = Decoded(bytes, buffer);
    } else {
        // True, False, nil and Null arrive as kinds without text. `other` keeps the string alive
        // for `ident`, which is just a view of it.
        ident = other = KindIdent(kind);
    }
    const int ordinal = prop.PropType->EnumValue(ident);
    if (ordinal < 0)
        throw EReadError(
            QStringLiteral("Недопустимое значение свойства %1: %2").arg(prop.Name, ident.toString()));
    return ordinal;
}

void TReader::ReadPropValue(TObject& instance, const TPropInfo& prop) {
    const TTypeInfo& type = *prop.PropType;
    // Method values cannot be bound to code here, so they are passed over and the reading goes on.
    if (type.Kind == TTypeKind::tkMethod) return SkipValue();
    if (type.Kind == TTypeKind::tkClass) {
        const TValueType next = PeekKind();
        if (next == vaCollection) {
            // Items go into the object the property already holds, so no setter is needed. When
            // that object is missing or of another class, control falls to the error below.
            TObject* object = GetObjectProp(instance, prop);
            if (auto* collection = dynamic_cast<TCollection*>(object)) return ReadCollection(*collection);
            if (auto* params = dynamic_cast<TParams*>(object)) return ReadParams(*params);
        } else if (next == vaNil && prop.Set) {
            TakeKind();
            return prop.Set(instance, Variant::FromObject(nullptr));
        } else if (next == vaIdent && prop.Set) {
            TakeKind();
            // The component named may come later in the stream, so the reference is only noted
            // here and Finish sets it.
            m_fixups.push_back({&instance, &prop, ReadStr()});
            return;
        }
        Invalid(TakeKind());
    }
    // Checked after the class kinds, because a collection in a property without a setter can still
    // be filled.
    if (!prop.Set) throw EReadError(QStringLiteral("Свойство %1 только для чтения").arg(prop.Name));
    if (!IsPlainKind(type.Kind)) return SkipValue();
    prop.Set(instance, ReadPlainValue(prop));
}

Variant TReader::ReadPlainValue(const TPropInfo& prop) {
    const TTypeInfo& type = *prop.PropType;
    switch (type.Kind) {
    case TTypeKind::tkInteger:
        return Variant(ReadInteger());
    case TTypeKind::tkInt64:
        return Variant(static_cast<long long>(ReadInt64()));
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
        return Variant(QString(ReadChar()));
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
    case TTypeKind::tkWString:
        return Variant(ReadStringValue(TakeKind()));
    case TTypeKind::tkEnumeration:
        return Variant(ReadEnumValue(prop));
    case TTypeKind::tkSet:
        return Variant(static_cast<long long>(ReadSet(type)));
    case TTypeKind::tkFloat:
        // Read through the scaled integer and divided once, so 12.5 stored as 125000 comes back as
        // 12.5.
        if (type.FloatType == TFloatType::ftCurr) return Variant(double(ReadCurrency()) / 10000.0);
        return Variant(ReadFloat());
    default: // tkVariant, the last of the plain kinds
        return ReadVariantValue(TakeKind());
    }
}

void TReader::ReadSignature() {
    Operation op(*this);
    char bytes[4];
    if (TakeUpTo(bytes, 4) != 4 || std::memcmp(bytes, Signature, 4) != 0)
        throw EReadError(QStringLiteral("Недопустимый формат потока компонента"));
}

void TReader::ReadComponentBody(TComponent& component, std::vector<TComponent*>& read) {
    component.SetState(csLoading | csReading, true);
    // Listed before its properties are read, so that a failure among them still lets ReadRootBody
    // clear this component's state.
    read.push_back(&component);
    ReadProperties(component);
    Expect(vaNull);
}

// Reads the children at one level and, by recursion, those below them. They are inserted into the
// root whatever their depth, which is what lets Finish find them there by name.
void TReader::ReadChildren(TComponent& root, std::vector<TComponent*>& read) {
    Nesting level(*this);
    while (!AtListEnd()) {
        QString name;
        TComponentPtr<TComponent> created = CreateComponent(ReadComponentHeader(name));
        created->SetName(name);
        TComponent* child = created.get();
        root.InsertComponent(child);
        // Ownership is given up only after the insertion: if InsertComponent throws, `created`
        // still destroys the child.
        created.release();
        ReadComponentBody(*child, read);
        ReadChildren(root, read);
    }
    Expect(vaNull);
}

void TReader::Finish(TComponent& root, const std::vector<TComponent*>& read) {
    for (const Fixup& f : m_fixups) {
        // The root counts as a target too, and case is ignored. A name that matches nothing leaves
        // the property as it was, without an error.
        TComponent* target =
            root.Name().compare(f.name, Qt::CaseInsensitive) == 0 ? &root : root.FindComponent(f.name);
        if (target) f.prop->Set(*f.instance, Variant::FromObject(target));
    }
    m_fixups.clear();
    // Runs after the references are set, so Loaded() can use them. Components come in reading
    // order, each parent before its children.
    for (TComponent* c : read) {
        c->SetState(csReading, false);
        c->Loaded();
    }
}

QString TReader::ReadComponentHeader(QString& name) {
    // Peeked and not taken, since without a prefix this byte is already the length of the class
    // name. A high half of F marks a prefix: F2 has bit 2 set, so an integer follows it.
    const TValueType prefix = PeekKind();
    if ((prefix & 0xF0) == 0xF0) {
        TakeKind();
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
        // Each component reached so far loses its loading flags, including the one that failed;
        // those that survive must not appear to be loading for ever.
        for (TComponent* c : read)
            c->SetState(csLoading | csReading, false);
        throw;
    }
    Finish(root, read);
}

void TReader::ReadRootComponent(TComponent& root) {
    Operation op(*this);
    ReadSignature();
    QString name;
    ReadComponentHeader(name); // the class name: the given instance is what is read into
    ReadRootBody(root, name);
}

// Creates the root from the class name in the stream. The pointer owns it while it is read, so an
// exception destroys it.
TComponentPtr<TComponent> TReader::ReadRootComponent() {
    Operation op(*this);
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
    // Released after the cast has succeeded, so an object of the wrong class is still destroyed by
    // `object`.
    object.release();
    return TComponentPtr<TComponent>(component);
}

void TReader::DefineProperty(const QString& name, const TReaderProc& readData, const TWriterProc&, bool) {
    // An object calls this for each property it defines; just the first whose name matches the one
    // sought reads from the stream, and the others return at once.
    if (m_propFound || !readData || name.compare(m_propName, Qt::CaseInsensitive) != 0) return;
    m_propFound = true;
    readData(*this);
}

void TReader::DefineBinaryProperty(const QString& name, const TStreamProc& readData, const TStreamProc&,
                                   bool) {
    if (m_propFound || !readData || name.compare(m_propName, Qt::CaseInsensitive) != 0) return;
    m_propFound = true;
    // The whole block is taken before the procedure sees it, so a procedure that reads too little
    // or stops early cannot put the stream out of step.
    QByteArray bytes = ReadBinary();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    readData(buffer);
}

void WriteComponentToStream(QIODevice& stream, const TComponent& component) {
    TWriter writer(stream);
    writer.WriteRootComponent(component);
}

// Reads into an existing instance and ignores the class name in the stream; the overload below
// uses that name to create the component.
void ReadComponentFromStream(QIODevice& stream, TComponent& instance) {
    TReader reader(stream);
    reader.ReadRootComponent(instance);
}

TComponentPtr<TComponent> ReadComponentFromStream(QIODevice& stream) {
    TReader reader(stream);
    return reader.ReadRootComponent();
}
