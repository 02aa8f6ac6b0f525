#pragma once
// Providers: what an application server publishes to its client datasets.
//
// `TCustomProvider` answers the provider calls of IAppServer (records, changes, parameters,
// commands, free data requests), firing its Before.../After... events around each one with the
// call's owner data; descendants supply the Internal... hooks. `TDataSetProvider` publishes a
// dataset: records go out as data packets with metadata (fields with their provider flags, the
// key fields flagged pfInKey), and a client's delta comes back through a resolver
// (Resolver.h) inside one transaction of the dataset's connection.
//
// Every statement a resolver runs is built on the server from the dataset's own fields: the
// field names and flags of a delta's metadata are only matched against them, never pasted into
// SQL. A client's command text is never run: a request that carries one other than the dataset's
// own is refused.

#include "dataset/FieldTypes.h"
#include "dataset/Params.h"
#include "variant/TObject.h"
#include "variant/Variant.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TCustomResolver;
class IDirectRecordSource;
class IProviderSupport;
class TDataSet;
class TField;
struct TPacketMetadata;

// Options of a provider, at the bit positions the platform gives them (they travel as one
// 16-bit set).
enum TProviderOption : std::uint16_t {
    poReadOnly = 0x0020,                // changes are refused as a whole
    poAllowMultiRecordUpdates = 0x0040, // a statement may change more than one row
    poDisableInserts = 0x0080,          // inserted rows are refused one by one
    poDisableEdits = 0x0100,
    poDisableDeletes = 0x0200,
    poAutoRefresh = 0x0800, // after an insert or update the row is read back
    poUseQuoteChar = 0x8000 // identifiers are always quoted
};
using TProviderOptions = std::uint16_t;

// Which columns find the row an UPDATE or DELETE means.
enum class TUpdateMode : std::uint8_t { upWhereAll, upWhereChanged, upWhereKeyOnly };

class TCustomProvider {
public:
    using TRemoteEvent = std::function<void(TCustomProvider& sender, Variant& ownerData)>;
    using TDataRequestEvent = std::function<Variant(TCustomProvider& sender, const Variant& input)>;

    TCustomProvider() = default;
    virtual ~TCustomProvider();
    TCustomProvider(const TCustomProvider&) = delete;
    TCustomProvider& operator=(const TCustomProvider&) = delete;

    // The name clients ask for; descendants that are components answer their component name.
    virtual QString ProviderName() const { return m_providerName; }
    void SetProviderName(const QString& name) { m_providerName = name; }
    // Only exported providers are offered to clients.
    bool Exported() const noexcept { return m_exported; }
    void SetExported(bool exported) { m_exported = exported; }
    TProviderOptions Options() const noexcept { return m_options; }
    void SetOptions(TProviderOptions options) { m_options = options; }

    // The provider calls (see AppServer.h for their arguments).
    Variant ApplyUpdates(const Variant& delta, int maxErrors, int& errorCount, Variant& ownerData);
    Variant GetRecords(int count, int& recsOut, int options, const QString& commandText, Variant& params,
                       Variant& ownerData);
    Variant GetParams(Variant& ownerData);
    void Execute(const QString& commandText, Variant& params, Variant& ownerData);
    // Row requests fetch nothing extra here (records always travel whole): Null.
    Variant RowRequest(const Variant& row, int requestType, Variant& ownerData);
    // OnDataRequest's answer; Null without a handler.
    virtual Variant DataRequest(const Variant& input);

    // Alive exactly as long as the provider: a registry that keeps the provider keeps this, so
    // that a provider destroyed without being unregistered is never reached again.
    std::weak_ptr<const void> Alive() const noexcept { return m_alive; }

    TRemoteEvent BeforeApplyUpdates, AfterApplyUpdates, BeforeGetRecords, AfterGetRecords;
    TRemoteEvent BeforeGetParams, AfterGetParams, BeforeExecute, AfterExecute;
    TRemoteEvent BeforeRowRequest, AfterRowRequest;
    TDataRequestEvent OnDataRequest;

protected:
    virtual Variant InternalApplyUpdates(const Variant& delta, int maxErrors, int& errorCount) = 0;
    virtual Variant InternalGetRecords(int count, int& recsOut, int options, const QString& commandText,
                                       Variant& params) = 0;
    // The packed parameters of the kinds wanted; Null when there are none.
    virtual Variant InternalGetParams(TParamTypes types);
    virtual void InternalExecute(const QString& commandText, Variant& params);

