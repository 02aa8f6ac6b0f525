/*
 * Fixes the binary format of the component streaming classes by comparing written bytes with
 * literal ones and by reading them back. The small helpers run one read over a byte array; the
 * sample classes publish properties of many kinds, so that a whole component with items,
 * parameters and an owned child can make the trip. Most round trips write the result a second
 * time, since equal bytes show that nothing was lost or reordered. Later tests cover malformed
 * input, the position shared by reader and device, and records whose texts and items repeat.
 */
#include "corelib/Filer.h"
#include "corelib/Collections.h"
#include "corelib/QzParams.h"
#include "corelib/StringLists.h"
#include "support/SampleParams.h"
#include "support/StreamBytes.h"

#include <variant/Guid.h>
#include <variant/SysUtils.h>

#include <QBuffer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The bytes are taken by value because the buffer needs an array of its own that outlives the
// read. Besides returning the result, it fails the test if the read leaves bytes behind, so a
// value that is read too short is noticed here. The callback has to return something; callers that
// only fill an object return 0.
template <class F> auto ReadFrom(QByteArray bytes, F read) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TReader reader(buffer);
    auto value = read(reader);
    EXPECT_TRUE(buffer.atEnd()) << "bytes left after reading";
    return value;
}

// Gives the message of the failed read, or an empty string if nothing was thrown. EReadError is
// caught ahead of the general Exception, so another kind of error comes back marked with "other: "
// and the caller can tell the two apart. Unlike ReadFrom, it does not look at bytes left over.
std::string ReadError(QByteArray bytes, const std::function<void(TReader&)>& read) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TReader reader(buffer);
    try {
        read(reader);
    } catch (const EReadError& e) {
        return e.what();
    } catch (const Exception& e) {
        return std::string("other: ") + e.what();
    }
    return "";
}

QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}

// ---- classes with every kind of published property ----

enum class TShade { shLight, shDark, shNone };

const TTypeInfo& ShadeInfo() {
    // The position of a name is the ordinal it stands for, so the order must follow TShade: shNone
    // is 2, the number given as the default of the Shade property.
    static const TTypeInfo t = EnumTypeInfo("TShade", {"shLight", "shDark", "shNone"});
    return t;
}
const TTypeInfo& MarksInfo() {
    // Name number i belongs to bit i of the integer holding the set: 0b101 is mkOne and mkThree,
    // 0b110 is mkTwo and mkThree.
    static const TTypeInfo t = SetTypeInfo("TMarks", {"mkOne", "mkTwo", "mkThree"});
    return t;
}

class TSampleItem : public TCollectionItem {
    VORNA_PERSISTENT(TSampleItem)
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& v) { m_caption = v; }
    int Width() const { return m_width; }
    void SetWidth(int v) { m_width = v; }

private:
    QString m_caption;
    // Must equal the Default(64) declared below. A width of 64 is left out of the stream, so the
    // reader ends up with whatever the constructor put here.
    int m_width = 64;
};

const TClassInfo& TSampleItem::StaticClass() {
    using T = TSampleItem;
    static const TClassInfo info =
        TClassBuilder<T>("TSampleItem", &TCollectionItem::StaticClass())
            .Creatable()
            .Property("Caption", TypeInfoOf<QString>(), &T::Caption, &T::SetCaption)
            .Property("Width", TypeInfoOf<int>(), &T::Width, &T::SetWidth)
            .Default(64)
            .Build();
    return info;
}

class TSample : public TComponent {
    VORNA_PERSISTENT(TSample)

    TSample() : m_items(this, TSampleItem::StaticClass()), m_params(this) {}

    QString Text() const { return m_text; }
    void SetText(const QString& v) { m_text = v; }
    int Number() const { return m_number; }
    void SetNumber(int v) { m_number = v; }
    qint64 Big() const { return m_big; }
    void SetBig(qint64 v) { m_big = v; }
    double Ratio() const { return m_ratio; }
    void SetRatio(double v) { m_ratio = v; }
    float Small() const { return m_small; }
    void SetSmall(float v) { m_small = v; }
    double When() const { return m_when; }
    void SetWhen(double v) { m_when = v; }
    double Price() const { return m_price; }
    void SetPrice(double v) { m_price = v; }
    bool Flag() const { return m_flag; }
    void SetFlag(bool v) { m_flag = v; }
    TShade Shade() const { return m_shade; }
    void SetShade(TShade v) { m_shade = v; }
    int Marks() const { return m_marks; }
    void SetMarks(int v) { m_marks = v; }
    QChar Letter() const { return m_letter; }
    void SetLetter(QChar v) { m_letter = v; }
    Variant Value() const { return m_value; }
    void SetValue(const Variant& v) { m_value = v; }
    // Lines, Items and Params have getters only: the stream fills the object already there instead
    // of assigning a new one. The getters are const like those of the other properties, hence the
    // cast, and the sample keeps ownership of what they return.
    TStringList* Lines() const { return const_cast<TStringList*>(&m_lines); }
    TOwnedCollection* Items() const { return const_cast<TOwnedCollection*>(&m_items); }
    TQzParams* Params() const { return const_cast<TQzParams*>(&m_params); }
    TComponent* Link() const { return m_link; }
    // Keeps a bare pointer and takes no ownership; in the stream test it points to a component
    // that the sample itself holds.
    void SetLink(TComponent* v) { m_link = v; }
    bool IsHiddenStored() const { return m_storeHidden; }
    int Hidden() const { return m_hidden; }
    void SetHidden(int v) { m_hidden = v; }

    TGUID Id;
    QByteArray Blob;
    bool m_storeHidden = false;
    int LoadedCalls = 0;

