#include "PacketChecksum.h"
#include "PacketCodec.h"
#include "dataset/ClientDataSet.h"
#include "dataset/DBErrors.h"
#include "support/DataSetFixture.h"
#include "variant/SysUtils.h"

#include <testing/AllocationCount.h>
#include <variant/TextBlocks.h>

#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <new>
#include <vector>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Pending changes of every kind on the fixture table: a modified record, an inserted one, a
// deleted one and an inserted-then-deleted one.
void MakeChanges(TClientDataSet& ds) {
    ds.First();
    ds.Edit();
    ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Иванова"));
    ds.FieldByName(QStringLiteral("PRICE"))->Clear();
    ds.Post();
    AddRow(ds, 4, QStringLiteral("Новый"));
    AddRow(ds, 5, QStringLiteral("Временный"));
    ds.Delete();
    ds.Locate(QStringLiteral("ID"), Variant(2));
    ds.Delete();
}

TEST(DataPacket, SavedAndReloadedDataSetIsTheSameInBothForms) {
    auto ds = MakeTable();
    MakeChanges(*ds);
    ASSERT_EQ(ds->ChangeCount(), 5);
    const QByteArray original = ds->DataPacket().ToBinary();
    const QByteArray delta = ds->DeltaPacket().ToBinary();

    QTemporaryDir dir;
    for (const char* name : {"table.cds", "table.xml"}) {
        const QString file = dir.filePath(QLatin1String(name));
        ds->SaveToFile(file);
        TClientDataSet back;
        back.LoadFromFile(file);
        EXPECT_EQ(back.DataPacket().ToBinary(), original) << name;
        EXPECT_EQ(back.DeltaPacket().ToBinary(), delta) << name;
        EXPECT_EQ(back.ChangeCount(), 5) << name;
        EXPECT_TRUE(back.FieldDefs() == ds->FieldDefs()) << name;
        // Values, nulls and the undo log survive: undoing everything gives the fixture back.
        while (back.UndoLastChange(false)) {
        }
        EXPECT_EQ(Names(back), (QStringList{QStringLiteral("Иванов"), QStringLiteral("Петров"),
                                            QStringLiteral("Сидоров")}));
        back.Locate(QStringLiteral("ID"), Variant(2));
        EXPECT_TRUE(back.FieldByName(QStringLiteral("QTY"))->IsNull());
        back.First();
        EXPECT_DOUBLE_EQ(back.FieldByName(QStringLiteral("PRICE"))->AsFloat(), 10.1);
    }
}

TEST(DataPacket, ValuesComeBackExactly) {
    auto ds = MakeTable();
    const TDataPacket p = ds->DataPacket();
    for (const QByteArray& bytes : {p.ToBinary(), p.ToXml()}) {
        const TDataPacket back = TDataPacket::FromBytes(bytes);
        ASSERT_EQ(back.Data.Rows.size(), p.Data.Rows.size());
        for (std::size_t r = 0; r < p.Data.Rows.size(); ++r)
            for (std::size_t c = 0; c < p.Data.Rows[r].Values.size(); ++c)
                EXPECT_TRUE(back.Data.Rows[r].Values[c].Identical(p.Data.Rows[r].Values[c]))
                    << "row " << r << " field " << p.Metadata->Fields[c].Name.toStdString();
        EXPECT_TRUE(*back.Metadata == *p.Metadata);
    }
    ds->Last();
    EXPECT_DOUBLE_EQ(ds->FieldByName(QStringLiteral("PRICE"))->AsFloat(), -1e-300);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NOTE"))->AsString(),
              QStringLiteral("Сидоров\r\nвторая строка\x01"));
}

TEST(DataPacket, NegativeZeroKeepsItsSignInTheXmlForm) {
    TDataPacket p = MakeTable()->DataPacket();
    std::size_t price = 0;
    while (p.Metadata->Fields[price].Name != QLatin1String("PRICE"))
        ++price;
    p.Data.Rows[0].Values[price] = Variant(-0.0);
    const Variant back = TDataPacket::FromXml(p.ToXml()).Data.Rows[0].Values[price];
    EXPECT_TRUE(back.Identical(p.Data.Rows[0].Values[price]));
    EXPECT_TRUE(std::signbit(back.ToDouble()));
}

// Byte arrays of one dimension travel as one run of bytes; those of more dimensions element by
// element, as the reader expects them (an empty one as well).
TEST(DataPacket, ByteArraysOfEveryShapeComeBack) {
    Variant table = Variant::CreateArray({{0, 2}, {1, 3}}, varByte);
    table.SetElement(std::vector<int>{1, 3}, Variant(std::uint8_t(7)));
    const struct {
        const char* name;
        Variant value;
    } cases[] = {
        {"bytes", Variant::FromBytes(QByteArray("\x00\x01\xff", 3), 1)},
        {"table", table},
        {"empty table", Variant::CreateArray({{0, 1}, {0, 0}}, varByte)},
    };
    for (const auto& c : cases) {
        TDataPacket p = MakeTable()->DataPacket();
        auto metadata = std::make_shared<TPacketMetadata>(*p.Metadata);
        metadata->SetProperty(QStringLiteral("P"), c.value);
        p.Metadata = metadata;
        for (const QByteArray& bytes : {p.ToBinary(), p.ToXml()}) {
            const TDataPacket back = TDataPacket::FromBytes(bytes);
            EXPECT_TRUE(back.Metadata->Property(QStringLiteral("P")).Identical(c.value)) << c.name;
            EXPECT_EQ(back.ToBinary(), p.ToBinary()) << c.name;
        }
    }
}

// `text` written into a packet as the length and bytes of its UTF-8, after bytes that a write
// before it would change, into room reserved to the byte, so that the address sanitizer sees a
// write past it.
void ExpectWrittenAsItsUtf8(const QString& text) {
    const QByteArray before(16, '\xAA');
    packet::Writer expected;
    expected.Raw(before.constData(), before.size());
    expected.Bytes(text.toUtf8());
    packet::Writer w;
    w.Reserve(expected.Size());
    w.Raw(before.constData(), before.size());
    w.Str(text);
    EXPECT_EQ(w.Buffer(), expected.Buffer()) << text.toStdString();
}

