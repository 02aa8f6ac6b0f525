/*
 * Publishes the catalog's table and view nodes to one user's session as data providers, with their
 * journals and posting procedures. PrepareMDBrowser walks the catalogs, and CreateNodeProvider
 * turns a node into a dataset, a provider and a TNodeData record that later checks read. On open,
 * DataSetBeforeOpen writes the user's identity into the parameters and rebuilds the node's text.
 * On saving, the OnResolverBeforeExecSQL handlers check each statement before it runs. The user
 * must be set before PrepareMDBrowser, as rights are worked out while the nodes are built.
 */
#include "formsvc/dmMDBrowser.h"

#include "MDLibrary.h"
#include "MDNodeData.h"
#include "formsvc/MDProvidersUtils.h"
#include "formsvc/MDQueryRender.h"

#include <adokit/QzADOConnection.h>
#include <adokit/QzADODataSet.h>
#include <adokit/QzADOProvider.h>
#include <catalog/MDRunRights.h>
#include <catalog/MDTrees.h>
#include <corelib/GuidForms.h>
#include <dataset/ClientDataSet.h>
#include <dataset/DBErrors.h>
#include <dataset/SqlQuoting.h>
#include <sqldb/ADORecordset.h>
#include <sqldb/SqlStatement.h>
#include <variant/SysUtils.h>

#include <QRegularExpression>
#include <algorithm>

namespace {

const QString QzDBSection = QStringLiteral("QzDB");
const QString AdminOwner = QStringLiteral("admin");
const QString OwnerField = QStringLiteral("OWNER");
// A node parameter of this name with the value 1 makes CreateNodeProvider choose the plain
// provider over TMDNodeProvider.
const QString PlainProviderParam = QStringLiteral("_UseCDSProviderClass_");

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

enum class TStatementKind { Other, Insert, Update, Delete };

// Looks at the first line alone and expects the keyword in lower case with a space after it, as
// the resolver writes it. If the resolver's form changes, this must follow: the row checks pass
// over a statement of kind Other.
TStatementKind KindOf(const QStringList& sql) {
    const QString first = sql.isEmpty() ? QString() : sql.first();
    if (first.startsWith(QLatin1String("insert "))) return TStatementKind::Insert;
    if (first.startsWith(QLatin1String("update "))) return TStatementKind::Update;
    if (first.startsWith(QLatin1String("delete "))) return TStatementKind::Delete;
    return TStatementKind::Other;
}

// The table of a generated update or delete, as the resolver wrote it (already quoted).
QString TableOf(const QStringList& sql, TStatementKind kind) {
    // Skips the 7 characters of "update " or the 12 of "delete from ". The rest of the first line
    // must be the table's name and nothing more.
    const QString first = sql.first();
    return (kind == TStatementKind::Update ? first.mid(7) : first.mid(12)).trimmed();
}

// The provider of the posting procedures: each request fills the packet with the procedures of
// the node its ID names (of every node without an ID).
class TMDPostingsProvider : public TQzProvider {
public:
    TMDPostingsProvider(TComponent* owner, std::function<void(const QString&)> fill)
        : TQzProvider(owner, TGUID::Parse("{3C7D1751-E9C2-41BE-A99D-411E65FE96A0}")),
          m_fill(std::move(fill)) {}

protected:
    void DoBeforeGetRecords(int count, int options, const QString& commandText, Variant& params,
                            Variant& ownerData) override {
        TParams given;
        // A request without parameters leaves the ID empty, and FillPostings then sends the
        // procedures of all nodes.
        if (!params.IsEmptyOrNull()) UnpackProviderParams(params, given);
        const TParam* id = given.FindParam(QStringLiteral("ID"));
        // The rows must be in place before the inherited call goes on to serve the packet.
        m_fill(id ? id->AsString() : QString());
        // The parameters chose the rows; the dataset itself takes none.
        Variant none;
        TQzProvider::DoBeforeGetRecords(count, options, commandText, none, ownerData);
    }

private:
    std::function<void(const QString&)> m_fill;
};

// Most detail documents whose changes may ride in one apply.
constexpr int MaxDetailChanges = 64;

struct TDetailChange {
    QString Provider;
    // The detail's change packet, a byte array passed on untouched to that detail's own provider.
    Variant Packet;
};

// The owner data of an apply: [provider name, change packet] per detail; anything else is refused.
std::vector<TDetailChange> ReadDetailChanges(const Variant& ownerData, const QString& master) {
    // Checks the shape of the list before anything is applied. Empty owner data is an ordinary
    // apply without details. The names are not looked up here; InternalApplyUpdates does that.
    std::vector<TDetailChange> changes;
    if (ownerData.IsEmptyOrNull()) return changes;
    const QString refused = Q("Поставщик '%1': неверный список изменений связанных документов").arg(master);
    if (!ownerData.IsArray() || ownerData.IsByteArray()) throw EDataPacketError(refused);
    const int low = ownerData.LowBound();
    const int high = ownerData.HighBound();
    // The bounds are inclusive: 0 to 63 makes 64 details and passes, 0 to 64 is refused.
    if (high - low + 1 > MaxDetailChanges) throw EDataPacketError(refused);
    for (int i = low; i <= high; ++i) {
        const Variant pair = ownerData.GetElement(i);
        // Bounds that differ by 1 mean exactly two elements, the name and the packet.
        if (!pair.IsArray() || pair.IsByteArray() || pair.HighBound() - pair.LowBound() != 1)
            throw EDataPacketError(refused);
        const Variant name = pair.GetElement(pair.LowBound());
        const Variant packet = pair.GetElement(pair.LowBound() + 1);
        if (!name.IsString() || !packet.IsByteArray()) throw EDataPacketError(refused);
        changes.push_back({name.ToString(), packet});
    }
    return changes;
}

// The names a query-mode condition of the node may name: its own columns.
QStringList QueryFieldsOf(TCustomMDVisualNode& node) {
    // A node that is neither a table nor a view gives an empty list, and a condition that names a
    // column is then refused as naming an unknown field.
    QStringList names;
    if (auto* table = dynamic_cast<TMDTableNode*>(&node))
        for (int i = 0; i < table->Columns()->Count(); ++i) names << table->Columns()->Item(i)->Name();
    if (auto* view = dynamic_cast<TMDViewNode*>(&node))
        for (int i = 0; i < view->Columns()->Count(); ++i) names << view->Columns()->Item(i)->Name();
    names.removeAll(QString());
    return names;
}

// The values of the condition of the last open.
void RemoveQueryValues(TParams& params) {
    // Matches the names MDRenderQueryCondition gives its values, such as _MDQ1_. It numbers on
    // from those already present, so without this removal the values of earlier opens would pile
    // up in the parameters.
    static const QRegularExpression valueName(QStringLiteral("^_MDQ[0-9]+_$"));
    // Goes backwards, so that a deletion does not shift the items still to be looked at.
    for (int i = params.Count() - 1; i >= 0; --i)
        if (valueName.match(params.Items(i)->Name()).hasMatch()) params.Delete(i);
}

// The master's changed rows in two parts of the packet's own form: the rows detail rows may
// refer to (new and changed ones), and the deleted ones, which go only after the details let go
// of them. A packet without deleted rows, or that is no recordset, stays whole in the first part.
struct TMasterRowsByOrder {
    Variant BeforeDetails;
    Variant AfterDetails;
};

TMasterRowsByOrder SplitMasterRows(const Variant& delta) {
    if (!delta.IsByteArray()) return {delta, Variant::Null()};
    const QByteArray& bytes = delta.Bytes();
    // The packet may come in either of two forms; the form is remembered so that both parts are
    // written back in the same one.
    const bool marshalled = TADORecordset::IsMarshalled(bytes);
    if (!marshalled && !TADORecordset::IsBinary(bytes)) return {delta, Variant::Null()};
    const std::shared_ptr<TADORecordset> all =
        marshalled ? TADORecordset::Unmarshal(bytes) : TADORecordset::Load(bytes);
    TADORecordset deleted(all->Fields());
    deleted.AppendPendingRows(*all, usfDeleted);
    // With nothing deleted there is nothing to reorder, and the packet goes on as it came.
    if (deleted.PendingCount() == 0) return {delta, Variant::Null()};
    TADORecordset kept(all->Fields());
    kept.AppendPendingRows(*all, TUpdateStatusSet(usfInserted | usfModified));
    const auto packet = [marshalled](const TADORecordset& rows) {
        // Null tells InternalApplyUpdates to skip this part, as when the master has deleted rows
        // only.
        if (rows.PendingCount() == 0) return Variant::Null();
        return Variant::FromBytes(marshalled ? rows.Marshal(false) : rows.Save(TPersistFormat::pfADTG));
    };
    return {packet(kept), packet(deleted)};
}

} // namespace

