#pragma once
// The provider interface of an application server as a client dataset calls it: the seven
// provider calls, each naming the provider. Data packets, deltas and error packets travel as
// variant byte arrays (TDataPacket::ToVariant), parameters in the provider's packed form
// (PackProviderParams), owner data as the caller's variant.

#include "variant/TObject.h"
#include "variant/Variant.h"

#include <QString>

// Options of AS_GetRecords.
enum TGetRecordOption : int { grMetaData = 0x01, grReset = 0x02 };

class IAppServer : public virtual IInterface {
public:
    // Applies a delta; answers the error packet (Null when every row was applied).
    virtual Variant AS_ApplyUpdates(const QString& providerName, const Variant& delta, int maxErrors,
                                    int& errorCount, Variant& ownerData) = 0;
    // Up to `count` records (-1 all, 0 structure only) as a data packet; recsOut tells how many.
    virtual Variant AS_GetRecords(const QString& providerName, int count, int& recsOut, int options,
                                  const QString& commandText, Variant& params, Variant& ownerData) = 0;
    virtual Variant AS_DataRequest(const QString& providerName, const Variant& data) = 0;
    virtual Variant AS_GetProviderNames() = 0;
    virtual Variant AS_GetParams(const QString& providerName, Variant& ownerData) = 0;
    virtual Variant AS_RowRequest(const QString& providerName, const Variant& row, int requestType,
                                  Variant& ownerData) = 0;
    virtual void AS_Execute(const QString& providerName, const QString& commandText, Variant& params,
                            Variant& ownerData) = 0;
};