TEST(DataPacket, TextOfEveryKindIsWrittenAsItsUtf8) {
    // Units are written four, two or one at a time: every cut of a mixed text, long enough to
    // take the path of texts whose length may need two bytes, ends it at another place in those
    // steps.
    const QString mixed = Q("Ab жЁ1€xёЀ߿\u0080 ДлИнНаЯ — z🔑 конец, ") +
                          Q("абвгдежзийклмн 12345") + QChar(0xDC00);
    std::vector<QString> texts = {
        QString(),
        Q("plain"),
        Q("Контрагент № 7, €"),
        Q("ключ 🔑 в конце 🔑"),
        QString(QChar(0xD800)) + Q("одинокая половина"), // lone high surrogate
        Q("хвост") + QString(QChar(0xDC00)),             // lone low surrogate
        QString(200, QChar(0x0416)),                     // a length of two bytes
        QString(42, QChar(0x20AC)),                      // the longest text whose length
        QString(43, QChar(0x20AC)),                      //   surely fits in one byte, and one more
        QString(43, QLatin1Char('a')),
    };
    for (qsizetype size = 0; size <= mixed.size(); ++size)
        texts.push_back(mixed.first(size));
    for (const QString& text : texts)
        ExpectWrittenAsItsUtf8(text);
}

TEST(DataPacket, TextRunsAndOtherUnitsAtEveryPlaceAreWrittenAsTheirUtf8) {
    // Units are encoded eight at a time where they are all of one kind, by words where they
    // mix, and a text's last eight together where they are letters followed by ASCII: runs that
    // start and end at every place, through texts cut at every length on both sides of the
    // longest with a one-byte length, and every other kind of unit at every place of them.
    const QString ascii = Q("0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmn");
    const QString letters = Q("абвгдежзийклмнопрстуфхцчшщъыьэюяÀßÿ߿");
    std::vector<QString> texts;
    for (qsizetype lead = 0; lead <= 9; ++lead) {
        texts.push_back(QString(ascii.first(lead) + letters + ascii).first(48));
        texts.push_back(QString(letters.first(lead) + ascii.first(3) + letters + ascii).first(48));
    }
    const QChar others[] = {QChar(0x7F),   QChar(0x80),   QChar(0x7FF),  QChar(0x800), QChar(0xFFF),
                            QChar(0x20AC), QChar(0xFFFF), QChar(0xD800), QChar(0xDC00)};
    for (const QString& text : texts) {
        for (qsizetype size = 0; size <= text.size(); ++size)
            ExpectWrittenAsItsUtf8(text.first(size));
        for (qsizetype at = 0; at < text.size(); ++at)
            for (const QChar other : others) {
                QString changed = text;
                changed[at] = other;
                ExpectWrittenAsItsUtf8(changed);
                ExpectWrittenAsItsUtf8(changed.first(at + 1));
            }
    }
}

TEST(DataPacket, TextIsReadAsQtDecodesItsUtf8) {
    const QByteArray texts[] = {
        QByteArray(""),
        QByteArray("plain"),
        Q("Контрагент № 7, €").toUtf8(),
        Q("ключ 🔑 в конце 🔑").toUtf8(),
        QByteArray("\xEF\xBB\xBFс меткой порядка байтов"),
        QByteArray("\xC0\x80 overlong"),
        QByteArray("\xC1\xBF overlong"),
        QByteArray("\xD0 cut \xD0"),
        QByteArray("\x80 lone continuation"),
        QByteArray("\xED\xA0\x80 encoded surrogate"),
        QByteArray("\xFF\xFE"),
        QByteArray("cut at the end \xD0"),
    };
    for (const QByteArray& utf8 : texts) {
        packet::Writer w;
        w.Bytes(utf8);
        const QByteArray bytes = w.Buffer();
        packet::Reader r(bytes.constData(), bytes.size());
        const QString text = r.Str();
        const QString expected = QString::fromUtf8(utf8);
        EXPECT_EQ(text, expected) << utf8.toHex().toStdString();
        EXPECT_EQ(text.isNull(), expected.isNull()) << utf8.toHex().toStdString();
        EXPECT_EQ(r.Remaining(), 0);
    }
}

TEST(DataPacket, TheChecksumIsTheCrc32OfZlibAtEveryLengthAndAlignment) {
    // The CRC bit by bit, as the definition gives it.
    const auto reference = [](const char* data, qsizetype size) {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (qsizetype i = 0; i < size; ++i) {
            crc ^= std::uint8_t(data[i]);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    QByteArray bytes(5000, Qt::Uninitialized);
    std::uint32_t seed = 12345;
    for (char& c : bytes) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 23);
    }
    // Past each step of the folding: 16-byte lanes, 64-byte blocks, 128-byte blocks and 32-byte lanes
    // of the wide folding where the processor has it.
    for (qsizetype size : {0,   1,   15,  16,  17,  63,  64,  65,  79,  80,  127, 128,  129,
                           143, 144, 159, 160, 191, 192, 255, 256, 257, 383, 400, 1000, 4093})
        for (qsizetype offset = 0; offset < 4; ++offset)
            EXPECT_EQ(packet::Checksum(bytes.constData() + offset, size),
                      reference(bytes.constData() + offset, size))
                << size << " bytes from " << offset;
    EXPECT_EQ(packet::Checksum("123456789", 9), 0xCBF43926u); // the check value of the CRC
}

TEST(DataPacket, TextValuesShareBlocksYetEachIsAStringOfItsOwn) {
    // Enough short texts to fill several blocks, with the odd ones among them that take Qt's
    // decoder or a string of their own.
    std::vector<QByteArray> utf8;
    for (int i = 0; i < 3000; ++i)
        utf8.push_back(Q("Контрагент %1").arg(i).toUtf8());
    const QByteArray odd[] = {QByteArray(""),
                              QByteArray("\xC0\x80 overlong"),
                              QByteArray("cut \xD0"),
                              Q("ключ 🔑").toUtf8(),
                              Q("€").toUtf8(),
                              QByteArray(300, 'a'),
                              Q("%1").arg(QString(128, QChar(0x0416))).toUtf8()};
    for (std::size_t i = 0; i < std::size(odd); ++i)
        utf8.insert(utf8.begin() + std::ptrdiff_t(i * 400), odd[i]);
    packet::Writer w;
    for (const QByteArray& text : utf8)
        w.Bytes(text);
    const QByteArray bytes = w.Buffer();

    std::vector<QString> read;
    {
        TTextBlocks texts;
        packet::Reader r(bytes.constData(), bytes.size());
        for (std::size_t i = 0; i < utf8.size(); ++i)
            read.push_back(packet::ReadValue(r, packet::ValueForm::Text, texts).ToString());
        EXPECT_EQ(r.Remaining(), 0);
    }
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const QString expected = QString::fromUtf8(utf8[i]);
        ASSERT_EQ(read[i], expected) << i;
        EXPECT_EQ(read[i].isNull(), expected.isNull()) << i;
        EXPECT_EQ(read[i].utf16()[read[i].size()], 0) << i; // the terminating NUL of every string
    }

    // A changed copy leaves the text and its neighbours alone.
    QString copy = read[10];
    copy += Q(" и ещё");
    copy.prepend(Q("ещё "));
    EXPECT_EQ(copy, Q("ещё Контрагент 9 и ещё"));
    EXPECT_EQ(read[10], Q("Контрагент 9"));
    EXPECT_EQ(read[11], Q("Контрагент 10"));
    // The last text of a block, changed where it lies, outlives the others.
    QString last = read[20];
    read.clear();
    last += QString(200, QLatin1Char('x'));
    last.prepend(Q("начало "));
    EXPECT_EQ(last, Q("начало Контрагент 19") + QString(200, QLatin1Char('x')));
}

