#pragma once
// The component filer: the tagged value encoding that catalog records, tree streams, collections
// and component streams are written in, with its writer (TWriter) and reader (TReader) on a
// QIODevice or on bytes in memory. The platform's numbering of value kinds is kept; every value
// is its kind byte followed by its data, integers and floats little-endian:
//
//   0  vaNull        -                       end of a list; a Null variant
//   1  vaList        values..., vaNull        a list (collection items, string lists, variant arrays)
//   2  vaInt8        1 byte                   integers are written in the shortest of 2, 3, 4, 19
//   3  vaInt16       2 bytes
//   4  vaInt32       4 bytes
//   5  vaExtended    10 bytes (80-bit)        read only (older streams); floats are written as 21
//   6  vaString      length byte, bytes       code page 1251, up to 255 bytes
//   7  vaIdent       length byte, bytes       an enumeration name or a component reference
//   8  vaFalse, 9 vaTrue                      Booleans
//   10 vaBinary      32-bit size, bytes       binary defined properties; byte-array variants
//   11 vaSet         names (length byte, bytes)..., empty name
//   12 vaLString     32-bit length, bytes     code page 1251, over 255 bytes
//   13 vaNil         -                        no object; an Empty variant
//   14 vaCollection  items..., vaNull         item: [order integer], vaList, properties, vaNull
//   15 vaSingle      4 bytes (IEEE single)
//   16 vaCurrency    8 bytes (value x 10000)
//   17 vaDate        8 bytes (IEEE double, days since 1899-12-30)
//   18 vaWString     32-bit count, UTF-16LE   a text UTF-8 cannot carry (unpaired surrogates)
//   19 vaInt64       8 bytes
//   20 vaUTF8String  32-bit length, UTF-8     a text with characters code page 1251 lacks
//   21 vaDouble      8 bytes (IEEE double)    every float that is not single, currency or date
//
// Texts: a text that code page 1251 holds is written as 6 (up to 255 bytes) or 12; any other
// as 20, or as 18 when UTF-8 cannot carry it. Readers of a text accept 6, 12, 18 and 20.
//
// Integers: ReadInteger takes kinds 2, 3 and 4 (and 19 holding a 32-bit value); a value that
// needs 64 bits is written as kind 19, and a field that may hold one is read back with
// ReadInt64 (or ReadUInt32 for an unsigned 32-bit field, which also takes 2, 3 and 4 as the
// bits of a 32-bit value), so that what is written always reads back.
//
// Variants (WriteVariant): Empty as vaNil, Null as vaNull, integers as integers, Boolean, the
// float kinds as 15, 16, 17 and 21, texts as texts, a byte array as vaBinary (read back with low
// bound 0), another one-dimensional array as a list of its elements (read back as an array of
// variants with low bound 0; a Null element is written as the identifier "Null", since vaNull ends
// the list). Other variants (objects, interfaces, errors, arrays of more dimensions) are refused.
//
// Property streaming (WriteProperties/ReadProperty): each stored published property (see
// IsStoredProp of PropertyTable.h) as its name (a length byte and the name; a property of an
// owned object as "Object.Property") and its value: ordinals as integers, enumerations as
// identifiers (Booleans as 8/9), sets as 11, collections and parameter lists as 14, a component
// as the identifier of its name (a reference, resolved among the root's components on reading),
// any other object as its own properties; then the defined properties
// (TPersistent::DefineProperties). Events are not streamed.
//
// Component streams: "TPF0", then the component: its class name and name (length byte and bytes
// each), its properties, vaNull, the components it holds (GetChildren) the same way, vaNull.
// Reading creates the classes registered by name (RegisterClass of PropertyTable.h).
//
// Readers trust nothing: every length is checked against the bytes left before anything is
// allocated, nesting is limited to 64 levels, and a malformed stream raises EReadError with a
// Russian text; it never reads as a default value.
//
// Devices. Between two calls of a reader or writer the device sits just after what was read or
// written, as if each value were read or written on its own; a reader on a QBuffer works on the
// buffer's bytes directly and moves the buffer's position once, when the call returns. A filer
// made on bytes in memory makes a device over them only when Stream() is asked for.

#include "corelib/Components.h"
#include "corelib/PropertyTable.h"

#include <variant/Exceptions.h>
#include <variant/Variant.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

class QBuffer;

// A file that cannot be created or opened.
VORNA_EXCEPTION(EFCreateError, EStreamError)
VORNA_EXCEPTION(EFOpenError, EStreamError)

class TCollection;
class TParams;

