/*
 * Builds the small tables the dataset tests start from and plays the application server that a
 * client dataset talks to. Table rows go in through the dataset's own Append, field setters and
 * Post, and the change log is merged last. The server exchanges packets packed into Variants: it
 * hands out the rows of Table in portions, keeping its place between calls, and judges a delta row
 * by row with the Refuse hook. Applying a delta never changes Table; the delta is only kept for
 * the tests to look at.
 */
#include "support/DataSetFixture.h"

#include "variant/SysUtils.h"

std::unique_ptr<TClientDataSet> MakeTable() {
    auto ds = std::make_unique<TClientDataSet>();
    ds->SetName(QStringLiteral("cdsTable"));
    TFieldDefs& d = ds->FieldDefs();
    d.Add(QStringLiteral("ID"), TFieldType::ftInteger, 0, true).ProviderFlags =
        pfInUpdate | pfInWhere | pfInKey;
    d.Add(QStringLiteral("NAME"), TFieldType::ftString, 20);
    d.Add(QStringLiteral("PRICE"), TFieldType::ftFloat);
    d.Add(QStringLiteral("QTY"), TFieldType::ftSmallint);
    d.Add(QStringLiteral("WHEN"), TFieldType::ftDateTime);
    d.Add(QStringLiteral("DAY"), TFieldType::ftDate);
    d.Add(QStringLiteral("PAID"), TFieldType::ftBoolean);
    d.Add(QStringLiteral("AMOUNT"), TFieldType::ftBCD).Precision = 18;
    d.Add(QStringLiteral("NOTE"), TFieldType::ftMemo);
    d.Add(QStringLiteral("DATA"), TFieldType::ftBlob);
    d.Add(QStringLiteral("UID"), TFieldType::ftGuid);
    d.Add(QStringLiteral("BIG"), TFieldType::ftLargeint);
    d.Add(QStringLiteral("ANY"), TFieldType::ftVariant);
    d.Add(QStringLiteral("WIDE"), TFieldType::ftWideString, 10);
    ds->CreateDataSet();
    // Quantity is passed as a Variant so that a row can leave it Null; the other arguments always
    // carry a value.
    auto row = [&](int id, const QString& name, double price, const Variant& qty, double when, bool paid) {
        ds->Append();
        ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(id);
        ds->FieldByName(QStringLiteral("NAME"))->SetAsString(name);
        ds->FieldByName(QStringLiteral("PRICE"))->SetAsFloat(price);
        ds->FieldByName(QStringLiteral("QTY"))->SetValue(qty);
        ds->FieldByName(QStringLiteral("WHEN"))->SetAsDateTime(when);
        ds->FieldByName(QStringLiteral("DAY"))->SetAsDateTime(when);
        ds->FieldByName(QStringLiteral("PAID"))->SetAsBoolean(paid);
        // Scaled from an integer, so the amounts stay exact and never pass through a double.
        ds->FieldByName(QStringLiteral("AMOUNT"))
            ->SetValue(Variant::FromCurrencyScaled(qint64(id) * 123456789));
        ds->FieldByName(QStringLiteral("NOTE"))->SetAsString(name + QStringLiteral("\r\nвторая строка\x01"));
        // The length 3 is given because the data starts with a zero byte, at which a plain C
        // string would end.
        ds->FieldByName(QStringLiteral("DATA"))->SetAsBytes(QByteArray("\x00\x01\xFF", 3) + name.toUtf8());
        // The id becomes the last digit of the GUID, so it must be a single digit for the text to
        // keep its length.
        ds->FieldByName(QStringLiteral("UID"))
            ->SetValue(Variant(QStringLiteral("{7C3E91D2-5B08-4F6A-9E24-C1D5A8B36F7%1}").arg(id)));
        // The factor is 2^53 + 1. None of its multiples by 1, 2 and 3 fits a double exactly, so a
        // detour through floating point would show.
        ds->FieldByName(QStringLiteral("BIG"))->SetAsLargeInt(Q_INT64_C(9007199254740993) * id);
        ds->FieldByName(QStringLiteral("ANY"))
            ->SetValue(Variant::ArrayOf({Variant(id), Variant(name), Variant::Null()}));
        ds->FieldByName(QStringLiteral("WIDE"))->SetAsString(name.left(10));
        ds->Post();
    };
    row(1, QStringLiteral("Иванов"), 10.1, Variant(5), EncodeDate(2023, 1, 2) + EncodeTime(10, 20, 30, 400),
        true);
    // 30 December 1899 is day zero of TDateTime, so this row holds a date whose number is 0 and
    // which must not be taken for Null.
    row(2, QStringLiteral("Петров"), 0.1, Variant::Null(), EncodeDate(1899, 12, 30), false);
    // Extremes: a tiny negative price, the lowest smallint, and a time of 0.999 of a day, about
    // 23:58:33.
    row(3, QStringLiteral("Сидоров"), -1e-300, Variant(-32768), EncodeDate(2100, 12, 31) + 0.999, true);
    ds->First();
    // The row helper always fills NOTE, so the Null memo is made afterwards, on the first record.
    // It comes before the merge so that this edit leaves no pending change either.
    ds->Edit();
    ds->FieldByName(QStringLiteral("NOTE"))->Clear();
    ds->Post();
    ds->MergeChangeLog();
    return ds;
}