TEST(DataPacket, RowsWrittenOneByOneGiveTheBytesOfTheWholePacket) {
    auto meta = std::make_shared<TPacketMetadata>();
    meta->Fields = {{Q("ID"), TFieldType::ftInteger, 0, 0, faRequired, pfInUpdate | pfInWhere | pfInKey},
                    {Q("NAME"), TFieldType::ftString, 40},
                    {Q("AMOUNT"), TFieldType::ftBCD, 4, 18},
                    {Q("WHEN"), TFieldType::ftDateTime}};
    const auto row = [](int i) {
        return std::vector<Variant>{Variant(i), i % 3 == 0 ? Variant() : Variant(Q("Строка № %1").arg(i)),
                                    i % 4 == 0 ? Variant::Null()
                                               : Variant::FromCurrencyScaled(qint64(i) * 1234),
                                    Variant::FromDate(45000.0 + i / 7.0)};
    };
    // The count written ahead of the rows is the expected one until the rows are all there:
    // fewer or more rows, in fewer or more bytes, still give the same packet. 80000 rows pass the
    // size from which a packet not sized in advance moves to large blocks: with no estimate, with
    // one too small to reach that size, and with one past it (which then grows where it is).
    struct Case {
        std::size_t expected;
        int rows;
    } const cases[] = {{0, 0},         {3, 3},     {0, 200},      {200, 3},      {130, 130},
                       {20000, 20000}, {0, 80000}, {5000, 80000}, {45000, 80000}};
    for (const Case& c : cases) {
        packet::RowPacketWriter writer(meta, c.expected);
        packet::RowPacketWriter inPlace(meta, c.expected); // values the caller keeps
        TDataPacket whole;
        whole.Metadata = meta;
        for (int i = 1; i <= c.rows; ++i) {
            writer.Row(std::uint32_t(i), row(i));
            const std::vector<Variant> values = row(i);
            std::vector<const Variant*> refs;
            for (const Variant& v : values)
                refs.push_back(&v);
            inPlace.Row(std::uint32_t(i), refs);
            TPacketRow r;
            r.RowId = std::uint32_t(i);
            r.Values = row(i);
            whole.Data.Rows.push_back(std::move(r));
        }
        const QByteArray bytes = whole.ToBinary();
        EXPECT_EQ(writer.Finish(), bytes) << c.expected << " expected, " << c.rows << " written";
        EXPECT_EQ(inPlace.Finish(), bytes) << c.expected << " expected, " << c.rows << " written";
    }
}

// Texts handed over as their UTF-8 bytes are copied as they are, at every length a short text
// has and past it, from bytes that end where the text does: the packet is the one the same
// texts make as strings.
TEST(DataPacket, TextsGivenAsUtf8OfEveryLengthGiveTheBytesOfTheStrings) {
    auto meta = std::make_shared<TPacketMetadata>();
    meta->Fields = {{Q("ID"), TFieldType::ftInteger}, {Q("NAME"), TFieldType::ftString, 200}};
    packet::RowPacketWriter writer(meta, 0);
    TDataPacket whole;
    whole.Metadata = meta;
    const std::string letters = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int size = 0; size <= 140; ++size) {
        // A block of its own for each text, so that a read past its end is caught.
        const auto bytes = std::make_unique<char[]>(std::size_t(size) + 1);
        for (int i = 0; i < size; ++i)
            bytes[std::size_t(i)] = letters[std::size_t(i + size) % letters.size()];
        const std::string_view text(bytes.get(), std::size_t(size));
        const Variant id(size), name(QString::fromUtf8(text.data(), size));
        const std::string_view noText;
        const Variant* values[] = {&id, &name};
        const std::string_view* texts[] = {&noText, &text};
        writer.Row(std::uint32_t(size + 1), values, texts);
        TPacketRow row;
        row.RowId = std::uint32_t(size + 1);
        row.Values = {id, name};
        whole.Data.Rows.push_back(std::move(row));
    }
    EXPECT_EQ(writer.Finish(), whole.ToBinary());
}

// Fields of every value form, more than eight of them (two bytes of null bitmap), with a nested
// dataset and an interface field, neither of which carries a value in a row.
std::shared_ptr<TPacketMetadata> EveryFormFields() {
    auto inner = std::make_shared<TPacketMetadata>();
    inner->Fields.push_back({Q("L"), TFieldType::ftInteger});
    auto meta = std::make_shared<TPacketMetadata>();
    meta->Fields = {{Q("S"), TFieldType::ftSmallint},
                    {Q("B"), TFieldType::ftLargeint},
                    {Q("F"), TFieldType::ftBoolean},
                    {Q("R"), TFieldType::ftFloat},
                    {Q("M"), TFieldType::ftBCD, 4, 18},
                    {Q("D"), TFieldType::ftDate},
                    {Q("V"), TFieldType::ftVariant},
                    {Q("W"), TFieldType::ftBlob},
                    {Q("N"), TFieldType::ftWideString, 300},
                    {Q("T"), TFieldType::ftDataSet, 0, 0, 0, DefaultProviderFlags, inner},
                    {Q("I"), TFieldType::ftInterface},
                    {Q("O"), TFieldType::ftMemo}};
    return meta;
}