    // The inherited work comes first; the counter then lets a test see that loading was finished
    // exactly once.
    void Loaded() override {
        TComponent::Loaded();
        ++LoadedCalls;
    }
    // Hands over the components the sample holds, in index order, so that they can be written
    // nested inside it. The second parameter is not used.
    void GetChildren(const std::function<void(TComponent*)>& proc, const TComponent*) const override {
        for (int i = 0; i < ComponentCount(); ++i)
            proc(Components(i));
    }
    // One function serves both directions: each entry gives a name, a reader, a writer and whether
    // there is anything to write. Id goes out as 16 raw bytes with no kind byte or length, so both
    // callbacks must agree on the 16. Blob gets a device instead, and readAll takes everything
    // that device offers.
    void DefineProperties(TFiler& filer) override {
        filer.DefineProperty(
            "Id", [this](TReader& r) { r.Read(&Id, 16); }, [this](TWriter& w) { w.Write(&Id, 16); },
            Id != GUID_NULL);
        filer.DefineBinaryProperty(
            "Blob", [this](QIODevice& s) { Blob = s.readAll(); }, [this](QIODevice& s) { s.write(Blob); },
            !Blob.isEmpty());
    }

private:
    QString m_text;
    int m_number = 0;
    qint64 m_big = 0;
    double m_ratio = 0;
    float m_small = 0;
    double m_when = 0;
    double m_price = 0;
    // Initial values and declared defaults have to agree: true matches Default(1) and shNone
    // matches Default(2). If they drifted apart, a property left out as default would come back
    // with a different value.
    bool m_flag = true;
    TShade m_shade = TShade::shNone;
    int m_marks = 0;
    QChar m_letter;
    Variant m_value;
    TStringList m_lines;
    TOwnedCollection m_items;
    TQzParams m_params;
    TComponent* m_link = nullptr;
    int m_hidden = 0;
};

const TClassInfo& TSample::StaticClass() {
    using T = TSample;
    // Default and Stored apply to the property named just before them. Text, Big, Ratio and others
    // declare no default, yet an empty or zero value of theirs is left out too, as the test of a
    // fresh sample shows. Stored hands the decision for Hidden to a method of the object.
    static const TClassInfo info =
        TClassBuilder<T>("TSample", &TComponent::StaticClass())
            .Creatable()
            .Property("Text", TypeInfoOf<QString>(), &T::Text, &T::SetText)
            .Property("Number", TypeInfoOf<int>(), &T::Number, &T::SetNumber)
            .Default(0)
            .Property("Big", TypeInfoOf<qint64>(), &T::Big, &T::SetBig)
            .Property("Ratio", TypeInfoOf<double>(), &T::Ratio, &T::SetRatio)
            .Property("Small", TypeInfoOf<float>(), &T::Small, &T::SetSmall)
            .Property("When", DateTimeTypeInfo(), &T::When, &T::SetWhen)
            .Property("Price", CurrencyTypeInfo(), &T::Price, &T::SetPrice)
            .Property("Flag", TypeInfoOf<bool>(), &T::Flag, &T::SetFlag)
            .Default(1)
            .Property("Shade", ShadeInfo(), &T::Shade, &T::SetShade)
            .Default(2)
            .Property("Marks", MarksInfo(), &T::Marks, &T::SetMarks)
            .Default(0)
            .Property("Letter", TypeInfoOf<QChar>(), &T::Letter, &T::SetLetter)
            .Default(0)
            .Property("Value", TypeInfoOf<Variant>(), &T::Value, &T::SetValue)
            .ReadOnly("Lines", ObjectTypeInfo(&TStringList::StaticClass()), &T::Lines)
            .ReadOnly("Items", ObjectTypeInfo(&TOwnedCollection::StaticClass()), &T::Items)
            .ReadOnly("Params", ObjectTypeInfo(), &T::Params)
            .Property("Link", ObjectTypeInfo(&TComponent::StaticClass()), &T::Link, &T::SetLink)
            .Property("Hidden", TypeInfoOf<int>(), &T::Hidden, &T::SetHidden)
            .Stored(&T::IsHiddenStored)
            .Build();
    return info;
}

// Registers in its constructor, so a function-local static of this type does it once per test
// function. The reader finds classes by the name in the stream; TComponent is listed as well
// because the child in the stream test is a plain one.
struct RegisterSample {
    RegisterSample() { RegisterClasses({&TSample::StaticClass(), &TComponent::StaticClass()}); }
};

// Produces six parameters: one from the shared helper, then Big, When, Rate, Empty and Unbound at
// indexes 1 to 5. Other tests rely on both the count and the order.
void FillParams(TQzParams& params) {
    AddParamWithEveryAttribute(params);
    TQzParam* b = params.CreateParamEx(TFieldType::ftLargeint, "Big", "", "", 0, TParamType::ptOutput);
    b->SetValue(Variant(static_cast<long long>(1) << 40));
    TQzParam* c = params.CreateParamEx(TFieldType::ftDateTime, "When", "", "", poHidden | poNotStored,
                                       TParamType::ptInputOutput);
    c->SetValue(Variant::FromDate(45000.25));
    TQzParam* d = params.CreateParamEx(TFieldType::ftFloat, "Rate", "", "", 0, TParamType::ptInput);
    d->SetValue(Variant(2.5));
    TQzParam* e = params.CreateParamEx(TFieldType::ftBoolean, "Empty", "", "", 0, TParamType::ptInput);
    // An explicit Null is a value that was set, while the parameter created next gets no value at
    // all; the round trip has to keep the two apart through Bound.
    e->SetValue(Variant::Null());
    params.CreateParamEx(TFieldType::ftString, "Unbound", "", "", 0, TParamType::ptUnknown);
}

} // namespace

