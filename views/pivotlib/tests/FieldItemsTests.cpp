// Field items, markers and palettes without a window: defaults, their stream form, display
// names, orientation views, rank corrections, marker ranges and palette selection.

#include "pivotlib/QzColorBox.h"
#include "pivotlib/QzDCubeFieldItems.h"
#include "pivotlib/QzDCubeMarkers.h"

#include <corelib/Filer.h>

#include <gtest/gtest.h>

namespace {

// The collection's bytes as the filer writes them. Property names appear in them as plain text, so
// the tests can search for a name to see whether the property was written.
QByteArray Stream(const TCollection& collection) {
    TWriter writer;
    writer.WriteCollection(collection);
    return writer.Data();
}

// The stream leaves out properties that equal their default, so altering one of these values
// changes what existing streams read back as. RankOn starts at -1 because 0 already means the
// first data field.
TEST(QzDCubeFieldItem, ANewItemHasTheDefaults) {
    TQzDCubeFieldItems items;
    const TQzDCubeFieldItem* item = items.Add();
    EXPECT_EQ(item->Orientation(), foData);
    EXPECT_EQ(item->GroupFooterType(), gfNone);
    EXPECT_EQ(item->AggregateFunc(), agfSum);
    EXPECT_EQ(item->DataType(), fdtNumeric);
    EXPECT_EQ(item->ControlField(), nullptr);
    EXPECT_EQ(item->Tag(), 0);
    EXPECT_TRUE(item->Enabled());
    EXPECT_FALSE(item->Calculated());
    EXPECT_EQ(item->PercentFormat(), QStringLiteral("###%"));
    EXPECT_EQ(item->Options(), 0u);
    EXPECT_EQ(item->RankStyle(), rsNone);
    EXPECT_EQ(item->RankOn(), -1);
}

// Two passes over the same item: first with just a field name, then with further properties moved
// off their defaults, so that each of them has to be in the stream and survive the trip.
TEST(QzDCubeFieldItem, StreamsOnlyWhatDiffersFromTheDefaultsAndReadsBack) {
    TQzDCubeFieldItems items;
    TQzDCubeFieldItem* a = items.Add();
    a->SetFieldName(QStringLiteral("SUMMA"));
    const QByteArray plain = Stream(items);
    EXPECT_FALSE(plain.contains("PercentFormat"));
    EXPECT_FALSE(plain.contains("Orientation"));
    EXPECT_TRUE(plain.contains("RankOn")); // always written
    EXPECT_TRUE(plain.contains("FieldName"));

    a->SetPercentFormat(QStringLiteral("0.0%"));
    a->SetOrientation(foRow);
    a->SetCaption(QStringLiteral("Сумма"));
    a->SetOptions(fopUseGroupFooterTypeEx);
    a->SetRankStyle(rsDescending);
    a->SetRankOn(2);
    a->SetEnabled(false);
    items.Add()->SetPercentFormat(QString()); // empty: not written, reads back as "###%"
    const QByteArray bytes = Stream(items);
    EXPECT_TRUE(bytes.contains("PercentFormat"));

    TQzDCubeFieldItems back;
    TReader reader(bytes);
    reader.ReadCollection(back);
    ASSERT_EQ(back.Count(), 2);
    const TQzDCubeFieldItem* b = back.GetItem(0);
    EXPECT_EQ(b->FieldName(), QStringLiteral("SUMMA"));
    EXPECT_EQ(b->Caption(), QStringLiteral("Сумма"));
    EXPECT_EQ(b->PercentFormat(), QStringLiteral("0.0%"));
    EXPECT_EQ(b->Orientation(), foRow);
    EXPECT_EQ(b->Options(), unsigned(fopUseGroupFooterTypeEx));
    EXPECT_EQ(b->RankStyle(), rsDescending);
    EXPECT_EQ(b->RankOn(), 2);
    EXPECT_FALSE(b->Enabled());
    EXPECT_EQ(back.GetItem(1)->PercentFormat(), QStringLiteral("###%"));
}

// The name is built from what is set: the class name with nothing, the caption alone, the caption
// with the field name in brackets, or the field name alone.
TEST(QzDCubeFieldItem, DisplayNames) {
    TQzDCubeFieldItems items;
    TQzDCubeFieldItem* item = items.Add();
    EXPECT_EQ(item->GetDisplayName(), QStringLiteral("TQzDCubeFieldItem"));
    item->SetCaption(QStringLiteral("Доля, %"));
    EXPECT_EQ(item->GetDisplayName(), QStringLiteral("Доля, %"));
    item->SetFieldName(QStringLiteral("SHARE"));
    EXPECT_EQ(item->GetDisplayName(), QStringLiteral("Доля, % (SHARE)")); // a "%" stays text
    item->SetCaption(QString());
    EXPECT_EQ(item->GetDisplayName(), QStringLiteral("SHARE"));
}

TEST(QzDCubeFieldItem, WithoutACubeTheFooterTypeLeavesTheCaption) {
    TQzDCubeFieldItems items;
    TQzDCubeFieldItem* item = items.Add();
    item->SetGroupFooterType(gfSum);
    EXPECT_EQ(item->GroupFooterCaption(), QString());
}

// The values are chosen away from the defaults, so a checked property that was not copied would
// show its default. The footer caption is set before the type, and with no cube the type leaves it
// alone.
TEST(QzDCubeFieldItem, AssignCopiesEverything) {
    TQzDCubeFieldItems items;
    TQzDCubeFieldItem* a = items.Add();
    a->SetFieldName(QStringLiteral("F"));
    a->SetCaption(QStringLiteral("C"));
    a->SetAggregateFunc(agfVarP);
    a->SetGroupFooterCaption(QStringLiteral("Итого"));
    a->SetGroupFooterType(gfCount);
    a->SetTag(7);
    a->SetCalculated(true);
    a->SetNumberFormat(QStringLiteral("0.00"));
    a->SetSummaryExpr(QStringLiteral("A/B"));
    a->SetDataType(fdtAlphabetic);
    a->SetRankOn(1);
    TQzDCubeFieldItems copy;
    copy.Assign(items);
    const TQzDCubeFieldItem* b = copy.GetItem(0);
    EXPECT_EQ(b->FieldName(), QStringLiteral("F"));
    EXPECT_EQ(b->AggregateFunc(), agfVarP);
    EXPECT_EQ(b->GroupFooterCaption(), QStringLiteral("Итого"));
    EXPECT_EQ(b->GroupFooterType(), gfCount);
    EXPECT_EQ(b->Tag(), 7);
    EXPECT_TRUE(b->Calculated());
    EXPECT_EQ(b->SummaryExpr(), QStringLiteral("A/B"));
    EXPECT_EQ(b->DataType(), fdtAlphabetic);
    EXPECT_EQ(b->RankOn(), 1);
    EXPECT_EQ(copy.ItemByTag(7), b);
    EXPECT_EQ(copy.ItemByTag(8), nullptr);
}

// The items get positions 0 to 3 in the collection, but a view counts just the items of its
// orientation: for foRow, A is 0 and C is 1, although C is item 2 overall.
TEST(QzDCubeFieldItems, OrientationViews) {
    TQzDCubeFieldItems items;
    const struct {
        const char* name;
        TQzDCubeFieldOrientation o;
    } rows[] = {{"A", foRow}, {"B", foData}, {"C", foRow}, {"D", foPage}};
    for (const auto& r : rows) {
        TQzDCubeFieldItem* item = items.Add();
        item->SetFieldName(QString::fromUtf8(r.name));
        item->SetCaption(QStringLiteral("c") + QString::fromUtf8(r.name));
        item->SetOrientation(r.o);
    }
    const TQzDCubeOrientationFieldItems& rowItems = items.GetFields(foRow);
    EXPECT_EQ(rowItems.GetCount(), 2);
    EXPECT_EQ(rowItems.GetItem(1), items.GetItem(2));
    EXPECT_EQ(rowItems.GetItem(2), nullptr);
    EXPECT_EQ(rowItems.IndexOf(items.GetItem(2)), 1);
    EXPECT_EQ(rowItems.IndexOf(items.GetItem(1)), -1);
    QStringList list{QStringLiteral("old")};
    // With both flags off, the field names are added behind what the list already holds; with both
    // on, the list is emptied first and captions are used.
    rowItems.GetFieldsList(list, false, false);
    EXPECT_EQ(list, QStringList({QStringLiteral("old"), QStringLiteral("A"), QStringLiteral("C")}));
    rowItems.GetFieldsList(list, true, true);
    EXPECT_EQ(list, QStringList({QStringLiteral("cA"), QStringLiteral("cC")}));
    EXPECT_EQ(items.GetFields(foHidden).GetCount(), 0);
}

// RankOn is an index among the data items, so when one of them leaves, references to it and to
// later ones need adjusting. d0 and d1 keep the default foData and are therefore data fields 0 and
// 1.
TEST(QzDCubeFieldItems, RankCorrectionsWhenADataFieldLeaves) {
    TQzDCubeFieldItems items;
    TQzDCubeFieldItem* d0 = items.Add();
    TQzDCubeFieldItem* d1 = items.Add();
    TQzDCubeFieldItem* row = items.Add();
    row->SetOrientation(foRow);
    TQzDCubeFieldItem* col = items.Add();
    col->SetOrientation(foColumn);
    TQzDCubeFieldItem* hidden = items.Add();
    hidden->SetOrientation(foHidden);
    row->SetRankOn(0);
    col->SetRankOn(1);
    hidden->SetRankOn(1);
    items.CorrectRankOn(d0); // data field 0 leaves
    EXPECT_EQ(row->RankOn(), -1);
    // Ranked on d1, which moves from index 1 to 0 once d0 is gone.
    EXPECT_EQ(col->RankOn(), 0);
    EXPECT_EQ(hidden->RankOn(), 1); // hidden items keep theirs
    items.CorrectRankOn(row);       // not a data item: nothing moves
    EXPECT_EQ(col->RankOn(), 0);
    items.CorrectRankOnValue(0, 5);
    EXPECT_EQ(col->RankOn(), 5);
    (void)d1;
}

TEST(TMarkerItem, RangesDisplayNamesAndTheLastMatchingMarker) {
    TMarkerCollection markers;
    TMarkerItem* a = markers.Add();
    a->SetFieldName(QStringLiteral("SUMMA"));
    a->SetStartValue(10);
    a->SetEndValue(20);
    a->SetColor(0x0000FF);
    EXPECT_EQ(a->GetDisplayName(), QStringLiteral("Диапазон (10,00 - 20,00)"));
    TMarkerItem* other = markers.Add();
    other->SetFieldName(QStringLiteral("QTY"));
    // QTY covers 0 to 100, since its start stays 0. The lookup of 20.5 for SUMMA below would hit
    // this range if the field name were ignored.
    other->SetEndValue(100);
    other->SetColor(0x00FF00);
    TColor color = 0;
    // Both bounds belong to the range: 10 and 20 match as well as 15.
    for (const double v : {10.0, 15.0, 20.0})
        EXPECT_TRUE(markers.ColorFor(QStringLiteral("SUMMA"), v, color)) << v;
    EXPECT_FALSE(markers.ColorFor(QStringLiteral("SUMMA"), 20.5, color));
    EXPECT_FALSE(markers.ColorFor(QStringLiteral("summa"), 15, color)); // names match exactly
    TMarkerItem* later = markers.Add();
    later->SetFieldName(QStringLiteral("SUMMA"));
    later->SetStartValue(15);
    later->SetEndValue(30);
    later->SetColor(0xFF0000);
    // 16 lies in both SUMMA ranges, 10 to 20 and 15 to 30, and the later marker wins; 12 lies in
    // the first alone.
    ASSERT_TRUE(markers.ColorFor(QStringLiteral("SUMMA"), 16, color));
    EXPECT_EQ(color, 0xFF0000);
    ASSERT_TRUE(markers.ColorFor(QStringLiteral("SUMMA"), 12, color));
    EXPECT_EQ(color, 0x0000FF);

    const QByteArray bytes = Stream(markers);
    EXPECT_TRUE(bytes.contains("Color"));
    TMarkerCollection back;
    TReader reader(bytes);
    reader.ReadCollection(back);
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back.GetItem(1)->StartValue(), 0.0);
    EXPECT_EQ(back.GetItem(2)->EndValue(), 30.0);
    EXPECT_EQ(back.GetItem(0)->FieldName(), QStringLiteral("SUMMA"));
}