// The provider of a table or view node. Its apply may carry the changes of the documents linked
// under it (their rows travel in the owner data): they are applied after its own rows, each by
// its own provider with that provider's rights and rules, all in one transaction of the node's
// connection, which any refusal rolls back whole. Its deleted rows go after the details' rows.
class TMDNodeProvider : public TQzADOProvider {
public:
    TMDNodeProvider(TComponent* owner, const TGUID& guid) : TQzADOProvider(owner, guid) {}

protected:
    void DoBeforeApplyUpdates(Variant& ownerData) override {
        TQzADOProvider::DoBeforeApplyUpdates(ownerData);
        // InternalApplyUpdates does not receive the owner data, so the details wait in m_details
        // between the two calls.
        m_details = ReadDetailChanges(ownerData, Name());
    }

    Variant InternalApplyUpdates(const Variant& delta, int maxErrors, int& errorCount) override {
        // Taken out and cleared at once, so that a failure below cannot leave these details to the
        // next apply.
        std::vector<TDetailChange> details = std::move(m_details);
        m_details.clear();
        if (details.empty()) return TQzADOProvider::InternalApplyUpdates(delta, maxErrors, errorCount);
        TCustomQzADODataSet* own = DataSet();
        if (!own || !own->Connection()) throw EDatabaseError(Q("Поставщик '%1': нет соединения").arg(Name()));
        std::vector<TMDNodeProvider*> providers;
        // The details are all resolved and checked before the transaction starts, so a refusal
        // here has written nothing.
        for (const TDetailChange& detail : details) {
            // The cast lets in only providers of this class. The posting procedures, the journals
            // and the nodes with a plain provider cannot ride along as details.
            auto* provider =
                dynamic_cast<TMDNodeProvider*>(Owner() ? Owner()->FindComponent(detail.Provider) : nullptr);
            // A detail on another connection would lie outside the transaction and could not be
            // rolled back with the master, so the connections must be the same object.
            if (!provider || provider == this || !provider->DataSet() ||
                provider->DataSet()->Connection() != own->Connection())
                throw EDatabaseError(Q("Изменения документа '%1' не сохраняются вместе с документом '%2'")
                                         .arg(detail.Provider, Name()));
            // A read-only provider passes over changes in silence: here they are refused aloud.
            if (provider->Options() & poReadOnly)
                throw EDatabaseError(Q("Документ '%1' открыт только для чтения").arg(detail.Provider));
            providers.push_back(provider);
        }
        // If a transaction is already open the apply joins it and neither commits nor rolls it
        // back; that stays with whoever started it.
        const bool ownTransaction = !own->PSInTransaction();
        if (ownTransaction) own->PSStartTransaction();
        try {
            // New master rows go before the detail rows that refer to them, deleted ones after the
            // detail rows deleted with them.
            const TMasterRowsByOrder master = SplitMasterRows(delta);
            Variant result;
            // Skipped when the master has no new or changed rows.
            if (!master.BeforeDetails.IsEmptyOrNull())
                result = TQzADOProvider::InternalApplyUpdates(master.BeforeDetails, maxErrors, errorCount);
            for (std::size_t i = 0; i < details.size(); ++i) {
                int detailErrors = 0;
                Variant none;
                // The detail goes through its provider's public entry, so its own checks run. The
                // empty owner data means a detail brings no further details: the nesting is one
                // level deep.
                providers[i]->ApplyUpdates(details[i].Packet, maxErrors, detailErrors, none);
                // The counts are added up, while maxErrors holds for each document separately.
                errorCount += detailErrors;
            }
            if (!master.AfterDetails.IsEmptyOrNull()) {
                int deleteErrors = 0;
                const Variant deleted =
                    TQzADOProvider::InternalApplyUpdates(master.AfterDetails, maxErrors, deleteErrors);
                errorCount += deleteErrors;
                if (result.IsEmptyOrNull()) result = deleted;
            }
            if (ownTransaction) own->PSEndTransaction(true);
            return result;
        } catch (...) {
            // The failed step may already have ended the transaction, so its state is asked before
            // rolling back. The exception goes on to the caller either way.
            if (ownTransaction && own->PSInTransaction()) own->PSEndTransaction(false);
            throw;
        }
    }

private:
    // Filled by DoBeforeApplyUpdates and emptied by InternalApplyUpdates; it holds nothing between
    // applies.
    std::vector<TDetailChange> m_details;
};