// Needs a dataset with ID and NAME fields; no other field is set before the record is posted.
void AddRow(TDataSet& ds, int id, const QString& name) {
    ds.Append();
    ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(id);
    ds.FieldByName(QStringLiteral("NAME"))->SetAsString(name);
    ds.Post();
}

// Reads by position, so the cursor stays where the test left it.
QStringList Names(TDataSet& ds) {
    QStringList names;
    for (int i = 0; i < ds.RecordCount(); ++i)
        names << ds.FieldValueAt(i, ds.FieldByName(QStringLiteral("NAME"))).ToString();
    return names;
}

Variant TFakeAppServer::AS_ApplyUpdates(const QString&, const Variant& delta, int maxErrors, int& errorCount,
                                        Variant&) {
    ++ApplyCalls;
    MaxErrorsSeen = maxErrors;
    LastDelta = TDataPacket::FromVariant(delta);
    TDataPacket result;
    result.Kind = TPacketKind::pkErrors;
    result.Metadata = LastDelta.Metadata;
    for (const TPacketRow& row : LastDelta.Data.Rows) {
        // Without a Refuse hook every row is accepted.
        if (!Refuse || !Refuse(row)) continue;
        result.Data.Rows.push_back(row);
        TRowError e;
        e.RowId = row.RowId;
        e.Message = QStringLiteral("Запись изменена другим пользователем");
        e.ErrorCode = 1;
        // Runs after the defaults are filled in, so a test can override any part of the error.
        if (Describe) Describe(row, e);
        result.Errors.push_back(std::move(e));
    }
    errorCount = int(result.Errors.size());
    // A negative maxErrors sets no limit. With two refused rows, a limit of 1 gives Applied false
    // and a limit of 2 gives true.
    result.Applied = maxErrors < 0 || errorCount <= maxErrors;
    // Null tells the caller that nothing was refused; a packet comes back only with errors in it.
    if (result.Errors.empty()) return Variant::Null();
    return result.ToVariant();
}

Variant TFakeAppServer::AS_GetRecords(const QString&, int count, int& recsOut, int options, const QString&,
                                      Variant&, Variant&) {
    ++GetRecordsCalls;
    // Must come before the portion is worked out, since that counts from m_served.
    if (options & grReset) m_served = 0;
    TDataPacket p;
    p.Metadata = Table.Metadata;
    const int total = int(Table.Data.Rows.size());
    // A negative count asks for all that is left. With 5 rows and a count of 2, successive calls
    // serve 2, 2, 1 and then 0.
    const int n = count < 0 ? total - m_served : std::min(count, total - m_served);
    for (int i = 0; i < n; ++i)
        p.Data.Rows.push_back(Table.Data.Rows[std::size_t(m_served + i)]);
    m_served += n;
    recsOut = n;
    return p.ToVariant();
}

Variant TFakeAppServer::AS_GetParams(const QString&, Variant&) {
    TParams params;
    params.CreateParam(TFieldType::ftInteger, QStringLiteral("LIMIT"), TParamType::ptInput)->SetAsInteger(10);
    return PackProviderParams(params);
}

void TFakeAppServer::AS_Execute(const QString&, const QString&, Variant& params, Variant&) {
    TParams list;
    UnpackProviderParams(params, list);
    // Doubles A into RESULT, so A = 21 gives 42. A is looked up only when RESULT exists; otherwise
    // the list goes back as it came.
    if (TParam* p = list.FindParam(QStringLiteral("RESULT")))
        p->SetAsInteger(list.ParamByName(QStringLiteral("A"))->AsInteger() * 2);
    params = PackProviderParams(list);
}