// Rows that take every way of writing a value: values of the field's own type and of others,
// Null and Empty, texts short and long, of one to three bytes a unit, with surrogates paired and
// lone; a value given for the interface field is not written.
std::vector<Variant> EveryFormRow(int i) {
    const QString euros(43, QChar(0x20AC)); // 129 bytes: the length takes two
    const QString lone = QString(QChar(0xD800)) + Q("a");
    switch (i % 4) {
    case 0:
        return {Variant(7),
                Variant(-5000000000LL),
                Variant(true),
                Variant(2.5),
                Variant::FromCurrencyScaled(1234567),
                Variant::FromDate(45000.5),
                Variant::ArrayOf({Variant(1), Variant(Q("a"))}),
                Variant::FromBytes(QByteArray("\x00\x01\xff", 3)),
                Variant(Q("Контрагент %1").arg(i)),
                Variant(),
                Variant(3),
                Variant(euros)};
    case 1:
        return {Variant(Q("12")), Variant(3),       Variant(0),      Variant(4),
                Variant(2.25),    Variant(45000.0), Variant::Null(), Variant(Q("xyz")),
                Variant(42),      Variant::Null(),  Variant::Null(), Variant(lone)};
    case 2:
        return std::vector<Variant>(12, (i / 4) % 2 ? Variant::Null() : Variant());
    default:
        return {Variant(-32768),
                Variant(qint64(i) << 40),
                Variant(false),
                Variant(-0.0),
                Variant::FromCurrencyScaled(-qint64(i) * 99991),
                Variant::FromDate(-1.25),
                Variant(Q("😀")),
                Variant::FromBytes(QByteArray(i % 7 ? 5 : 300, 'z')),
                Variant(QString(i % 7 ? 42 : 5000, QLatin1Char('x'))),
                Variant(),
                Variant(),
                Variant(Q("a😀ж") + QString(i % 5, QChar(0x20AC)))};
    }
}

TEST(DataPacket, RowsGoIntoAPacketAndOutIntoAStoreWithoutAnAllocationEach) {
    // Counted, not timed: the packet grows by doubling and the store's rows and texts take blocks
    // of memory shared by hundreds of them, so a read allocates far fewer times than it has rows.
    constexpr int Rows = 100000;
    if (!TAllocationCount::Available()) GTEST_SKIP() << "no allocation hooks in this build";
    auto meta = std::make_shared<TPacketMetadata>();
    meta->Fields = {{Q("ID"), TFieldType::ftInteger, 0, 0, faRequired, pfInUpdate | pfInWhere | pfInKey},
                    {Q("NAME"), TFieldType::ftString, 40},
                    {Q("AMOUNT"), TFieldType::ftBCD, 4, 18},
                    {Q("WHEN"), TFieldType::ftDateTime}};
    std::vector<Variant> values{Variant(0), Variant(), Variant::FromCurrencyScaled(1234),
                                Variant::FromDate(45000.5)};
    // Texts with signs of three bytes (№, quotes) as well as letters.
    const Variant names[] = {Variant(Q("Поставщик")), Variant(Q("Счёт № 5 «Контрагент»"))};
    QByteArray bytes;
    {
        const TAllocationCount allocations;
        packet::RowPacketWriter writer(meta, Rows);
        for (int i = 1; i <= Rows; ++i) {
            values[0] = Variant(i);
            values[1] = names[i % 2];
            writer.Row(std::uint32_t(i), values);
        }
        bytes = writer.Finish();
        EXPECT_LE(allocations.Count(), std::uint64_t(Rows / 20)) << "allocations writing " << Rows << " rows";
    }
    std::shared_ptr<TRowStore> store;
    {
        const TAllocationCount allocations;
        store = TRowStore::FromPacket(bytes);
        // The rows take a block of their own; the texts stay in the packet's bytes.
        EXPECT_LE(allocations.Count(), std::uint64_t(100)) << "allocations reading " << Rows << " rows";
    }
    ASSERT_EQ(store->RecordCount(), Rows);
    EXPECT_EQ(store->Value(*store->rows.back(), 1).ToString(), Q("Поставщик"));
    EXPECT_LE(store->Work(), std::uint64_t(Rows));
}

TEST(DataPacket, RowsOfEveryValueFormKeepTheirBytes) {
    const auto meta = EveryFormFields();
    const auto packetOf = [&](int rows, std::size_t expected) {
        packet::RowPacketWriter writer(meta, expected);
        TDataPacket whole;
        whole.Metadata = meta;
        for (int i = 1; i <= rows; ++i) {
            writer.Row(std::uint32_t(i), EveryFormRow(i));
            TPacketRow r;
            r.RowId = std::uint32_t(i);
            r.Values = EveryFormRow(i);
            r.Nested = {std::make_shared<TPacketTable>()};
            whole.Data.Rows.push_back(std::move(r));
        }
        const QByteArray bytes = whole.ToBinary();
        EXPECT_EQ(writer.Finish(), bytes) << expected << " expected, " << rows << " written";
        return bytes;
    };
    // The bytes of the binary form as stored and sent.
    const char* const stored =
        "5644504b010000010c01530200000003014219000000030146050000000301520600000003014d080412000301440900"
        "0000030156200000000301570f00000003014e18ac0200000301541d0000000301014c03000000030000014921000000"
        "03014f100000000300000400000140061806000000000000001040c8df020000000000f9e5400378797a023432023f61"
        "0000000002ff0f00000000030006ffff038080808080c00100000000000000008089cf24000000000000f4bf080004f0"
        "9f9880057a7a7a7a7a2a7878787878787878787878787878787878787878787878787878787878787878787878787878"
        "787878781061f09f9880d0b6e282ace282ace282ac000000000400060effc7afa0250100000000000004408eda960100"
        "00000010f9e5400c2001000203000208000161030001ff16d09ad0bed0bdd182d180d0b0d0b3d0b5d0bdd18220348101"
        "e282ace282ace282ace282ace282ace282ace282ace282ace282ace282ace282ace282ace282ace282ace282ace282ac"
        "e282ace282ace282ace282ace282ace282ace282ace282ace282ace282ace282ace282ace282ace282ace282ace282ac"
        "e282ace282ace282ace282ace282ace282ace282ace282ace282ace282ace282ac0000002be4a0f3";
    EXPECT_EQ(packetOf(4, 4).toHex().toStdString(), stored);
    // Rows of every length, some outgrowing the room made for the row.
    for (std::size_t expected : {std::size_t(0), std::size_t(3000)})
        packetOf(3000, expected);
}

