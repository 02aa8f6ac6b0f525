// The layout file's bytes: the header as stored, items and markers in the filer encoding with
// extended floats and colour names, older forms that still read, and damaged files refused.

#include "pivotlib/QzDCubeLayout.h"

#include <corelib/CodePages.h>
#include <corelib/Filer.h>
#include <corelib/TaggedVariants.h>

#include <gtest/gtest.h>

namespace {

QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

// A name as the stream holds it: one length byte, then the text in code page 1251. There a
// Cyrillic letter takes one byte, so "Регион" has length 6, not its 12 bytes in UTF-8.
QByteArray Name(const char* text) {
    const QByteArray s = StrToCp1251(QString::fromUtf8(text));
    return char(s.size()) + s;
}

bool Has(const QByteArray& bytes, const QByteArray& part) {
    return bytes.contains(part);
}

// Covers the encodings the tests look for: default and changed values, a fractional bound, a
// colour with a name and one without. The last marker gets just a colour, so its bounds must be
// left out.
TQzDCubeLayout Sample() {
    TQzDCubeLayout layout;
    layout.FieldCount = 2;
    layout.Fields = {{0, QString()}, {1, QStringLiteral("0.00")}};
    TQzDCubeFieldItem* region = layout.Items->Add();
    region->SetFieldName(QStringLiteral("REGION"));
    region->SetCaption(QStringLiteral("Регион"));
    region->SetOrientation(foRow);
    TQzDCubeFieldItem* summa = layout.Items->Add();
    summa->SetFieldName(QStringLiteral("SUMMA"));
    summa->SetNumberFormat(QStringLiteral("0.00"));
    summa->SetOptions(fopUseGroupFooterTypeEx);
    TMarkerItem* red = layout.Markers->Add();
    red->SetStartValue(1.5);
    red->SetEndValue(10);
    red->SetColor(0x0000FF);
    red->SetFieldName(QStringLiteral("SUMMA"));
    layout.Markers->Add()->SetColor(0x123456);
    return layout;
}

TEST(QzDCubeLayoutFile, TheHeaderRecordsAndValuesAreStoredAsTheFormatGivesThem) {
    const QByteArray bytes = WriteQzDCubeLayout(Sample());
    // The leading number of a value is its type: 6 string, 4 four-byte integer, 2 one-byte
    // integer, 14 collection. So this reads as the signature, the version, field count 2, record 0
    // with an empty format, record 1 with "0.00", and the opening of the first item.
    const QByteArray header = Bytes({6, 7}) + "QzDCube" + Bytes({4, 0, 0, 1, 0}) + Bytes({2, 2}) +
                              Bytes({2, 0, 6, 0}) + Bytes({2, 1, 6, 4}) + "0.00" + Bytes({14, 1});
    ASSERT_TRUE(bytes.startsWith(header)) << bytes.toHex().toStdString();
    // Orientation as an identifier, the caption in code page 1251, the set by member names.
    EXPECT_TRUE(Has(bytes, Name("Orientation") + char(7) + Name("foRow")));
    EXPECT_TRUE(Has(bytes, Name("Caption") + char(6) + Name("Регион")));
    EXPECT_TRUE(Has(bytes, Name("Options") + char(11) + Name("fopUseGroupFooterTypeEx") + char(0)));
    // A Double as a 10-byte extended, a standard colour by name, another as an integer.
    EXPECT_TRUE(Has(bytes, Name("StartValue") + char(5) + ExtendedToBytes(1.5)));
    EXPECT_TRUE(Has(bytes, Name("Color") + char(7) + Name("clRed")));
    // 0x123456 is stored low byte first, as 56 34 12 00.
    EXPECT_TRUE(Has(bytes, Name("Color") + char(4) + Bytes({0x56, 0x34, 0x12, 0})));
    // Defaults are left out: the data item's orientation, the zero end of the second marker.
    EXPECT_EQ(bytes.count(Name("Orientation")), 1);
    EXPECT_EQ(bytes.count(Name("StartValue")), 1);
    // The first zero closes the last marker, the second the collection.
    EXPECT_TRUE(bytes.endsWith(Bytes({0, 0})));
}

TEST(QzDCubeLayoutFile, ReadsBackWhatWasWritten) {
    const QByteArray bytes = WriteQzDCubeLayout(Sample());
    qint64 used = 0;
    // The extra text shows that reading stops after the markers: used must point at the end of the
    // layout, not of the buffer.
    const TQzDCubeLayout layout = ReadQzDCubeLayout(bytes + "trailing", &used);
    EXPECT_EQ(used, bytes.size());
    EXPECT_EQ(layout.FieldCount, 2);
    ASSERT_EQ(layout.Fields.size(), 2u);
    EXPECT_EQ(layout.Fields[1], std::make_pair(1, QStringLiteral("0.00")));
    ASSERT_TRUE(layout.HasItems);
    ASSERT_EQ(layout.Items->Count(), 2);
    EXPECT_EQ(layout.Items->GetItem(0)->Caption(), QStringLiteral("Регион"));
    EXPECT_EQ(layout.Items->GetItem(0)->Orientation(), foRow);
    EXPECT_EQ(layout.Items->GetItem(1)->Orientation(), foData);
    EXPECT_EQ(layout.Items->GetItem(1)->Options(), unsigned(fopUseGroupFooterTypeEx));
    ASSERT_TRUE(layout.HasMarkers);
    ASSERT_EQ(layout.Markers->Count(), 2);
    EXPECT_DOUBLE_EQ(layout.Markers->GetItem(0)->StartValue(), 1.5);
    EXPECT_EQ(layout.Markers->GetItem(0)->Color(), 0x0000FF);
    EXPECT_EQ(layout.Markers->GetItem(1)->Color(), 0x123456);
    // Writing the result again must give the same bytes, which also covers properties not checked
    // one by one.
    EXPECT_EQ(WriteQzDCubeLayout(layout), bytes);
}

TEST(QzDCubeLayoutFile, OlderAndOddFormsStillRead) {
    // After the version come field count 1 and one record: index 0 with an empty format.
    const QByteArray head = Bytes({6, 7}) + "QzDCube" + Bytes({4, 0, 0, 1, 0}) + Bytes({2, 1, 2, 0, 6, 0});
    const QByteArray items =
        Bytes({14}) + Bytes({2, 0, 1}) + Name("FieldName") + char(6) + Name("SUMMA") + Bytes({0, 0});
    // Ends after the items: no markers.
    TQzDCubeLayout noMarkers = ReadQzDCubeLayout(head + items);
    EXPECT_EQ(noMarkers.Items->GetItem(0)->FieldName(), QStringLiteral("SUMMA"));
    EXPECT_FALSE(noMarkers.HasMarkers);
    // Markers with an 8-byte double, a colour as a plain number and a system colour by name.
    const QByteArray markers =
        Bytes({14, 1}) + Name("EndValue") + char(21) + QByteArray("\0\0\0\0\0\0\x24\x40", 8) + Name("Color") +
        char(7) + Name("clBtnFace") + Bytes({0, 1}) + Name("Color") + Bytes({2, 5}) + Bytes({0, 0});
    TQzDCubeLayout odd = ReadQzDCubeLayout(head + items + markers);
    ASSERT_EQ(odd.Markers->Count(), 2);
    // The eight bytes are a little-endian double: 0x4024000000000000 is 10. Their length is passed
    // explicitly because the data starts with zero bytes.
    EXPECT_DOUBLE_EQ(odd.Markers->GetItem(0)->EndValue(), 10.0);
    EXPECT_EQ(odd.Markers->GetItem(0)->Color(), qint32(0xFF00000F));
    EXPECT_EQ(odd.Markers->GetItem(1)->Color(), 5);
    // Empty collections are kept apart from read ones: they change nothing on loading.
    TQzDCubeLayout empty = ReadQzDCubeLayout(head + Bytes({14, 0, 14, 0}));
    EXPECT_FALSE(empty.HasItems);
    EXPECT_FALSE(empty.HasMarkers);
}

TEST(QzDCubeLayoutFile, DamagedFilesAreRefusedWithTheLoadError) {
    const QByteArray good = WriteQzDCubeLayout(Sample());
    // Field count 0 and no records, so a case built on this head goes straight on to its damaged
    // part.
    const QByteArray head = Bytes({6, 7}) + "QzDCube" + Bytes({4, 0, 0, 1, 0}) + Bytes({2, 0});
    // The signature takes 2 + 7 bytes, hence mid(9). The long string claims 0x7FFFFFFF bytes, and
    // the negative count is 0xff read as a signed byte, -1.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"other signature", Bytes({6, 7}) + "QzDCubf" + good.mid(9)},
        {"signature as identifier", Bytes({7, 7}) + good.mid(2)},
        {"unknown property", head + Bytes({14, 1}) + Name("Nonsense") + Bytes({2, 1, 0, 0})},
        {"unknown enumeration",
         head + Bytes({14, 1}) + Name("Orientation") + char(7) + Name("foNowhere") + Bytes({0, 0})},
        {"unknown colour",
         head + Bytes({14, 0, 14, 1}) + Name("Color") + char(7) + Name("clPlaid") + Bytes({0, 0})},
        {"long string longer than the file",
         head + Bytes({14, 1}) + Name("Caption") + Bytes({12, 0xff, 0xff, 0xff, 0x7f})},
        {"negative field count", Bytes({6, 7}) + "QzDCube" + Bytes({2, 1, 2, 0xff}) + Bytes({14, 0})},
        {"record index as text", head + Bytes({6, 1}) + "x" + Bytes({14, 0})},
    };
    for (const auto& c : cases) {
        try {
            ReadQzDCubeLayout(c.bytes);
            // Reading without an exception is a failure too; another exception type would escape
            // the handler below and fail the test.
            ADD_FAILURE() << c.what << ": read";
        } catch (const EQzLayoutError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Ошибка загрузки представления.")) << c.what;
        }
    }
    // Every cut short before the end of the item collection.
    const int itemsEnd = int(WriteQzDCubeLayout(Sample()).indexOf(Bytes({0, 0, 14, 1})) + 2);
    // itemsEnd lies behind the two zeros that close the last item and the collection, just before
    // the marker collection.
    for (int size = 0; size < itemsEnd; ++size)
        EXPECT_THROW(ReadQzDCubeLayout(good.left(size)), EQzLayoutError) << size;
    // The cut at exactly itemsEnd is skipped: such a file has no markers and is valid, as the last
    // check shows. One byte more opens a marker collection that then has to be complete.
    for (int size = itemsEnd + 1; size < good.size(); ++size)
        EXPECT_THROW(ReadQzDCubeLayout(good.left(size)), EQzLayoutError) << size;
    EXPECT_NO_THROW(ReadQzDCubeLayout(good.left(itemsEnd)));
}

TEST(QzDCubeLayoutFile, ColourNamesBothWays) {
    qint32 color = 0;
    EXPECT_EQ(QzColorToIdent(0xFFFFFF), QStringLiteral("clWhite"));
    EXPECT_EQ(QzColorToIdent(0x1FFFFFFF), QStringLiteral("clNone"));
    // A colour without a name gives an empty string, which the layout writer takes as the sign to
    // store a number.
    EXPECT_EQ(QzColorToIdent(0x010203), QString());
    // Names are matched without regard to case.
    EXPECT_TRUE(QzIdentToColor(QStringLiteral("CLNAVY"), color));
    EXPECT_EQ(color, 0x800000);
    EXPECT_FALSE(QzIdentToColor(QStringLiteral("clNavyBlue"), color));
}

} // namespace
