// The persisted forms of a recordset without a database: every kind of value and row status
// round trips, the three forms stay apart, and damaged input is refused as corrupt.

#include "../fuzz/RecordsetSample.h"

#include <dataset/DBErrors.h>

#include <gtest/gtest.h>

#include <testing/FileSizeLimit.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <zlib.h>

namespace {

// The bytes with their checksum made right again, so that the checks behind it are reached.
QByteArray Resealed(QByteArray bytes) {
    // The last four bytes are taken to be the checksum whatever they hold, so a caller must pass
    // some four-byte tail. The CRC-32 of the rest is appended in little-endian order.
    bytes.chop(4);
    char crc[4];
    qToLittleEndian(
        std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size()))), crc);
    return bytes.append(crc, 4);
}

} // namespace

// The values, statuses and original values of the sample's rows are compared one by one, once
// through the binary form and once through XML.
TEST(RecordsetForms, EveryValueAndRowStatusRoundTripsInEachForm) {
    const auto rs = SampleRecordset();
    ASSERT_EQ(rs->RowCount(), 5);
    for (const QByteArray& bytes : {rs->Save(TPersistFormat::pfADTG), rs->Save(TPersistFormat::pfXML)}) {
        const auto back = TADORecordset::Load(bytes);
        // The sizes are asserted rather than expected, here and below, because the loops index the
        // loaded copy by the sample's sizes.
        ASSERT_EQ(back->RowCount(), rs->RowCount());
        EXPECT_EQ(back->FromCommand(), rs->FromCommand());
        for (int r = 0; r < rs->RowCount(); ++r) {
            EXPECT_EQ(back->RowStatus(r), rs->RowStatus(r));
            ASSERT_EQ(back->RowValues(r).size(), rs->RowValues(r).size());
            for (std::size_t c = 0; c < rs->RowValues(r).size(); ++c)
                EXPECT_TRUE(back->RowValues(r)[c].Identical(rs->RowValues(r)[c])) << r << ":" << c;
            ASSERT_EQ(back->RowOriginal(r).size(), rs->RowOriginal(r).size());
            for (std::size_t c = 0; c < rs->RowOriginal(r).size(); ++c)
                EXPECT_TRUE(back->RowOriginal(r)[c].Identical(rs->RowOriginal(r)[c])) << r << ":" << c;
        }
        EXPECT_EQ(back->Fields()[0].Attributes, rs->Fields()[0].Attributes);
        EXPECT_EQ(back->Fields()[0].BaseTable, QStringLiteral("t"));
        // Saving the loaded copy again must give the same bytes, which also covers what the
        // comparisons above do not look at. The copy read from XML is held to the binary form too,
        // so neither form may drop something that the other keeps.
        EXPECT_EQ(back->Save(TPersistFormat::pfADTG), rs->Save(TPersistFormat::pfADTG));
    }
    // These pin the sample itself: without a modified, a deleted and an inserted row the loop
    // above would prove little about statuses.
    EXPECT_EQ(rs->RowStatus(0), TUpdateStatus::usModified);
    EXPECT_EQ(rs->RowStatus(1), TUpdateStatus::usDeleted);
    EXPECT_EQ(rs->RowStatus(4), TUpdateStatus::usInserted);
}

TEST(RecordsetForms, MarshalledFormIsItsOwnAndMayCarryOnlyThePendingRows) {
    const auto rs = SampleRecordset();
    // The flag chooses between all rows and the pending ones. Of the five rows the modified, the
    // deleted and the inserted one are pending, hence the three expected below.
    const QByteArray all = rs->Marshal(false), pending = rs->Marshal(true);
    EXPECT_TRUE(TADORecordset::IsMarshalled(all));
    EXPECT_EQ(TADORecordset::Unmarshal(all)->RowCount(), 5);
    const auto changed = TADORecordset::Unmarshal(pending);
    EXPECT_EQ(changed->RowCount(), 3);
    EXPECT_EQ(changed->PendingCount(), 3);
    // The forms are not interchangeable: Load refuses marshalled bytes and Unmarshal refuses a
    // saved file's bytes.
    EXPECT_THROW(TADORecordset::Load(all), EDataPacketError);
    EXPECT_THROW(TADORecordset::Unmarshal(rs->Save(TPersistFormat::pfADTG)), EDataPacketError);
}