TEST(Filer, IntegersTakeTheShortestKindAndReadBack) {
    // The first byte is the kind: 02 has one byte of data, 03 two, 04 four and 13 eight, all
    // little-endian and signed. 128 no longer fits a signed byte, so it becomes 03 80 00, and -129
    // becomes 03 7f ff. The cases sit on both sides of each limit.
    const struct {
        qint64 value;
        const char* bytes;
    } cases[] = {
        {0, "0200"},
        {-128, "0280"},
        {127, "027f"},
        {128, "038000"},
        {-129, "037fff"},
        {32767, "03ff7f"},
        {32768, "0400800000"},
        {-32769, "04ff7fffff"},
        {2147483647, "04ffffff7f"},
        {-2147483648LL, "0400000080"},
        {2147483648LL, "130000008000000000"},
        {1LL << 40, "130000000000010000"},
        {-(1LL << 40), "130000000000ffffff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const QByteArray bytes = Written([&](TWriter& w) { w.WriteInteger(c.value); });
        EXPECT_EQ(bytes.toHex(), QByteArray(c.bytes));
        EXPECT_EQ(ReadFrom(bytes, [](TReader& r) { return r.ReadInt64(); }), c.value);
        // ReadInt64 takes all four kinds, whereas ReadInteger must refuse a value beyond 32 bits
        // rather than cut it off.
        const bool fits = c.value >= -2147483648LL && c.value <= 2147483647;
        if (fits)
            EXPECT_EQ(ReadFrom(bytes, [](TReader& r) { return qint64(r.ReadInteger()); }), c.value);
        else
            EXPECT_NE(ReadError(bytes, [](TReader& r) { r.ReadInteger(); }).find("вне допустимого диапазона"),
                      std::string::npos);
    }
    // An unsigned 32-bit field: the top bit set needs kind 19 and reads back.
    const QByteArray version = Written([](TWriter& w) { w.WriteInteger(quint32(0x80000000u)); });
    EXPECT_EQ(quint8(version[0]), vaInt64);
    EXPECT_EQ(ReadFrom(version, [](TReader& r) { return r.ReadUInt32(); }), 0x80000000u);
    // A four-byte -1 is accepted as the unsigned value with the same bits, 0xFFFFFFFF. The
    // eight-byte value on the next line is 4294967296, one more than the field can hold, and is
    // refused.
    EXPECT_EQ(ReadFrom(Hex("04ffffffff"), [](TReader& r) { return r.ReadUInt32(); }), 0xFFFFFFFFu);
    EXPECT_FALSE(ReadError(Hex("130000000001000000"), [](TReader& r) { r.ReadUInt32(); }).empty());
}

TEST(Filer, TextsByLengthAndCodePage) {
    const QString s255(255, u'ж');
    const QString s256(256, u'a');
    // The writer picks the form by content. Text that fits code page 1251 uses kind 06 with a
    // one-byte length up to 255, then 0c with a four-byte length from 256 on. Other text goes out
    // as UTF-8 under kind 14, where the length counts bytes: two Japanese characters give 6. An
    // unpaired surrogate has no valid UTF-8 form and falls back to kind 12.
    const struct {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {"", Hex("0600")},
        {"Да", Hex("0602c4e0")},
        {s255, Hex("06ff") + QByteArray(255, char(0xE6))},
        {s256, Hex("0c00010000") + QByteArray(256, 'a')},
        {QString::fromUtf8("日本"), Hex("1406000000") + QString::fromUtf8("日本").toUtf8()},
        {QString::fromUtf8("Ёж €"), Hex("0604a8e620") + QByteArray(1, char(0x88))},
        {QString(QChar(0xD801)), Hex("120100000001d8")}, // an unpaired surrogate: UTF-16
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.left(10).toStdString());
        const QByteArray bytes = Written([&](TWriter& w) { w.WriteString(c.text); });
        EXPECT_EQ(bytes.toHex(), c.bytes.toHex());
        const QString back = ReadFrom(bytes, [](TReader& r) { return r.ReadString(); });
        EXPECT_EQ(back, c.text);
        // Writing the text that was read must choose the same form again.
        EXPECT_EQ(Written([&](TWriter& w) { w.WriteString(back); }), bytes);
    }
    // A wide string of older streams reads as well.
    EXPECT_EQ(ReadFrom(Hex("1202000000") + Hex("1f043004"), [](TReader& r) { return r.ReadString(); }).size(),
              2);
}

TEST(Filer, OtherValueKinds) {
    // Several kinds need no data: 09 and 08 are true and false, and the identifier "nil" shrinks
    // to the single byte 0d. Binary data has a four-byte length. A set is the list of its member
    // names closed by an empty name, and the empty list is just 01 00.
    const QByteArray bytes = Written([](TWriter& w) {
        w.WriteBoolean(true);
        w.WriteBoolean(false);
        w.WriteIdent("ftString");
        w.WriteIdent("nil");
        w.WriteFloat(1.5);
        w.WriteSingle(0.25f);
        w.WriteDate(45000.5);
        w.WriteCurrency(123456);
        w.WriteBinary(QByteArray("\x00\x01\x02", 3));
        w.WriteSet(0b101, MarksInfo());
        w.WriteListBegin();
        w.WriteListEnd();
    });
    EXPECT_EQ(bytes.toHex(), QByteArray("0908"
                                        "07086674537472696e67"
                                        "0d"
                                        "15000000000000f83f"
                                        "0f0000803e"
                                        "110000000010f9e540"
                                        "1040e2010000000000"
                                        "0a03000000000102"
                                        "0b056d6b4f6e65076d6b546872656500"
                                        "0100"));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TReader r(buffer);
    EXPECT_TRUE(r.ReadBoolean());
    EXPECT_FALSE(r.ReadBoolean());
    EXPECT_EQ(r.ReadIdent(), "ftString");
    EXPECT_EQ(r.ReadIdent(), "nil");
    EXPECT_EQ(r.ReadFloat(), 1.5);
    EXPECT_EQ(r.ReadSingle(), 0.25f);
    EXPECT_EQ(r.ReadDate(), 45000.5);
    // The currency calls take and return the raw integer: 123456 is 0x1E240, stored as 40 e2 01
    // and five zero bytes.
    EXPECT_EQ(r.ReadCurrency(), 123456);
    EXPECT_EQ(r.ReadBinary(), QByteArray("\x00\x01\x02", 3));
    EXPECT_EQ(r.ReadSet(MarksInfo()), 0b101u);
    r.ReadListBegin();
    // EndOfList only looks at the closing byte. ReadListEnd still has to consume it, or the buffer
    // would not be at its end below.
    EXPECT_TRUE(r.EndOfList());
    r.ReadListEnd();
    EXPECT_TRUE(buffer.atEnd());
    // An 80-bit float of an older stream: 1.0.
    EXPECT_EQ(ReadFrom(Hex("050000000000000080ff3f"), [](TReader& r) { return r.ReadFloat(); }), 1.0);
}

