/*
 * Serves the rows of an ADO dataset as recordset bytes and applies the changes that come back. For
 * a read, DoBeforeGetRecords parses the owner data, InternalGetRecords opens the dataset and
 * produces the bytes, and DoAfterGetRecords replies with the settings; the three share
 * m_structureOnly, m_cacheMatch and m_displayLabels, so they must run in that order. For a write,
 * InternalApplyUpdates either turns a changed recordset into a delta packet for the resolver or
 * hands an SQL script to ApplyScript, which demands an administrator's session. The functions at
 * the end build providers from an ini file, all sharing one connection.
 */
#include "adokit/QzADOProvider.h"

#include <corelib/GuidForms.h>
#include <corelib/IniFiles.h>
#include <corelib/PropertyTable.h>
#include <corelib/QzCiphers.h>
#include <dataset/DataPacket.h>
#include <dataset/DataSet.h>
#include <dataset/Resolver.h>
#include <srvcore/ServerErrorTexts.h>
#include <variant/SysUtils.h>

#include <QtEndian>
#include <mutex>

namespace {

// A name's position is its enumeration value: LoadFromIniFile casts the index straight to the
// enum, so reordering either list would change the meaning of existing ini files.
const QStringList kPacketTypeNames = {QStringLiteral("ptADTG"), QStringLiteral("ptXML"),
                                      QStringLiteral("ptMarshal")};
const QStringList kUpdatesModeNames = {QStringLiteral("umDefault"), QStringLiteral("umSQLScript")};

// The class table keeps references to its property types: they live as long as the process.
const TTypeInfo& PacketTypeInfo() {
    static const TTypeInfo type = EnumTypeInfo(QStringLiteral("TQzADOPacketType"), kPacketTypeNames);
    return type;
}
const TTypeInfo& UpdatesModeInfo() {
    static const TTypeInfo type = EnumTypeInfo(QStringLiteral("TQzADOUpdatesMode"), kUpdatesModeNames);
    return type;
}

// The index of an enumeration name, ignoring case; -1 for a name of no member.
int MemberIndex(const QStringList& names, const QString& name) {
    // Only the name sought is trimmed, so " ptxml " gives 1.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name.trimmed(), Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// A function-local static is built on first use, so the lock exists even if another unit sets the
// check while its own globals are being constructed.
std::mutex& AdminCheckLock() {
    static std::mutex lock;
    return lock;
}

// Returns the shared object itself, so callers must hold AdminCheckLock while they read or replace
// it.
TQzADOAdminCheck& AdminCheck() {
    static TQzADOAdminCheck check;
    return check;
}

Variant Byte(int value) {
    return Variant::OfOrdinal(varByte, value);
}

Variant StringArray(const QStringList& lines) {
    // The upper bound is inclusive: three lines give bounds 0 to 2, and an empty list gives 0 to
    // -1.
    Variant result = Variant::CreateArray(0, int(lines.size()) - 1, varOleStr);
    for (int i = 0; i < lines.size(); ++i)
        result.SetElement(i, Variant(lines[i]));
    return result;
}

// The name a field object would carry as a component: persistent fields are named after their
// field, fields made when the dataset opened have none.
QString FieldComponentName(const TField& field) {
    return field.IsPersistent() ? field.FieldName() : QString();
}

// Closes a dataset when the scope ends, whatever happens inside it.
class CloseAtEnd {
public:
    // A null dataset makes the guard do nothing; ApplyRecordset uses this to leave a dataset open
    // that was open before.
    explicit CloseAtEnd(TDataSet* dataSet) : m_dataSet(dataSet) {}
    // Destructors are noexcept, so an Exception that left this one would end the process.
    ~CloseAtEnd() {
        if (!m_dataSet) return;
        try {
            m_dataSet->Close();
        } catch (const Exception&) {
            // The request's own outcome is what the caller must hear of.
        }
    }
    // A copy would close the same dataset a second time.
    CloseAtEnd(const CloseAtEnd&) = delete;
    CloseAtEnd& operator=(const CloseAtEnd&) = delete;

private:
    TDataSet* m_dataSet;
};

// Business-module forms name the ADO provider by class name; it is known while the library is
// loaded.
struct AdoProviderClass {
    AdoProviderClass() { RegisterClass(TQzADOProvider::StaticClass()); }
    ~AdoProviderClass() { UnRegisterClass(TQzADOProvider::StaticClass()); }
};
// Must stay below kPacketTypeNames and kUpdatesModeNames: the constructor calls StaticClass, which
// reads both lists, and the globals of one file are constructed from top to bottom.
const AdoProviderClass ProviderClass;

} // namespace

// Replaces the check for the whole process. With an empty check SessionIsAdmin answers false, so
// no script is accepted.
void SetQzADOAdminCheck(TQzADOAdminCheck check) {
    const std::lock_guard<std::mutex> lock(AdminCheckLock());
    AdminCheck() = std::move(check);
}

const TClassInfo& TQzADOProvider::StaticClass() {
    using T = TQzADOProvider;
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TQzADOProvider"), &TQzProvider::StaticClass())
            .Creatable()
            .Property(QStringLiteral("PacketType"), PacketTypeInfo(), &T::PacketType, &T::SetPacketType)
            .Default(int(TQzADOPacketType::ptMarshal))
            .Property(QStringLiteral("UpdatesMode"), UpdatesModeInfo(), &T::UpdatesMode, &T::SetUpdatesMode)
            .Default(int(TQzADOUpdatesMode::umDefault))
            .Build();
    return info;
}

TQzADOProvider::TQzADOProvider(TComponent* owner) : TQzProvider(owner) {}

TQzADOProvider::TQzADOProvider(TComponent* owner, const TGUID& guid) : TQzProvider(owner, guid) {}

TQzADOProvider::~TQzADOProvider() = default;

// Gives null both when no dataset is set and when it is not an ADO one, so callers have to test
// the result.
TCustomQzADODataSet* TQzADOProvider::DataSet() const {
    return dynamic_cast<TCustomQzADODataSet*>(TQzProvider::DataSet());
}

// Without the section nothing changes. Within it, an absent SQL key keeps the current text, while
// an absent UpdatesMode or PacketType is read as umDefault or ptADTG and overwrites the current
// value.
void TQzADOProvider::LoadFromIniFile(TCustomIniFile* iniFile, const QString& section) {
    if (!iniFile || !iniFile->SectionExists(section)) return;
    const auto lines = [&](const char* key, TStringList* list) {
        const QString name = QLatin1String(key);
        if (iniFile->ValueExists(section, name)) list->SetText(iniFile->ReadString(section, name, QString()));
    };
    lines("InsertSQL", InsertSQL());
    lines("UpdateSQL", UpdateSQL());
    lines("DeleteSQL", DeleteSQL());
    // "UMSQLScript" matches index 1 and selects umSQLScript; an unknown name gives -1 and the
    // current mode stays.
    if (const int mode =
            MemberIndex(kUpdatesModeNames, iniFile->ReadString(section, QStringLiteral("UpdatesMode"),
                                                               QStringLiteral("umDefault")));
        mode >= 0)
        m_updatesMode = TQzADOUpdatesMode(mode);
    if (const int type =
            MemberIndex(kPacketTypeNames,
                        iniFile->ReadString(section, QStringLiteral("PacketType"), QStringLiteral("ptADTG")));
        type >= 0)
        m_packetType = TQzADOPacketType(type);
}

// Bypasses the packet type and the owner data: an ADO dataset is marshalled whole, and any other
// goes to the base class. The dataset is closed afterwards even if it was open before the call.
Variant TQzADOProvider::GetRecordSet() {
    TCustomQzADODataSet* ds = DataSet();
    if (!ds) return TQzProvider::GetRecordSet();
    ds->Open();
    const CloseAtEnd close(ds);
    return Variant::FromBytes(ds->Recordset()->Marshal(false));
}

QString TQzADOProvider::GetShortDateFormat() const {
    const TCustomQzADODataSet* ds = DataSet();
    const TQzADOConnection* connection = nullptr;
    // A connection that cannot be obtained counts as none, so the reply to a read still gets a
    // date format.
    try {
        connection = ds ? ds->Connection() : nullptr;
    } catch (const Exception&) {
        connection = nullptr;
    }
    return connection ? connection->ShortDateFormat() : QStringLiteral("YYYY-MM-DD");
}

QString TQzADOProvider::GetShortTimeFormat() const {
    return FormatSettings().ShortTimeFormat;
}

QString TQzADOProvider::GetLongDateFormat() const {
    return FormatSettings().LongDateFormat;
}

QString TQzADOProvider::GetLongTimeFormat() const {
    return FormatSettings().LongTimeFormat;
}

QChar TQzADOProvider::GetDecimalSeparator() const {
    return FormatSettings().DecimalSeparator;
}

// ---- records ---------------------------------------------------------------------------------

void TQzADOProvider::DoBeforeGetRecords(int count, int options, const QString& commandText, Variant& params,
                                        Variant& ownerData) {
    // The base class runs first because it receives ownerData by reference; what is kept below is
    // the value after its turn.
    TQzProvider::DoBeforeGetRecords(count, options, commandText, params, ownerData);
    // The flags live in the object between calls, so they are cleared here or the previous request
    // would decide this one.
    m_structureOnly = false;
    m_cacheMatch = false;
    m_requestOwnerData = ownerData.IsEmptyOrNull() ? Variant::Null() : ownerData;
    if (m_requestOwnerData.IsNull() || !DataSet()) return;
    const Variant head = m_requestOwnerData.GetElement(0); // owner data that is no array fails here
    try {
        // The head holds the client's row count, the row limit and the structure-only flag: {120,
        // 50, true} limits the dataset to 50 rows and asks for the structure alone.
        // CheckCacheMatch uses the count later.
        if (head.IsArray()) {
            DataSet()->SetMaxRecords(head.GetElement(1).ToInt());
            m_structureOnly = head.GetElement(2).ToBool();
        }
    } catch (const Exception&) {
        // A malformed head leaves the defaults.
    }
}

// Labels are collected while the dataset is open because ReplyOwnerData runs after it has closed.
// One failing field drops the whole list to Null, so a partial list is not sent.
void TQzADOProvider::ReadDisplayLabels(TDataSet& dataSet) {
    m_displayLabels = Variant::Null();
    if (!dataSet.Active()) return;
    try {
        std::vector<Variant> labels;
        for (int i = 0; i < dataSet.FieldCount(); ++i)
            labels.emplace_back(dataSet.Fields(i)->DisplayLabel());
        m_displayLabels = Variant::ArrayOf(labels);
    } catch (const Exception&) {
        m_displayLabels = Variant::Null();
    }
}

// Compares the client's description of its copy with the open dataset: the row count in the head,
// then one array per field from element 1 on. Any difference or conversion error means no match,
// and the data is sent.
void TQzADOProvider::CheckCacheMatch(TDataSet& dataSet) {
    m_cacheMatch = false;
    if (!m_requestOwnerData.IsArray() || !dataSet.Active()) return;
    try {
        const Variant head = m_requestOwnerData.GetElement(0);
        if (!head.IsArray() || head.GetElement(0).ToInt() != dataSet.RecordCount()) return;
        if (m_requestOwnerData.ElementCount() < 2 || !m_requestOwnerData.GetElement(1).IsArray()) return;
        for (int i = 0; i < dataSet.FieldCount(); ++i) {
            const TField& field = *dataSet.Fields(i);
            // Element 0 is the head, so field 0 is described by element 1.
            const Variant item = m_requestOwnerData.GetElement(i + 1);
            if (!item.IsArray() || item.ElementCount() < 5) return;
            const int low = item.LowBound();
            // The description is data type, component name, size, size again and zero. A field of
            // size 20 made at opening must arrive as {type, "", 20, 20, 0}.
            if (item.GetElement(low).ToInt() != int(field.DataType()) ||
                item.GetElement(low + 1).ToString() != FieldComponentName(field) ||
                item.GetElement(low + 2).ToInt() != field.Size() ||
                item.GetElement(low + 3).ToInt() != field.Size() || item.GetElement(low + 4).ToInt() != 0)
                return;
        }
        m_cacheMatch = true;
    } catch (const Exception&) {
        m_cacheMatch = false;
    }
}

// Returns an empty Variant when there is no ADO dataset or when the client's copy matches; the
// flag in ReplyOwnerData tells the client of the match. recsOut stays 0 in every case.
Variant TQzADOProvider::InternalGetRecords(int, int& recsOut, int, const QString&, Variant&) {
    recsOut = 0;
    TCustomQzADODataSet* ds = DataSet();
    if (!ds) return Variant();
    // A structure-only request is marshalled whatever the packet type says.
    const bool marshal = m_structureOnly || m_packetType == TQzADOPacketType::ptMarshal;
    // The lock type is chosen before opening; a dataset that is already active keeps the one it
    // has.
    if (!marshal && !ds->Active()) ds->SetLockType(TADOLockType::ltBatchOptimistic);
    // Declared before Open, so the dataset is closed even if opening fails. Each return value
    // below is built before the guard runs.
    const CloseAtEnd close(ds);
    ds->Open();
    ReadDisplayLabels(*ds);
    CheckCacheMatch(*ds);
    if (m_cacheMatch) return Variant();
    if (m_structureOnly) return Variant::FromBytes(ds->CreateClonedRecordset(true)->Marshal(false));
    const std::shared_ptr<TADORecordset> recordset = ds->Recordset();
    if (marshal) return Variant::FromBytes(recordset->Marshal(false));
    return Variant::FromBytes(recordset->Save(
        m_packetType == TQzADOPacketType::ptXML ? TPersistFormat::pfXML : TPersistFormat::pfADTG));
}

// The elements carry no names, so their order is the contract: the cache flag is element 2, the
// SQL texts are 5 to 7, the labels 13 and the hint 14. The decimal separator is cut to its low
// byte, so a comma goes out as 44.
Variant TQzADOProvider::ReplyOwnerData() const {
    return Variant::ArrayOf({
        Byte(int(InspectOption())),
        Byte(int(m_packetType)),
        Variant(m_cacheMatch),
        Variant::OfOrdinal(varWord, Options()),
        Byte(int(m_updatesMode)),
        StringArray(InsertSQL()->ToStringList()),
        StringArray(UpdateSQL()->ToStringList()),
        StringArray(DeleteSQL()->ToStringList()),
        Variant(GetShortDateFormat()),
        Variant(GetShortTimeFormat()),
        Variant(GetLongDateFormat()),
        Variant(GetLongTimeFormat()),
        Byte(GetDecimalSeparator().unicode() & 0xFF),
        m_displayLabels,
        Variant(Hint()),
    });
}

void TQzADOProvider::DoAfterGetRecords(Variant& ownerData) {
    TQzProvider::DoAfterGetRecords(ownerData);
    // Overwrites whatever the base class left in ownerData.
    ownerData = ReplyOwnerData();
}

// ---- changes ---------------------------------------------------------------------------------

Variant TQzADOProvider::InternalApplyUpdates(const Variant& delta, int maxErrors, int& errorCount) {
    errorCount = 0;
    // Changes to a read-only provider are ignored without an error: the caller gets Null and a
    // count of 0.
    if ((Options() & poReadOnly) || delta.IsEmptyOrNull()) return Variant::Null();
    if (!delta.IsByteArray()) {
        errorCount = 1;
        throw EDataPacketError(
            QStringLiteral("Поставщик '%1': пакет изменений должен быть массивом байтов").arg(Name()));
    }
    const QByteArray& bytes = delta.Bytes();
    // A script provider also takes a changed recordset, the form every session may send.
    const bool recordset = m_updatesMode == TQzADOUpdatesMode::umDefault || TADORecordset::IsBinary(bytes) ||
                           TADORecordset::IsMarshalled(bytes);
    // Reached only in umSQLScript mode with bytes that carry neither recordset form; in umDefault
    // mode everything is read as a recordset.
    if (!recordset) {
        ApplyScript(bytes);
        return Variant::Null();
    }
    std::shared_ptr<TADORecordset> changes;
    try {
        changes =
            TADORecordset::IsMarshalled(bytes) ? TADORecordset::Unmarshal(bytes) : TADORecordset::Load(bytes);
    } catch (const Exception&) {
        // The count is set before rethrowing, so the failure shows in the out parameter as well as
        // in the exception.
        errorCount = 1;
        throw;
    }
    return ApplyRecordset(*changes, maxErrors, errorCount);
}

// Rebuilds the recordset as a delta packet, since the resolver works on packets, and turns the
// resolver's error report into one exception.
Variant TQzADOProvider::ApplyRecordset(const TADORecordset& changes, int maxErrors, int& errorCount) {
    TDataSet& ds = CheckDataSet();
    // Must be read before the resolver runs, as it decides whether the dataset is closed
    // afterwards.
    const bool wasActive = ds.Active();
    auto meta = std::make_shared<TPacketMetadata>();
    // A long field has no real length, so its marker size becomes 0; a size of 50 stays 50.
    for (const TADOFieldDesc& f : changes.Fields())
        meta->Fields.emplace_back(f.Name, f.DataType, f.DefinedSize == ADOLongFieldSize ? 0 : f.DefinedSize,
                                  f.Precision, std::uint8_t(0), TProviderFlags(0));
    TDataPacket packet;
    packet.Kind = TPacketKind::pkDelta;
    packet.Metadata = meta;
    for (int r = 0; r < changes.RowCount(); ++r) {
        const TUpdateStatus status = changes.RowStatus(r);
        if (status == TUpdateStatus::usUnmodified) continue;
        TPacketRow row;
        // The id is the row's 1-based place in the recordset, unmodified rows included: if only
        // the third row changed, its id is 3.
        row.RowId = std::uint32_t(r + 1);
        row.Values = changes.RowValues(r);
        switch (status) {
        case TUpdateStatus::usInserted:
            row.State = rsInserted;
            break;
        case TUpdateStatus::usModified:
            row.State = rsModified;
            row.Original = changes.RowOriginal(r);
            // One flag per column: original (7, "a") against new (7, "b") gives (false, true).
            for (std::size_t c = 0; c < row.Values.size(); ++c)
                row.Changed.push_back(!row.Values[c].Identical(row.Original[c]));
            break;
        // Unmodified rows were skipped above, so every status other than inserted and modified is
        // treated as a deletion.
        default:
            row.State = rsDeleted;
            row.Original = changes.RowOriginal(r);
            break;
        }
        packet.Data.Rows.push_back(std::move(row));
    }
    if (packet.Data.Rows.empty()) return Variant::Null();
    Variant errors;
    {
        const CloseAtEnd close(wasActive ? nullptr : &ds);
        errors = Resolver().ApplyUpdates(packet, maxErrors, errorCount);
    }
    if (errorCount == 0) return errors;
    // Only the first message goes into the text; the exception also carries the count and the
    // complete error packet. Applied selects between "the rest was saved" and "nothing was saved".
    const TDataPacket report = TDataPacket::FromVariant(errors);
    const QString first = report.Errors.empty() ? QString() : report.Errors.front().Message;
    // The user reads the data by its hint (a document's caption); the name is the program's.
    const QString data = Hint().isEmpty() ? QStringLiteral("Поставщик '%1'").arg(Name())
                                          : QStringLiteral("«%1»").arg(Hint());
    throw EQzADOApplyError(
        report.Applied ? QStringLiteral("%1: не сохранено записей: %2 (остальные изменения сохранены). %3")
                             .arg(data)
                             .arg(errorCount)
                             .arg(first)
                       : QStringLiteral("%1: изменения не сохранены. %2").arg(data, first),
        errorCount, errors);
}

// Denies by default: a session without a user, or a process where no check is set, is not an
// administrator's.
bool TQzADOProvider::SessionIsAdmin() const {
    const TGUID user = _UID();
    if (user == NULL_GUID) return false;
    // The check is copied under the lock and called after its release, so a check that itself
    // calls SetQzADOAdminCheck cannot deadlock.
    TQzADOAdminCheck check;
    {
        const std::lock_guard<std::mutex> lock(AdminCheckLock());
        check = AdminCheck();
    }
    return check && check(user);
}

void TQzADOProvider::ApplyScript(const QByteArray& packet) {
    // Raw SQL from a client: only an administrator's session may send it.
    if (!SessionIsAdmin())
        throw EDatabaseError(SAdminOnly);
    TCustomQzADODataSet* ds = DataSet();
    TQzADOConnection* connection = ds ? ds->Connection() : nullptr;
    if (!connection) return;
    // The test below reads a 32-bit number from the first four bytes, so a shorter packet must be
    // refused first.
    if (packet.size() < 4)
        throw EDataPacketError(QStringLiteral("Поставщик '%1': повреждённый сценарий изменений").arg(Name()));
    QStringList lines;
    // A leading zero stands for an empty script: nothing is decrypted, but the handler is still
    // asked.
    if (qFromLittleEndian<qint32>(packet.constData()) != 0) {
        const QByteArray text = QzDecryptVarData(Variant::FromBytes(packet), TGUID{}, 0, 1).Bytes();
        lines = QString::fromUtf8(text).split(QStringLiteral("\r\n"));
        // A text ending in a line break splits into one empty piece too many: "a\r\nb\r\n" gives
        // three, and the last is dropped.
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    }
    bool allow = true;
    // The handler can veto the script by clearing allow, and it is asked before the connection is
    // opened.
    if (OnScriptExecute) OnScriptExecute(this, lines, allow);
    if (!allow) return;
    if (!connection->Connected()) connection->Open();
    connection->ExecuteScript(lines, true, false);
}

// ---- creation --------------------------------------------------------------------------------

TQzADOProvider* CreateQzADOProvider(const QString& guidText, const QString& name,
                                    TCustomQzADODataSet* dataSet, TComponent* owner) {
    TGUID guid;
    // A malformed identifier gives the null GUID instead of an error.
    if (!TryStringToGUID(guidText, guid)) guid = NULL_GUID;
    // Holds the provider until release, so it is not leaked if SetName or SetDataSet throws.
    TComponentPtr<TQzADOProvider> provider(new TQzADOProvider(owner, guid));
    provider->SetName(name);
    provider->SetDataSet(dataSet);
    return provider.release();
}

// Creates one provider for each named line of the Providers section, reading its settings from the
// section of the same name. Returns how many were created and not rejected by reg.
int CreateADOProviderSets(const QString& iniFileName, const QString& connectionSection, TComponent* module,
                          PUserInfo userInfo, const TRegProviderMethod& reg) {
    TMemIniFile ini(iniFileName);
    const QString providers = QStringLiteral("Providers");
    QStringList lines;
    if (ini.SectionExists(providers)) ini.ReadSectionValues(providers, lines);
    // Leaves before a connection is created when there is nothing to serve.
    if (lines.isEmpty()) return 0;
    const std::shared_ptr<TQzADOConnection> connection = CreateQzADOConnection(connectionSection);
    int count = 0;
    for (const QString& line : lines) {
        // "Orders=Order list" gives the name "Orders" and the hint "Order list"; a line without
        // "=" is all name and has no hint.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString name = (eq < 0 ? line : line.left(eq)).trimmed();
        const QString hint = eq < 0 ? QString() : line.mid(eq + 1);
        if (name.isEmpty()) continue;
        const std::shared_ptr<TQzADODataSet> dataSet = CreateQzADODataSet(name, connection.get());
        dataSet->SetCommandType(TCommandType::cmdTableDirect);
        dataSet->LoadFromIniFile(&ini, name);
        TQzADOProvider* provider =
            CreateQzADOProvider(ini.ReadString(name, QStringLiteral("ID"),
                                               QStringLiteral("{00000000-0000-0000-0000-000000000000}")),
                                name, dataSet.get(), module);
        // The local pointers end with the loop and the dataset was given only a raw connection
        // pointer, so the provider must keep both alive.
        provider->KeepAlive(dataSet);
        provider->KeepAlive(connection);
        provider->SetHint(hint);
        provider->LoadFromIniFile(&ini, name);
        if (userInfo) {
            provider->SetUIDValue(GUIDToString(userInfo->UserID));
            provider->SetWeightValue(userInfo->Weight);
        }
        ++count;
        if (reg) {
            try {
                reg(provider);
            } catch (const Exception&) {
                // A rejected provider only leaves the count; it is not deleted here, and the
                // remaining lines are still processed.
                --count;
            }
        }
    }
    return count;
}
