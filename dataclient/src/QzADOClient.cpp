/*
 * A client dataset that gets its rows from a provider on the application server, records changes
 * to them and sends the changes back as one packet. Opening may start from a cached file, then
 * asks the server, which returns either new rows or word that the cached ones still match. Edits
 * are counted and, in script mode, also turned into SQL text. Clones share their source's rows, so
 * counts and script are passed up to the source and down to the other clones. The flag m_opening
 * marks an open that must use rows already at hand instead of calling the server.
 */
#include "dataclient/QzADOClient.h"

#include "dataclient/DBClientErrors.h"
#include "dataclient/QzDBClient.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/QzCiphers.h>
#include <corelib/TaggedVariants.h>
#include <dataset/Provider.h>
#include <srvcore/MetaDataUtils.h>
#include <variant/SysUtils.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The reply owner data, element by element.
enum TReplyElement : int {
    // The values are positions in the array the server sends, counted from 0. Moving or inserting
    // an element shifts the meaning of those after it, so the order has to match the server's.
    reInspectOption,
    rePacketType,
    reCacheMatch,
    reOptions,
    reUpdatesMode,
    reInsertSQL,
    reUpdateSQL,
    reDeleteSQL,
    reShortDateFormat,
    reShortTimeFormat,
    reLongDateFormat,
    reLongTimeFormat,
    reDecimalSeparator,
    reDisplayLabels,
    reHint,
    // Stands last so that it equals the number of elements, 15, and bounds the loop in
    // TakeReplyOwnerData.
    ReplyElementCount
};

// Display labels name at most this many fields.
constexpr int MaxLabelledFields = 256;

const QString CachedCopyExt = QStringLiteral(".cds");
const QString EmptyCopyExt = QStringLiteral(".emp");

QStringList StringsOf(const Variant& lines) {
    QStringList result;
    VarArrayToStrings(lines, result);
    return result;
}

// A provider name fit to be a file name in the cache folder.
bool IsPlainName(const QString& name) {
    // The name is appended to the folder as it stands, so a separator in it would point to some
    // other folder. "Orders" passes; "a/b" and an empty name do not.
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

// Sets a flag for the life of a scope and clears it at the end, whatever happens.
class FlagScope {
public:
    // The earlier state is read before the flag is set. With nested scopes on one flag the inner
    // one finds it set and leaves it so, and the outer one clears it.
    FlagScope(TRefreshFlags& flags, unsigned flag) : m_flags(flags), m_flag(flag), m_was(flags & flag) {
        m_flags |= flag;
    }
    ~FlagScope() {
        if (!m_was) m_flags &= ~m_flag;
    }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    TRefreshFlags& m_flags;
    unsigned m_flag;
    bool m_was;
};

// Pairs DisableControls with EnableControls even when an exception leaves the scope; without the
// second call the bound controls would stay frozen.
class ControlsOff {
public:
    explicit ControlsOff(TDataSet& dataSet) : m_dataSet(dataSet) { m_dataSet.DisableControls(); }
    ~ControlsOff() { m_dataSet.EnableControls(); }
    ControlsOff(const ControlsOff&) = delete;
    ControlsOff& operator=(const ControlsOff&) = delete;

private:
    TDataSet& m_dataSet;
};

// Links between datasets are kept as guards rather than bare pointers, so a dataset that has been
// freed shows up here as null. An object of another class gives null too.
TQzADOClientDataSet* ClientOf(const std::shared_ptr<TObjectGuard>& guard) {
    return guard ? dynamic_cast<TQzADOClientDataSet*>(guard->object.load()) : nullptr;
}

} // namespace

// The formats start as the process's own and are replaced when a server reply carries others. They
// are used to write values into SQL text.
TQzADOClientDataSet::TQzADOClientDataSet() : m_params(std::make_unique<TQzParams>(this)) {
    const TFormatSettings& fs = FormatSettings();
    m_shortDateFormat = fs.ShortDateFormat;
    m_shortTimeFormat = fs.ShortTimeFormat;
    m_longDateFormat = fs.LongDateFormat;
    m_longTimeFormat = fs.LongTimeFormat;
    m_decimalSeparator = fs.DecimalSeparator;
}

TQzADOClientDataSet::~TQzADOClientDataSet() = default;

// ---- properties ------------------------------------------------------------------------------

TQzConnectionBroker* TQzADOClientDataSet::RemoteServer() const {
    // The broker is reached through its guard and may be gone, so callers test the result for null
    // on each use.
    return m_broker ? dynamic_cast<TQzConnectionBroker*>(m_broker->object.load()) : nullptr;
}

void TQzADOClientDataSet::SetRemoteServer(TQzConnectionBroker* broker) {
    m_broker = broker ? broker->Guard() : nullptr;
}

// A dataset either asks the server or borrows a source's rows. Turning server mode on therefore
// drops the clone links, and CloneCursor turns the mode off.
void TQzADOClientDataSet::SetAppServerMode(bool value) {
    m_appServerMode = value;
    if (!value) return;
    m_cloneSource.reset();
    m_clones.clear();
}

bool TQzADOClientDataSet::GetHasAppServer() const {
    const TQzConnectionBroker* broker = RemoteServer();
    return m_appServerMode && broker && !broker->GetAppServer().IsEmptyOrNull();
}

std::shared_ptr<IAppServer> TQzADOClientDataSet::GetAppServer() const {
    return GetHasAppServer() ? RemoteServer()->GetServer() : nullptr;
}

void TQzADOClientDataSet::GetProviderList(QStringList* list) const {
    if (!list) return;
    const std::shared_ptr<IAppServer> server = GetAppServer();
    if (!server) return;
    *list << StringsOf(server->AS_GetProviderNames());
}

void TQzADOClientDataSet::DoBeforeGetParams(Variant& ownerData) {
    if (BeforeGetParams) BeforeGetParams(*this, ownerData);
}

void TQzADOClientDataSet::DoAfterGetParams(Variant& ownerData) {
    if (AfterGetParams) AfterGetParams(*this, ownerData);
}