TEST(Filer, VariantsRoundTripByteExactly) {
    const Variant values[] = {
        Variant(),
        Variant::Null(),
        Variant(-5),
        Variant(static_cast<long long>(1) << 40),
        Variant(true),
        Variant(3.25),
        Variant(1.5f),
        Variant::FromDate(45000.75),
        Variant::FromCurrency(12.3456),
        Variant(QStringLiteral("Текст")),
        Variant::FromBytes(QByteArray("\x01\x00\xff", 3)),
        Variant::ArrayOf(
            {Variant(1), Variant::Null(), Variant(QStringLiteral("x")), Variant::ArrayOf({Variant(2)})}),
    };
    for (const Variant& v : values) {
        SCOPED_TRACE(VarTypeAsText(v.VarType()).toStdString());
        const QByteArray bytes = Written([&](TWriter& w) { w.WriteVariant(v); });
        const Variant back = ReadFrom(bytes, [](TReader& r) { return r.ReadVariant(); });
        EXPECT_EQ(Written([&](TWriter& w) { w.WriteVariant(back); }), bytes);
        // Arrays and 64-bit integers are held only to the byte comparison above; the stricter test
        // for an identical variant is made for the remaining types.
        if (!v.IsArray() && v.VarType() != varInt64) {
            EXPECT_TRUE(back.Identical(v));
        }
    }
    // A Null inside an array stays an element instead of ending the list.
    const Variant array = ReadFrom(Written([](TWriter& w) {
                                       w.WriteVariant(Variant::ArrayOf({Variant::Null(), Variant(7)}));
                                   }),
                                   [](TReader& r) { return r.ReadVariant(); });
    ASSERT_EQ(array.HighBound(), 1);
    EXPECT_TRUE(array.GetElement(0).IsNull());
    EXPECT_EQ(array.GetElement(1).ToInt(), 7);

    TObject object;
    // A variant that holds an object has no form in the stream, and the writer must say so with
    // its own exception type.
    EXPECT_THROW(Written([&](TWriter& w) { w.WriteVariant(Variant::FromObject(&object)); }), EWriteError);
}

TEST(Filer, ParamCollectionRoundTripsByteExactly) {
    TQzParams params;
    FillParams(params);
    const QByteArray bytes = Written([&](TWriter& w) { w.WriteParams(params); });
    ASSERT_EQ(quint8(bytes[0]), vaCollection);

    TQzParams back;
    // The list is deliberately not empty before reading. ReadParams has to replace what is there:
    // if it appended, the count and the bytes compared below would not match.
    back.CreateParamEx(TFieldType::ftString, "Old", "", "", 0, TParamType::ptInput);
    ReadFrom(bytes, [&](TReader& r) {
        r.ReadParams(back);
        return 0;
    });
    EXPECT_EQ(Written([&](TWriter& w) { w.WriteParams(back); }), bytes);
    ASSERT_EQ(back.Count(), params.Count());
    for (int i = 0; i < params.Count(); ++i) {
        const TQzParam& s = *params.Items(i);
        const TQzParam& t = *back.Items(i);
        SCOPED_TRACE(s.Name().toStdString());
        EXPECT_EQ(t.Name(), s.Name());
        EXPECT_EQ(t.DataType(), s.DataType());
        EXPECT_EQ(t.ParamType(), s.ParamType());
        EXPECT_EQ(t.Bound(), s.Bound());
        // A 64-bit integer need not come back as an identical variant, so it is excused here and
        // compared by value on the next line.
        EXPECT_TRUE(t.Value().Identical(s.Value()) || s.Value().VarType() == varInt64);
        EXPECT_EQ(t.Value(), s.Value());
        EXPECT_EQ(t.OwnDisplayName(), s.OwnDisplayName());
        EXPECT_EQ(t.GroupName(), s.GroupName());
        EXPECT_EQ(t.Options(), s.Options());
        EXPECT_EQ(t.Tag(), s.Tag());
        EXPECT_EQ(t.DictID(), s.DictID());
        EXPECT_EQ(t.DisplayValue(), s.DisplayValue());
        EXPECT_EQ(t.BindParamName(), s.BindParamName());
        EXPECT_EQ(t.EditMask(), s.EditMask());
    }
    // Defaults are not written: the unbound parameter is its data type, name and parameter type.
    TQzParams one;
    one.CreateParamEx(TFieldType::ftString, "A", "", "", 0, TParamType::ptInput);
    // 0e opens the collection and 01 an item. Each property is a length-prefixed name followed by
    // a value with its kind byte, 07 for an identifier and 06 for a string. The first 00 ends the
    // properties of the item, the second ends the collection.
    EXPECT_EQ(Written([&](TWriter& w) { w.WriteParams(one); }).toHex(),
              QByteArray("0e01"
                         "08446174615479706507086674537472696e67" // DataType = ftString
                         "044e616d65060141"                       // Name = 'A'
                         "09506172616d5479706507077074496e707574" // ParamType = ptInput
                         "00"
                         "00"));
}

