/*
 * A dataset provider whose insert, update and delete statements can be replaced by custom SQL, and
 * whose updates and deletes can be limited to rows of sufficient weight. CreateResolver chooses
 * the way changes are written: the SQL resolver passes each statement through
 * DoResolverBeforeExecSQL, while the dataset resolver tests the weight of the row it has located.
 * Both ask WeightCondition whether the limit is on, so the two ways have to stay in step. Events
 * let a handler change or take over the steps, and StaticClass publishes the properties and events
 * by name.
 */
#include "srvcore/QzProvider.h"

#include "corelib/GuidForms.h"
#include "corelib/PropertyTable.h"

#include <dataset/DBErrors.h>
#include <dataset/DataSet.h>
#include <dataset/ProviderSupport.h>

#include <QRegularExpression>

namespace {

const TTypeInfo& InspectOptionTypeInfo() {
    static const TTypeInfo info =
        EnumTypeInfo(QStringLiteral("TQzInspectOption"),
                     {QStringLiteral("ioNone"), QStringLiteral("ioUpdate"), QStringLiteral("ioDelta")});
    return info;
}

const TTypeInfo& UpdateModeTypeInfo() {
    static const TTypeInfo info = EnumTypeInfo(
        QStringLiteral("TUpdateMode"),
        {QStringLiteral("upWhereAll"), QStringLiteral("upWhereChanged"), QStringLiteral("upWhereKeyOnly")});
    return info;
}

// A null source empties the destination instead of leaving the old lines in place.
void CopyLines(TStringList& dest, const TStrings* source) {
    if (source)
        dest.Assign(*source);
    else
        dest.Clear();
}

enum class StatementKind { none, insert, update, remove };

// Judges by the first line alone, in lower case and with the blank after the word: "update T set"
// is an update, "UPDATE T set" is none. For none, neither custom SQL nor the weight condition is
// applied.
StatementKind KindOf(const QStringList& sql) {
    if (sql.isEmpty()) return StatementKind::none;
    const QString& first = sql.first();
    if (first.startsWith(QLatin1String("insert "))) return StatementKind::insert;
    if (first.startsWith(QLatin1String("update "))) return StatementKind::update;
    if (first.startsWith(QLatin1String("delete "))) return StatementKind::remove;
    return StatementKind::none;
}

// The last line "where <condition>" joined with the weight condition. A condition holding an OR
// is put in parentheses, or the restriction would bind only its last term.
QString JoinWhere(const QString& whereLine, const QString& condition) {
    static const QRegularExpression orWord(QStringLiteral("\\bor\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    // 6 is the length of "where ". With condition "(W>=3)", "where A=1 or B=2" becomes "where (A=1
    // or B=2) and (W>=3)", while "where A=1" becomes "where A=1 and (W>=3)". The pattern matches
    // whole words, so a column named ORDERS brings no parentheses.
    const QString rest = whereLine.mid(6);
    if (rest.contains(orWord)) return QStringLiteral("where (") + rest + QStringLiteral(") and ") + condition;
    return whereLine + QStringLiteral(" and ") + condition;
}

} // namespace

const TClassInfo& TQzProvider::StaticClass() {
    using T = TQzProvider;
    // Built on the first call and shared from then on; the language makes this initialisation
    // happen once even if several threads arrive together.
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TQzProvider"), &TComponent::StaticClass())
            .Creatable()
            .Property(
                QStringLiteral("GUID"), TypeInfoOf<QString>(),
                [](const T& p) { return GUIDToString(p.GUID()); }, &T::SetGUID)
            .Property(QStringLiteral("Params"), ObjectTypeInfo(), &T::Params, &T::SetParams)
            .Property(QStringLiteral("Hint"), TypeInfoOf<QString>(), &T::Hint, &T::SetHint)
            .Property(QStringLiteral("InspectOption"), InspectOptionTypeInfo(), &T::InspectOption,
                      &T::SetInspectOption)
            .Default(0)
            .Property(QStringLiteral("WeightFieldName"), TypeInfoOf<QString>(), &T::WeightFieldName,
                      &T::SetWeightFieldName)
            .Property(QStringLiteral("UIDFieldName"), TypeInfoOf<QString>(), &T::UIDFieldName,
                      &T::SetUIDFieldName)
            .Property(
                QStringLiteral("DataSet"), ObjectTypeInfo(), [](const T& p) { return p.DataSet(); },
                [](T& p, TDataSet* ds) { p.SetDataSet(ds); })
            .Property(
                QStringLiteral("UpdateMode"), UpdateModeTypeInfo(), [](const T& p) { return p.UpdateMode(); },
                [](T& p, TUpdateMode mode) { p.SetUpdateMode(mode); })
            .Default(int(TUpdateMode::upWhereKeyOnly))
            .Property(
                QStringLiteral("Exported"), TypeInfoOf<bool>(), [](const T& p) { return p.Exported(); },
                [](T& p, bool v) { p.SetExported(v); })
            .Default(1)
            .Property(QStringLiteral("InsertSQL"), ObjectTypeInfo(&TStrings::StaticClass()), &T::InsertSQL,
                      &T::SetInsertSQL)
            .Property(QStringLiteral("UpdateSQL"), ObjectTypeInfo(&TStrings::StaticClass()), &T::UpdateSQL,
                      &T::SetUpdateSQL)
            .Property(QStringLiteral("DeleteSQL"), ObjectTypeInfo(&TStrings::StaticClass()), &T::DeleteSQL,
                      &T::SetDeleteSQL)
            .Event(QStringLiteral("OnPrepareData"), &T::OnPrepareData)
            .Event(QStringLiteral("OnResolverBeforeExecSQL"), &T::OnResolverBeforeExecSQL)
            .Event(QStringLiteral("OnResolverAfterExecSQL"), &T::OnResolverAfterExecSQL)
            .Event(QStringLiteral("OnResolverGetValues"), &T::OnResolverGetValues)
            .Build();
    return info;
}

TQzProvider::TQzProvider(TComponent* owner)
    : TComponent(owner), m_params(std::make_unique<TQzParams>(this)),
      m_insertSQL(std::make_unique<TStringList>()), m_updateSQL(std::make_unique<TStringList>()),
      m_deleteSQL(std::make_unique<TStringList>()), m_prepareDataSet(std::make_unique<TClientDataSet>()) {
    // A fresh GUID is made just in the designer. Otherwise it comes from SetGUID during loading or
    // from the constructor that takes one, which overwrites whatever was generated here.
    if (IsDesigning()) GenGUID();
    SetUpdateMode(TUpdateMode::upWhereKeyOnly);
}

TQzProvider::TQzProvider(TComponent* owner, const TGUID& guid) : TQzProvider(owner) {
    m_guid = guid;
}

TQzProvider::~TQzProvider() = default;

void TQzProvider::GenGUID() {
    m_guid = CreateGUID();
}

void TQzProvider::SetGUID(const QString& text) {
    // An assignment outside loading is silently ignored, so the identity of a finished component
    // cannot be changed through the property.
    if (IsLoading()) m_guid = StringToGUID(text);
}

void TQzProvider::SetParams(const TParams* params) {
    if (params)
        m_params->Assign(*params);
    else
        m_params->Clear();
}

void TQzProvider::SetInsertSQL(const TStrings* lines) {
    CopyLines(*m_insertSQL, lines);
}
void TQzProvider::SetUpdateSQL(const TStrings* lines) {
    CopyLines(*m_updateSQL, lines);
}
void TQzProvider::SetDeleteSQL(const TStrings* lines) {
    CopyLines(*m_deleteSQL, lines);
}

namespace {

void CheckRunTime(const TComponent& component) {
    // Raises when the value is set by hand in the designer; loading in the designer and setting at
    // run time both pass.
    if (component.IsDesigning() && !component.IsLoading())
        throw EPropertyError(QStringLiteral("Свойство устанавливается только в RUN-TIME !"));
}

} // namespace

void TQzProvider::SetUIDValue(const QString& value) {
    CheckRunTime(*this);
    m_uidValue = value;
}

void TQzProvider::SetWeightValue(qint32 value) {
    CheckRunTime(*this);
    m_weightValue = value;
}

TGUID TQzProvider::_UID() const {
    // The length selects the form: 22 and 24 characters are two compact notations, anything else
    // is parsed as ordinary GUID text. Empty text, or ordinary text that cannot be parsed, gives
    // NULL_GUID rather than an error.
    if (m_uidValue.isEmpty()) return NULL_GUID;
    if (m_uidValue.size() == 22) return SixStringToGUID(m_uidValue);
    if (m_uidValue.size() == 24) return SexStringToGUID(m_uidValue);
    TGUID guid;
    return TryStringToGUID(m_uidValue, guid) ? guid : NULL_GUID;
}

Variant TQzProvider::GetRecordSet() {
    return Variant::Null();
}

TQzAppServerProviderType TQzProvider::GetProviderType() {
    return TQzAppServerProviderType::ptDataPacket;
}

Variant TQzProvider::PrepareProviderData(const Variant& providerData, int tag) {
    {
        TClientDataSet temp;
        temp.SetData(providerData);
        // The data set is reused from call to call, so the rows of the previous call are emptied
        // and the cursor closed before a new one is cloned.
        if (m_prepareDataSet->Active()) {
            m_prepareDataSet->EmptyDataSet();
            m_prepareDataSet->Close();
        }
        m_prepareDataSet->CloneCursor(&temp, true);
        m_prepareDataSet->Open();
    }
    Variant result;
    if (OnPrepareData) OnPrepareData(*this, providerData, tag, result);
    // Read after the handler has run, so changes it made in this data set are part of the returned
    // packet. Without a handler the data goes back as it was loaded.
    return m_prepareDataSet->Data();
}

QString TQzProvider::WeightCondition() const {
    // An empty field name or a negative weight means no restriction. Zero still restricts: field
    // "W" with weight 0 gives "(W>=0)".
    if (m_weightFieldName.isEmpty() || m_weightValue < 0) return QString();
    // The name goes into the SQL text as it stands, without quoting, so anything but a plain
    // identifier is refused with an exception.
    if (!IsPlainIdentifier(m_weightFieldName))
        throw EDatabaseError(
            QStringLiteral("Поставщик '%1': недопустимое имя поля веса '%2' (ожидается имя столбца "
                           "из букв, цифр и знака подчёркивания)")
                .arg(Name(), m_weightFieldName));
    return QStringLiteral("(%1>=%2)").arg(m_weightFieldName).arg(m_weightValue);
}

void TQzProvider::DoResolverBeforeExecSQL(QStringList& sql, TParams& params, bool& canDefault) {
    // Taken from the generated statement before custom SQL replaces it. The weight condition
    // therefore depends on the kind of change, not on how the custom text begins.
    const StatementKind kind = KindOf(sql);
    const TStringList* custom = kind == StatementKind::insert   ? m_insertSQL.get()
                                : kind == StatementKind::update ? m_updateSQL.get()
                                : kind == StatementKind::remove ? m_deleteSQL.get()
                                                                : nullptr;
    if (custom && custom->Count() > 0) sql = custom->ToStringList();
    if (kind == StatementKind::update || kind == StatementKind::remove) {
        const QString condition = WeightCondition();
        if (!condition.isEmpty()) {
            // The where clause is looked for in the last line alone, beginning with lower-case
            // "where "; custom SQL has to keep its clause in that form. With no such line the
            // condition becomes a where line of its own.
            if (!sql.isEmpty() && sql.last().startsWith(QLatin1String("where ")))
                sql.last() = JoinWhere(sql.last(), condition);
            else
                sql << QStringLiteral("where ") + condition;
        }
    }
    // Comes last so that the handler sees the final text, weight condition included. If it sets
    // canDefault to false, DoExecSQL does not run the statement.
    if (OnResolverBeforeExecSQL) OnResolverBeforeExecSQL(*this, sql, params, canDefault);
}

std::unique_ptr<TCustomResolver> TQzProvider::CreateResolver() {
    IProviderSupport* support = ProviderSupport();
    // SQL is used if the data set offers provider support, calls itself SQL based and
    // ResolveToDataSet is off; otherwise changes are applied through the data set itself.
    if (ResolveToDataSet() || !support || !support->PSIsSQLBased())
        return std::make_unique<TQzDataSetResolver>(*this);
    return std::make_unique<TQzSQLResolver>(*this);
}

Variant TQzProvider::InternalGetParams(TParamTypes types) {
    CheckDataSet();
    IProviderSupport* support = ProviderSupport();
    const TParams* params = support ? support->PSGetParams() : nullptr;
    if (!params || params->Count() == 0) return Variant::Null();
    // The derived class is tested first, because its parameters have a packer of their own; plain
    // TParams fall through to the general one. No parameters at all give a Null variant, not an
    // empty packet.
    if (const auto* qz = dynamic_cast<const TQzParams*>(params)) return PackageParams(*qz, types);
    return PackProviderParams(*params, types);
}

// ---- resolvers -------------------------------------------------------------------------------

void TQzDataSetResolver::LocateRow(const TPacketRow& row) {
    // The base class must position the data set first, since the weight is read from its current
    // row.
    TDataSetResolver::LocateRow(row);
    auto* provider = dynamic_cast<TQzProvider*>(Provider());
    if (!provider || provider->WeightCondition().isEmpty()) return;
    TField* weight = DataSet().FindField(provider->WeightFieldName());
    // A missing weight field raises an error; returning quietly would let the row pass without its
    // check.
    if (!weight)
        throw EDatabaseError(QStringLiteral("Поле веса '%1' не найдено").arg(provider->WeightFieldName()));
    // Mirrors the SQL condition, where a null weight fails the comparison too. With provider
    // weight 5, a row of weight 5 passes, while 4 or null is reported like a record changed by
    // someone else.
    if (weight->IsNull() || weight->AsLargeInt() < provider->WeightValue())
        throw EDatabaseError(RecordChangedMessage());
}

TQzProvider* TQzSQLResolver::QzProvider() const {
    // Null when the provider is of another class; the methods below then behave just like the base
    // resolver.
    return dynamic_cast<TQzProvider*>(Provider());
}

void TQzSQLResolver::DoExecSQL(QStringList& sql, TParams& params) {
    bool canDefault = true;
    TQzProvider* provider = QzProvider();
    if (provider) provider->DoResolverBeforeExecSQL(sql, params, canDefault);
    // The handler has dealt with the statement itself, so neither the base execution nor the after
    // event follows. The after event is also skipped when the execution raises.
    if (!canDefault) return;
    TSQLResolver::DoExecSQL(sql, params);
    if (provider && provider->OnResolverAfterExecSQL)
        provider->OnResolverAfterExecSQL(*provider, sql, params);
}

void TQzSQLResolver::DoGetValues(QStringList& sql, TParams& params, TDataSet& dataSet) {
    // The base class goes first so that the handler can see and override the values it fetched.
    TSQLResolver::DoGetValues(sql, params, dataSet);
    TQzProvider* provider = QzProvider();
    if (provider && provider->OnResolverGetValues)
        provider->OnResolverGetValues(*provider, sql, params, dataSet);
}

TQzProvider* CreateQzProvider(const QString& guidText, const QString& name, TDataSet* dataSet,
                              TComponent* owner) {
    TGUID guid;
    // Unreadable text does not fail the creation; the provider gets NULL_GUID.
    if (!TryStringToGUID(guidText, guid)) guid = NULL_GUID;
    // Holds the component until it is fully set up, so that an exception from SetName or
    // SetDataSet destroys it; release then hands the plain pointer to the caller.
    TComponentPtr<TQzProvider> provider(new TQzProvider(owner, guid));
    provider->SetName(name);
    provider->SetDataSet(dataSet);
    return provider.release();
}