// Replaces the whole parameter list with the provider's, values included; BindParams is the one
// that merges. The same ownerData variable passes through the before handler, the server call and
// the after handler.
void TQzADOClientDataSet::FetchParams() {
    const std::shared_ptr<IAppServer> server = GetAppServer();
    if (!server)
        throw EDBClientError(
            QStringLiteral("Нет соединения с сервером приложений: параметры поставщика '%1' не получены")
                .arg(m_providerName));
    Variant ownerData;
    DoBeforeGetParams(ownerData);
    const Variant packed = server->AS_GetParams(m_providerName, ownerData);
    TParams fetched;
    UnpackProviderParams(packed, fetched);
    m_params->Assign(fetched);
    DoAfterGetParams(ownerData);
}

// Adds the server's parameters that are missing here and keeps the values already set. A type is
// corrected only while the value is empty: a string parameter holding "5" stays a string even if
// the server calls it an integer. Parameters unknown to the server are left in place.
void TQzADOClientDataSet::BindParams(const Variant& serverParams) {
    TParams server;
    UnpackProviderParams(serverParams, server);
    for (int i = 0; i < server.Count(); ++i) {
        const TParam* given = server.Items(i);
        TParam* own = m_params->FindParam(given->Name());
        if (!own) {
            own = m_params->CreateParam(given->DataType(), given->Name(), given->ParamType());
        } else if (own->DataType() != given->DataType() && own->Value().IsEmptyOrNull()) {
            own->SetDataType(given->DataType());
        }
    }
}

// ---- protection ------------------------------------------------------------------------------

bool TQzADOClientDataSet::ProtectionOn() const {
    // Only the low byte of the compression setting counts for data packets: 0x100 means none,
    // 0x101 means method 1. Either ciphering or compression is enough to turn protection on.
    const TQzConnectionBroker* broker = RemoteServer();
    return broker &&
           (broker->GetCipherDataPackets() != 0 || (broker->GetCompressionDataPackets() & 0xFF) != 0);
}

// The key and both flags come from the broker, and DoDecryptData uses the same three, so the two
// directions stay matched. Without a broker the data passes through unchanged.
Variant TQzADOClientDataSet::DoEncryptData(const Variant& data) {
    const TQzConnectionBroker* broker = RemoteServer();
    if (!broker) return data;
    return QzEncryptVarData(data, broker->GetSessionKey(), std::uint8_t(broker->GetCipherDataPackets() != 0),
                            std::uint8_t(broker->GetCompressionDataPackets() & 0xFF));
}

Variant TQzADOClientDataSet::DoDecryptData(const Variant& data) {
    const TQzConnectionBroker* broker = RemoteServer();
    if (!broker) return data;
    return QzDecryptVarData(data, broker->GetSessionKey(), std::uint8_t(broker->GetCipherDataPackets() != 0),
                            std::uint8_t(broker->GetCompressionDataPackets() & 0xFF));
}

// ---- opening ---------------------------------------------------------------------------------

Variant TQzADOClientDataSet::RequestOwnerData(bool fromFields) const {
    std::vector<Variant> items;
    // The first element describes the request: rows at hand, record limit and the structure-only
    // flag. With a cached copy of 120 rows open the first number is 120, without one it is 0. The
    // field descriptions follow, one element per field.
    items.push_back(Variant::ArrayOf(
        {Variant(fromFields ? RecordCount() : 0), Variant(MaxRecords()), Variant(m_onlyStructure)}));
    const auto describe = [](TFieldType type, const QString& name, int size) {
        return Variant::ArrayOf({Variant::OfOrdinal(varShortInt, int(type)), Variant(name), Variant(size),
                                 Variant(size), Variant::OfOrdinal(varByte, 0)});
    };
    if (fromFields) {
        // Fields made when the dataset opened carry no component name of their own.
        for (int i = 0; i < FieldCount(); ++i) {
            const TField* f = Fields(i);
            items.push_back(
                describe(f->DataType(), f->IsPersistent() ? f->FieldName() : QString(), f->Size()));
        }
    } else {
        // Nothing is open yet, so the field definitions are the only description of the columns
        // there is.
        for (int i = 0; i < FieldDefs().Count(); ++i) {
            const TFieldDef& d = FieldDefs()[i];
            items.push_back(describe(d.DataType, d.Name, d.Size));
        }
    }
    return Variant::ArrayOf(items);
}

Variant TQzADOClientDataSet::RequestParams() const {
    const TParams& params = Parameters();
    // No parameters travel as Null, not as an empty array.
    if (params.Count() == 0) return Variant::Null();
    std::vector<Variant> items;
    for (int i = 0; i < params.Count(); ++i) {
        const TParam* p = params.Items(i);
        // Four values per parameter, in fixed order: name, value, data type and parameter type.
        items.push_back(Variant::ArrayOf({Variant(p->Name()), p->Value(),
                                          Variant::OfOrdinal(varShortInt, int(p->DataType())),
                                          Variant::OfOrdinal(varShortInt, int(p->ParamType()))}));
    }
    return Variant::ArrayOf(items);
}