TEST(Filer, PropertiesAndComponentStream) {
    static RegisterSample registered;
    TSample source;
    source.SetName("Sample1");
    source.SetText("Отчёт");
    source.SetNumber(-300);
    source.SetBig(1LL << 40);
    source.SetRatio(0.1);
    source.SetSmall(2.5f);
    source.SetWhen(45000.5);
    source.SetPrice(19.99);
    source.SetFlag(false);
    source.SetShade(TShade::shDark);
    source.SetMarks(0b110);
    source.SetLetter(u'Я');
    source.SetValue(Variant::ArrayOf({Variant(1), Variant(QStringLiteral("два"))}));
    source.Lines()->SetStrings({"first", "второй"});
    // The first item keeps the default width and the second an empty caption, so each leaves out a
    // different property.
    static_cast<TSampleItem*>(source.Items()->Add())->SetCaption("A");
    auto* wide = static_cast<TSampleItem*>(source.Items()->Add());
    wide->SetWidth(100);
    FillParams(*source.Params());
    source.Id = TGUID::Parse("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}");
    source.Blob = QByteArray("\x00\xff", 2);
    source.SetHidden(9); // its stored test says no
    auto* child = new TComponent(&source);
    child->SetName("Child");
    child->SetTag(5);
    // The link is among the properties of the sample, while the child comes after them in the
    // stream. Its target therefore does not exist yet when the property is read, and can only be
    // filled in once the child is there.
    source.SetLink(child);

    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    WriteComponentToStream(stream, source);
    const QByteArray bytes = stream.data();
    // After the signature come the class name and the component name, each with a one-byte length
    // and no kind byte.
    EXPECT_TRUE(bytes.startsWith("TPF0\x07TSample\x07Sample1"));
    // The search includes the length byte 06, so it looks for the property name as it would be
    // written, not for the bare word.
    EXPECT_FALSE(bytes.contains("\x06Hidden"));

    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    TComponentPtr<TComponent> read = ReadComponentFromStream(in);
    auto* back = dynamic_cast<TSample*>(read.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Name(), "Sample1");
    EXPECT_EQ(back->Text(), "Отчёт");
    EXPECT_EQ(back->Number(), -300);
    EXPECT_EQ(back->Big(), 1LL << 40);
    EXPECT_EQ(back->Ratio(), 0.1);
    EXPECT_EQ(back->Small(), 2.5f);
    EXPECT_EQ(back->When(), 45000.5);
    EXPECT_EQ(back->Price(), 19.99);
    EXPECT_FALSE(back->Flag());
    EXPECT_EQ(back->Shade(), TShade::shDark);
    EXPECT_EQ(back->Marks(), 0b110);
    EXPECT_EQ(back->Letter(), u'Я');
    EXPECT_EQ(back->Value().GetElement(1).ToString(), "два");
    EXPECT_EQ(back->Lines()->ToStringList(), QStringList({"first", "второй"}));
    ASSERT_EQ(back->Items()->Count(), 2);
    EXPECT_EQ(back->Items()->ItemAs<TSampleItem>(0)->Caption(), "A");
    EXPECT_EQ(back->Items()->ItemAs<TSampleItem>(1)->Width(), 100);
    EXPECT_EQ(back->Params()->Count(), 6);
    EXPECT_EQ(back->Id, source.Id);
    EXPECT_EQ(back->Blob, source.Blob);
    // The value 9 never reached the stream, so the new object still has the 0 from its
    // constructor.
    EXPECT_EQ(back->Hidden(), 0);
    ASSERT_EQ(back->ComponentCount(), 1);
    EXPECT_EQ(back->Components(0)->Tag(), 5);
    // The link must lead to the child that was just read, not to the one the source holds.
    EXPECT_EQ(back->Link(), back->Components(0));
    EXPECT_EQ(back->LoadedCalls, 1);
    EXPECT_FALSE(back->IsLoading());

    QBuffer again;
    again.open(QIODevice::WriteOnly);
    WriteComponentToStream(again, *back);
    // Equal bytes after a second writing also cover what the checks above do not compare one by
    // one, such as the values of the parameters.
    EXPECT_EQ(again.data(), bytes);

    // Reading into an existing instance.
    TSample target;
    // The first read left the buffer at its end, so it has to go back to the start before the same
    // bytes can fill another object.
    in.seek(0);
    ReadComponentFromStream(in, target);
    EXPECT_EQ(target.Text(), "Отчёт");
}

TEST(Filer, DefaultsAreNotWritten) {
    TSample fresh;
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    WriteComponentToStream(stream, fresh);
    // Only the two (empty) collections: every other property holds its default.
    static const char expected[] = "TPF0\x07TSample\x00"
                                   "\x05Items\x0e\x00"
                                   "\x06Params\x0e\x00"
                                   "\x00\x00";
    // The size is passed explicitly because the text contains zero bytes, at which a plain C
    // string would stop; the 1 taken off is the terminator of the literal.
    EXPECT_EQ(stream.data(), QByteArray(expected, sizeof expected - 1));
}

TEST(Filer, ComponentStreamErrors) {
    static RegisterSample registered;
    TSample source;
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    WriteComponentToStream(stream, source);
    QByteArray bytes = stream.data();

    auto readNew = [](QByteArray data) -> std::string {
        QBuffer in(&data);
        in.open(QIODevice::ReadOnly);
        try {
            ReadComponentFromStream(in);
        } catch (const Exception& e) {
            return e.what();
        }
        return "";
    };
    EXPECT_EQ(readNew("XPF0"), "Недопустимый формат потока компонента");
    QByteArray unknown = bytes;
    // The substitute has seven letters like the original, so the length byte in front stays right
    // and the read fails at the class lookup rather than on broken framing.
    unknown.replace("TSample", "TOthers");
    EXPECT_EQ(readNew(unknown), "Класс TOthers не найден");
    QByteArray property = bytes;
    // The last two bytes close the property list and the component list, so inserting before them
    // adds one more property at the end of the first. The seven bytes are the length 04, the name
    // and the integer 1 as 02 01.
    property.insert(property.size() - 2, QByteArray("\x04Nope\x02\x01", 7));
    EXPECT_EQ(readNew(property), "Свойство Nope не существует");
}