// The connections of one catalog by upper-case section name; the module's own comes first.
struct TdmdMDBrowser::TCatalogConnections {
    // Borrowed pointers: m_qzDB and m_connections own the connections, which outlive this map.
    std::map<QString, TQzADOConnection*> BySection;
};

TdmdMDBrowser::TdmdMDBrowser(std::shared_ptr<TMDLibrary> library, bool isAdmin)
    : m_library(std::move(library)), m_isAdmin(isAdmin) {
    SetHint(QStringLiteral("Данные форм"));
    m_qzDB = CreateQzADOConnection(QzDBSection, QStringLiteral("QzDB"));
    m_qzDB->SetCommandTimeout(0);

    // An in-memory table that FillPostings refills on each request. AppendRecord there gives its
    // values by position, so a change in the order of these fields must be made in both places.
    m_postings = std::make_unique<TClientDataSet>();
    m_postings->FieldDefs().Add(QStringLiteral("SRC_ID"), TFieldType::ftString, 38);
    m_postings->FieldDefs().Add(QStringLiteral("TAG_ID"), TFieldType::ftString, 38);
    m_postings->FieldDefs().Add(QStringLiteral("COMMANDTEXT"), TFieldType::ftMemo);
    m_postings->FieldDefs().Add(QStringLiteral("NAME"), TFieldType::ftString, 150);
    m_postings->FieldDefs().Add(QStringLiteral("POSITION"), TFieldType::ftWord);
    m_postings->FieldDefs().Add(QStringLiteral("MODE"), TFieldType::ftWord);
    m_postings->CreateDataSet();
    auto* postings = new TMDPostingsProvider(this, [this](const QString& id) { FillPostings(id); });
    postings->SetName(MDPostingsProvider);
    postings->SetHint(Q("Процедуры учета"));
    postings->SetDataSet(m_postings.get());
    postings->SetOptions(poReadOnly);
    // This list does not own the providers; the module does, as their owner. The list is there for
    // the destructor to go through.
    m_providers.push_back(postings);

    TQzAppServerProcedureItem* post = Procedures()->Add();
    post->SetGUID(QStringLiteral("{6F1C2B3A-7D4E-4A8B-9C0D-1E2F3A4B5C6D}"));
    post->SetProcName(MDPostJournalProc);
    post->SetHint(Q("Учет журнала"));
    post->OnExecute = [this](TQzAppServerProcedureItem&, TParams& params, bool& result, Variant& ownerData) {
        PostJournal(params, result, ownerData);
    };
    AddJournalProcedures();
}