// Only the first three settings are reset before reading. The rest keep their earlier values when
// the reply is short: an array of three elements leaves SQL patterns, formats, labels and hint as
// they were.
void TQzADOClientDataSet::TakeReplyOwnerData(const Variant& ownerData) {
    m_inspectOption = TInspectProviderOption::ioNone;
    m_packetType = TQzADOPacketType::ptMarshal;
    m_cacheMatch = false;
    if (!ownerData.IsArray()) return;
    // The array need not start at 0: with a low bound of 1, element 0 of the enum is read from
    // index 1.
    const int low = ownerData.LowBound();
    try {
        for (int e = 0; e < ReplyElementCount && low + e <= ownerData.HighBound(); ++e) {
            const Variant value = ownerData.GetElement(low + e);
            switch (TReplyElement(e)) {
            case reInspectOption:
                // Numbers outside the enum are pulled to its nearest end, so 7 becomes 2 and the
                // cast can't produce an undeclared value.
                m_inspectOption = TInspectProviderOption(std::clamp(value.ToInt(), 0, 2));
                break;
            case rePacketType:
                m_packetType = TQzADOPacketType(std::clamp(value.ToInt(), 0, 2));
                break;
            case reCacheMatch:
                m_cacheMatch = value.ToBool();
                break;
            case reOptions:
                m_providerOptions = value.ToInt();
                // The option can switch read-only on; a reply without it leaves the current
                // setting alone.
                if (m_providerOptions & poReadOnly) SetReadOnly(true);
                break;
            case reUpdatesMode:
                m_updatesMode = TQzADOUpdatesMode(std::clamp(value.ToInt(), 0, 1));
                break;
            case reInsertSQL:
                m_insertSQL.SetStrings(StringsOf(value));
                break;
            case reUpdateSQL:
                m_updateSQL.SetStrings(StringsOf(value));
                break;
            case reDeleteSQL:
                m_deleteSQL.SetStrings(StringsOf(value));
                break;
            case reShortDateFormat:
                m_shortDateFormat = value.ToString();
                break;
            case reShortTimeFormat:
                m_shortTimeFormat = value.ToString();
                break;
            case reLongDateFormat:
                m_longDateFormat = value.ToString();
                break;
            case reLongTimeFormat:
                m_longTimeFormat = value.ToString();
                break;
            case reDecimalSeparator:
                // The separator is sent as a character code: 44 gives a comma, 46 a point.
                m_decimalSeparator = QChar(char16_t(value.ToInt()));
                break;
            case reDisplayLabels:
                m_displayLabels = value;
                break;
            case reHint:
                m_hint = value.ToString();
                break;
            case ReplyElementCount:
                break;
            }
        }
    } catch (const Exception&) {
        // A malformed element ends the reading there; what came before it stays.
    }
}

void TQzADOClientDataSet::ApplyDisplayLabels() {
    // The fields exist only once the dataset is open, which is why this is called after opening
    // and not when the labels arrive.
    if (!m_displayLabels.IsArray() || m_displayLabels.ElementCount() == 0 || !Active() || FieldCount() == 0)
        return;
    try {
        // With 300 labels and 10 fields the last index is 9; with 300 of both it is 255.
        const int last = std::min({m_displayLabels.HighBound(), FieldCount() - 1, MaxLabelledFields - 1});
        for (int i = std::max(m_displayLabels.LowBound(), 0); i <= last; ++i) {
            TField* field = Fields(i);
            // A label that already differs from the field name was set elsewhere and is kept.
            if (field->DisplayLabel() == field->FieldName())
                field->SetDisplayLabel(m_displayLabels.GetElement(i).ToString());
        }
    } catch (const Exception&) {
        // Labels are decoration: the fields keep their names.
    }
}

void TQzADOClientDataSet::OpenCursor(bool infoQuery) {
    // The working parameters are refreshed from m_params for a real open. While rows at hand are
    // being shown they stay as they are.
    if (!m_opening) Parameters().Assign(*m_params);
    // Three cases open without the server call below: a dataset outside server mode, rows already
    // supplied through ShowRecordset or ShowAgain, and a query for field information.
    if (!m_appServerMode || m_opening || infoQuery) {
        TCustomQzADODataSet::OpenCursor(infoQuery);
        return;
    }
    const std::shared_ptr<IAppServer> server = GetAppServer();
    if (!server)
        throw EDBClientError(
            QStringLiteral("Нет соединения с сервером приложений: данные поставщика '%1' не получены")
                .arg(m_providerName));
    ClearChanges();
    m_opening = true;
    // Clears the flag on each way out, including an exception; left set, it would make the next
    // open skip the server.
    struct OpeningEnd {
        bool& flag;
        ~OpeningEnd() { flag = false; }
    } openingEnd{m_opening};

    std::shared_ptr<TADORecordset> cached;
    // A refresh that must come from the server skips the cached copy. The request then reports no
    // rows at hand.
    if (m_allowBriefcase && !(m_refreshFlags & rfServer)) cached = LoadCachedCopy();
    // The copy is opened before the request is built, because RequestOwnerData reads the row count
    // and the fields from the open dataset.
    if (cached) {
        SetPendingRecordset(cached);
        TCustomQzADODataSet::OpenCursor(false);
    }
    Variant ownerData = RequestOwnerData(cached != nullptr);
    Variant params = RequestParams();
    int recsOut = 0;
    Variant data = server->AS_GetRecords(m_providerName, -1, recsOut, 0, QString(), params, ownerData);
    // Unprotecting comes first, since the bytes can be parsed only in their plain form.
    if (ProtectionOn() && !data.IsEmptyOrNull()) data = DoDecryptData(data);
    // Must precede the parsing below: the reply's owner data says which packet format the bytes
    // are in and whether the cached rows still match.
    TakeReplyOwnerData(ownerData);
    // A match counts only if a cached copy was really opened. In that case the rows shown stay and
    // the data part of the reply is not needed.
    if (!m_cacheMatch || !cached) {
        if (!data.IsByteArray())
            throw EDBClientError(QStringLiteral("Поставщик '%1' не прислал данных").arg(m_providerName));
        const QByteArray& bytes = data.Bytes();
        // A structure-only reply is unmarshalled whatever packet type was announced.
        std::shared_ptr<TADORecordset> received =
            m_packetType == TQzADOPacketType::ptMarshal || m_onlyStructure ? TADORecordset::Unmarshal(bytes)
                                                                           : TADORecordset::Load(bytes);
        // The cached rows have been open until now; their cursor is closed before the received
        // ones take their place.
        if (cached) CloseCursor();
        SetPendingRecordset(std::move(received));
        TCustomQzADODataSet::OpenCursor(false);
    }
    ApplyDisplayLabels();
    // Skipped in a local refresh, which closes and reopens the dataset without touching the cache
    // files.
    if (m_allowBriefcase && !(m_refreshFlags & rfLocal)) MakeEmptyBriefcase();
}