// How a list whose items mostly repeat the item read before at their place has them copied
// rather than read again (parameter lists: QzParamsReading.h). The reader knows nothing of the
// items' classes: these say which items a copy stands for and how one is made.
struct TRepeatedItems {
    // Adds an item to the list.
    std::function<TObject&()> Add;
    // Makes `kept` (anew where it is empty or of another class) a copy of `read`; false where a
    // copy would not be the item as read, which is then read again whenever it comes.
    std::function<bool(const TObject& read, std::unique_ptr<TObject>& kept)> Keep;
    // Makes `item`, just added, what `kept` is a copy of; false where it is of another class.
    std::function<bool(TObject& item, const TObject& kept)> Assign;
};
class TReader;
class TWriter;

enum TValueType : std::uint8_t {
    vaNull = 0,
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12,
    vaNil = 13,
    vaCollection = 14,
    vaSingle = 15,
    vaCurrency = 16,
    vaDate = 17,
    vaWString = 18,
    vaInt64 = 19,
    vaUTF8String = 20,
    vaDouble = 21
};

class TFiler {
public:
    using TReaderProc = std::function<void(TReader&)>;
    using TWriterProc = std::function<void(TWriter&)>;
    using TStreamProc = std::function<void(QIODevice&)>;

    explicit TFiler(QIODevice& stream) : m_stream(&stream) {}
    virtual ~TFiler() = default;
    TFiler(const TFiler&) = delete;
    TFiler& operator=(const TFiler&) = delete;

    // The device, positioned just after what the filer has read or written.
    virtual QIODevice& Stream() = 0;
    // The component being streamed at the top (component references are names among its
    // components).
    TComponent* Root() const noexcept { return m_root; }
    void SetRoot(TComponent* root) { m_root = root; }

    // A property streamed by the object itself. The writer calls `writeData` after the name when
    // `hasData`; the reader calls `readData` when it meets the name.
    virtual void DefineProperty(const QString& name, const TReaderProc& readData,
                                const TWriterProc& writeData, bool hasData) = 0;
    // The same for raw bytes, carried as vaBinary; the procedures see a buffer of just those bytes.
    virtual void DefineBinaryProperty(const QString& name, const TStreamProc& readData,
                                      const TStreamProc& writeData, bool hasData) = 0;

protected:
    TFiler() = default; // on bytes in memory

    QIODevice* m_stream = nullptr; // nullptr while a filer in memory has made no device
    TComponent* m_root = nullptr;
};

class TWriter : public TFiler {
public:
    explicit TWriter(QIODevice& stream) : TFiler(stream) {}
    // A writer into memory: Data() holds what it wrote, Clear() lets it start again.
    TWriter();
    ~TWriter() override;

    const QByteArray& Data() const;
    void Clear();
    QIODevice& Stream() override;

    // Raw bytes, no kind byte. A short write raises EWriteError "Ошибка записи потока".
    void Write(const void* data, qint64 size);
    void Write(const QByteArray& bytes) { Write(bytes.constData(), bytes.size()); }

    void WriteValue(TValueType value);
    void WriteListBegin() { WriteValue(vaList); }
    void WriteListEnd() { WriteValue(vaNull); }
    void WriteInteger(qint64 value);
    void WriteBoolean(bool value) { WriteValue(value ? vaTrue : vaFalse); }
    void WriteChar(QChar value) { WriteString(QString(value)); }
    void WriteString(const QString& value);
    // "False", "True", "nil" and "Null" (ignoring case) become their own kinds 8, 9, 13 and 0.
    void WriteIdent(const QString& ident);
    // A name: length byte and code page 1251 bytes, no kind byte; EWriteError over 255 bytes.
    void WriteStr(const QString& value);
    void WriteFloat(double value);
    void WriteSingle(float value);
    void WriteCurrency(qint64 scaled);
    void WriteDate(double value);
    void WriteBinary(const QByteArray& bytes);
    // The members of `bits` by the names of the set type (EWriteError for a bit without a name).
    void WriteSet(quint64 bits, const TTypeInfo& setType);
    // EWriteError "Тип вариантного значения %s не записывается в поток" for a variant without a form.
    void WriteVariant(const Variant& value);

    // vaCollection, each item's list of properties, vaNull.
    void WriteCollection(const TCollection& collection);
    void WriteParams(const TParams& params);
    // The stored properties of `instance` (no list end).
    void WriteProperties(const TObject& instance);
    void WriteProperty(const TObject& instance, const TPropInfo& prop);

    void WriteSignature();
    void WriteComponent(const TComponent& component);
    // "TPF0" and the component, which becomes the root.
    void WriteRootComponent(const TComponent& root);