TdmdMDBrowser::~TdmdMDBrowser() {
    // The providers let go of their datasets before the datasets go.
    for (TQzProvider* provider : m_providers)
        provider->SetDataSet(nullptr);
}

const TClassInfo& TdmdMDBrowser::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TdmdMDBrowser>(QStringLiteral("TdmdMDBrowser"), &TQzDataModule::StaticClass()).Build();
    return info;
}

// ---- building ---------------------------------------------------------------------------------

void TdmdMDBrowser::PrepareMDBrowser() {
    // Without a library there are no catalogs to walk, and the module serves no nodes.
    if (!m_library) return;
    try {
        m_library->ForEachCatalog(GetUserInfo(),
                                  [this](TCustomQzContents& catalog) { CreateFromTree(catalog); });
    } catch (const std::exception& e) {
        // The failure is traced and not thrown on: the module stays usable with the nodes
        // published up to then.
        MDTraceError(QStringLiteral("Prepare"), e);
    }
}

void TdmdMDBrowser::CreateFromTree(TCustomQzContents& catalog) {
    // Connections are shared within one catalog. Two catalogs that name the same section get a
    // connection each, apart from the module's own.
    TCatalogConnections connections;
    connections.BySection[m_qzDB->IniSection().toUpper()] = m_qzDB.get();
    TStringList nodes;
    TMDHelper(&catalog).GetNodesList(nodes, MDDocTypeBit(mdtTable) | MDDocTypeBit(mdtView) |
                                                MDDocTypeBit(mdtInsert));
    for (int i = 0; i < nodes.Count(); ++i) {
        auto* node = dynamic_cast<TCustomMDVisualNode*>(nodes.GetObject(i));
        if (!node) continue; // procedure nodes appear only as the links of table nodes
        try {
            // A node that fails is traced and left out, and the remaining nodes are still
            // published.
            CreateNodeProvider(*node, connections);
        } catch (const std::exception& e) {
            MDTraceError(QStringLiteral("CreateFromTree"), e);
        }
    }
    // The list gathers the procedures of all catalogs walked so far. Sorting it by node and then
    // by position is what makes RunPostSources run a node's procedures in link order; equal
    // entries keep the order in which they were collected.
    std::stable_sort(m_postSources.begin(), m_postSources.end(),
                     [](const TMDPostSource& a, const TMDPostSource& b) {
                         const int byNode = a.SrcID.compare(b.SrcID, Qt::CaseInsensitive);
                         return byNode != 0 ? byNode < 0 : a.Position < b.Position;
                     });
}

bool TdmdMDBrowser::NameIsFree(const QString& name, const TCustomMDVisualNode& node) const {
    if (!FindComponent(name)) return true;
    // Serving one node's data under another's name would show a client the wrong rows.
    MDTrace(QStringLiteral("CreateFromTree"),
            Q("Имя провайдера %1 для модуля \"%2\" уже занято. Документ не опубликован")
                .arg(name, node.GetText()));
    return false;
}

TQzADOConnection* TdmdMDBrowser::ConnectionFor(const QString& section, TCatalogConnections& connections) {
    const QString key = section.trimmed().toUpper();
    // A node that names no section uses the module's own connection.
    if (key.isEmpty()) return m_qzDB.get();
    auto it = connections.BySection.find(key);
    if (it != connections.BySection.end()) return it->second;
    auto connection = CreateQzADOConnection(section.trimmed());
    connection->SetCommandTimeout(0);
    TQzADOConnection* result = connection.get();
    // The module keeps the connection alive, and the map and the datasets hold plain pointers to
    // it.
    m_connections.push_back(std::move(connection));
    connections.BySection[key] = result;
    return result;
}