TEST(DataPacket, NestedDatasetsAndErrorPacketsRoundTrip) {
    auto meta = std::make_shared<TPacketMetadata>();
    auto inner = std::make_shared<TPacketMetadata>();
    inner->Fields.push_back({QStringLiteral("LINE"), TFieldType::ftInteger});
    meta->Fields.push_back({QStringLiteral("ID"), TFieldType::ftInteger, 0, 0, faRequired, pfInKey});
    meta->Fields.push_back(
        {QStringLiteral("LINES"), TFieldType::ftDataSet, 0, 0, 0, DefaultProviderFlags, inner});
    meta->SetProperty(QStringLiteral("Options"), Variant(32));
    TDataPacket p;
    p.Kind = TPacketKind::pkErrors;
    p.Applied = false;
    p.Metadata = meta;
    TPacketRow row;
    row.State = rsModified;
    row.RowId = 7;
    row.Values = {Variant(2), Variant::Null()};
    row.Original = {Variant(1), Variant::Null()};
    row.Changed = {true, false};
    auto nested = std::make_shared<TPacketTable>();
    nested->Rows.push_back({rsInserted, 1, {Variant(10)}, {}, {}, {}});
    row.Nested = {nested};
    p.Data.Rows.push_back(row);
    TRowError e;
    e.RowId = 7;
    e.Message = QStringLiteral("Нарушение\rключа");
    e.Context = QStringLiteral("UPDATE T");
    e.ErrorCode = 0x2601;
    e.CurValues = {Variant(3), Variant::Null()};
    e.CurAssigned = {true, false};
    p.Errors.push_back(e);
    for (const QByteArray& bytes : {p.ToBinary(), p.ToXml()}) {
        const TDataPacket back = TDataPacket::FromBytes(bytes);
        EXPECT_EQ(back.ToBinary(), p.ToBinary());
        EXPECT_FALSE(back.Applied);
        EXPECT_EQ(back.Errors[0].Message, e.Message);
        EXPECT_EQ(back.Data.Rows[0].Nested[0]->Rows[0].Values[0].ToInt(), 10);
    }
}

TEST(DataPacket, TruncatedOrCorruptBinaryPacketsAreErrors) {
    auto ds = MakeTable();
    MakeChanges(*ds);
    const QByteArray good = ds->DataPacket().ToBinary();
    for (qsizetype n = 0; n < good.size(); ++n)
        EXPECT_THROW(TDataPacket::FromBinary(good.left(n)), EDataPacketError) << "length " << n;
    for (qsizetype i = 0; i < good.size(); i += 7) {
        QByteArray bad = good;
        bad[i] = char(bad[i] ^ 0x5A);
        EXPECT_THROW(TDataPacket::FromBinary(bad), EDataPacketError) << "byte " << i;
    }
    EXPECT_THROW(TDataPacket::FromBinary(good + QByteArray(1, '\0')), EDataPacketError);
    EXPECT_THROW(TDataPacket::FromBytes(QByteArray("garbage")), EDataPacketError);
    EXPECT_THROW(TDataPacket::FromVariant(Variant(QStringLiteral("x"))), EDataPacketError);
}

// Numbers of every length read back alike where the reader has room for the longest one and
// where the packet ends right after them; one of more than ten bytes, or cut short, is refused.
TEST(DataPacket, NumbersOfEveryLengthReadBackAwayFromTheEndAndAtIt) {
    std::vector<std::uint64_t> numbers{0, 1};
    for (int bits = 7; bits < 64; bits += 7)
        for (std::uint64_t n : {(std::uint64_t(1) << bits) - 1, std::uint64_t(1) << bits})
            numbers.push_back(n);
    numbers.push_back(~std::uint64_t(0));
    for (const std::uint64_t n : numbers) {
        packet::Writer w;
        w.VarUInt(n);
        const QByteArray bytes = w.Buffer();
        for (const QByteArray& read : {bytes, QByteArray(bytes + QByteArray(16, '\x55'))}) {
            packet::Reader r(read.constData(), read.size());
            EXPECT_EQ(r.VarUInt(), n);
            EXPECT_EQ(r.Remaining(), read.size() - bytes.size()) << n;
            packet::Reader cut(bytes.constData(), bytes.size() - 1);
            EXPECT_THROW(cut.VarUInt(), EDataPacketError) << n;
        }
    }
    const QByteArray tooLong = QByteArray(10, '\x80').append('\x01');
    for (const QByteArray& read : {tooLong, QByteArray(tooLong + QByteArray(16, '\0'))}) {
        packet::Reader r(read.constData(), read.size());
        EXPECT_THROW(r.VarUInt(), EDataPacketError);
    }
}

// Rows of values of every form, nulls among them, read back as they were written by the packet
// reader and into a store: rows with room for their longest values, a row whose long text leaves
// no such room for the rest, and the values after a variant.
TEST(DataPacket, RowsOfEveryFormReadBackExactlyIntoAPacketAndAStore) {
    auto meta = std::make_shared<TPacketMetadata>();
    meta->Fields = {{Q("NAME"), TFieldType::ftString, 400}, {Q("ID"), TFieldType::ftInteger},
                    {Q("BIG"), TFieldType::ftLargeint},     {Q("FLAG"), TFieldType::ftBoolean},
                    {Q("RATE"), TFieldType::ftFloat},       {Q("AMOUNT"), TFieldType::ftBCD, 4, 18},
                    {Q("WHEN"), TFieldType::ftDateTime},    {Q("DATA"), TFieldType::ftBlob},
                    {Q("ANY"), TFieldType::ftVariant},      {Q("TAIL"), TFieldType::ftInteger}};
    const int ints[] = {0, -1, 63, -64, 64, INT32_MAX, INT32_MIN, 1000003};
    const qint64 bigs[] = {INT64_MAX, INT64_MIN, 0, -1, qint64(1) << 56};
    const double rates[] = {std::numeric_limits<double>::quiet_NaN(), -0.0, HUGE_VAL, 1e-300, 1.0 / 3};
    constexpr int Rows = 40;
    TDataPacket p;
    p.Metadata = meta;
    for (int i = 0; i < Rows; ++i) {
        TPacketRow row;
        row.RowId = std::uint32_t(i * 1000);
        row.Values = {i == Rows - 1 ? Variant(QString(300, QChar(0x044F))) : Variant(Q("Имя %1").arg(i)),
                      Variant(ints[i % 8]),
                      Variant(static_cast<long long>(bigs[i % 5])),
                      Variant(i % 2 == 0),
                      Variant(rates[i % 5]),
                      Variant::FromCurrencyScaled(qint64(i) * 1234567 * (i % 2 ? -1 : 1)),
                      Variant::FromDate(45000.0 + i / 7.0),
                      Variant::FromBytes(QByteArray(i % 5, char(i))),
                      i % 2 ? Variant(i) : Variant(Q("текст %1").arg(i)),
                      Variant(i)};
        for (std::size_t c = 0; c < row.Values.size(); ++c)
            if ((std::size_t(i) + c) % 6 == 0) row.Values[c] = Variant::Null();
        p.Data.Rows.push_back(std::move(row));
    }
    const QByteArray bytes = p.ToBinary();
    const TPacketTable read = TDataPacket::FromBinary(bytes).Data;
    const TPacketTable stored = TRowStore::FromPacket(bytes)->ToTable(false);
    for (const TPacketTable* back : {&read, &stored}) {
        ASSERT_EQ(back->Rows.size(), p.Data.Rows.size());
        for (std::size_t r = 0; r < p.Data.Rows.size(); ++r)
            for (std::size_t c = 0; c < meta->Fields.size(); ++c)
                EXPECT_TRUE(back->Rows[r].Values[c].Identical(p.Data.Rows[r].Values[c]))
                    << "row " << r << " field " << meta->Fields[c].Name.toStdString();
    }
}