    void DefineProperty(const QString& name, const TReaderProc& readData, const TWriterProc& writeData,
                        bool hasData) override;
    void DefineBinaryProperty(const QString& name, const TStreamProc& readData, const TStreamProc& writeData,
                              bool hasData) override;

private:
    void WritePropName(const QString& name);
    void WriteLength(qint64 length);
    void WriteVariant(const Variant& value, bool inList);
    void WriteItems(int count, const std::function<const TObject&(int)>& item);
    void WriteStoredProperty(const TObject& instance, const TPropInfo& prop);
    void WriteObjectProperty(const TPropInfo& prop, TObject& object);
    void WritePropertyValue(const TPropInfo& prop, const Variant& value);

    QString m_propPath; // "Object." while the properties of an owned object are written
    // A writer in memory: what it wrote is the first m_used bytes of m_data, which grows ahead
    // of them (a QByteArray appended to a few bytes at a time spends more on the append than on
    // the bytes).
    mutable QByteArray m_data;
    qsizetype m_used = 0;
    std::unique_ptr<QIODevice> m_own; // the device over m_data, once asked for
};

class TReader : public TFiler {
public:
    explicit TReader(QIODevice& stream);
    // A reader of bytes in memory (it keeps a shared copy of them).
    explicit TReader(const QByteArray& bytes);
    ~TReader() override;

    QIODevice& Stream() override;
    // Where the next value begins: the device's position, or the offset in the bytes in memory.
    qint64 Position() const;

    // Raw bytes; the stream must hold them all (EReadError "Ошибка чтения потока"). Bytes that
    // lie in memory before the reader are copied here, without a call: records are read field
    // by field.
    void Read(void* data, qint64 size) {
        if (m_window && size > 0 && size <= m_end - m_cur) {
            std::memcpy(data, m_cur, size_t(size));
            m_cur += size;
            return;
        }
        ReadThrough(data, size);
    }
    // `size` raw bytes, checked against what the stream holds before anything is allocated.
    QByteArray ReadBytes(qint64 size);
    // A reader of the next `size` bytes alone, checked as ReadBytes checks them. On bytes in memory
    // or a QBuffer it reads them where they lie (nothing copied), so they must outlive it.
    TReader ReadRecord(qint64 size);

    TValueType ReadValue();
    TValueType NextValue(); // without consuming it
    bool EndOfList() { return NextValue() == vaNull; }
    // Consumes a value of that kind, EReadError "Недопустимое значение свойства ..." otherwise.
    void CheckValue(TValueType value);
    void ReadListBegin() { CheckValue(vaList); }
    void ReadListEnd() { CheckValue(vaNull); }

    int ReadInteger();
    qint64 ReadInt64();
    quint32 ReadUInt32();
    bool ReadBoolean();
    QChar ReadChar();
    QString ReadString();
    // Reads the next value when it is `text` in the short form of a text (kind 6, one byte a
    // character) and answers true; else reads nothing and answers false. A reader that expects one
    // text most of the time (the class name of a tree's nodes) passes it without making a string.
    // Characters beyond ASCII never match here.
    bool ReadStringIf(QStringView text);
    // An identifier; kinds 8, 9, 13 and 0 read as "False", "True", "nil" and "Null".
    QString ReadIdent();
    QString ReadStr();
    // Any float kind, or an integer.
    double ReadFloat();
    float ReadSingle() { return float(ReadFloat()); }
    qint64 ReadCurrency(); // scaled by 10000
    double ReadDate() { return ReadFloat(); }
    QByteArray ReadBinary();
    quint64 ReadSet(const TTypeInfo& setType);
    Variant ReadVariant();
    // Skips one value of any kind.
    void SkipValue();

    // The kind byte 14 and the items; the collection is cleared first.
    void ReadCollection(TCollection& collection);
    void ReadParams(TParams& params);
    // Properties up to the end of their list (not consumed).
    void ReadProperties(TObject& instance);
    void ReadProperty(TObject& instance);

    // "TPF0" (EReadError "Недопустимый формат потока компонента" otherwise).
    void ReadSignature();
    // Reads a component stream into `root`, or into a new component of the class the stream
    // names. Component references are resolved among the root's components at the end, then
    // every component read gets Loaded.
    void ReadRootComponent(TComponent& root);
    TComponentPtr<TComponent> ReadRootComponent();

    void DefineProperty(const QString& name, const TReaderProc& readData, const TWriterProc& writeData,
                        bool hasData) override;
    void DefineBinaryProperty(const QString& name, const TStreamProc& readData, const TStreamProc& writeData,
                              bool hasData) override;

private:
    struct Fixup {
        TObject* instance;
        const TPropInfo* prop;
        QString name;
    };
    class Nesting;
    class Operation;
    class ItemTexts;
    struct SharedTexts;
    struct RepeatedItem;
    struct RepeatedProperty;

    // A record reader (ReadRecord), sharing the texts of the reader it came from.
    TReader(const QByteArray& bytes, std::shared_ptr<SharedTexts> texts);