void TdmdMDBrowser::CreateNodeProvider(TCustomMDVisualNode& node, TCatalogConnections& connections) {
    const QString name = node.GetValidProviderName();
    auto* table = dynamic_cast<TMDTableNode*>(&node);
    const bool journals = table && (table->UseOptions() & usePostings);
    // A node called Orders takes the names Orders and adoOrders, and with journals also _Orders
    // and _adoOrders. They are all checked before anything is created, so a clash leaves no
    // half-built node.
    if (!NameIsFree(name, node) || !NameIsFree(QStringLiteral("ado") + name, node)) return;
    if (journals &&
        (!NameIsFree(QStringLiteral("_") + name, node) || !NameIsFree(QStringLiteral("_ado") + name, node)))
        return;

    auto data = std::make_unique<TNodeData>();
    data->ID = node.GetID();
    data->Caption = node.GetText();
    data->Table = table != nullptr;
    data->Journals = journals;
    // The node's text as written. DataSetBeforeOpen replaces the dataset's command text on each
    // open and needs the original to start from.
    data->Template = node.CommandText();
    // Worked out once for the session's user. An empty text means the node may run; otherwise it
    // is the message CheckRunRight throws.
    data->RunRefusal = MDRunRefusal(*node.Params(), GetUserInfoStr(0), m_isAdmin);
    data->QueryFields = QueryFieldsOf(node);
    if (table) {
        data->KeyField = table->GetStrProp(tsKeyField);
        data->DBTable = table->GetStrProp(tsDBTable);
        data->ReadOnly = (table->TableOptions() & tnoReadOnly) != 0;
        data->Rights = table->UserRights();
        data->UsePermissions = (table->UseOptions() & usePermissions) != 0;
        for (int i = 0; i < table->Columns()->Count(); ++i) {
            const TMDColumnItem* column = table->Columns()->Item(i);
            // CheckRequiredValues finds the caption by the upper-case field name, so that its
            // refusal shows the user a familiar name.
            data->ColumnCaptions.insert(column->Name().toUpper(), column->Caption());
        }
    }

    TQzADOConnection* connection = ConnectionFor(node.GetDbConnection(), connections);
    auto dataSet = CreateQzADODataSet(node.CommandText(), connection, QStringLiteral("ado") + name);
    dataSet->SetCommandType(TCommandType::cmdText);
    // The parameters come from the node and not from parsing the text, so setting the text later
    // must not rebuild them.
    dataSet->SetParamCheck(false);
    dataSet->Parameters().Clear();
    for (int i = 0; i < node.Params()->Count(); ++i) {
        const TParam* source = node.Params()->Items(i);
        dataSet->Parameters()
            .CreateParam(source->DataType(), source->Name(), TParamType::ptInput)
            ->SetValue(source->Value());
    }
    if (journals) {
        // Added only where the node does not declare them, so that a declared type is kept.
        if (!dataSet->Parameters().FindParam(QStringLiteral("POSTID")))
            dataSet->Parameters().CreateParam(TFieldType::ftGuid, QStringLiteral("POSTID"),
                                              TParamType::ptInput);
        if (!dataSet->Parameters().FindParam(OwnerField))
            dataSet->Parameters().CreateParam(TFieldType::ftString, OwnerField, TParamType::ptInput);
    }
    dataSet->BeforeOpen = [this](TDataSet& ds) {
        DataSetBeforeOpen(static_cast<TCustomADODataSet&>(ds), false);
    };
    const QString keyField = data->KeyField;
    // The key's name is captured by copy, so the handler does not depend on the TNodeData.
    dataSet->AfterOpen = [keyField](TDataSet& ds) {
        // The provider updates with upWhereKeyOnly, which needs the key field marked. An empty key
        // name, or a key missing from the result, marks nothing.
        if (TField* key = keyField.isEmpty() ? nullptr : ds.FindField(keyField))
            key->SetProviderFlags(key->ProviderFlags() | pfInKey);
    };
    // A plain pointer; m_dataSets takes ownership further down.
    data->DataSet = dataSet.get();

    const TParam* plain = node.Params()->FindParam(PlainProviderParam);
    TQzProvider* provider = nullptr;
    if (plain && plain->AsInteger() == 1) {
        provider = CreateQzProvider(data->ID, name, dataSet.get(), this);
        if (table) {
            provider->Params()
                ->CreateParam(TFieldType::ftString, QStringLiteral("DBTableName"), TParamType::ptInput)
                ->SetAsString(table->GetStrProp(tsDBTable));
        }
    } else {
        TGUID guid;
        // A node whose ID does not read as a GUID is still published, with the null GUID.
        if (!TryStringToGUID(data->ID, guid)) guid = NULL_GUID;
        // The guard frees the provider if one of the next calls throws. After release the module
        // owns it as its component.
        TComponentPtr<TMDNodeProvider> ado(new TMDNodeProvider(this, guid));
        ado->SetName(name);
        ado->SetDataSet(dataSet.get());
        ado->SetPacketType(TQzADOPacketType::ptADTG);
        provider = ado.release();
    }
    provider->SetHint(node.GetText());
    provider->SetUpdateMode(TUpdateMode::upWhereKeyOnly);
    TProviderOptions options = 0;
    // Views are read-only whatever the rights say.
    if (!table || (table->TableOptions() & tnoReadOnly)) options |= poReadOnly;
    // The user's rights narrow the options only when the node asks for permissions. With the edit
    // right alone, for example, inserts and deletes are switched off and edits stay.
    if (data->UsePermissions) {
        if (!(data->Rights & urtEdit)) options |= poDisableEdits;
        if (!(data->Rights & urtInsert)) options |= poDisableInserts;
        if (!(data->Rights & urtDelete)) options |= poDisableDeletes;
    }
    provider->SetOptions(options);
    // Stays valid after the unique_ptr moves into m_nodes, because the object itself does not
    // move. The handler below and m_tableNodes rely on this.
    TNodeData* kept = data.get();
    // Runs before each generated statement, and a throw from one of the checks stops it.
    // CheckOwnerRule may also change the values about to be written.
    provider->OnResolverBeforeExecSQL = [this, kept](TQzProvider&, QStringList& sql, TParams& params, bool&) {
        CheckRunRight(*kept);
        CheckRequiredValues(*kept, sql, params);
        CheckOwnerRule(*kept, sql, params);
    };
    m_providers.push_back(provider);
    m_dataSets.push_back(std::move(dataSet));

    if (table) {
        // Comes after data->DataSet is set, because the journals use the connection of the node's
        // dataset.
        if (journals) CreateJournalProvider(*table, *kept);
        CollectPostSources(*table);
    }
    m_nodes.push_back(std::move(data));
}