// A packet's body with its checksum after it.
QByteArray WithChecksum(const QByteArray& body) {
    packet::Writer crc;
    crc.U32(packet::Checksum(body.constData(), body.size()));
    return body + crc.Buffer();
}

// Ten rows of the fields, a text "x" in each text field and the row's number in each integer
// field, but for the sixth row's field `marked`, which holds a number of five bytes: the packet's
// body (no checksum), where that number lies in it and its bytes.
struct MarkedRows {
    QByteArray body;
    qsizetype at;
    QByteArray value;
};
MarkedRows RowsWithAMarkedNumber(const std::vector<TPacketField>& fields, std::size_t marked) {
    auto meta = std::make_shared<TPacketMetadata>();
    meta->Fields = fields;
    TDataPacket p;
    p.Metadata = meta;
    const qint64 number = qint64(0x123456789A);
    for (int i = 0; i < 10; ++i) {
        std::vector<Variant> values;
        for (std::size_t c = 0; c < fields.size(); ++c)
            values.push_back(fields[c].DataType == TFieldType::ftString ? Variant(Q("x"))
                             : i == 5 && c == marked ? Variant(static_cast<long long>(number))
                                                     : Variant(static_cast<long long>(i)));
        p.Data.Rows.push_back({rsUnmodified, std::uint32_t(i), std::move(values), {}, {}, {}});
    }
    const QByteArray good = p.ToBinary();
    packet::Writer w;
    w.VarInt(number);
    return {good.left(good.size() - 4), good.indexOf(w.Buffer()), w.Buffer()};
}

// A row head or a value refused in a row amid others, where the reader has room for the row's
// longest values, is refused by the packet reader and the store's alike.
// A store read from a packet keeps its texts as the packet's UTF-8 bytes until they are asked
// for: they outlive the caller's bytes (bytes the array does not own are copied first), malformed
// ones read as the replacement character, and a text made a string in place for an order reads
// the same through every view of it.
TEST(DataPacket, AStoreKeepsItsTextsInThePacketsBytes) {
    auto meta = std::make_shared<TPacketMetadata>();
    meta->Fields = {{Q("NAME"), TFieldType::ftString, 40}, {Q("ANY"), TFieldType::ftVariant}};
    TDataPacket p;
    p.Metadata = meta;
    const QString texts[] = {Q("Контрагент № 1"), QString(), Q("zzzz"), QString(300, QChar(0x044F))};
    for (std::uint32_t i = 0; i < std::size(texts); ++i)
        p.Data.Rows.push_back({rsUnmodified, i + 1, {Variant(texts[i]), Variant(texts[i])}, {}, {}, {}});
    const QByteArray good = p.ToBinary();
    // "zzzz" of the third row's name (the first of its two), its first two bytes made malformed
    // UTF-8.
    QByteArray body = good.left(good.size() - 4);
    const qsizetype at = body.indexOf("zzzz");
    ASSERT_GT(at, 0);
    body.replace(at, 2, "\xFF\xC3");
    const QByteArray malformed = WithChecksum(body);
    const QString replaced = QString::fromUtf8("\xFF\xC3zz");
    ASSERT_TRUE(replaced.contains(QChar(0xFFFD)));

    std::vector<char> raw(std::size_t(malformed.size()));
    std::memcpy(raw.data(), malformed.constData(), raw.size());
    std::shared_ptr<TRowStore> fromRaw =
        TRowStore::FromPacket(QByteArray::fromRawData(raw.data(), qsizetype(raw.size())));
    std::fill(raw.begin(), raw.end(), '\0');
    std::shared_ptr<TRowStore> fromOwn;
    {
        QByteArray own = malformed;
        own.detach();
        fromOwn = TRowStore::FromPacket(own);
    }
    for (const auto& store : {fromRaw, fromOwn}) {
        ASSERT_EQ(store->RecordCount(), int(std::size(texts)));
        for (std::size_t r = 0; r < std::size(texts); ++r) {
            // Only the name's text was made malformed.
            const QString expected = r == 2 ? replaced : texts[r];
            for (std::size_t c = 0; c < 2; ++c) {
                const Variant v = store->Value(*store->rows[r], c);
                EXPECT_EQ(v.VarType(), varOleStr) << r << ":" << c;
                EXPECT_EQ(v.ToString(), c == 0 ? expected : texts[r]) << r << ":" << c;
            }
            const TStoredValue before = store->Values(*store->rows[r]).At(0);
            const TStoredValue view = store->Values(*store->rows[r]).At(0);
            ASSERT_NE(view.Text(), nullptr);
            EXPECT_EQ(*view.Text(), expected);
            EXPECT_TRUE(before.IsString());
            EXPECT_EQ(before.Value().ToString(), expected) << r;
        }
    }
    // An order by the texts decodes each once, in place.
    TClientDataSet ds;
    ds.SetData(Variant::FromBytes(malformed));
    ds.SetIndexFieldNames(Q("NAME"));
    QStringList names;
    for (ds.First(); !ds.Eof(); ds.Next())
        names << ds.FieldByName(Q("NAME"))->AsString();
    QStringList sorted{texts[0], texts[1], replaced, texts[3]};
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted);
}

