#pragma once
// Unit QzProvider: the dataset provider that every business module publishes to its clients.
//
// `TQzProvider` is the platform's dataset provider with a GUID identity, a parameter list sent to
// clients in the base library's wire form, replacement statements for the generated INSERT,
// UPDATE and DELETE, the row-weight restriction, the run-time identity of the session user and a
// server-side preparation step through a private client dataset. The business module stamps the
// user's ID and weight into each provider when it registers them with a session.
//
// The weight rule. While `WeightFieldName` is set and `WeightValue` is 0 or more, every UPDATE and
// DELETE the provider resolves, generated or replaced by `UpdateSQL` / `DeleteSQL`, is restricted
// to rows whose weight column holds at least the user's weight: "(<WeightFieldName>>=<weight>)" is
// joined to the last line when that line begins "where " (when the condition there holds an OR it
// is put in parentheses first, so that the restriction binds the whole of it), or added as a new
// last line "where (...)". A row that fails the condition is not touched, and the client hears of
// it as of any row changed by another user. Statements are recognised by their first line
// beginning, case-sensitively, "insert ", "update " or "delete "; inserts are never restricted.
// The weight column's name must be a plain identifier (letters, digits, "_"): it is written into
// the statement, so any other name is refused. A provider that resolves through its dataset
// instead of statements checks the same condition on the row it found.

#include "corelib/Components.h"
#include "corelib/QzAppServerTree.h"
#include "corelib/QzParams.h"
#include "corelib/StringLists.h"

#include <dataset/ClientDataSet.h>
#include <dataset/Provider.h>
#include <dataset/Resolver.h>
#include <variant/Guid.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TQzProvider;

// Whether the server passes the provider's applied updates and fetched records to its
// inspection points.
enum class TQzInspectOption : std::uint8_t { ioNone, ioUpdate, ioDelta };

using TPrepareProviderDataEvent =
    std::function<void(TQzProvider& sender, const Variant& providerData, int tag, Variant& resultData)>;
using TResolverBeforeExecSQLEvent =
    std::function<void(TQzProvider& sender, QStringList& sql, TParams& params, bool& canDefault)>;
using TResolverAfterExecSQLEvent =
    std::function<void(TQzProvider& sender, const QStringList& sql, TParams& params)>;
using TResolverGetValuesEvent =
    std::function<void(TQzProvider& sender, const QStringList& sql, TParams& params, TDataSet& dataSet)>;

class TQzProvider : public TComponent, public TDataSetProvider {
    VORNA_PERSISTENT(TQzProvider)

    // A new GUID only when the component is in a designer; the null GUID otherwise.
    explicit TQzProvider(TComponent* owner = nullptr);
    TQzProvider(TComponent* owner, const TGUID& guid);
    ~TQzProvider() override;

    // Clients ask for the provider by its component name.
    QString ProviderName() const override { return Name(); }

    const TGUID& GUID() const noexcept { return m_guid; }
    // The published setter: takes effect only while the component is loaded from its form; a
    // text that is not a braced GUID raises EConvertError there.
    void SetGUID(const QString& text);
    // Gives the provider a new GUID, as the designer does for a new one.
    void GenGUID();
    TQzParams* Params() const noexcept { return m_params.get(); }
    // Copies the given list (nullptr empties it).
    void SetParams(const TParams* params);
    const QString& Hint() const noexcept { return m_hint; }
    void SetHint(const QString& hint) { m_hint = hint; }
    TQzInspectOption InspectOption() const noexcept { return m_inspectOption; }
    void SetInspectOption(TQzInspectOption option) { m_inspectOption = option; }
    const QString& WeightFieldName() const noexcept { return m_weightFieldName; }
    void SetWeightFieldName(const QString& name) { m_weightFieldName = name; }
    // Stored with the module; no operation of the server reads it.
    const QString& UIDFieldName() const noexcept { return m_uidFieldName; }
    void SetUIDFieldName(const QString& name) { m_uidFieldName = name; }
    TStringList* InsertSQL() const noexcept { return m_insertSQL.get(); }
    TStringList* UpdateSQL() const noexcept { return m_updateSQL.get(); }
    TStringList* DeleteSQL() const noexcept { return m_deleteSQL.get(); }
    // Copy the given lines (nullptr empties the list).
    void SetInsertSQL(const TStrings* lines);
    void SetUpdateSQL(const TStrings* lines);
    void SetDeleteSQL(const TStrings* lines);