    void ReadThrough(void* data, qint64 size); // Read on the device, or up to the end of the bytes
    // The bytes of a QBuffer (or in memory) are read directly while a call runs.
    bool Windowed() { return m_window || Reattach(); }
    bool Reattach(); // after Stream() within a call
    bool Attach();
    void Detach();
    void Take(void* data, qint64 size);
    qint64 TakeUpTo(void* data, qint64 size);
    char Peek();
    // ReadValue, NextValue, EndOfList and CheckValue inside a call.
    TValueType TakeKind();
    TValueType PeekKind() { return TValueType(quint8(Peek())); }
    bool AtListEnd() { return Peek() == char(vaNull); }
    void Expect(TValueType value);
    // `size` bytes in a row, checked against what is left: in the window, or read into `holder`.
    const char* Span(qint64 size, QByteArray& holder);
    [[noreturn]] void Truncated() const;
    [[noreturn]] void Invalid(TValueType found) const;
    QString KindIdent(TValueType kind) const; // the identifier kinds 8, 9, 13 and 0 stand for
    QString ReadText1251(qint64 size);
    QString SharedText1251(const char* bytes, qint64 size);
    QByteArrayView ReadNameBytes(QByteArray& holder);
    QStringView ReadName(char16_t (&name)[255]);
    int ReadEnumValue(const TPropInfo& prop);
    const TClassInfo* InfoOf(const TObject& instance); // ClassInfoOf, kept for the classes met last
    const TPropInfo* DeclaredProperty(const TClassInfo& info, QByteArrayView bytes);
    void ReadPropertyOf(TObject& instance, const TClassInfo* info);
    void ReadDefinedProperty(TObject& instance, const QString& name, const QString& path);
    qint64 ReadLength();
    qint64 ReadIntegerValue(TValueType kind);
    QString ReadStringValue(TValueType kind);
    double ReadFloatValue(TValueType kind);
    qint64 ReadCurrencyValue(TValueType kind);
    Variant ReadVariantValue(TValueType kind);
    void ReadPropValue(TObject& instance, const TPropInfo& prop);
    Variant ReadPlainValue(const TPropInfo& prop); // a property of a kind IsPlainKind admits
    QString ReadComponentHeader(QString& name);
    TComponentPtr<TComponent> CreateComponent(const QString& className);
    void ReadRootBody(TComponent& root, const QString& name);
    void ReadComponentBody(TComponent& component, std::vector<TComponent*>& read);
    void ReadChildren(TComponent& root, std::vector<TComponent*>& read);
    void Finish(TComponent& root, const std::vector<TComponent*>& read);
    // The items of a collection, added by `add`; with `repeated`, an item whose bytes repeat
    // those of the item read before at its place is copied from it.
    void ReadItems(const std::function<TObject&()>& add, const TRepeatedItems* repeated = nullptr);
    RepeatedItem* RememberedItem(size_t place); // nullptr beyond the places kept
    bool CopyRepeatedItem(const TRepeatedItems& repeated, size_t place, TObject*& added);
    void ReadRepeatedProperty(TObject& item, const TClassInfo* info, RepeatedProperty& memo);
    void RememberItem(const TRepeatedItems& repeated, const TObject& item, RepeatedItem& memo,
                      const char* begin);

    int m_depth = 0;
    QString m_propName; // the defined property looked for
    bool m_propFound = false;
    std::vector<Fixup> m_fixups;

    QBuffer* m_buffer = nullptr;    // the device when it is a plain QBuffer
    QByteArray m_bytes;             // a reader in memory: its bytes
    std::unique_ptr<QBuffer> m_own; // a reader in memory: the device over m_bytes, once asked for
    int m_operations = 0;           // calls running
    bool m_window = false;          // reading from m_begin..m_end at m_cur
    const char* m_begin = nullptr;
    const char* m_cur = nullptr;
    const char* m_end = nullptr;
    const char* m_attachedAt = nullptr;
    // Short texts of collection items (parameter names, display names, values) repeat item after
    // item: while items are read, each is made once per table and shared; an item of a list that
    // says how (TRepeatedItems) whose bytes repeat those of the item last read at its place is
    // copied from it, and a property
    // whose bytes repeat those of the property last read at its position is set to the value read
    // then. Records read by ReadRecord share the table of their reader.
    std::shared_ptr<SharedTexts> m_texts;
    int m_items = 0; // collection items being read
};

// The component stream of `component` into `stream`, and a component read from one (into
// `instance`, or a new one of the class the stream names).
void WriteComponentToStream(QIODevice& stream, const TComponent& component);
void ReadComponentFromStream(QIODevice& stream, TComponent& instance);
TComponentPtr<TComponent> ReadComponentFromStream(QIODevice& stream);