TEST(DataPacket, AWrongRowHeadOrValueAmidRowsIsRefusedByBothReaders) {
    const auto [body, at, value] =
        RowsWithAMarkedNumber({{Q("ID"), TFieldType::ftLargeint}, {Q("NAME"), TFieldType::ftString, 20}}, 0);
    ASSERT_GT(at, 0);
    const QByteArray tooLong = QByteArray(10, '\x80').append('\x01');
    QByteArray narrow = body; // the field's type made a 32-bit integer, which the value exceeds
    narrow[body.indexOf("ID") + 2] = char(TFieldType::ftInteger);
    QByteArray valueless = body; // the texts' field made one that keeps no values
    valueless[body.indexOf("NAME") + 4] = char(TFieldType::ftInterface);
    QByteArray unknownParts = body; // the row's state and parts, its identity, its null bitmap
    unknownParts[at - 3] = 4;
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"unknown parts of a row", WithChecksum(unknownParts)},
        {"a row identity over 32 bits",
         WithChecksum(QByteArray(body).replace(at - 2, 1, "\x80\x80\x80\x80\x10"))},
        {"a number of eleven bytes", WithChecksum(QByteArray(body).replace(at, value.size(), tooLong))},
        {"an integer out of the field's range", WithChecksum(narrow)},
        {"a value of a field that keeps none", WithChecksum(valueless)},
        {"a text longer than the packet",
         WithChecksum(QByteArray(body).replace(at + value.size(), 1, "\x7F"))}};
    for (const auto& c : cases) {
        EXPECT_THROW(TDataPacket::FromBinary(c.bytes), EDataPacketError) << c.name;
        EXPECT_THROW(TRowStore::FromPacket(c.bytes), EDataPacketError) << c.name;
    }
}

// A row refused after some of its values were read, a text among them, takes the values it has
// with it and leaves none unmade (the sanitizers see a text kept alive or a value destroyed that
// was never made).
TEST(DataPacket, ARowRefusedAfterItsTextTakesItsValuesWithIt) {
    const auto [body, at, value] = RowsWithAMarkedNumber({{Q("NAME"), TFieldType::ftString, 20},
                                                          {Q("ID"), TFieldType::ftLargeint},
                                                          {Q("QTY"), TFieldType::ftLargeint}},
                                                         1);
    ASSERT_GT(at, 0);
    const QByteArray tooLong = QByteArray(10, '\x80').append('\x01');
    const QByteArray bad = WithChecksum(QByteArray(body).replace(at, value.size(), tooLong));
    EXPECT_THROW(TRowStore::FromPacket(bad), EDataPacketError);
    EXPECT_THROW(TDataPacket::FromBinary(bad), EDataPacketError);
}

// A store read straight from a packet's bytes holds what one made of the packet's table holds.
TEST(DataPacket, AStoreReadFromBytesIsTheStoreOfThePacket) {
    const auto asPacket = [](const TRowStore& store) {
        TDataPacket p;
        p.Metadata = store.Meta();
        p.Data = store.ToTable(false);
        return p.ToBinary();
    };
    auto changed = MakeTable();
    MakeChanges(*changed);
    auto inner = std::make_shared<TPacketMetadata>();
    inner->Fields.push_back({Q("LINE"), TFieldType::ftInteger});
    TDataPacket nested;
    auto meta = std::make_shared<TPacketMetadata>();
    meta->Fields = {{Q("ID"), TFieldType::ftInteger, 0, 0, faRequired, pfInKey},
                    {Q("LINES"), TFieldType::ftDataSet, 0, 0, 0, DefaultProviderFlags, inner}};
    nested.Metadata = meta;
    for (std::uint32_t id : {3u, 1u, 3u}) {
        auto lines = std::make_shared<TPacketTable>();
        lines->Rows.push_back({rsInserted, 1, {Variant(int(id) * 10)}, {}, {}, {}});
        lines->Log.push_back({0, TUpdateKind::ukInsert, rsUnmodified, {}, {}});
        nested.Data.Rows.push_back({rsUnmodified, id, {Variant(int(id)), Variant::Null()}, {}, {}, {lines}});
    }
    TDataPacket delta = changed->DeltaPacket();
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"unchanged", MakeTable()->DataPacket().ToBinary()},
                 {"pending changes and their log", changed->DataPacket().ToBinary()},
                 {"delta", delta.ToBinary()},
                 {"nested tables, identities taken twice", nested.ToBinary()},
                 {"XML", changed->DataPacket().ToXml()}};
    for (const auto& c : cases) {
        TDataPacket p = TDataPacket::FromBytes(c.bytes);
        const auto expected = TRowStore::FromTable(p.Metadata, std::move(p.Data));
        const auto store = TRowStore::FromPacket(c.bytes);
        EXPECT_EQ(asPacket(*store), asPacket(*expected)) << c.name;
        EXPECT_EQ(store->Tracking(), expected->Tracking()) << c.name;
    }
    // Bytes that are not a sound packet fail as the packet reader fails on them.
    const QByteArray good = changed->DataPacket().ToBinary();
    const auto message = [](auto&& read) {
        try {
            read();
        } catch (const EDataPacketError& e) {
            return e.Message();
        }
        return QStringLiteral("no error");
    };
    for (qsizetype n = 0; n < good.size(); n += 5)
        EXPECT_EQ(message([&] { TRowStore::FromPacket(good.left(n)); }),
                  message([&] { TDataPacket::FromBytes(good.left(n)); }))
            << "length " << n;
    EXPECT_EQ(message([] { TRowStore::FromPacket(Variant(QStringLiteral("x"))); }),
              message([] { TDataPacket::FromVariant(Variant(QStringLiteral("x"))); }));
}

TEST(DataPacket, MalformedXmlPacketsAreErrors) {
    auto ds = MakeTable();
    const QByteArray good = ds->DataPacket().ToXml();
    for (qsizetype n = 0; n < good.size(); n += 13)
        EXPECT_THROW(TDataPacket::FromXml(good.left(n)), EDataPacketError) << "length " << n;
    const QByteArray row =
        "<datapacket version=\"1\" kind=\"data\" applied=\"1\"><metadata>"
        "<field name=\"A\" type=\"3\" size=\"0\" precision=\"0\" attributes=\"0\" provider=\"3\"/>"
        "</metadata><rows>%ROWS%</rows><log>%LOG%</log></datapacket>";
    auto make = [&](const char* rows, const char* log = "") {
        return QByteArray(row).replace("%ROWS%", rows).replace("%LOG%", log);
    };
    EXPECT_NO_THROW(TDataPacket::FromXml(make("<row state=\"0\" id=\"1\"><values><v>5</v></values></row>")));
    const QByteArray bad[] = {
        make("<row state=\"0\" id=\"1\"><values></values></row>"),                       // too few values
        make("<row state=\"0\" id=\"1\"><values><v>5</v><v>6</v></values></row>"),       // too many
        make("<row state=\"0\" id=\"1\"><values><v>five</v></values></row>"),            // not a number
        make("<row state=\"0\" id=\"1\"><values><v>99999999999</v></values></row>"),     // out of range
        make("<row state=\"128\" id=\"1\"><values><v>5</v></values></row>"),             // unknown state
        make("<row state=\"0\" id=\"1\" changed=\"3\"><values><v>5</v></values></row>"), // mask out of range
        make("<row state=\"0\" id=\"1\"><values><v>5</v></values></row>",
             "<step row=\"4\" kind=\"0\" prevstate=\"0\"/>"),
        make("<row state=\"0\" id=\"1\"><values><v>5</v></values><extra/></row>"),
        QByteArray(row).replace("type=\"3\"", "type=\"77\"").replace("%ROWS%", "").replace("%LOG%", ""),
        QByteArray(row).replace("version=\"1\"", "version=\"9\"").replace("%ROWS%", "").replace("%LOG%", ""),
        QByteArray("<!DOCTYPE x [<!ENTITY a \"b\">]><datapacket/>"),
        make("") + "<tail/>",
    };
    for (const QByteArray& b : bad)
        EXPECT_THROW(TDataPacket::FromXml(b), EDataPacketError) << b.toStdString();
}