    TPrepareProviderDataEvent OnPrepareData;
    TResolverBeforeExecSQLEvent OnResolverBeforeExecSQL;
    TResolverAfterExecSQLEvent OnResolverAfterExecSQL;
    TResolverGetValuesEvent OnResolverGetValues;

    // The session user's ID as GUID text (empty until stamped) and weight (-1 until stamped; a
    // negative weight switches the weight rule off). Setting either in a designer raises
    // EPropertyError "Свойство устанавливается только в RUN-TIME !".
    const QString& UIDValue() const noexcept { return m_uidValue; }
    void SetUIDValue(const QString& value);
    qint32 WeightValue() const noexcept { return m_weightValue; }
    void SetWeightValue(qint32 value);
    // UIDValue read as a GUID: the 22- and 24-character forms by their length, any other text as
    // a braced GUID; empty or unreadable text gives the null GUID.
    TGUID _UID() const;
    TClientDataSet* PrepareDataSet() const noexcept { return m_prepareDataSet.get(); }

    // Null here; the ADO provider answers its recordset.
    virtual Variant GetRecordSet();
    virtual TQzAppServerProviderType GetProviderType();
    // Loads the packet into PrepareDataSet, lets OnPrepareData work on it and answers
    // PrepareDataSet's packet (what the handler put into its result argument is not used).
    virtual Variant PrepareProviderData(const Variant& providerData, int tag);

    // The before-step of every statement the resolver generates: custom SQL, the weight rule, then
    // OnResolverBeforeExecSQL, which may change the lines or clear canDefault to skip the
    // statement.
    virtual void DoResolverBeforeExecSQL(QStringList& sql, TParams& params, bool& canDefault);
    // The weight condition a row must meet, or "" while the rule is off; raises EDatabaseError
    // for a weight column name that is not a plain identifier.
    QString WeightCondition() const;

protected:
    std::unique_ptr<TCustomResolver> CreateResolver() override;
    // The dataset's parameters: a TQzParams in the base library's wire form, any other list in
    // the platform's packed form; Null when there are none.
    Variant InternalGetParams(TParamTypes types) override;

private:
    TGUID m_guid{};
    std::unique_ptr<TQzParams> m_params;
    QString m_hint;
    TQzInspectOption m_inspectOption = TQzInspectOption::ioNone;
    QString m_weightFieldName;
    QString m_uidFieldName;
    std::unique_ptr<TStringList> m_insertSQL;
    std::unique_ptr<TStringList> m_updateSQL;
    std::unique_ptr<TStringList> m_deleteSQL;
    QString m_uidValue;
    qint32 m_weightValue = -1;
    std::unique_ptr<TClientDataSet> m_prepareDataSet;
};

// The dataset resolver of a TQzProvider; it keeps the weight rule on the rows it finds.
class TQzDataSetResolver : public TDataSetResolver {
public:
    using TDataSetResolver::TDataSetResolver;

protected:
    void LocateRow(const TPacketRow& row) override;
};

// The SQL resolver of a TQzProvider: each generated statement passes the provider's before-step,
// runs unless it was vetoed, and then fires OnResolverAfterExecSQL; rows read back fire
// OnResolverGetValues.
class TQzSQLResolver : public TSQLResolver {
public:
    using TSQLResolver::TSQLResolver;

protected:
    void DoExecSQL(QStringList& sql, TParams& params) override;
    void DoGetValues(QStringList& sql, TParams& params, TDataSet& dataSet) override;

private:
    TQzProvider* QzProvider() const;
};

// A provider of `owner` with the GUID of the braced text (the null GUID when the text is not one),
// the component name and the dataset.
TQzProvider* CreateQzProvider(const QString& guidText, const QString& name, TDataSet* dataSet,
                              TComponent* owner);