void TdmdMDBrowser::CreateJournalProvider(TMDTableNode& node, TNodeData& data) {
    const QString name = node.GetValidProviderName();
    // The journals of the node; a user who is not an administrator sees his own.
    QString sql = QStringLiteral("select * from MDDOCS where MDTABLES_ID = :ID and POSTSTATUS <> -1");
    // The OWNER parameter is created below in both cases, but only this condition makes the query
    // use it. DataSetBeforeOpen fills it with the user's own name for journals, even for an
    // administrator.
    if (!m_isAdmin) sql += QStringLiteral(" and OWNER = :OWNER");
    auto dataSet = CreateQzADODataSet(sql, data.DataSet->Connection(), QStringLiteral("_ado") + name);
    dataSet->SetCommandType(TCommandType::cmdText);
    dataSet->SetParamCheck(false);
    dataSet->Parameters().Clear();
    dataSet->Parameters().CreateParam(TFieldType::ftGuid, QStringLiteral("ID"), TParamType::ptInput);
    dataSet->Parameters().CreateParam(TFieldType::ftString, OwnerField, TParamType::ptInput);
    dataSet->BeforeOpen = [this](TDataSet& ds) {
        DataSetBeforeOpen(static_cast<TCustomADODataSet&>(ds), true);
    };
    dataSet->AfterOpen = [](TDataSet& ds) {
        if (TField* key = ds.FindField(QStringLiteral("ID")))
            key->SetProviderFlags(key->ProviderFlags() | pfInKey);
    };
    data.JournalDataSet = dataSet.get();

    // The provider's ID is new in each session, so it cannot be used to recognise the journals of
    // a node; the name can.
    auto* provider = CreateQzADOProvider(CreateGUIDStr(), QStringLiteral("_") + name, dataSet.get(), this);
    provider->SetHint(node.GetText() + Q("- Журналы"));
    provider->SetPacketType(TQzADOPacketType::ptADTG);
    provider->SetUpdateMode(TUpdateMode::upWhereKeyOnly);
    const QString nodeID = data.ID;
    TCustomQzADODataSet* journalSet = dataSet.get();
    // Guards the journal table against direct changes by the client. Inserts get their server-side
    // fields overwritten, updates may not touch those fields, and updates and deletes are checked
    // against the stored row.
    provider->OnResolverBeforeExecSQL = [this, nodeID, journalSet](TQzProvider&, QStringList& sql,
                                                                   TParams& params, bool&) {
        const TStatementKind kind = KindOf(sql);
        auto set = [&](const QString& name, const Variant& value) {
            // Sets a field only if the statement carries a parameter for it.
            if (TParam* p = params.FindParam(name)) p->SetValue(value);
        };
        if (kind == TStatementKind::Insert) {
            // A new journal is not posted, belongs to this node and to its maker.
            set(QStringLiteral("POSTSTATUS"), Variant(0));
            set(QStringLiteral("PARENT_ID"), Variant::Null());
            set(QStringLiteral("MDTABLES_ID"), Variant(nodeID));
            if (!m_isAdmin) set(OwnerField, Variant(GetUserInfoStr(0)));
            return;
        }
        // A parameter with the bare name is a new value for that column. The old key arrives as
        // OLD_ID and does not trip this check.
        if (kind == TStatementKind::Update)
            for (const char* fixed : {"POSTSTATUS", "MDTABLES_ID", "PARENT_ID", "OWNER", "ID"})
                if (params.FindParam(QLatin1String(fixed)))
                    throw EDatabaseError(Q("Поле %1 журнала меняет только сервер (процедура %2)")
                                             .arg(QLatin1String(fixed), MDPostJournalProc));
        if (kind == TStatementKind::Update || kind == TStatementKind::Delete) {
            const TParam* id = params.FindParam(QStringLiteral("OLD_ID"));
            if (!id) throw EDatabaseError(Q("Журнал не указан"));
            // The owner and status are read from the database, since the values the client sent
            // prove nothing about the stored row.
            TSqlStatement check(
                *journalSet->Connection(),
                QStringLiteral("select OWNER, POSTSTATUS, PARENT_ID from MDDOCS where ID = :ID"));
            check.SetParam(QStringLiteral("ID"), id->Value());
            check.Open();
            if (!check.Next()) throw EDatabaseError(RecordChangedMessage());
            if (!m_isAdmin && VarToStr(check.Value(0)) != GetUserInfoStr(0))
                throw EDatabaseError(Q("Журнал принадлежит другому пользователю"));
            // An update needs no more than the right owner; the two rules below hold for deletes.
            if (kind != TStatementKind::Delete) return;
            // Posting procedures have already worked from a posted journal, so undoing must run
            // while the journal still exists.
            if (check.Value(1).ToInt() == 1)
                throw EDatabaseError(
                    Q("Этот Журнал учтен.\rНеобходимо предварительно выполнить процедуру отмены учета."));
            if (const QString parent = VarToStr(check.Value(2));
                !parent.isEmpty() && parent != MDNullGuidText)
                throw EDatabaseError(
                    Q("Этот производный Журнал создан автоматически процедурой учета.\rОтмените "
                      "процедуру учета или удалите главный журнал."));
        }
    };
    m_providers.push_back(provider);
    m_dataSets.push_back(std::move(dataSet));
    // FindJournalNode searches by this key, in upper case on both sides. Only nodes with journals
    // are entered.
    m_tableNodes[data.ID.toUpper()] = &data;
}