TEST(RecordsetForms, DamagedInputIsCorrupt) {
    const auto rs = SampleRecordset();
    const QByteArray binary = rs->Save(TPersistFormat::pfADTG);
    const QByteArray xml = rs->Save(TPersistFormat::pfXML);
    QByteArray flipped = binary;
    // One bit changes and the checksum is left as it was, so the two no longer agree.
    flipped[20] = char(flipped[20] ^ 0x40);
    // Keeps the first eight bytes of a good save and follows them with a count far beyond the data
    // present. The four zero bytes only hold the place of the checksum, which Resealed replaces.
    QByteArray hugeCount = binary.left(8);
    hugeCount.append("\xFF\xFF\xFF\xFF\x0F", 5);
    hugeCount.append(QByteArray(4, '\0'));
    QByteArray xmlText = xml;
    // The resealed cases carry a right checksum, so their refusal has to come from the checks
    // behind it. The XML cases each spoil one place of a good text. A replace() that finds nothing
    // leaves the text good and Load then succeeds, so a change to the sample or to the way XML is
    // written can fail a case here until its pattern is brought up to date.
    const QList<QByteArray> cases = {
        QByteArray(),
        QByteArray("VARS"),
        binary.left(binary.size() - 1),
        flipped,
        Resealed(hugeCount),
        Resealed(binary.left(binary.size() - 12) + binary.right(4)),
        Resealed(QByteArray(binary).replace(4, 2, QByteArray("\x02\x00", 2))),
        Resealed(binary.left(binary.size() - 4) + QByteArray("x") + binary.right(4)),
        QByteArray("<recordset version=\"1\" command=\"0\"><fields/><rows/>"),
        QByteArray(xmlText).replace("ftInteger", "ftNothing"),
        QByteArray(xmlText).replace("status=\"deleted\"", "status=\"unmodified\""),
        QByteArray(xmlText).replace("<v t=\"3\">1</v>", "<v t=\"3\">1x</v>"),
        QByteArray(xmlText).replace("<v t=\"3\">1</v>", "<v t=\"2\">100000</v>"),
        QByteArray(xmlText).replace("t=\"129\">eHl6", "t=\"129\">e!l6"),
        QByteArray(xmlText).replace("<v t=\"3\">2</v>",
                                    "<v t=\"3\">2</v><v t=\"1\"/><v t=\"1\"/><v t=\"1\"/>"),
        QByteArray(xmlText).replace("name=\"NAME\"", "name=\"ID\""),
        QByteArray("<recordset version=\"1\" command=\"0\"><fields/><rows/></recordset><x/>"),
        QByteArray("<!DOCTYPE r [<!ENTITY a \"aaaa\">]><recordset version=\"1\" command=\"0\"><fields/>"
                   "<rows>&a;</rows></recordset>"),
    };
    // The number in the message is the position in the list, counted from 0.
    for (qsizetype i = 0; i < cases.size(); ++i)
        EXPECT_THROW(TADORecordset::Load(cases[i]), EDataPacketError) << "case " << i;
    // The counterpart of the hand-written cases above: the same small text, unspoilt, loads. Their
    // refusal is therefore due to what was changed and not to the recordset being empty.
    EXPECT_NO_THROW(
        TADORecordset::Load("<recordset version=\"1\" command=\"0\"><fields/><rows/></recordset>"));
}

TEST(RecordsetForms, ValuesNoFormKeepsAreRefusedWhenSaving) {
    // Serves as the source of the field list; the row goes into the shared recordset below, which
    // the data set can hold on to.
    TADORecordset rs({{QStringLiteral("A"), TFieldType::ftVariant, 0, 0, 0, 0, QString(), QString()}});
    TADODataSet ds;
    auto shared = std::make_shared<TADORecordset>(rs.Fields());
    ds.SetRecordset(shared);
    ds.Append();
    // An array is accepted by the variant field and by Post; the refusal is expected when the
    // recordset is saved, in either form.
    ds.Fields(0)->SetValue(Variant::ArrayOf({Variant(1)}));
    ds.Post();
    EXPECT_THROW(shared->Save(TPersistFormat::pfADTG), EDataPacketError);
    EXPECT_THROW(shared->Save(TPersistFormat::pfXML), EDataPacketError);
}

TEST(RecordsetForms, ASaveCutShortByAWriteLimitLeavesTheOldFileWhole) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rs.adtg"));
    SampleRecordset()->SaveToFile(file, TPersistFormat::pfADTG);
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The bytes of the good file, to compare with after the failed save over the same path.
    const QByteArray before = saved.readAll();
    saved.close();

    auto large = std::make_shared<TADORecordset>(std::vector<TADOFieldDesc>{
        {QStringLiteral("TEXT"), TFieldType::ftWideString, 0, 0, 0, 0, QString(), QString()}});
    TADODataSet ds;
    ds.SetRecordset(large);
    ds.Append();
    // 200,000 Cyrillic letters take two bytes each in UTF-8, about 400,000 bytes, so the save runs
    // into the 16,384-byte limit long before its end.
    ds.Fields(0)->SetValue(Variant(QString(200000, u'ж')));
    ds.Post();

    // Where files may not grow past 16 KiB the large recordset does not fit: the save fails and
    // says so.
    {
        // The limit holds for this block, so what follows runs without it.
        const TFileSizeLimit limit(16384);
        EXPECT_THROW(large->SaveToFile(file, TPersistFormat::pfXML), EDatabaseError);
    }

    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), before);
    EXPECT_EQ(TADORecordset::LoadFromFile(file)->RowCount(), 5);
    // Hidden files are listed as well, so a partly written temporary file left in the folder by
    // the failed save would show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("rs.adtg")});
}
