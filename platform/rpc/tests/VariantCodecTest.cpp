// The variant encoding: exact bytes of the forms peers rely on, every type through a round trip,
// arrays with their bounds and order, and corrupt input refused.

#include "rpc/DataBlock.h"
#include "support/TestObjects.h"

#include <gtest/gtest.h>

#include <QtEndian>
#include <limits>

namespace {

QByteArray Encode(const Variant& v) {
    TVariantWriter w;
    w.WriteVariant(v);
    return w.Take();
}

Variant Decode(const QByteArray& bytes) {
    TVariantReader r(bytes);
    Variant v = r.ReadVariant();
    EXPECT_TRUE(r.AtEnd());
    return v;
}

QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}

TEST(VariantCodec, WritesTheBytesPeersExpect) {
    const struct {
        Variant value;
        const char* hex;
    } cases[] = {
        {Variant(), "00000000"},
        {Variant::Null(), "01000000"},
        {Variant(5), "0300000005000000"},
        {Variant::OfOrdinal(varSmallint, -2), "02000000feff"},
        {Variant(true), "0b000000ffff"},
        {Variant(false), "0b0000000000"},
        {Variant(1.5), "05000000000000000000f83f"},
        {Variant::FromCurrency(1.25), "06000000d430000000000000"},
        {Variant::FromError(0x80020004u), "0a00000004000280"},
        {Variant(Q("Аб")), "08000000020000001004"
                           "3104"},
        {Variant::OfOrdinal(varByte, 200), "11000000c8"},
        {Variant::FromString(Q("x"), varString), "080000000100000078"
                                                 "00"},
        // A byte array: type, one dimension, low bound 1, high bound 3, byte count, bytes.
        {Variant::FromBytes(QByteArray("abc"), 1), "1120000001000000010000000300000003000000616263"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Encode(c.value).toHex(), QByteArray(c.hex))
            << VarTypeAsText(c.value.VarType()).toStdString();
}

TEST(VariantCodec, EveryTypeReadsBackAsItWasWritten) {
    Variant grid = Variant::CreateArray({{1, 2}, {-1, 3}}, varInteger);
    for (int i = 1; i <= 2; ++i)
        for (int j = -1; j <= 1; ++j)
            grid.SetElement({i, j}, Variant(i * 10 + j));
    Variant strings = Variant::CreateArray(0, 2, varOleStr);
    strings.SetElement(0, Variant(Q("один")));
    strings.SetElement(2, Variant(Q("")));
    Variant bools = Variant::CreateArray(0, 1, varBoolean);
    bools.SetElement(0, Variant(true));
    Variant bytes2d = Variant::CreateArray({{0, 2}, {5, 2}}, varByte);
    bytes2d.SetElement({1, 6}, Variant::OfOrdinal(varByte, 7));
    const Variant nested = Variant::ArrayOf({Variant(1), Variant::Null(), Variant(Q("текст")),
                                             Variant::ArrayOf({Variant(2.5), Variant()}),
                                             Variant::FromBytes(QByteArray("\0\xff", 2))});
    const Variant values[] = {
        Variant(),
        Variant::Null(),
        Variant::OfOrdinal(varSmallint, -32768),
        Variant(-7),
        Variant(1.25f),
        Variant(-0.1),
        Variant::FromCurrencyScaled(-123456789),
        Variant::FromDate(45000.75),
        Variant(Q("Привет, мир")),
        Variant(Q("")),
        Variant::FromError(0x80004005u),
        Variant(true),
        Variant::OfOrdinal(varShortInt, -100),
        Variant::OfOrdinal(varByte, 255),
        Variant::OfOrdinal(varWord, 65535),
        Variant::OfOrdinal(varLongWord, 4000000000u),
        Variant(qint64(1) << 40),
        Variant::FromBytes(QByteArray(1000, 'z'), -3),
        Variant::FromBytes(QByteArray()),
        grid,
        strings,
        bools,
        bytes2d,
        nested,
        Variant::CreateArray(0, -1, varVariant),
    };
    for (const Variant& v : values) {
        const Variant back = Decode(Encode(v));
        EXPECT_TRUE(back.Identical(v)) << VarTypeAsText(v.VarType()).toStdString();
    }
    // 8-bit text travels as wide text.
    EXPECT_EQ(Decode(Encode(Variant::FromString(Q("ж"), varString))).VarType(), varOleStr);
}

TEST(VariantCodec, ArrayElementsGoLastIndexFastestAndRawDataAsItLies) {
    Variant a = Variant::CreateArray({{0, 2}, {0, 2}}, varVariant);
    a.SetElement({0, 1}, Variant(1));
    a.SetElement({1, 0}, Variant(2));
    const QByteArray bytes = Encode(a);
    // After the header (type, dims, 2 low, 2 high = 24 bytes): [0,0] Empty, [0,1] = 1, [1,0] = 2.
    EXPECT_EQ(bytes.mid(24, 4).toHex(), QByteArray("00000000"));
    EXPECT_EQ(bytes.mid(28, 8).toHex(), QByteArray("0300000001000000"));
    EXPECT_EQ(bytes.mid(36, 8).toHex(), QByteArray("0300000002000000"));

    Variant w = Variant::CreateArray({{0, 2}, {0, 2}}, varWord);
    w.SetElement({1, 0}, Variant::OfOrdinal(varWord, 9));
    // Raw data: the first index changes fastest, so [1,0] is the second element.
    EXPECT_EQ(Encode(w).mid(28).toHex(), QByteArray("0000090000000000"));
}

TEST(VariantCodec, ArraysReachingTheLastIntReadBack) {
    constexpr int kMax = std::numeric_limits<int>::max();
    Variant raw = VarArrayCreate(kMax - 1, kMax, varInteger);
    raw.SetElement(kMax, 9);
    Variant variants = VarArrayCreate(kMax, kMax, varVariant);
    variants.SetElement(kMax, Variant(Q("я")));
    for (const Variant& a : {raw, variants, Variant::CreateArray({{5, kMax - 4}, {0, 0}}, varVariant),
                             Variant::CreateArray({{kMax - 1, 2}, {-3, 2}}, varSmallint)}) {
        const Variant back = Decode(Encode(a));
        EXPECT_TRUE(back.Identical(a)) << a.VarType();
        EXPECT_EQ(back.HighBound(1), kMax);
    }
}

TEST(VariantCodec, ReferencesAreMarkedAndTyped) {
    TVariantWriter w;
    w.WriteVariantRef(Variant(7));
    w.WriteTypedRef(Variant(Q("к")));
    EXPECT_EQ(w.Data().toHex(), QByteArray("004000000300000007000000"
                                           "08400000010000003a04"));
    TVariantReader r(w.Data());
    bool byRef = false;
    TVarType refType = 0;
    EXPECT_EQ(r.ReadVariant(byRef, refType).ToInt(), 7);
    EXPECT_TRUE(byRef);
    EXPECT_EQ(refType, varVariant);
    EXPECT_EQ(r.ReadVariant(byRef, refType).ToString(), Q("к"));
    EXPECT_TRUE(byRef);
    EXPECT_EQ(refType, varOleStr);
}

TEST(VariantCodec, RefusesWhatCannotCross) {
    TObject object;
    EXPECT_THROW(Encode(Variant::FromObject(&object)), EVariantBadVarTypeError);
    EXPECT_THROW(Encode(Variant::FromInterface(std::make_shared<TCalc>(), varUnknown)),
                 EVariantBadVarTypeError);
    // A dispatch needs a connection to be lent through.
    EXPECT_THROW(Encode(Variant::FromInterface(std::make_shared<TCalc>(), varDispatch)),
                 EVariantBadVarTypeError);
    try {
        Decode(Hex("0d000000"));
        FAIL();
    } catch (const EVariantBadVarTypeError& e) {
        EXPECT_TRUE(e.Message().contains(Q("$000D"))) << e.what();
    }
}

TEST(VariantCodec, ReferencesInsideVariantArraysAreReadAsTheirValues) {
    // A variant array of two elements: a reference to a whole variant holding 7, and a typed
    // reference to the text "к"; a peer may send either form inside an array.
    const Variant a = Decode(Hex("0c20000001000000"
                                 "00000000"
                                 "01000000"
                                 "0040000003000000"
                                 "07000000"
                                 "08400000010000003a04"));
    ASSERT_EQ(a.ElementCount(), 2);
    EXPECT_TRUE(a.GetElement(0).Identical(Variant(7)));
    EXPECT_TRUE(a.GetElement(1).Identical(Variant(Q("к"))));
    // Written back, each element is the value it held.
    EXPECT_TRUE(Decode(Encode(a)).Identical(a));
}

// What reading the bytes raised: the class and the text; "<no error>" when it read a value.
std::string DecodeError(const QByteArray& bytes) {
    try {
        Decode(bytes);
    } catch (const Exception& e) {
        return QString(e.ClassName() + u": " + e.Message()).toStdString();
    }
    return "<no error>";
}

TEST(VariantCodec, CorruptInputIsAnErrorNeverAValue) {
    const QString block = QStringLiteral("EDataBlockError: Повреждён блок данных: ");
    const QString type = QStringLiteral("EVariantBadVarTypeError: Недопустимый тип варианта ");
    const QString cutShort = block + QStringLiteral("данные кончились раньше времени");
    const QString stringLength = block + QStringLiteral("неверная длина строки");
    const QString dimensions = block + QStringLiteral("неверное число измерений массива");
    const QString bounds = block + QStringLiteral("неверные границы массива");
    const struct {
        const char* hex;
        QString error;
    } cases[] = {
        {"", cutShort},                                         // nothing at all
        {"030000", cutShort},                                   // a type word cut short
        {"0300000001", cutShort},                               // an integer cut short
        {"08000000ffffff7f", stringLength},                     // a string longer than what follows
        {"08000000ffffffff", stringLength},                     // a negative length
        {"0800000002000000410004", stringLength},               // an odd byte short
        {"0c000000", type + QStringLiteral("($000C)")},         // a bare variant type
        {"0c400000", type + QStringLiteral("($000C)")},         // a variant reference other than 0x4000
        {"0940000001000000", type + QStringLiteral("($4009)")}, // a dispatch by reference
        {"0900000001000000", type + QStringLiteral("($0009)")}, // a dispatch with nobody to lend it
        {"00400000004000000300000005000000",
         block + QStringLiteral("ссылка на ссылку")},           // a reference to a reference
        {"15000000", type + QStringLiteral("($0015)")},         // a type beyond the table
        {"0380000001000000", type + QStringLiteral("($8003)")}, // bits outside the type word
        {"0e000000", type + QStringLiteral("($000E)")},         // decimal
        {"0320000000000000", dimensions},                       // an array without dimensions
        {"03200000ffffff7f", dimensions},                       // more dimensions than bytes
        {"03200000010000000500000002000000", bounds},           // high bound below low - 1
        {"0320000001000000000000000100000004000000"
         "0100000002000000",
         block + QStringLiteral("неверный размер данных массива")}, // byte count != 2 * 4
        {"112000000100000000000000ffffff7e00000080",
         block + QStringLiteral("неверный размер данных массива")}, // two billion bytes announced
        {"0c2000000100000000000000ffffff7e", bounds},               // two billion elements, no bytes
        {"08200000010000000000000000000000"
         "0300000001000000",
         block + QStringLiteral("элемент массива другого типа")}, // an integer in a string array
        {"08200000010000000000000000000000"
         "08400000010000003a04",
         block + QStringLiteral("ссылка внутри массива")},            // a reference in a string array
        {"0c200000020000000000000000000000ffff0000ffff0000", bounds}, // dims multiply beyond int
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeError(Hex(c.hex)), c.error.toStdString()) << c.hex;
    // Arrays nested deeper than allowed.
    QByteArray deep;
    for (int i = 0; i < 40; ++i)
        deep += Hex("0c20000001000000"
                    "00000000"
                    "00000000");
    deep += Hex("00000000");
    EXPECT_EQ(DecodeError(deep),
              QString(block + QStringLiteral("слишком глубокая вложенность")).toStdString());
}

// A one-dimensional array of `count` elements of type `elementType`: for a variant array each
// element is `element`, for raw element types `element` is the whole data.
QByteArray ArrayBytes(quint32 elementType, int count, const QByteArray& element, bool raw = false) {
    TVariantWriter w;
    QByteArray out;
    const auto put = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    put(elementType | varArray);
    put(1);
    put(0);
    put(quint32(count - 1));
    if (raw) {
        put(quint32(element.size()));
        out += element;
    } else {
        out.reserve(out.size() + qsizetype(count) * element.size());
        for (int i = 0; i < count; ++i)
            out += element;
    }
    return out;
}

// What the reader makes of the bytes: "<read>" or the class of what it raised.
std::string ReadWith(const QByteArray& bytes, const std::shared_ptr<TRpcMemoryBudget>& budget = nullptr) {
    try {
        TVariantReader r(bytes, nullptr, budget);
        r.ReadVariant();
        return "<read>";
    } catch (const Exception& e) {
        return e.ClassName().toStdString();
    }
}

// Few bytes that stand for much memory are refused before they are built: past the block's own
// bound (eight times its size and a megabyte) whatever the memory, and past what the server's
// budget has left even within it; data that takes no more than it weighs reads whatever its size,
// and a refused block leaves the budget as it found it.
TEST(VariantCodec, WhatABlockBuildsIsBoundedByItsSizeAndTheMemoryBudget) {
    const QByteArray empty = Hex("00000000");
    const QByteArray emptyArray = Hex("0c2000000100000000000000ffffffff"); // of no elements
    const QByteArray oneCharString = Hex("08000000010000004100");
    const int many = 1 << 20;
    const struct {
        const char* what;
        QByteArray bytes;
        std::string alone;    // with no budget
        std::string budgeted; // with 16 MB left of the server's budget
    } cases[] = {
        {"4 MB of empty variants", ArrayBytes(varVariant, many, empty), "<read>", "EBlockBudgetError"},
        {"a thousand empty variants", ArrayBytes(varVariant, 1000, empty), "<read>", "<read>"},
        {"16 MB of empty arrays", ArrayBytes(varVariant, many, emptyArray), "EDecodedSizeError",
         "EBlockBudgetError"},
        {"10 MB of one-letter strings", ArrayBytes(varOleStr, many, oneCharString), "<read>",
         "EBlockBudgetError"},
        {"1 MB of ShortInt", ArrayBytes(varShortInt, many, QByteArray(many, 'x'), true), "EDecodedSizeError",
         "EDecodedSizeError"},
        {"12 MB of bytes", ArrayBytes(varByte, 12 * many, QByteArray(12 * many, 'x'), true), "<read>",
         "<read>"},
        {"a 6 MB string", Hex("08000000") + Hex("00003000") + QByteArray(6 * many, 'x'), "<read>", "<read>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadWith(c.bytes), c.alone) << c.what;
        const auto budget = std::make_shared<TRpcMemoryBudget>(64 * many);
        ASSERT_TRUE(budget->Reserve(48 * many)); // what other clients hold
        EXPECT_EQ(ReadWith(c.bytes, budget), c.budgeted) << c.what;
        EXPECT_EQ(budget->Used(), 48 * many) << c.what;
    }
    // Nested: an array of arrays of empty variants is refused by their sum, not by any one of them.
    const QByteArray nested = ArrayBytes(varVariant, 4000, ArrayBytes(varVariant, 1000, empty));
    const auto budget = std::make_shared<TRpcMemoryBudget>(256 * many);
    EXPECT_EQ(ReadWith(nested, budget), "<read>");
    ASSERT_TRUE(budget->Reserve(200 * many));
    EXPECT_EQ(ReadWith(nested, budget), "EBlockBudgetError");
    budget->Release(200 * many);
    // Kept while the values live, given back with the reader.
    {
        TVariantReader r(nested, nullptr, budget);
        const Variant v = r.ReadVariant();
        EXPECT_GT(budget->Used(), 0);
        EXPECT_GE(r.Decoded(), 4000LL * 1000 * qint64(sizeof(Variant)));
    }
    EXPECT_EQ(budget->Used(), 0);
}

// A large block is handed on without a copy, and the decoder keeps no room for it afterwards.
TEST(DataBlock, ALargeBlockLeavesNoBufferBehind) {
    TBlockDecoder d;
    const QByteArray body(8 * 1024 * 1024, 'b');
    const QByteArray bytes = TDataBlock::Call(asInvoke, body).ToBytes();
    for (qsizetype at = 0; at < bytes.size(); at += 65536)
        d.Feed(bytes.mid(at, 65536));
    const auto block = d.Next();
    ASSERT_TRUE(block);
    EXPECT_EQ(block->body, body);
    EXPECT_FALSE(d.HasPartial());
    EXPECT_FALSE(d.HasReady());
}

TEST(DataBlock, HeaderIsSignatureAndBodySizeAndTheDecoderWaitsForWholeBlocks) {
    const TDataBlock b = TDataBlock::Call(asInvoke, QByteArray("xyz"));
    EXPECT_EQ(b.ToBytes().toHex(), QByteArray("02da0000"
                                              "03000000"
                                              "78797a"));
    TBlockDecoder d;
    const QByteArray two = b.ToBytes() + TDataBlock::Result(asGetID).ToBytes();
    for (char c : two.left(10))
        d.Feed(QByteArray(1, c));
    EXPECT_FALSE(d.Next());
    d.Feed(two.mid(10));
    const auto first = d.Next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->signature, 0xDA02u);
    EXPECT_EQ(first->body, QByteArray("xyz"));
    const auto second = d.Next();
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->IsResult());
    EXPECT_EQ(second->Action(), asGetID);
}

TEST(DataBlock, ForeignSignaturesAndOversizedBodiesAreRefusedAtTheHeader) {
    EXPECT_THROW(TBlockDecoder().Feed(Hex("474554202f20")), EDataBlockError); // "GET / "... is no block
    EXPECT_THROW(TBlockDecoder(1000).Feed(Hex("02da0000"
                                              "e9030000")),
                 EDataBlockError);
    EXPECT_THROW(TBlockDecoder().Feed(Hex("02da0100"
                                          "00000000")),
                 EDataBlockError);
    EXPECT_THROW(DecodeBlocks(Hex("02da0000"
                                  "05000000"
                                  "01")),
                 EDataBlockError); // cut short
}

} // namespace