TEST(TQzColors, SelectionRules) {
    TQzColors colors;
    EXPECT_EQ(colors.Index(), -1);
    EXPECT_EQ(colors.Color(), clNone);
    colors.SetIndex(3);
    // A negative index is ignored and keeps the 3. The palette has 56 entries, so 56 is past the
    // end and clears the selection instead.
    colors.SetIndex(-5);
    EXPECT_EQ(colors.Index(), 3);
    colors.SetIndex(56);
    EXPECT_EQ(colors.Index(), -1);
    colors.SetColor(TColor(0x00FF00)); // (0,255,0): entry 27
    EXPECT_EQ(colors.Index(), 27);
    colors.SetColor(TColor(0x123456));
    EXPECT_EQ(colors.Index(), -1);
    colors.SetColor(clNone);
    EXPECT_EQ(colors.Index(), -1);
    EXPECT_EQ(colors.GetColors(56), clNone);
    EXPECT_EQ(colors.GetColors(-1), clNone);
    // TColor keeps blue in the highest of its three colour bytes, so 0xFF0000 is pure blue.
    EXPECT_EQ(colors.GetColors(13), TColor(0xFF0000)); // (0,0,255)
}

TEST(TQzColors, GlobalPalettesShareTheirColoursOwnOnesDoNot) {
    TQzColors a, b, own;
    // Palettes are global unless told otherwise. Leaving the shared set before a changes it keeps
    // own at the old colours.
    own.SetGlobal(false);
    int changes = 0;
    b.OnChange = [&] { ++changes; };
    const TColor before = a.GetColors(0);
    a.SetColors(0, 0x010203);
    EXPECT_EQ(b.GetColors(0), 0x010203);
    // The change went in through a, yet b reports it, because both show the same shared colours.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(own.GetColors(0), before);
    own.SetColors(1, 0x0A0B0C);
    EXPECT_EQ(a.GetColors(1), TQzColors::DefaultColors()[1]);
    a.SetColors(99, 0); // ignored
    // The shared colours outlive this test, so entry 0 is put back for tests that run later.
    a.SetColors(0, before);

    TWriter writer;
    writer.WriteProperties(own);
    // A palette with its own colours stores them as Data; a global one writes no such property.
    EXPECT_TRUE(writer.Data().contains("Data"));
    TWriter globalWriter;
    globalWriter.WriteProperties(a);
    EXPECT_FALSE(globalWriter.Data().contains("Data"));
    TQzColors copy;
    copy.Assign(own);
    EXPECT_FALSE(copy.Global());
    EXPECT_EQ(copy.GetColors(1), 0x0A0B0C);
    // Assigning null returns the palette to the global state, so the copied entry 1 gives way to
    // the default.
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Global());
    EXPECT_EQ(copy.GetColors(1), TQzColors::DefaultColors()[1]);
}