void TdmdMDBrowser::CollectPostSources(TMDTableNode& node) {
    TLinkedProcItems* links = node.LinkedProcs();
    for (int i = 0; i < links->Count(); ++i) {
        TLinkedProcItem* link = links->Item(i);
        auto* proc = dynamic_cast<TMDInsertNode*>(link->GetLinkNode());
        // A link that leads nowhere, or to a node of another kind, takes no part in posting.
        if (!proc) continue;
        TMDPostSource source;
        source.SrcID = node.GetID();
        // The null GUID here means no target node, and RunPostSources then makes no derived
        // journal.
        source.TagID = GUIDToString(proc->TargetTable());
        source.CommandText = proc->CommandText();
        source.Name = proc->GetText();
        // The index counts skipped links too: if links 0 and 2 are usable, the positions are 0 and
        // 2. Only their order matters.
        source.Position = i;
        source.Mode = int(link->Mode());
        m_postSources.push_back(std::move(source));
    }
}

// ---- serving ----------------------------------------------------------------------------------

void TdmdMDBrowser::IdentityValues(TParams& values) const {
    // OWNER and USERNAME carry the same user name. The set serves twice in DataSetBeforeOpen: as
    // values for parameters of these names, and as the literals that replace "@OWNER" and the like
    // in the text.
    values.CreateParam(TFieldType::ftString, OwnerField, TParamType::ptInput)->SetAsString(GetUserInfoStr(0));
    values.CreateParam(TFieldType::ftString, QStringLiteral("USERNAME"), TParamType::ptInput)
        ->SetAsString(GetUserInfoStr(0));
    values.CreateParam(TFieldType::ftString, QStringLiteral("USERHINT"), TParamType::ptInput)
        ->SetAsString(Get_UserInfo().UserHint);
    values.CreateParam(TFieldType::ftInteger, QStringLiteral("USERRANGE"), TParamType::ptInput)
        ->SetAsInteger(GetUserInfoInt(0));
}

// Prepares a dataset for each open, in an order that matters: the run right, the user's identity,
// the defaults for empty values, the query condition, and last the placeholders still without a
// parameter.
void TdmdMDBrowser::DataSetBeforeOpen(TCustomADODataSet& dataSet, bool journal) {
    TNodeData* data = nullptr;
    for (const auto& node : m_nodes)
        if (node->DataSet == &dataSet || node->JournalDataSet == &dataSet) data = node.get();
    // A dataset that belongs to no published node opens unchanged.
    if (!data) return;
    CheckRunRight(*data);
    TParams& params = dataSet.Parameters();
    TParams identity;
    IdentityValues(identity);
    // Overwrites what the client sent under these names, so a client cannot open rows as someone
    // else. Names the node does not declare are not added here.
    for (int i = 0; i < identity.Count(); ++i)
        if (TParam* p = params.FindParam(identity.Items(i)->Name())) {
            p->SetDataType(identity.Items(i)->DataType());
            p->SetValue(identity.Items(i)->Value());
        }
    // A node query shows every owner's rows to an administrator ("... or :OWNER = 'admin'").
    if (TParam* owner = params.FindParam(OwnerField); owner && m_isAdmin && !journal)
        owner->SetAsString(AdminOwner);
    auto* connection = dynamic_cast<TQzADOConnection*>(dataSet.Connection());
    const QString dateFormat = connection ? connection->ShortDateFormat() : QStringLiteral("YYYY-MM-DD");
    // Starting from the template keeps opens independent. Starting from the last text would wrap
    // one "select * from (...) MDQ" inside another and keep old conditions in force.
    const QString source = journal ? dataSet.CommandText() : data->Template;
    // The condition is data: it chooses rows through its own bound values and is no value of the
    // node's text. Its values join after the node's own parameters are prepared, so that a date
    // of the condition stays a date and never becomes a text in the connection's date format.
    TParam* query = journal ? nullptr : params.FindParam(MDForceQueryParam);
    QString condition;
    if (query) {
        condition = query->Value().IsEmptyOrNull() ? QString() : query->AsString();
        // The condition is taken out first, so the parameter itself counts as an empty text while
        // the other values are prepared.
        query->SetAsString(QString());
        // Must come before MDParseParamsSQL, which would turn leftover date values into text.
        RemoveQueryValues(params);
    }
    QString text = MDParseParamsSQL(source, &params, dateFormat, &identity);
    if (query) {
        try {
            text = MDApplyQueryCondition(text, condition, data->QueryFields, params);
        } catch (const EMDQueryError& e) {
            // Gives a faulty condition the same exception type as the other refusals of an open,
            // with its message kept.
            throw EDatabaseError(e.Message());
        }
    }
    // A placeholder the node declares no parameter for stands for Null.
    for (const QString& name : MDPlaceholderNames(text))
        if (!params.FindParam(name)) params.CreateParam(TFieldType::ftString, name, TParamType::ptInput);
    // The journal query holds only placeholders and no server values, so it has nothing to write
    // back.
    if (!journal) dataSet.SetCommandText(text);
}

