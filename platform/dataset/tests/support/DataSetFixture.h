#pragma once
// Shared fixtures of the dataset tests: a table with a field of every kind of value, and an
// application server that serves one table and refuses chosen rows when changes come back.

#include "dataset/ClientDataSet.h"

#include <functional>
#include <memory>

// ID integer key, NAME string(20), PRICE float, QTY smallint, WHEN date-time, DAY date,
// PAID Boolean, AMOUNT BCD, NOTE memo, DATA blob, UID GUID, BIG large integer, ANY variant,
// WIDE wide string(10); three records, some values Null.
std::unique_ptr<TClientDataSet> MakeTable();
// Appends a record with ID and NAME.
void AddRow(TDataSet& ds, int id, const QString& name);
// NAME of every visible record in order.
QStringList Names(TDataSet& ds);

class TFakeAppServer : public IAppServer {
public:
    TDataPacket Table;                                           // what AS_GetRecords serves
    std::function<bool(const TPacketRow&)> Refuse;               // rows to refuse on apply
    std::function<void(const TPacketRow&, TRowError&)> Describe; // fills the error of a refused row
    int MaxErrorsSeen = 0;
    TDataPacket LastDelta;
    int GetRecordsCalls = 0;
    int ApplyCalls = 0;

    Variant AS_ApplyUpdates(const QString& providerName, const Variant& delta, int maxErrors, int& errorCount,
                            Variant& ownerData) override;
    Variant AS_GetRecords(const QString& providerName, int count, int& recsOut, int options,
                          const QString& commandText, Variant& params, Variant& ownerData) override;
    Variant AS_DataRequest(const QString&, const Variant& data) override { return data; }
    Variant AS_GetProviderNames() override { return Variant::ArrayOf({Variant(QStringLiteral("pvdTest"))}); }
    Variant AS_GetParams(const QString&, Variant&) override;
    Variant AS_RowRequest(const QString&, const Variant& row, int, Variant&) override { return row; }
    void AS_Execute(const QString&, const QString&, Variant& params, Variant&) override;

private:
    int m_served = 0;
};
