// The pivot's own file: what is saved loads back into the same grid, and a file cut short or
// altered is refused with nothing half loaded.

#include "pivot/PivotCube.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

using O = TPivotOrientation;

// Sets up footers, an override, a number format, a calculated field, dates, nulls, a hidden value
// and a renamed one, so that the file has each of these to carry.
void Build(TPivotCube& cube) {
    TPivotField* kind = cube.AddField(QStringLiteral("KIND"), QStringLiteral("Вид"), O::Row);
    cube.AddField(QStringLiteral("WHEN"), QStringLiteral("Дата"), O::Column)
        ->SetGroupFooterType(TPivotFooterType::Sum);
    TPivotField* qty = cube.AddField(QStringLiteral("QTY"), QStringLiteral("Кол-во"), O::Data);
    TPivotField* twice = cube.AddField(QStringLiteral("TWICE"), QStringLiteral("Вдвое"), O::Data);
    twice->SetCalculated(true);
    twice->SetSummaryExpr(QStringLiteral("QTY * 2"));
    kind->SetGroupFooterType(TPivotFooterType::Sum);
    kind->SetGroupFooterCaption(QStringLiteral("Итого"));
    kind->SetGroupFooterTypeFor(QStringLiteral("QTY"), TPivotFooterType::Average);
    qty->SetNumberFormat(QStringLiteral("0.0"));
    // Three values per record for four fields, since the calculated one is not fed. KIND cycles
    // through k0, k1, k2; even records have a null date and odd ones fall on 45001 or 45003.
    for (int i = 0; i < 9; ++i)
        cube.AddRow({Variant(QStringLiteral("k%1").arg(i % 3)),
                     i % 2 ? Variant::FromDate(45000 + i % 4) : Variant::Null(), Variant(i)});
    // Hiding comes before renaming because Item counts in sorted order: once k0 has its Cyrillic
    // text it sorts last, and Item(2) would be that value instead of k2.
    kind->Values().Item(2)->SetVisible(false);
    kind->Values().Item(0)->SetText(QStringLiteral("первый"));
}

QByteArray Saved(const TPivotCube& cube) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    cube.SaveToStream(buffer);
    return buffer.data();
}

// The bytes are set before opening, as QBuffer ignores setData on an open buffer.
void Load(TPivotCube& cube, const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    cube.LoadFromStream(buffer);
}

TEST(PivotCubeFile, LoadsBackTheSameGrid) {
    TPivotCube original;
    Build(original);
    const QByteArray bytes = Saved(original);
    TPivotCube copy;
    Load(copy, bytes);
    ASSERT_EQ(copy.FieldCount(), 4);
    // Records of the hidden k2 are counted as well, so filtering has not dropped them from the
    // file.
    EXPECT_EQ(copy.RecordCount(), 9);
    ASSERT_EQ(copy.RowCount(), original.RowCount());
    ASSERT_EQ(copy.ColCount(), original.ColCount());
    for (int r = 0; r < copy.RowCount(); ++r) {
        // The heading is read at each row's own depth, which is its innermost level, or 0 for a
        // grand total.
        EXPECT_EQ(copy.RowHeading(r, copy.RowDepth(r)), original.RowHeading(r, original.RowDepth(r)));
        for (int c = 0; c < copy.ColCount(); ++c) {
            EXPECT_EQ(copy.DataText(r, c), original.DataText(r, c)) << r << ' ' << c;
            EXPECT_EQ(copy.ColHeading(c, copy.ColDepth(c)), original.ColHeading(c, original.ColDepth(c)));
        }
    }
    EXPECT_EQ(copy.Field(0)->ValueAt(0).Text(), QStringLiteral("первый"));
    EXPECT_TRUE(copy.Field(0)->Filtered());
    // The first record has a null date and the second a real one, so value 1 must come back as a
    // date and not as a plain number.
    EXPECT_EQ(copy.Field(1)->ValueAt(1).Value().VarType(), varDate);
    // Saving the copy gives identical bytes, which also covers settings the grid does not show.
    EXPECT_EQ(Saved(copy), bytes);
}

TEST(PivotCubeFile, EveryCutAndAlterationIsRefusedWithNothingLoaded) {
    TPivotCube original;
    Build(original);
    const QByteArray bytes = Saved(original);
    TPivotCube cube;
    // Tries every shorter length, from no bytes at all to one byte missing. The same cube is used
    // throughout, so leftovers of one failed load would show in the next checks.
    for (qsizetype size = 0; size < bytes.size(); ++size) {
        EXPECT_THROW(Load(cube, bytes.left(size)), EPivotError) << size;
        EXPECT_EQ(cube.FieldCount(), 0);
        EXPECT_EQ(cube.RecordCount(), 0);
    }
    // Bytes after the proper end are refused too.
    EXPECT_THROW(Load(cube, bytes + 'x'), EPivotError);
    QByteArray badId = bytes;
    // 127 lies far beyond the nine distinct quantities that were saved.
    badId[badId.size() - 1] = char(0x7F); // the last record's value index
    EXPECT_THROW(Load(cube, badId), EPivotError);
    QByteArray hugeCount = bytes;
    hugeCount[12] = char(0xFF); // the field count
    EXPECT_THROW(Load(cube, hugeCount), EPivotError);
    EXPECT_EQ(cube.FieldCount(), 0);
}

TEST(PivotCubeFile, RecordsWithoutFieldsAreCountedNotWalked) {
    // A file with no fields may announce any number of records; they carry nothing to add.
    const QByteArray bytes = QByteArray::fromBase64("VlJOUElWT1QBAAAAAAAAAP//AWA=");
    TPivotCube cube;
    Load(cube, bytes);
    EXPECT_EQ(cube.FieldCount(), 0);
    // Over a billion records: a loader that stepped through them one by one would make this test
    // crawl.
    EXPECT_GT(cube.RecordCount(), 1000000000);
    // What counts is that the call returns: laying out the rows must cope with this record count.
    EXPECT_EQ(cube.RowCount(), cube.RowCount());
}

} // namespace
