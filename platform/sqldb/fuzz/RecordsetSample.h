/*
 * Builds a small recordset in memory by driving a dataset over it, with no database connection.
 * Four rows are appended and accepted as a batch, then one is edited, one deleted and a fifth
 * appended, and these last changes stay pending. The caller shares ownership of the result, which
 * outlives the local dataset.
 */
#pragma once
// A recordset that uses every part of the persisted forms: each kind of value, every row
// status, values read and changed.

#include <sqldb/ADODataSet.h>

#include <QByteArray>

inline std::shared_ptr<TADORecordset> SampleRecordset() {
    auto rs = std::make_shared<TADORecordset>(std::vector<TADOFieldDesc>{
        {QStringLiteral("ID"), TFieldType::ftInteger, 0, 10, 0, adFldKeyColumn | adFldUpdatable,
         QStringLiteral("t"), QStringLiteral("ID")},
        {QStringLiteral("NAME"), TFieldType::ftWideString, 40, 0, 0, adFldIsNullable | adFldMayBeNull,
         QString(), QString()},
        {QStringLiteral("ANY"), TFieldType::ftVariant, 0, 0, 0, 0, QString(), QString()}});
    TADODataSet ds;
    ds.SetRecordset(rs);
    const std::vector<std::vector<Variant>> rows = {
        {Variant(1), Variant(QStringLiteral("a\rb\x01")), Variant(1.5)},
        {Variant(2), Variant::Null(), Variant::FromDate(45000.25)},
        {Variant(3), Variant(QStringLiteral("x")), Variant::FromBytes("xyz")},
        {Variant(4), Variant(QStringLiteral("y")), Variant::FromCurrencyScaled(-12345)}};
    for (const auto& row : rows) {
        ds.Append();
        for (std::size_t c = 0; c < row.size(); ++c)
            ds.Fields(int(c))->SetValue(row[c]);
        ds.Post();
    }
    // Accepting the four inserts first lets the later edit and delete count as changes to existing
    // rows.
    ds.UpdateBatch();
    ds.First();
    ds.Edit();
    // Row 1 now holds an integer too wide for 32 bits beside its original 1.5.
    ds.Fields(2)->SetValue(Variant(qint64(1) << 40));
    ds.Post();
    ds.Next();
    ds.Delete();
    ds.Append();
    ds.Fields(0)->SetValue(Variant(5));
    ds.Fields(2)->SetValue(Variant(true));
    ds.Post();
    ds.Close();
    return rs;
}