TEST(TQzColors, ThePaletteDataReadsBackAndAWrongSizeIsCorrupt) {
    TQzColors own;
    own.SetGlobal(false);
    own.SetColors(5, 0x00ABCDEF);
    TWriter writer;
    writer.WriteProperties(own);
    // WriteProperties adds no closing mark of its own; the EndOfList loop below needs this one to
    // stop.
    writer.WriteListEnd();
    TQzColors back;
    TReader reader(writer.Data());
    while (!reader.EndOfList())
        reader.ReadProperty(back);
    EXPECT_FALSE(back.Global());
    EXPECT_EQ(back.GetColors(5), 0x00ABCDEF);

    QByteArray shorter = writer.Data();
    const qsizetype at = shorter.indexOf("Data") + 4;
    // The name is followed by a tag byte at position at, four size bytes from at + 1, and the
    // colours from at + 5. The size is stored low byte first and 224 fits in that byte, so
    // changing it alone is enough.
    shorter[at + 1] = char(100); // vaBinary size 100 instead of 224
    // Keeps exactly the 100 bytes that the size now promises. With the end mark added, the stream
    // is well formed and just the palette size is wrong: 56 entries of 4 bytes need 224.
    shorter.truncate(at + 5 + 100);
    shorter.append(char(0));
    TQzColors broken;
    TReader bad(shorter);
    EXPECT_THROW(
        {
            while (!bad.EndOfList())
                bad.ReadProperty(broken);
        },
        EReadError);
}

} // namespace