// Closing forgets the change counts, the script and the clone links. Code that closes and reopens
// has to save what it needs first and link again afterwards.
void TQzADOClientDataSet::InternalClose() {
    ClearChanges();
    m_cloneSource.reset();
    m_clones.clear();
    TCustomQzADODataSet::InternalClose();
}

void TQzADOClientDataSet::DoBeforeClose() {
    // The copy is written while the rows are still there. A refresh closes the dataset only for a
    // moment, so it is left out, as is destruction.
    if (m_allowBriefcase && !(m_refreshFlags & rfLocal) && !Destroying()) SaveDefaultBriefcase();
    TCustomQzADODataSet::DoBeforeClose();
}

void TQzADOClientDataSet::MasterChanged() {
    // Settles an edit in progress before another set of detail rows is shown.
    if (Active()) CheckBrowseMode();
    // Detail rows are chosen here from the rows at hand, never asked of the server again.
    TRowDataSet::MasterChanged();
}

// ---- refresh ---------------------------------------------------------------------------------

TQzADOClientDataSet::TRecordKey TQzADOClientDataSet::CurrentKey() const {
    // Prefers the cfID system field and falls back to the first field. An empty field name in the
    // result means there is nothing to locate by, and callers test for it.
    const TField* key = m_sysFields.GetFields(cfID);
    if (!key && FieldCount() > 0) key = Fields(0);
    if (!key) return {};
    return {key->FieldName(), key->Value()};
}

void TQzADOClientDataSet::InternalRefresh() {
    if (!m_appServerMode) {
        // Taken as a plain pointer before Close(), which drops the link to the source.
        TQzADOClientDataSet* source = CloneSource();
        if (!source) {
            TCustomQzADODataSet::InternalRefresh();
            return;
        }
        // A clone has no server of its own, so the source is refreshed and the clone is then made
        // anew over the source's current rows.
        source->RefreshFromServer();
        const ControlsOff off(*this);
        const TRecordKey key = CurrentKey();
        Close();
        CloneCursor(*source, TADOLockType::ltUnspecified);
        if (!key.field.isEmpty()) LocateRecord(key.field, key.value);
        return;
    }
    if (!Active()) return;
    // Keeps the close and open below from rewriting the cache files.
    const FlagScope local(m_refreshFlags, rfLocal);
    const ControlsOff off(*this);
    const TRecordKey key = CurrentKey();
    const int recNo = RecNo();
    const int count = RecordCount();
    // This shared pointer keeps the old rows alive past Close(), so that they can be shown again
    // if the open fails.
    std::shared_ptr<TADORecordset> shown = Recordset();
    Close();
    try {
        Open();
    } catch (...) {
        // A refresh that fails keeps what was shown: the user reads why, over the same rows.
        ShowAgain(std::move(shown), key);
        throw;
    }
    if (key.field.isEmpty() || !LocateRecord(key.field, key.value)) {
        if (RecordCount() > 0) {
            First();
            // When the old row is gone, the cursor keeps its distance from the end. At row 5 of 10
            // with 12 rows now, the move is 5 + 12 - 10 - 1 = 6 from the first, to row 7, with
            // five rows after it as before.
            MoveBy(recNo + RecordCount() - count - 1);
        }
    }
}

void TQzADOClientDataSet::ShowAgain(std::shared_ptr<TADORecordset> rows, const TRecordKey& key) {
    // An active dataset means the open got far enough to show something, and that is left in
    // place.
    if (!rows || Active()) return;
    try {
        SetPendingRecordset(std::move(rows));
        // Opened from the rows at hand, not from the server.
        m_opening = true;
        struct OpeningEnd {
            bool& flag;
            ~OpeningEnd() { flag = false; }
        } openingEnd{m_opening};
        Open();
        ApplyDisplayLabels();
        if (!key.field.isEmpty()) LocateRecord(key.field, key.value);
    } catch (const std::exception& e) {
        // Runs inside the handler for a failed refresh, so its own failure is just logged and the
        // original exception reaches the user.
        qWarning("Rows of %s not shown again after a failed refresh: %s", qUtf8Printable(m_providerName),
                 e.what());
    }
}

void TQzADOClientDataSet::RefreshFromServer() {
    // Forces OpenCursor past the cached copy. On a clone the flag has no effect of its own, since
    // InternalRefresh passes the call on to the source.
    const FlagScope server(m_refreshFlags, rfServer);
    InternalRefresh();
}

// ---- change tracking -------------------------------------------------------------------------

int* TQzADOClientDataSet::CountOf(TADOChangeKind kind) {
    // Null stands for no change in progress, which lets InternalCancel skip the count.
    switch (kind) {
    case TADOChangeKind::ckEdit:
        return &m_edits;
    case TADOChangeKind::ckInsert:
        return &m_inserts;
    case TADOChangeKind::ckDelete:
        return &m_deletes;
    default:
        return nullptr;
    }
}

void TQzADOClientDataSet::InternalEdit() {
    TCustomQzADODataSet::InternalEdit();
    // Reached only if the base method did not throw, so a refused edit is not counted. The count
    // goes up when editing starts, and InternalCancel takes it back.
    m_changeKind = TADOChangeKind::ckEdit;
    ++m_edits;
}

void TQzADOClientDataSet::InternalInsert() {
    TCustomQzADODataSet::InternalInsert();
    m_changeKind = TADOChangeKind::ckInsert;
    ++m_inserts;
}

void TQzADOClientDataSet::InternalCancel() {
    TCustomQzADODataSet::InternalCancel();
    // The kind is still the one set by InternalEdit or InternalInsert, and it picks the counter to
    // lower. A counter at 0 stays there, as ClearChanges may have run in between.
    if (int* count = CountOf(m_changeKind); count && *count > 0) --*count;
    m_changeKind = TADOChangeKind::ckNone;
}

void TQzADOClientDataSet::InternalDelete() {
    m_changeKind = TADOChangeKind::ckDelete;
    // The statement is made from the current row's values, so it has to be built before the row is
    // deleted. InternalPost does the reverse, because there the values are final only after
    // posting.
    UpdateSQLScript();
    TCustomQzADODataSet::InternalDelete();
    ++m_deletes;
    // Comes after the count is raised, so that the source and the other clones receive the new
    // figure.
    HandToSource();
    m_changeKind = TADOChangeKind::ckNone;
}