TEST(Filer, MalformedInputIsAnErrorNeverAnAllocation) {
    // Most entries promise more than they hold: 0605616263 announces five characters and has
    // three, and 0cffffff7f announces 2147483647 with one byte behind it. Lengths have to be
    // checked against the input before memory is reserved for them. The nested cases open lists or
    // collections that are never closed.
    const struct {
        const char* name;
        QByteArray bytes;
        std::function<void(TReader&)> read;
    } cases[] = {
        {"empty", QByteArray(), [](TReader& r) { r.ReadInteger(); }},
        {"truncated integer", Hex("0401"), [](TReader& r) { r.ReadInteger(); }},
        {"string past the end", Hex("0605616263"), [](TReader& r) { r.ReadString(); }},
        {"huge long string", Hex("0cffffff7f41"), [](TReader& r) { r.ReadString(); }},
        {"huge wide string", Hex("12ffffff7f41"), [](TReader& r) { r.ReadString(); }},
        {"huge binary", Hex("0afffffffe"), [](TReader& r) { r.ReadBinary(); }},
        {"wrong kind", Hex("0601"), [](TReader& r) { r.ReadInteger(); }},
        {"unknown kind", Hex("7f"), [](TReader& r) { r.SkipValue(); }},
        {"deep list", QByteArray(100, char(vaList)), [](TReader& r) { r.ReadVariant(); }},
        {"unended list", Hex("0102010201"), [](TReader& r) { r.SkipValue(); }},
        {"deep collection", QByteArray(200, char(vaCollection)), [](TReader& r) { r.SkipValue(); }},
        {"unknown set member", Hex("0b03787878"), [](TReader& r) { r.ReadSet(MarksInfo()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string error = ReadError(c.bytes, c.read);
        EXPECT_FALSE(error.empty());
        // Searching at position 0 only turns rfind into a "starts with" test, so the failure must
        // be an EReadError and not some other exception.
        EXPECT_EQ(error.rfind("other:", 0), std::string::npos) << error;
    }
}

namespace {

// A QBuffer whose class the reader does not know: it is read through the device calls.
class TOtherBuffer : public QBuffer {};

// Four values, then the bytes "xy".
QByteArray FourValuesAndRaw() {
    // The later tests rely on these sizes: the integer takes 3 bytes, the string 8, the identifier
    // 10 and the float 9. The values therefore end at 3, 11, 21 and 30, and the two raw bytes
    // carry neither kind nor length.
    return Written([](TWriter& w) {
        w.WriteInteger(300);
        w.WriteString("Раздел");
        w.WriteIdent("ftString");
        w.WriteFloat(1.5);
        w.Write("xy", 2);
    });
}

} // namespace

TEST(Filer, BetweenCallsTheDeviceSitsJustAfterWhatWasRead) {
    const QByteArray bytes = FourValuesAndRaw();
    QBuffer plain;
    TOtherBuffer other;
    // Both buffers go through the same steps, since the way the reader gets at the bytes must not
    // show in the position of the device.
    for (QBuffer* buffer : std::initializer_list<QBuffer*>{&plain, &other}) {
        SCOPED_TRACE(buffer == &plain ? "QBuffer" : "derived class");
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        TReader reader(*buffer);
        EXPECT_EQ(reader.ReadInteger(), 300);
        EXPECT_EQ(buffer->pos(), 3);
        char kind;
        ASSERT_TRUE(buffer->getChar(&kind)); // the device read between two calls
        EXPECT_EQ(kind, char(vaString));
        // Puts the byte back, because the reader needs the kind in front of the string it reads
        // next.
        buffer->ungetChar(kind);
        EXPECT_EQ(reader.ReadString(), "Раздел");
        EXPECT_EQ(reader.Position(), buffer->pos());
        // Ten bytes are the kind, the length and the eight letters of "ftString". The reader must
        // carry on from where the device was moved to, not from a position it remembers itself.
        buffer->seek(buffer->pos() + 10); // the identifier, skipped on the device
        EXPECT_EQ(reader.ReadFloat(), 1.5);
        EXPECT_EQ(reader.Stream().read(2), "xy");
        EXPECT_TRUE(buffer->atEnd());
        EXPECT_THROW(reader.ReadInteger(), EReadError);
    }
}

TEST(Filer, ReadersAndWritersInMemory) {
    const QByteArray bytes = FourValuesAndRaw();
    TReader reader(bytes);
    EXPECT_EQ(reader.ReadInteger(), 300);
    EXPECT_EQ(reader.ReadString(), "Раздел");
    EXPECT_EQ(reader.Position(), 11);
    QIODevice& device = reader.Stream(); // made over the bytes, at the reader's place
    // From here on device and reader share one position: the device starts at 11, and reading the
    // ten-byte identifier through the reader moves it to 21.
    EXPECT_EQ(device.pos(), 11);
    EXPECT_EQ(reader.ReadIdent(), "ftString");
    EXPECT_EQ(device.pos(), 21);
    EXPECT_EQ(reader.ReadFloat(), 1.5);
    EXPECT_EQ(device.read(2), "xy");

    // The bytes of a writer in memory are those a device gets; Clear starts again, and its device
    // goes on after what was written.
    TWriter writer;
    writer.WriteString("старое");
    writer.Clear();
    writer.WriteInteger(300);
    writer.WriteString("Раздел");
    writer.WriteIdent("ftString");
    writer.WriteFloat(1.5);
    // Bytes written through the device must land behind the values already written and show up in
    // Data.
    writer.Stream().write("xy", 2);
    EXPECT_EQ(writer.Data(), bytes);
    // Clearing has to work after the device has been used as well; nothing of the earlier content
    // may remain in front of the next value.
    writer.Clear();
    writer.WriteBoolean(true);
    EXPECT_EQ(writer.Data(), Hex("09"));

    // Errors name the same positions in memory as on a device.
    EXPECT_EQ(ReadError(Hex("0401"), [](TReader& r) { r.ReadInteger(); }), [] {
        TReader r(Hex("0401"));
        try {
            r.ReadInteger();
        } catch (const EReadError& e) {
            return std::string(e.what());
        }
        return std::string();
    }());
}

// Records read in place and the texts of their items, which a reading shares between records:
// every text reads back as written, whatever other texts came between (more texts than the
// table has room for, lengths around its limit, texts that differ in one byte or in length only).
TEST(Filer, RecordsAndTheirItemTextsReadBackAsWritten) {
    QStringList texts{"",
                      "p",
                      "pQzDB",
                      "pQzDB ",
                      "Период",
                      "main",
                      QString(40, u'я'),
                      QString(41, u'я'),
                      QString(40, u'a') + "b"};
    for (int i = 0; i < 600; ++i)
        texts << QStringLiteral("Параметр%1").arg(i);
    TWriter records;
    std::vector<std::vector<std::pair<QString, QString>>> written;
    for (int r = 0; r < 40; ++r) {
        TQzParams params;
        written.emplace_back();
        for (int k = 0; k < 20; ++k) {
            // The two strides spread names and values over 609 texts, so a text comes back in
            // different records and places. For r = 0 and k = 1 the name is entry 11, "Параметр2",
            // and the value entry 12, "Параметр3".
            const QString name = texts[(r * 37 + k * 11) % texts.size()];
            const QString value = texts[(r * 13 + k * 7 + 5) % texts.size()];
            TQzParam* p =
                params.CreateParamEx(TFieldType::ftString, name, value, name, 0, TParamType::ptInput);
            p->SetValue(Variant(value));
            written.back().emplace_back(name, value);
        }
        TWriter record;
        record.WriteParams(params);
        // Each record is preceded by its size in bytes, which the reading side passes straight on
        // to ReadRecord.
        records.WriteInteger(record.Data().size());
        records.Write(record.Data());
    }
    const QByteArray bytes = records.Data();
    for (bool inMemory : {true, false}) {
        SCOPED_TRACE(inMemory ? "in memory" : "on a device");
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        std::unique_ptr<TReader> reader =
            inMemory ? std::make_unique<TReader>(bytes) : std::make_unique<TReader>(buffer);
        for (const auto& items : written) {
            // The reader returned for a record counts positions from the start of that record and
            // ends with it. The outer reader moves past the whole record, as the check of its
            // final position confirms.
            TReader record = reader->ReadRecord(reader->ReadInteger());
            TQzParams back;
            record.ReadParams(back);
            EXPECT_EQ(record.Position(), record.Stream().size());
            ASSERT_EQ(back.Count(), int(items.size()));
            for (int k = 0; k < back.Count(); ++k) {
                EXPECT_EQ(back.Items(k)->Name(), items[size_t(k)].first);
                EXPECT_EQ(back.Items(k)->GroupName(), items[size_t(k)].first);
                EXPECT_EQ(back.Items(k)->OwnDisplayName(), items[size_t(k)].second);
                EXPECT_EQ(back.Items(k)->Value().ToString(), items[size_t(k)].second);
            }
        }
        EXPECT_EQ(reader->Position(), bytes.size());
    }
    // A record longer than what is left is refused before anything is read.
    TReader short_(Hex("0403000000"
                       "0000"));
    EXPECT_THROW(short_.ReadRecord(short_.ReadInteger()), EReadError);
}

// A parameter item whose bytes repeat those of an item read before at the same place of an
// earlier list is copied from it: every list reads back as a reader that read nothing before it
// reads it, whatever the lists before held (other values, other item classes, arrays), and a copy
// shares nothing that changing another list would change.
TEST(Filer, RepeatedParameterItemsReadAsIfReadAlone) {
    // Adds nothing to its base, so its items are written with the same bytes as those of TQzParam.
    // Only the class of the item tells them apart, which is what a copy made from equal bytes
    // could get wrong.
    struct TOtherParam : TQzParam {};
    struct TOtherParams : TQzParams {
        std::unique_ptr<TParam> CreateItem() override { return std::make_unique<TOtherParam>(); }
    };
    // Serves both families of lists: one that is a TQzParams gets the full set, while a plain
    // TParams gets two parameters made through its own interface.
    const auto filled = [](TParams& params) {
        if (auto* qz = dynamic_cast<TQzParams*>(&params)) return FillParams(*qz);
        params.CreateParam(TFieldType::ftString, "Name", TParamType::ptInput)
            ->SetValue(Variant(QStringLiteral("Иванов")));
        params.CreateParam(TFieldType::ftBoolean, "Empty", TParamType::ptInput)->SetValue(Variant::Null());
    };
    const auto withArray = [](TParams& params) {
        params.CreateParam(TFieldType::ftVariant, "List", TParamType::ptInput)
            ->SetValue(Variant::ArrayOf({Variant(1), Variant(QStringLiteral("два"))}));
    };
    struct List {
        const char* name;
        std::function<std::unique_ptr<TParams>()> make;
        std::function<void(TParams&)> fill;
    };
    const auto qz = [] { return std::make_unique<TQzParams>(); };
    // The order matters, because what a reader has seen before decides what it could copy. Equal
    // lists follow each other first, then single changes, then other item classes, and then the
    // full list once more. The check at the end needs entries 0 and 1 to stay equal.
    const std::vector<List> lists{
        {"every kind", qz, filled},
        {"every kind again", qz, filled},
        {"every kind a third time", qz, filled},
        {"first value changed", qz,
         [&](TParams& p) {
             filled(p);
             p.Items(0)->SetValue(Variant(QStringLiteral("Петров")));
         }},
        {"a value and a data type changed", qz,
         [&](TParams& p) {
             filled(p);
             p.Items(0)->SetValue(Variant(QStringLiteral("Сидоров")));
             // Index 3 is the parameter Rate, so the change lies in the middle of the list with
             // unchanged items before and after it.
             p.Items(3)->SetDataType(TFieldType::ftCurrency);
         }},
        {"an item less", qz,
         [&](TParams& p) {
             filled(p);
             // Removing the first item moves the others up by one, so known bytes turn up at a
             // different place.
             p.Delete(0);
         }},
        {"platform items", [] { return std::make_unique<TParams>(); }, filled},
        {"items of a derived class", [] { return std::make_unique<TOtherParams>(); }, filled},
        {"every kind after other classes", qz, filled},
        {"an array", qz, withArray},
        {"the array again", qz, withArray},
    };
    TWriter records;
    std::vector<QByteArray> written;
    for (const List& list : lists) {
        std::unique_ptr<TParams> params = list.make();
        list.fill(*params);
        TWriter record;
        record.WriteParams(*params);
        written.push_back(record.Data());
        records.WriteInteger(record.Data().size());
        records.Write(record.Data());
    }
    TReader reader(records.Data());
    std::vector<std::unique_ptr<TParams>> read;
    for (size_t i = 0; i < lists.size(); ++i) {
        SCOPED_TRACE(lists[i].name);
        TReader record = reader.ReadRecord(reader.ReadInteger());
        // The lists are kept until the test ends, so that the first can be changed while the
        // second is still there to compare.
        read.push_back(lists[i].make());
        record.ReadParams(*read.back());
        std::unique_ptr<TParams> alone = lists[i].make();
        // A fresh reader for this one list has nothing from earlier lists to draw on and so gives
        // the result to compare with.
        TReader(written[i]).ReadParams(*alone);
        ASSERT_EQ(read.back()->Count(), alone->Count());
        for (int k = 0; k < alone->Count(); ++k) {
            const TParam& item = *read.back()->Items(k);
            const TParam& itemAlone = *alone->Items(k);
            // Applied to references, typeid gives the actual class of the item, not the declared
            // TParam.
            EXPECT_EQ(typeid(item), typeid(itemAlone));
            EXPECT_TRUE(read.back()->Items(k)->Value().Identical(alone->Items(k)->Value()));
            EXPECT_EQ(read.back()->Items(k)->Bound(), alone->Items(k)->Bound());
        }
        EXPECT_EQ(Written([&](TWriter& w) { w.WriteParams(*read.back()); }), written[i]);
    }
    // Lists 0 and 1 hold equal items: changing those of the first leaves the second as read.
    read[0]->Items(0)->SetValue(Variant(QStringLiteral("Сидоров")));
    // Display values belong to the derived class; the cast holds because entry 0 was made as a
    // TQzParams.
    static_cast<TQzParams&>(*read[0]).Items(0)->SetDisplayValue(QStringLiteral("Сидоров С.С."));
    EXPECT_EQ(Written([&](TWriter& w) { w.WriteParams(*read[1]); }), written[1]);
}

// A text expected most of the time is passed without making a string; any other value, or the
// same text in another form, is left to be read.
TEST(Filer, ReadStringIfPassesOnlyThatShortText) {
    // The near misses each fail for a different reason: a length of 14 instead of 13, a last
    // letter that differs, the long string form, the identifier kind with the same letters, and
    // input that stops after three of 13 characters.
    const struct {
        const char* name;
        QByteArray bytes;
        bool passed;
    } cases[] = {
        {"the text", Written([](TWriter& w) { w.WriteString("TQzModuleNode"); }), true},
        {"a longer text", Written([](TWriter& w) { w.WriteString("TQzModuleNodes"); }), false},
        {"another letter", Written([](TWriter& w) { w.WriteString("TQzModuleNodf"); }), false},
        {"a long text", Written([](TWriter& w) { w.WriteString(QString(300, u'T')); }), false},
        {"an identifier", Written([](TWriter& w) { w.WriteIdent("TQzModuleNode"); }), false},
        {"broken off", Hex("060d54517a"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TReader reader(c.bytes);
        EXPECT_EQ(reader.ReadStringIf(u"TQzModuleNode"), c.passed);
        // On a match the reader stands behind the text. Otherwise it has not moved, not even for
        // the broken input, so the caller can still read the value in the ordinary way.
        EXPECT_EQ(reader.Position(), c.passed ? c.bytes.size() : 0);
    }
    const QByteArray cyrillic = Written([](TWriter& w) { w.WriteString(QStringLiteral("Узел")); });
    TReader reader(cyrillic);
    // False does not mean that the texts differ: this one is equal but contains Cyrillic letters.
    // A caller must then read the string and compare it, as the next line does.
    EXPECT_FALSE(reader.ReadStringIf(u"Узел"));
    EXPECT_EQ(reader.ReadString(), QStringLiteral("Узел"));
}

TEST(Filer, NamesReadIgnoringCase) {
    static RegisterSample registered;
    // "text", "SHADE" with "SHDARK", a set member "MKTWO", a parameter's "datatype" "FTINTEGER".
    TWriter w;
    // The stream is put together by hand, since the writer would use the declared spelling.
    // WriteStr puts out a bare length and text, as used for names, while WriteString and
    // WriteIdent add the kind byte of a value.
    w.WriteSignature();
    w.WriteStr("TSample");
    w.WriteStr("S1");
    w.WriteStr("text");
    w.WriteString("Да");
    w.WriteStr("SHADE");
    w.WriteIdent("SHDARK");
    w.WriteStr("marks");
    w.WriteValue(vaSet);
    w.WriteStr("MKTWO");
    // An empty name ends the set.
    w.WriteStr("");
    w.WriteStr("Params");
    w.WriteValue(vaCollection);
    // Opens the single item of the collection. Of the four list ends below, the first closes the
    // properties of this item and the second the collection.
    w.WriteListBegin();
    w.WriteStr("datatype");
    w.WriteIdent("FTINTEGER");
    w.WriteListEnd();
    w.WriteListEnd();
    w.WriteListEnd(); // the properties
    w.WriteListEnd(); // the components held
    const QByteArray bytes = w.Data();
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    TComponentPtr<TComponent> read = ReadComponentFromStream(in);
    auto* back = dynamic_cast<TSample*>(read.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Text(), "Да");
    EXPECT_EQ(back->Shade(), TShade::shDark);
    EXPECT_EQ(back->Marks(), 0b10);
    ASSERT_EQ(back->Params()->Count(), 1);
    EXPECT_EQ(back->Params()->Items(0)->DataType(), TFieldType::ftInteger);
}

TEST(Filer, ClassInformationAttachedAfterAnObjectWasSeen) {
    struct TPlain : TObject {
        int Size = 0;
    };
    // Static because the registration is given a reference to it, and the check below compares its
    // address.
    static const TClassInfo info = TClassBuilder<TPlain>("TPlain", nullptr)
                                       .Property(
                                           "Size", TypeInfoOf<int>(), [](const TPlain& p) { return p.Size; },
                                           [](TPlain& p, int v) { p.Size = v; })
                                       .Build();
    TPlain plain;
    // Asking before the registration is the point of the test: the answer "none" must not stick to
    // the class once its information has been attached.
    EXPECT_EQ(ClassInfoOf(plain), nullptr);
    EXPECT_EQ(PersistentOf(plain), nullptr);
    RegisterTypeClassInfo(typeid(TPlain), info);
    EXPECT_EQ(ClassInfoOf(plain), &info);
    plain.Size = 7;
    const QByteArray bytes = Written([&](TWriter& w) { w.WriteProperties(plain); });
    // WriteProperties puts out only the pairs of name and value: length 04, "Size", then the
    // integer 7 as 02 07. No closing zero follows.
    EXPECT_EQ(bytes, QByteArray("\x04Size\x02\x07", 7));
    TSampleItem item;
    EXPECT_EQ(ClassInfoOf(item), &TSampleItem::StaticClass());
    // A class derived from the streaming base classes is found without registration and is its own
    // persistent object, whereas the plain object above gave null.
    EXPECT_EQ(PersistentOf(item), &item);
}
