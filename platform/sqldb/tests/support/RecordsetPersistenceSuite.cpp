// Saved recordsets on each engine: pending changes made on rows read from the database survive
// either form and are then sent to the database.

#include "AdoDataSetSuite.h"

#include <QTemporaryDir>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace

TEST_P(AdoDataSetSuite, SavedRecordsetKeepsPendingChangesInBothFormsAndSendsThemLater) {
    auto ds = Open(Q("SELECT id, name, code, amount FROM person ORDER BY id"));
    ds->Edit();
    ds->FieldByName(Q("name"))->SetValue(Variant(Q("Алла")));
    ds->Post();
    ds->Next();
    ds->Delete();
    ds->Append();
    ds->FieldByName(Q("name"))->SetValue(Variant(Q("Вера\r\nнов")));
    ds->FieldByName(Q("amount"))->SetValue(Variant(3.5));
    ds->Post();
    // Leaves one change of each kind: Анна edited, Борис deleted and a new row added, hence three
    // pending.
    const std::shared_ptr<TADORecordset> source = ds->Recordset();
    ASSERT_EQ(source->PendingCount(), 3);

    QTemporaryDir dir;
    // The binary form is the yardstick: a recordset reloaded from either file and saved as ADTG
    // must give these very bytes, so XML may lose nothing the binary form holds.
    const QByteArray binary = source->Save(TPersistFormat::pfADTG);
    for (const TPersistFormat format : {TPersistFormat::pfADTG, TPersistFormat::pfXML}) {
        const QString file = dir.filePath(QStringLiteral("rs%1").arg(int(format)));
        source->SaveToFile(file, format);
        const auto loaded = TADORecordset::LoadFromFile(file);
        EXPECT_EQ(loaded->Save(TPersistFormat::pfADTG), binary) << int(format);
    }

    // Taken before CancelBatch drops the pending changes, so that they live on in this text alone
    // while the database still has its first three names.
    const QByteArray xml = source->Save(TPersistFormat::pfXML);
    ds->CancelBatch();
    ASSERT_EQ(Names(), (QStringList{Q("Анна"), Q("Борис"), Q("O'Neil")}));
    TADODataSet back;
    back.SetConnection(&Db());
    back.SetRecordset(TADORecordset::Load(xml));
    EXPECT_EQ(back.PendingCount(), 3);
    // Three rows were read, one is deleted and one added: 3 - 1 + 1 = 3.
    EXPECT_EQ(back.RecordCount(), 3);
    EXPECT_EQ(back.RecordStatus(), TUpdateStatus::usModified);
    EXPECT_EQ(back.FieldByName(Q("name"))->OldValue().ToString(), Q("Анна"));
    EXPECT_TRUE(back.FieldByName(Q("id"))->ReadOnly() || !back.FieldByName(Q("id"))->CanModify() ||
                back.Recordset()->FromCommand());
    back.UpdateBatch();
    EXPECT_EQ(back.PendingCount(), 0);
    // Names shows all three changes, the line break inside the new name included.
    EXPECT_EQ(Names(), (QStringList{Q("Алла"), Q("O'Neil"), Q("Вера\r\nнов")}));
}