TEST(DataPacket, XmlNumbersReadAsTheCLocaleReadsThem) {
    const QByteArray packet =
        "<datapacket version=\"1\" kind=\"data\" applied=\"1\"><metadata>"
        "<field name=\"F\" type=\"6\" size=\"0\" precision=\"0\" attributes=\"0\" provider=\"3\"/>"
        "</metadata><rows><row state=\"0\" "
        "id=\"1\"><values><v>%V%</v></values></row></rows><log/></datapacket>";
    for (const char* text : {"0", "-0", "1.25", "007", "+5", "-1.5e-10", "1E5", "1e+20", "45292.010416666664",
                             "4.9406564584124654e-324", "1.7976931348623157e+308", "0.1e1", " 2.5", "1,234.5",
                             "123456789012345678901234567890123", "nan", "inf", "-inf"}) {
        bool ok = false;
        const double expected = QLocale::c().toDouble(QString::fromLatin1(text), &ok);
        ASSERT_TRUE(ok) << text;
        const double read =
            TDataPacket::FromXml(QByteArray(packet).replace("%V%", text)).Data.Rows[0].Values[0].ToDouble();
        EXPECT_TRUE(read == expected || (read != read && expected != expected)) << text;
        EXPECT_EQ(std::signbit(read), std::signbit(expected)) << text;
    }
    for (const char* text : {"", "1e400", "1.2.3", "e5", "--1", "0x10", "1e"})
        EXPECT_THROW(TDataPacket::FromXml(QByteArray(packet).replace("%V%", text)), EDataPacketError) << text;
}

TEST(DataPacket, ACorruptFileLeavesTheDataSetAsItWas) {
    auto ds = MakeTable();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bad.cds"));
    ds->SaveToFile(file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.resize(f.size() - 10);
    f.close();
    EXPECT_THROW(ds->LoadFromFile(file), EDataPacketError);
    EXPECT_TRUE(ds->Active());
    EXPECT_EQ(ds->RecordCount(), 3);
}

#ifndef VORNA_ALLOCATION_HOOKS
// The address space of the process, lowered while the limit lives to what it takes now and
// `headroom` more: past it the system refuses memory, as it does to a read of more rows than the
// machine holds. (The sanitizer's builds reserve terabytes of shadow memory: they are not limited.)
class TAddressSpaceLimit {
public:
    explicit TAddressSpaceLimit(std::size_t headroom) {
        EXPECT_EQ(getrlimit(RLIMIT_AS, &m_before), 0);
        rlimit lowered = m_before;
        lowered.rlim_cur = AddressSpaceNow() + headroom;
        EXPECT_EQ(setrlimit(RLIMIT_AS, &lowered), 0);
    }
    ~TAddressSpaceLimit() { EXPECT_EQ(setrlimit(RLIMIT_AS, &m_before), 0); }
    TAddressSpaceLimit(const TAddressSpaceLimit&) = delete;
    TAddressSpaceLimit& operator=(const TAddressSpaceLimit&) = delete;

private:
    static rlim_t AddressSpaceNow() {
        std::ifstream statm("/proc/self/statm");
        rlim_t pages = 0;
        statm >> pages;
        return pages * rlim_t(sysconf(_SC_PAGESIZE));
    }
    rlimit m_before{};
};

// The fields of rows of an identity and two texts.
std::shared_ptr<const TPacketMetadata> RowsOfTwoTexts() {
    auto meta = std::make_shared<TPacketMetadata>();
    meta->Fields = {{QStringLiteral("ID"), TFieldType::ftInteger},
                    {QStringLiteral("NAME"), TFieldType::ftString, 40},
                    {QStringLiteral("NOTE"), TFieldType::ftString, 60}};
    return meta;
}
#endif

TEST(DataPacket, AReadPastTheMemoryIsToldAndLeavesTheDataSetClosed) {
#ifdef VORNA_ALLOCATION_HOOKS
    GTEST_SKIP() << "the sanitizer's shadow memory leaves no address space to limit";
#else
    constexpr int Rows = 400000;
    constexpr std::size_t Headroom = std::size_t(8) << 20;
    // Written row by row, as a provider writes it: no packet of rows made and freed before, whose
    // memory the read would find free.
    packet::RowPacketWriter writer(RowsOfTwoTexts(), Rows);
    for (int i = 0; i < Rows; ++i)
        writer.Row(std::uint32_t(i + 1), {Variant(i + 1), Variant(Q("Контрагент № %1").arg(i)),
                                          Variant(Q("Примечание к строке %1").arg(i))});
    const Variant packet = Variant::FromBytes(writer.Finish());

    // A client dataset read past the memory says so, in words, and stays closed.
    TClientDataSet ds;
    ds.SetName(QStringLiteral("cdsRows"));
    QString told;
    {
        const TAddressSpaceLimit limit(Headroom);
        try {
            ds.SetData(packet);
        } catch (const EDatabaseError& e) {
            told = e.Message();
        } catch (const std::bad_alloc&) {
            told = QStringLiteral("std::bad_alloc");
        }
    }
    EXPECT_EQ(told, Q("cdsRows: Недостаточно памяти, чтобы прочитать записи. Сузьте отбор или закройте "
                      "ненужные окна и повторите."));
    EXPECT_FALSE(ds.Active());

    // With the memory back, the same read gives every row.
    ds.SetData(packet);
    EXPECT_EQ(ds.RecordCount(), Rows);
#endif
}

} // namespace