TRecordRef TQzADOClientDataSet::InternalPost() {
    const TRecordRef record = TCustomQzADODataSet::InternalPost();
    UpdateSQLScript();
    HandToSource();
    // Reset last: UpdateSQLScript chooses its pattern by the kind of change and does nothing once
    // it is ckNone.
    m_changeKind = TADOChangeKind::ckNone;
    return record;
}

void TQzADOClientDataSet::DoBeforePost() {
    m_sysFields.StampRecord(RemoteServer());
    TCustomQzADODataSet::DoBeforePost();
}

void TQzADOClientDataSet::DoAfterPost() {
    for (int i = 0; i < FieldCount(); ++i)
        Fields(i)->SetTag(0);
    TCustomQzADODataSet::DoAfterPost();
}

void TQzADOClientDataSet::DoOnNewRecord() {
    TCustomQzADODataSet::DoOnNewRecord();
    m_sysFields.WriteNewKey();
}

int TQzADOClientDataSet::GetChangeCount() {
    // In script mode the result is a number of script lines, not of rows: one edit whose statement
    // takes three lines counts as 3.
    if (m_updatesMode == TQzADOUpdatesMode::umSQLScript) return m_script.Count();
    return m_inserts + m_edits + m_deletes;
}

TUpdateKinds TQzADOClientDataSet::UpdateKinds() const {
    TUpdateKinds kinds = 0;
    if (m_edits > 0) kinds |= UpdateKindBit(TUpdateKind::ukModify);
    if (m_inserts > 0) kinds |= UpdateKindBit(TUpdateKind::ukInsert);
    if (m_deletes > 0) kinds |= UpdateKindBit(TUpdateKind::ukDelete);
    return kinds;
}