void TdmdMDBrowser::CheckRunRight(const TNodeData& data) const {
    // The client refuses first; this holds for a client that does not.
    if (!data.RunRefusal.isEmpty()) throw EDatabaseError(data.RunRefusal);
}

// Checks the new values of an insert or update and throws at the first one missing. Parameters are
// matched to the dataset's fields by name, and one without a field is passed over.
void TdmdMDBrowser::CheckRequiredValues(const TNodeData& data, const QStringList& sql, const TParams& params) const {
    const TStatementKind kind = KindOf(sql);
    if ((kind != TStatementKind::Insert && kind != TStatementKind::Update) || !data.DataSet) return;
    for (int i = 0; i < params.Count(); ++i) {
        const TParam* param = params.Items(i);
        // These are the old values that find the row, not the ones being written.
        if (param->Name().startsWith(QStringLiteral("OLD_"), Qt::CaseInsensitive)) continue;
        const TField* field = data.DataSet->FindField(param->Name());
        if (!field) continue;
        const bool text = field->DataType() == TFieldType::ftString ||
                          field->DataType() == TFieldType::ftWideString ||
                          field->DataType() == TFieldType::ftFixedChar || field->DataType() == TFieldType::ftGuid;
        const bool isKey = field->FieldName().compare(data.KeyField, Qt::CaseInsensitive) == 0;
        // A text key must have a value even if its field is not marked as required. A key of
        // another type is demanded only when it is marked.
        if (!field->Required() && !(isKey && text)) continue;
        const Variant& value = param->Value();
        // For text fields blanks count as missing, so "  " is refused, while a numeric 0 is a
        // value and passes.
        if (!value.IsEmptyOrNull() && !(text && value.ToString().trimmed().isEmpty())) continue;
        // The same refusal as the console's, for a client that let the value through.
        const QString caption = data.ColumnCaptions.value(field->FieldName().toUpper(), field->FieldName());
        throw EDatabaseError(Q("Поле '%1' должно иметь значение.").arg(caption));
    }
}

// For users who are not administrators, in nodes whose rows have an OWNER field: rows are written
// under the user's own name, and an existing row may be changed or deleted only by its owner.
void TdmdMDBrowser::CheckOwnerRule(const TNodeData& data, QStringList& sql, TParams& params) const {
    const TStatementKind kind = KindOf(sql);
    if (m_isAdmin || kind == TStatementKind::Other || !data.DataSet || !data.DataSet->FindField(OwnerField))
        return;
    // Replaces whatever owner the client sent, on inserts and on updates, so a row cannot be
    // handed to someone else.
    if (TParam* owner = params.FindParam(OwnerField)) owner->SetValue(Variant(GetUserInfoStr(0)));
    if (kind == TStatementKind::Insert) return;
    // The OLD_ value is the key under which the row is stored, even when the same update changes
    // the key. Without it the owner cannot be looked up, and the statement is refused.
    const TParam* key =
        data.KeyField.isEmpty() ? nullptr : params.FindParam(QStringLiteral("OLD_") + data.KeyField);
    if (!key)
        throw EDatabaseError(Q("Запись не найдена: у документа \"%1\" нет ключевого поля").arg(data.Caption));
    // Asks the database for the stored owner; the value in the client's packet could say anything.
    // The key is bound, and the table's name is taken from the statement about to run.
    TSqlStatement check(*data.DataSet->Connection(), QStringLiteral("select OWNER from ") +
                                                         TableOf(sql, kind) + QStringLiteral(" where ") +
                                                         SqlQuotedName(data.KeyField) +
                                                         QStringLiteral(" = :KEY"));
    check.SetParam(QStringLiteral("KEY"), key->Value());
    check.Open();
    // The row has gone since the client read it, which is reported in the same way as a changed
    // record.
    if (!check.Next()) throw EDatabaseError(RecordChangedMessage());
    if (VarToStr(check.Value(0)) != GetUserInfoStr(0))
        throw EDatabaseError(Q("Запись принадлежит другому пользователю"));
}

void TdmdMDBrowser::FillPostings(const QString& nodeID) {
    try {
        // One dataset serves all requests, so the rows of the last one must go first.
        m_postings->EmptyDataSet();
        for (const TMDPostSource& source : m_postSources) {
            // A procedure without a node of its own goes out with each request, and an empty node
            // ID asks for all. Otherwise only the named node's procedures are sent, letter case
            // ignored.
            const bool sent = source.SrcID.isEmpty() || source.SrcID == MDNullGuidText || nodeID.isEmpty() ||
                              source.SrcID.compare(nodeID, Qt::CaseInsensitive) == 0;
            if (!sent) continue;
            // The values follow the order of the fields defined in the constructor.
            m_postings->AppendRecord({Variant(source.SrcID), Variant(source.TagID),
                                      Variant(source.CommandText), Variant(source.Name),
                                      Variant(source.Position), Variant(source.Mode)});
        }
        // Makes the appended rows the dataset's base data; otherwise they would travel as pending
        // inserts.
        m_postings->MergeChangeLog();
        m_postings->First();
    } catch (const std::exception& e) {
        // The error is traced and not thrown, so the request goes on with the rows added so far.
        MDTraceError(QStringLiteral("pvdMDPostingsGetData"), e);
    }
}