    virtual void DoBeforeApplyUpdates(Variant& ownerData);
    virtual void DoAfterApplyUpdates(Variant& ownerData);
    // The platform's first step of a records request: the request's command text and parameters
    // reach the dataset, then BeforeGetRecords fires.
    virtual void DoBeforeGetRecords(int count, int options, const QString& commandText, Variant& params,
                                    Variant& ownerData);
    virtual void DoAfterGetRecords(Variant& ownerData);
    virtual void DoBeforeGetParams(Variant& ownerData);
    virtual void DoAfterGetParams(Variant& ownerData);
    virtual void DoBeforeExecute(Variant& ownerData);
    virtual void DoAfterExecute(Variant& ownerData);

private:
    QString m_providerName;
    bool m_exported = true;
    TProviderOptions m_options = 0;
    std::shared_ptr<const void> m_alive = std::make_shared<char>(0);
};

class TDataSetProvider : public TCustomProvider {
public:
    TDataSetProvider();
    ~TDataSetProvider() override;

    // The published dataset; a dataset destroyed while published reads back as nullptr.
    TDataSet* DataSet() const noexcept;
    virtual void SetDataSet(TDataSet* dataSet);
    TUpdateMode UpdateMode() const noexcept { return m_updateMode; }
    void SetUpdateMode(TUpdateMode mode) { m_updateMode = mode; }
    // Changes are applied through the dataset's own editing instead of SQL statements.
    bool ResolveToDataSet() const noexcept { return m_resolveToDataSet; }
    void SetResolveToDataSet(bool v);

    // The dataset's provider support, or nullptr.
    IProviderSupport* ProviderSupport() const;
    // A key field: one named by PSGetKeyFields, or, when the dataset names none, one flagged
    // pfInKey.
    bool IsKeyField(const TField& field) const;
    // The resolver that applies deltas (made by CreateResolver on first use).
    TCustomResolver& Resolver();

protected:
    // A TDataSetResolver when ResolveToDataSet is on or the dataset is not SQL-based, else a
    // TSQLResolver.
    virtual std::unique_ptr<TCustomResolver> CreateResolver();

    Variant InternalApplyUpdates(const Variant& delta, int maxErrors, int& errorCount) override;
    Variant InternalGetRecords(int count, int& recsOut, int options, const QString& commandText,
                               Variant& params) override;
    Variant InternalGetParams(TParamTypes types) override;
    void InternalExecute(const QString& commandText, Variant& params) override;
    void DoBeforeGetRecords(int count, int options, const QString& commandText, Variant& params,
                            Variant& ownerData) override;

    // Raises EDatabaseError "Поставщик '%s': не задан набор данных" without a dataset.
    TDataSet& CheckDataSet() const;

private:
    void ApplyRequest(const QString& commandText, const Variant& params);
    // The packet's fields: those of the dataset's fields that are published, collected in `fields`.
    std::shared_ptr<const TPacketMetadata> PacketFields(const TDataSet& ds,
                                                        std::vector<TField*>& fields) const;
    // Every record of `ds`, opened by `source` for reading them straight, into one packet.
    Variant ReadAllDirect(TDataSet& ds, IDirectRecordSource& source, int& recsOut);

    std::shared_ptr<TObjectGuard> m_dataSet;
    TUpdateMode m_updateMode = TUpdateMode::upWhereAll;
    bool m_resolveToDataSet = false;
    bool m_openedDataSet = false; // the provider opened the dataset for the records being sent
    bool m_sentAll = false;       // every record went out; the next request without reset gets none
    // The bytes of the last packet read straight: the room the next one starts with, as a form
    // opened again reads about as many rows.
    qsizetype m_lastDirectBytes = 0;
    std::unique_ptr<TCustomResolver> m_resolver;
};