bool TQzADOClientDataSet::IsSysField(const TField* field) const {
    if (!field) return false;
    for (int i = cfID; i <= cfWeight; ++i) {
        // A system field without a configured name is passed over. Names are compared without
        // regard to case.
        const QString name = m_sysFields.GetFieldNames(i);
        if (!name.isEmpty() && name.compare(field->FieldName(), Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

void TQzADOClientDataSet::ClearChanges() {
    m_inserts = m_edits = m_deletes = 0;
    m_script.Clear();
}

// Goes down through clones of clones, since each dataset keeps its own copy of the counts.
void TQzADOClientDataSet::ClearChangesWithClones() {
    ClearChanges();
    for (TQzADOClientDataSet* clone : Clones())
        clone->ClearChangesWithClones();
}

void TQzADOClientDataSet::CancelUpdates() {
    if (Active()) CancelBatch();
    m_changeKind = TADOChangeKind::ckNone;
    // The rows are the whole family's: so is the account of their changes.
    TQzADOClientDataSet* root = this;
    // Climbs to the topmost source, so that clearing from there reaches siblings as well as this
    // dataset's own clones.
    while (TQzADOClientDataSet* up = root->CloneSource())
        root = up;
    root->ClearChangesWithClones();
    if (OnScriptChanged) OnScriptChanged(*this);
}

// ---- the script of pending changes -----------------------------------------------------------

void TQzADOClientDataSet::UpdateSQLScript() {
    // Needs m_changeKind to be set by the caller; outside script mode the counters are the only
    // record kept.
    if (m_updatesMode != TQzADOUpdatesMode::umSQLScript || m_changeKind == TADOChangeKind::ckNone) return;
    const TStringList& pattern = m_changeKind == TADOChangeKind::ckEdit     ? m_updateSQL
                                 : m_changeKind == TADOChangeKind::ckInsert ? m_insertSQL
                                                                            : m_deleteSQL;
    // A null destination means the dataset's own script.
    ParseSQL(pattern, nullptr);
    if (OnScriptChanged) OnScriptChanged(*this);
}

// Works in two passes: @name references are replaced by parameter values, then the text goes to
// MDParseDataSetSQL together with the dataset. Without an "@" or without parameters the first pass
// is skipped.
void TQzADOClientDataSet::ParseSQL(const TStrings& source, TStrings* dest) {
    TStrings& target = dest ? *dest : m_script;
    const QString text = source.Text();
    if (!text.contains(u'@') || m_params->Count() == 0) {
        MDParseDataSetSQL(this, source, target, m_disableStringTrim, m_shortDateFormat, m_shortTimeFormat,
                          m_decimalSeparator);
        return;
    }
    static const QRegularExpression reference(QStringLiteral("@([A-Za-z0-9_]+)"));
    QString replaced;
    qsizetype from = 0;
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        replaced += text.mid(from, match.capturedStart() - from);
        const TQzParam* param = m_params->FindParam(match.captured(1));
        // A reference that matches no parameter stays as written. With Dept = 7 alone, "d = @Dept
        // and x = @Other" becomes "d = 7 and x = @Other".
        replaced += param ? param->Value().ToString() : match.captured(0);
        from = match.capturedEnd();
    }
    // The text after the last match is still to be copied; the loop copies only what lies before
    // each one.
    replaced += text.mid(from);
    if (replaced.endsWith(u'\n')) replaced.chop(1);
    TStringList lines;
    lines.SetText(replaced);
    MDParseDataSetSQL(this, lines, target, m_disableStringTrim, m_shortDateFormat, m_shortTimeFormat,
                      m_decimalSeparator);
}

// Unlike ParseSQL it does not replace @name references, and it returns the result even when a
// destination list is given.
QString TQzADOClientDataSet::ParseSQLStr(const QString& text, TStrings* dest) {
    const QString result = MDParseDataSetSQLStr(this, text, m_disableStringTrim, m_shortDateFormat,
                                                m_shortTimeFormat, m_decimalSeparator);
    if (dest) dest->Add(result);
    return result;
}

// ---- applying --------------------------------------------------------------------------------

QByteArray TQzADOClientDataSet::ChangePacket() const {
    const std::shared_ptr<TADORecordset> recordset = Recordset();
    // Empty bytes mean there is nothing to send; ApplyUpdates relies on this.
    if (!recordset || recordset->PendingCount() == 0) return {};
    // Changes go back in the format in which the last reply said the rows were sent.
    if (m_packetType == TQzADOPacketType::ptMarshal)
        return recordset->Marshal(MarshalOptions() == TMarshalOption::moMarshalModifiedOnly);
    return recordset->Save(TPersistFormat::pfADTG);
}

// Joins this dataset's pending rows with those taken out earlier by SetAsidePendingRows into one
// packet. The own rows go in first, then the others in the order given.
QByteArray TQzADOClientDataSet::ChangePacketWith(const std::vector<const TQzPendingRows*>& setAside) const {
    if (setAside.empty()) return ChangePacket();
    const std::shared_ptr<TADORecordset> own = Recordset();
    // The column layout comes from the own recordset or, if there is none, from the first
    // set-aside one that has rows. With no layout at all the packet is empty.
    const TADORecordset* shape = own.get();
    for (const TQzPendingRows* rows : setAside)
        if (!shape && rows && rows->Recordset) shape = rows->Recordset.get();
    if (!shape) return {};
    const auto combined = std::make_shared<TADORecordset>(shape->Fields());
    if (own) combined->AppendPendingRows(*own);
    for (const TQzPendingRows* rows : setAside)
        if (rows && rows->Recordset) combined->AppendPendingRows(*rows->Recordset);
    if (combined->PendingCount() == 0) return {};
    if (m_packetType == TQzADOPacketType::ptMarshal)
        return combined->Marshal(MarshalOptions() == TMarshalOption::moMarshalModifiedOnly);
    return combined->Save(TPersistFormat::pfADTG);
}

void TQzADOClientDataSet::ApplyUpdates(int maxErrors) {
    struct TApplying {
        bool& flag;
        // Initialised before the constructor body sets the flag, so it holds the earlier value. A
        // nested call thus leaves the flag on for the outer one.
        const bool previous = flag;
        explicit TApplying(bool& f) : flag(f) { flag = true; }
        ~TApplying() { flag = previous; }
    } applying(m_applying);
    Variant ownerData;
    if (BeforeApplyUpdates) BeforeApplyUpdates(*this, ownerData);
    if (!m_appServerMode) {
        // A clone's rows are its source's: the source sends them with its own, once.
        if (TQzADOClientDataSet* source = CloneSource()) source->ApplyUpdates(maxErrors);
        // For a clone this runs after the source has sent the changes, and only settles the local
        // rows and counts.
        UpdateBatch();
        ClearChanges();
        return;
    }
    CheckBrowseMode();
    const QByteArray packet = ChangePacket();
    // A handler that filled ownerData gets its call to the server even when no rows are pending.
    if (packet.isEmpty() && ownerData.IsEmptyOrNull()) return;
    const std::shared_ptr<IAppServer> server = GetAppServer();
    if (!server)
        throw EDBClientError(
            QStringLiteral("Нет соединения с сервером приложений: изменения поставщика '%1' не отправлены")
                .arg(m_providerName));
    Variant delta = packet.isEmpty() ? Variant::Null() : Variant::FromBytes(packet);
    // Only a real packet is protected; the Null that stands for no changes is sent as it is.
    if (ProtectionOn() && !packet.isEmpty()) delta = DoEncryptData(delta);
    int errorCount = 0;
    // A refusal reaches the caller as the server raised it; the pending rows stay as they are.
    Variant result = server->AS_ApplyUpdates(m_providerName, delta, maxErrors, errorCount, ownerData);
    // A single reported error raises the exception, even if maxErrors allowed more. UpdateBatch
    // has not run yet, so the rows remain pending and can be sent again.
    if (errorCount > 0)
        throw EDBClientError(QStringLiteral("Сервер не принял изменения поставщика '%1' (ошибок: %2)")
                                 .arg(m_providerName)
                                 .arg(errorCount));
    // Worked out before UpdateBatch and a possible refresh, which settle the pending rows and
    // reset the counts it looks at.
    const bool changed =
        m_inserts + m_edits + m_deletes > 0 || (Recordset() && Recordset()->PendingCount() > 0);
    if (!packet.isEmpty()) UpdateBatch();
    if (ProtectionOn() && !result.IsEmptyOrNull()) result = DoDecryptData(result);
    if (m_providerOptions & poAutoRefresh) InternalRefresh();
    if (AfterApplyUpdates) AfterApplyUpdates(*this, ownerData);
    if (m_allowBriefcase && changed) SaveDefaultBriefcase();
    // Cleared after AfterApplyUpdates, so the handler can still read the counts unless the
    // automatic refresh has already closed the dataset and reset them.
    ClearChangesWithClones();
    if (OnScriptChanged) OnScriptChanged(*this);
}

// The local half of ApplyUpdates: it marks the pending rows as applied and clears the account, but
// sends nothing. With neither pending rows nor counts it returns at once.
void TQzADOClientDataSet::ChangesApplied() {
    if (!Recordset() || (Recordset()->PendingCount() == 0 && m_inserts + m_edits + m_deletes == 0)) return;
    CheckBrowseMode();
    UpdateBatch();
    if (m_allowBriefcase) SaveDefaultBriefcase();
    ClearChangesWithClones();
    if (OnScriptChanged) OnScriptChanged(*this);
}

TQzPendingRows TQzADOClientDataSet::SetAsidePendingRows() {
    TQzPendingRows rows;
    if (!Active()) return rows;
    CheckBrowseMode();
    rows.ChangePacket = ChangePacket();
    // With nothing pending the dataset stays open and the result is empty; it is closed only when
    // rows are really handed over.
    if (rows.ChangePacket.isEmpty()) return rows;
    // The rows, counts and script are taken before Close(), which resets the counts and the
    // script.
    rows.Recordset = Recordset();
    rows.Inserts = m_inserts;
    rows.Edits = m_edits;
    rows.Deletes = m_deletes;
    rows.Script = m_script.Text();
    Close();
    // The closed dataset would show them again on its next open: they are the caller's now.
    SetPendingRecordset(nullptr);
    return rows;
}

void TQzADOClientDataSet::ShowPendingRows(const TQzPendingRows& rows) {
    if (!rows.Recordset) return;
    // The rows are shown first and the counts put back after, because closing an open dataset on
    // the way would zero them.
    ShowRecordset(rows.Recordset);
    m_inserts = rows.Inserts;
    m_edits = rows.Edits;
    m_deletes = rows.Deletes;
    m_script.SetText(rows.Script);
    ApplyDisplayLabels();
    if (OnScriptChanged) OnScriptChanged(*this);
}

bool TQzADOClientDataSet::HoldsRow(const TBookmark& bookmark) const {
    TRecordRef record = 0;
    // The order of the tests matters: record has a meaning only after InternalBookmarkRecord has
    // succeeded. A row that is still stored but dropped counts as not held.
    return Active() && !bookmark.isEmpty() && InternalBookmarkRecord(bookmark, record) &&
           !Row(record)->Dropped();
}

// ---- clones ----------------------------------------------------------------------------------

TQzADOClientDataSet* TQzADOClientDataSet::CloneSource() const {
    return ClientOf(m_cloneSource);
}

std::vector<TQzADOClientDataSet*> TQzADOClientDataSet::Clones() const {
    std::vector<TQzADOClientDataSet*> result;
    for (const auto& guard : m_clones)
        if (TQzADOClientDataSet* clone = ClientOf(guard)) result.push_back(clone);
    return result;
}

void TQzADOClientDataSet::AddClone(TQzADOClientDataSet* clone) {
    // Entries of freed clones are removed on each addition, so the list does not fill up with dead
    // guards.
    std::erase_if(m_clones, [](const std::shared_ptr<TObjectGuard>& guard) { return !ClientOf(guard); });
    m_clones.push_back(clone->Guard());
}

void TQzADOClientDataSet::CloneCursor(TCustomADODataSet& source, TADOLockType lockType) {
    m_appServerMode = false;
    Clone(source, lockType);
    auto* client = dynamic_cast<TQzADOClientDataSet*>(&source);
    // Another kind of dataset lends its rows but has no counts, script or SQL patterns to share,
    // and no link is made.
    if (!client) return;
    // Linked after Clone(), since closing a dataset drops its links. Both ends hold guards, so
    // neither keeps the other alive.
    m_cloneSource = client->Guard();
    client->AddClone(this);
    m_providerName = client->m_providerName;
    m_packetType = client->m_packetType;
    m_updatesMode = client->m_updatesMode;
    // The patterns serve the script alone, so they are copied only in script mode.
    if (m_updatesMode == TQzADOUpdatesMode::umSQLScript) {
        m_insertSQL.Assign(client->m_insertSQL);
        m_updateSQL.Assign(client->m_updateSQL);
        m_deleteSQL.Assign(client->m_deleteSQL);
    }
    m_shortDateFormat = client->m_shortDateFormat;
    m_shortTimeFormat = client->m_shortTimeFormat;
    m_longDateFormat = client->m_longDateFormat;
    m_longTimeFormat = client->m_longTimeFormat;
    m_decimalSeparator = client->m_decimalSeparator;
    m_displayLabels = client->m_displayLabels;
    // The family keeps one account of the changes it shares.
    m_inserts = client->m_inserts;
    m_edits = client->m_edits;
    m_deletes = client->m_deletes;
    m_script.Assign(client->m_script);
    ApplyDisplayLabels();
}

void TQzADOClientDataSet::HandToSource() {
    TQzADOClientDataSet* root = this;
    // Suppose C is a clone of B, B a clone of A, and a post in C raises its edits from 2 to 3. The
    // climb sets 3 in B and A, and the resync started at A carries it down to the other clones. An
    // inactive source ends the climb.
    for (TQzADOClientDataSet* up = CloneSource(); up && up->Active(); up = up->CloneSource()) {
        up->m_inserts = m_inserts;
        up->m_edits = m_edits;
        up->m_deletes = m_deletes;
        up->m_script.Assign(m_script);
        root = up;
    }
    // Clones freed meanwhile have nothing to show: without a live one the dataset itself needs no
    // resync, which would rebuild its whole view at every post.
    std::erase_if(m_clones, [](const std::shared_ptr<TObjectGuard>& guard) { return !ClientOf(guard); });
    if (root != this || !m_clones.empty()) root->CloneResync();
}

void TQzADOClientDataSet::CloneResync() {
    // The view is rebuilt from the shared rows before the clones are visited, each of which then
    // does the same for its own.
    if (Active()) Resync();
    for (TQzADOClientDataSet* clone : Clones()) {
        // One clone's failure is logged and does not keep the others from being brought up to
        // date.
        try {
            clone->m_inserts = m_inserts;
            clone->m_edits = m_edits;
            clone->m_deletes = m_deletes;
            clone->m_script.Assign(m_script);
            clone->CloneResync();
        } catch (const Exception& e) {
            qWarning("%s: %s", qUtf8Printable(clone->Name()), qUtf8Printable(e.Message()));
        }
    }
}

void TQzADOClientDataSet::ShowRecordset(std::shared_ptr<TADORecordset> recordset) {
    const bool was = m_opening;
    // Makes OpenCursor take the given rows and not call the server. The earlier value is restored
    // on both exits, because this may run while another open is under way.
    m_opening = true;
    try {
        SetRecordset(std::move(recordset));
    } catch (...) {
        m_opening = was;
        throw;
    }
    m_opening = was;
}

// ---- persisted recordsets --------------------------------------------------------------------

void TQzADOClientDataSet::SaveRecordsetToFile(const QString& fileName, TPersistFormat format) {
    // An edit in progress is settled first, so that the saved rows include it.
    CheckBrowseMode();
    CheckActive();
    if (QFile::exists(fileName)) QFile::remove(fileName);
    Recordset()->SaveToFile(fileName, format);
}

void TQzADOClientDataSet::SaveRecordsetToStream(QIODevice& stream, TPersistFormat format) {
    CheckBrowseMode();
    CheckActive();
    const QByteArray bytes = Recordset()->Save(format);
    // A short write is an error too, not just a failed one, since a truncated recordset could not
    // be loaded again.
    if (stream.write(bytes) != bytes.size())
        throw EDBClientError(
            QStringLiteral("Не удалось записать набор данных: %1").arg(stream.errorString()));
    // Rewound so that the caller can read the stream from its beginning.
    stream.seek(0);
}

void TQzADOClientDataSet::SaveRecordsetToOleVariant(Variant& dest, TPersistFormat format) {
    CheckBrowseMode();
    CheckActive();
    dest = Variant::FromBytes(Recordset()->Save(format));
}

void TQzADOClientDataSet::LoadRecordsetFromFile(const QString& fileName) {
    ShowRecordset(TADORecordset::LoadFromFile(fileName));
}

void TQzADOClientDataSet::LoadRecordsetFromStream(QIODevice* stream) {
    if (!stream) return;
    // Reads from the start whatever the position, which fits a stream just filled by
    // SaveRecordsetToStream.
    stream->seek(0);
    ShowRecordset(TADORecordset::Load(stream->readAll()));
}

void TQzADOClientDataSet::LoadRecordsetFromOleVariant(const Variant& data) {
    if (!data.IsByteArray()) throw EDBClientError(QStringLiteral("Набор данных ожидается массивом байтов"));
    ShowRecordset(TADORecordset::Load(data.Bytes()));
}

void TQzADOClientDataSet::MarshalRecordset(Variant& data) {
    CheckActive();
    // Depending on MarshalOptions the packet holds all rows or the modified ones. It is read back
    // with UnMarshalRecordset, whereas the SaveRecordset methods pair with the LoadRecordset ones.
    data =
        Variant::FromBytes(Recordset()->Marshal(MarshalOptions() == TMarshalOption::moMarshalModifiedOnly));
}

void TQzADOClientDataSet::UnMarshalRecordset(const Variant& data) {
    if (!data.IsByteArray()) throw EDBClientError(QStringLiteral("Набор данных ожидается массивом байтов"));
    ShowRecordset(TADORecordset::Unmarshal(data.Bytes()));
}

int TQzADOClientDataSet::AppendFromFile(const QString& fileName, bool replace) {
    // The :: is needed: inside the class the member's own name hides the free function.
    return ::AppendFromFile(this, fileName, replace);
}

// ---- cached copies ---------------------------------------------------------------------------

QString TQzADOClientDataSet::BriefcaseFolder() const {
    const TQzConnectionBroker* broker = RemoteServer();
    if (!broker) return QString();
    // The parts are joined without a separator, here and in GetBriefcaseFileName, so each has to
    // bring its own.
    return DeskClientSettings().GetCommonFullPath(8) + broker->GetUniqueProfileSubDir();
}

QString TQzADOClientDataSet::GetBriefcaseFileName() const {
    // An empty name tells the callers that caching is not possible: there is no server connection,
    // or the provider name is not fit for a file.
    if (!GetHasAppServer() || !IsPlainName(m_providerName)) return QString();
    return BriefcaseFolder() + m_providerName + CachedCopyExt;
}

std::shared_ptr<TADORecordset> TQzADOClientDataSet::LoadCachedCopy() const {
    const QString name = GetBriefcaseFileName();
    // Null sends OpenCursor down the path without a cached copy, so a missing file is an ordinary
    // case.
    if (name.isEmpty() || !QFile::exists(name)) return nullptr;
    try {
        return TADORecordset::LoadFromFile(name);
    } catch (const Exception& e) {
        // A damaged copy is no copy: the server sends the data whole.
        qWarning("%s: %s", qUtf8Printable(name), qUtf8Printable(e.Message()));
        return nullptr;
    }
}

void TQzADOClientDataSet::SaveDefaultBriefcase() {
    const QString name = GetBriefcaseFileName();
    if (name.isEmpty() || !Recordset()) return;
    // The profile's folder may not exist at the first save.
    QDir().mkpath(QFileInfo(name).absolutePath());
    Recordset()->SaveToFile(name, TPersistFormat::pfADTG);
}

void TQzADOClientDataSet::MakeEmptyBriefcase() {
    QString name = GetBriefcaseFileName();
    if (name.isEmpty() || !Recordset()) return;
    // Only the ending is replaced: in "Orders.cds", 10 characters long, the change starts at 10 -
    // 4 = 6 and gives "Orders.emp". The same letters earlier in the path are not touched.
    name.replace(name.size() - CachedCopyExt.size(), CachedCopyExt.size(), EmptyCopyExt);
    QDir().mkpath(QFileInfo(name).absolutePath());
    if (QFile::exists(name)) QFile::remove(name);
    CreateClonedRecordset(true)->SaveToFile(name, TPersistFormat::pfADTG);
}

void TQzADOClientDataSet::OpenDefaultBriefcase() {
    const QString name = GetBriefcaseFileName();
    if (name.isEmpty() || !QFile::exists(name)) return;
    // Unlike LoadCachedCopy, this lets the error for a damaged file reach the caller, as no server
    // reply follows to replace the rows.
    ShowRecordset(TADORecordset::LoadFromFile(name));
}

void TQzADOClientDataSet::OpenEmptyBriefcase() {
    QString name = GetBriefcaseFileName();
    if (name.isEmpty()) return;
    name.replace(name.size() - CachedCopyExt.size(), CachedCopyExt.size(), EmptyCopyExt);
    if (!QFile::exists(name)) return;
    ShowRecordset(TADORecordset::LoadFromFile(name));
}

void TQzADOClientDataSet::RemoveBriefcaseFiles() {
    QString name = GetBriefcaseFileName();
    if (name.isEmpty()) return;
    // A file that does not exist is no error here; the result of the removal is ignored.
    QFile::remove(name);
    name.replace(name.size() - CachedCopyExt.size(), CachedCopyExt.size(), EmptyCopyExt);
    QFile::remove(name);
}
