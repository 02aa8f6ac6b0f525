/*
 * Holds the items of a browser form, one per dataset, and carries the unsaved changes of the
 * detail datasets along with the master's apply. When the master moves, SetAsideDetailChanges
 * takes the pending rows out of the details and ShowSetAsideDetailChanges puts back those that
 * belong to the record now current; the two must run in that order. The hooks set by
 * SetMasterDataSet call DetailChanges before an apply and DetailChangesApplied after it, and both
 * work on the same set-aside list. Datasets, the master and the broker are kept as guards, so each
 * use looks them up again and tests for null. Several loops start at index 1 and so leave the
 * first item alone.
 */
#include "formrun/FormRunUtils.h"

#include "Guarded.h"
#include "formrun/DocFormOwner.h"

#include <clientkit/QzFormEventHandler.h>
#include <dataclient/QzADOClient.h>
#include <dataclient/QzDBClient.h>
#include <modkit/fmFormBase.h>
#include <script/DCScripter.h>
#include <script/ScriptValues.h>

namespace {

bool InEdit(const TDataSet& dataSet) {
    return dataSet.State() == TDataSetState::dsEdit || dataSet.State() == TDataSetState::dsInsert;
}

} // namespace

// Pending rows taken out of one detail while the master stands on another record. An entry with an
// empty Master was set aside when no master record was known: it is not shown again, but it still
// goes with the next apply.
struct TMDBrowserItems::TSetAsideDetail {
    std::shared_ptr<TObjectGuard> DataSet;
    QByteArray Master; // the bookmark of the master record the changes were made under
    TQzPendingRows Rows;
    bool Riding = false; // in the master's apply under way
};

const TClassInfo& TMDBrowserItems::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TMDBrowserItems>(QStringLiteral("TMDBrowserItems"), &TOwnedCollection::StaticClass())
            .Build();
    return info;
}

TMDBrowserItems::TMDBrowserItems(QObject* form, std::unique_ptr<TMDScriptHandler> scriptHandler)
    : TOwnedCollection(nullptr, TMDBrowserItem::StaticClass()), m_form(form),
      m_formulaScripter(std::make_unique<TDCScripter>()),
      m_scriptHandler(scriptHandler ? std::move(scriptHandler) : std::make_unique<TMDScriptHandler>()) {
    m_formulaScripter->SetLanguage(QStringLiteral("DelphiScript"));
    // The scripter resolves a variable in two steps: this handler turns the name into an id, the
    // next one turns the id into a value. Both read FormulaModule() when called, so a later change
    // of module is seen.
    m_formulaScripter->OnGetUserVarID = [this](const QString& name, int& id) {
        id = GetDatasetVarID(name, FormulaModule(), FormulaTag == 1, m_formulaDisplay);
    };
    m_formulaScripter->OnGetUserVar = [this](int id, Variant& value) {
        value = GetDatasetVarValue(id, FormulaModule());
    };
    m_scriptHandler->AddItem(this, MDBrowserItemsName);
    // The run parameters reach the scripts only for a console form that has a module and
    // parameters; a null form fails the cast and ends here as well.
    if (auto* consoleForm = qobject_cast<TfmConsoleFormBase*>(form); consoleForm && consoleForm->Module())
        if (TQzParams* runParams = consoleForm->RunParams())
            m_scriptHandler->AddItem(runParams, RunParamsName);
}

TMDBrowserItems::~TMDBrowserItems() {
    // The hooks capture this and call DetailChanges, so they are released before anything is torn
    // down; an apply of the master can then no longer reach the half-destroyed collection.
    m_masterHooks.Release();
    // The items (and the datasets they own) go while the collection's members are still here.
    Clear();
}

TMDBrowserItem* TMDBrowserItems::Add() {
    return static_cast<TMDBrowserItem*>(TOwnedCollection::Add());
}

TMDBrowserItem* TMDBrowserItems::Add(TQzADOClientDataSet* dataSet, TDataSource* dataSource, TMDItemGrid* grid,
                                     const QString& caption) {
    TMDBrowserItem* item = Add();
    item->SetDataSet(dataSet);
    item->SetDataSource(dataSource);
    item->BindDataSourceEvent();
    item->SetGrid(grid);
    item->SetCaption(caption);
    return item;
}

// The node is checked before Add, so a link to another kind of node returns null and leaves no
// empty item behind. SetPermissions comes last, when the node and the edit mode are already in
// place.
TMDBrowserItem* TMDBrowserItems::AddLinkedItem(const TMDLinkedItem& link) {
    auto* target = dynamic_cast<TMDSimpleProviderNode*>(link.GetLinkNode());
    if (!target) return nullptr;
    TMDBrowserItem* item = Add();
    item->CreateDataSet(target->GetValidProviderName(), link.Caption());
    item->DataSet()->SetParams(*target->Params());
    item->SetNode(target);
    item->SetBindMap(*link.BindMap());
    item->PageLayout = link.PageLayout();
    item->Standalone = link.Standalone();
    item->EditMode = link.EditMode();
    item->Hidden = link.Hidden();
    item->SetPermissions();
    return item;
}

// The test of dataSet in the loop condition matters: without it a null argument would match the
// first item that has no dataset.
TMDBrowserItem* TMDBrowserItems::ItemByDataSet(const TDataSet* dataSet) const {
    for (int i = 0; dataSet && i < Count(); ++i)
        if (GetItem(i)->DataSet() == dataSet) return GetItem(i);
    return nullptr;
}

// Names are compared without regard to case, items without a node are passed over, and the first
// match wins.
TMDBrowserItem* TMDBrowserItems::ItemByProviderName(const QString& name) const {
    for (int i = 0; i < Count(); ++i)
        if (const TMDSimpleProviderNode* node = GetItem(i)->Node();
            node && node->ProviderName().compare(name, Qt::CaseInsensitive) == 0)
            return GetItem(i);
    return nullptr;
}

void TMDBrowserItems::GetDisplayNames(TStrings& list) const {
    list.Clear();
    for (int i = 0; i < Count(); ++i)
        list.AddObject(GetItem(i)->Caption(), GetItem(i));
}

TDataSet* TMDBrowserItems::GetCurrentDataSet() const {
    auto* owner = dynamic_cast<IDocFormOwner*>(m_form.data());
    return owner ? owner->GetCurrentDataSet() : nullptr;
}

TQzFormEventHandler* TMDBrowserItems::GetEventHandler() const {
    return m_form ? GetFormEventHandler(m_form.data()) : nullptr;
}

// The handler is asked on each call, so the node may differ from one call to the next. Without a
// handler the stored node is returned; callers must be ready for null.
TMDTableNode* TMDBrowserItems::GetTableNode() {
    if (OnGetTableNode) OnGetTableNode(m_tableNode);
    return m_tableNode;
}

bool TMDBrowserItems::HasTopLevelPages() const {
    for (int i = 1; i < Count(); ++i)
        if (GetItem(i)->PageLayout == lplFormView) return true;
    return false;
}

// Without a table node, or without usePermissions among its options, everything is allowed.
// Otherwise one common bit is enough: a mask of two rights passes when the user has either of
// them.
bool TMDBrowserItems::IsAllowed(TUserRight right) {
    const TMDTableNode* table = GetTableNode();
    if (table && (table->UseOptions() & usePermissions)) return (table->UserRights() & right) != 0;
    return true;
}

TQzConnectionBroker* TMDBrowserItems::ConnectionBroker() const {
    return Guarded<TQzConnectionBroker>(m_broker);
}

void TMDBrowserItems::SetConnectionBroker(TQzConnectionBroker* broker) {
    m_broker = broker ? broker->Guard() : nullptr;
}

TQzADOClientDataSet* TMDBrowserItems::MasterDataSet() const {
    return Guarded<TQzADOClientDataSet>(m_master);
}

void TMDBrowserItems::SetMasterDataSet(TQzADOClientDataSet* dataSet) {
    m_masterHooks.Bind(dataSet);
    m_master = dataSet ? dataSet->Guard() : nullptr;
    m_formulaScripter->AddObjectToScript(ScriptObject(dataSet), DataSetScriptName);
    // The owner data sent with the master's apply is replaced by the packets of the details, so
    // they travel in the same call. The second hook clears just what the first one marked as sent.
    m_masterHooks
        .Set(&TQzADOClientDataSet::BeforeApplyUpdates,
             [this](TQzADOClientDataSet&, Variant& ownerData) { ownerData = DetailChanges(); })
        .Set(&TQzADOClientDataSet::AfterApplyUpdates,
             [this](TQzADOClientDataSet&, Variant&) { DetailChangesApplied(); });
}

void TMDBrowserItems::SetPostStatus(TDocPostStatus status) {
    if (status != m_postStatus) m_postStatus = status;
}

void TMDBrowserItems::SetPostID(const QString& id) {
    if (id != m_postID) m_postID = id;
}

void TMDBrowserItems::SetReadOnly(bool value) {
    // Stored first, so that the items work out their permissions with the new value already in
    // place.
    m_readOnly = value;
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->SetPermissions();
}

// Opening needs a connected broker, while closing goes ahead without one. Datasets already in the
// wanted state are skipped.
void TMDBrowserItems::SetLinkedItemsActive(bool active) {
    TQzConnectionBroker* broker = ConnectionBroker();
    if (active && (!broker || !broker->GetConnected())) return;
    for (int i = 1; i < Count(); ++i) {
        TMDBrowserItem* item = GetItem(i);
        TQzADOClientDataSet* dataSet = item->DataSet();
        if (!dataSet || dataSet->Active() == active) continue;
        if (active) {
            // Visible linked items are opened by their pages.
            if (item->CanReopen || (item->OwnsDataSet() && item->Hidden)) dataSet->Open();
        } else if (!item->Standalone) {
            // Standalone items are left open here, as they do not follow the master.
            dataSet->Close();
        }
    }
}

void TMDBrowserItems::CheckBrowseMode() {
    for (int i = 1; i < Count(); ++i)
        if (TQzADOClientDataSet* dataSet = GetItem(i)->DataSet();
            dataSet && dataSet->Active() && InEdit(*dataSet))
            dataSet->Post();
}

// More than a check: open grid editors are closed and edits under way are posted, so that the last
// typed value is in the change packet. Standalone details count too. Without a master the edits
// are still posted, but the result is false.
bool TMDBrowserItems::CheckDetailsScriptChanged() {
    TQzADOClientDataSet* master = MasterDataSet();
    bool any = false;
    for (int i = 0; i < Count(); ++i) {
        TMDBrowserItem* item = GetItem(i);
        TQzADOClientDataSet* dataSet = item->DataSet();
        if (!item->OwnsDataSet() || !dataSet || !dataSet->Active() || dataSet == master) continue;
        // Before the state is tested, since closing the editor may still write its value into the
        // dataset.
        if (TMDItemGrid* grid = item->Grid()) grid->CloseEditor();
        if (InEdit(*dataSet)) dataSet->Post();
        if (master && !dataSet->ChangePacket().isEmpty()) any = true;
    }
    // The changes made under a new master record that is gone (deleted or undone) go with it.
    std::erase_if(m_setAside, [master](const TSetAsideDetail& aside) {
        // An entry with an empty mark stays as long as its dataset lives: there is no master row
        // to look for.
        return !Guarded<TQzADOClientDataSet>(aside.DataSet) ||
               (!aside.Master.isEmpty() && (!master || !master->HoldsRow(aside.Master)));
    });
    // Rows set aside count as changes even when the details now on screen have none of their own.
    return any || (master && !m_setAside.empty());
}

void TMDBrowserItems::SetAsideDetailChanges() {
    TQzADOClientDataSet* master = MasterDataSet();
    for (int i = 0; i < Count(); ++i) {
        TMDBrowserItem* item = GetItem(i);
        TQzADOClientDataSet* dataSet = item->DataSet();
        // A standalone detail does not follow the master: its changes stay where they are.
        if (!item->OwnsDataSet() || item->Standalone || !dataSet || !dataSet->Active() || dataSet == master)
            continue;
        if (TMDItemGrid* grid = item->Grid()) grid->CloseEditor();
        TQzPendingRows rows = dataSet->SetAsidePendingRows();
        // Filed under m_detailsMaster, the record the details were last shown for, and not under
        // the master's present bookmark: the master may already have moved.
        if (!rows.Empty()) m_setAside.push_back({dataSet->Guard(), m_detailsMaster, std::move(rows)});
    }
}

void TMDBrowserItems::ShowSetAsideDetailChanges() {
    TQzADOClientDataSet* master = MasterDataSet();
    // The mark is taken only from a master at rest on a real row. While it is being edited or
    // inserted, is closed or is empty, the mark is empty and nothing is put back.
    m_detailsMaster =
        master && master->Active() && master->State() == TDataSetState::dsBrowse && !master->IsEmpty()
            ? master->Bookmark()
            : QByteArray();
    if (m_detailsMaster.isEmpty()) return;
    // The index stays put after an erase, because the next entry slides into its place. With marks
    // A, B, A and current mark A: the first A goes, B is stepped over, the second A goes, and B is
    // left.
    for (std::size_t i = 0; i < m_setAside.size();) {
        TSetAsideDetail& aside = m_setAside[i];
        auto* dataSet = Guarded<TQzADOClientDataSet>(aside.DataSet);
        if (!dataSet || aside.Master != m_detailsMaster) {
            ++i;
            continue;
        }
        dataSet->ShowPendingRows(aside.Rows);
        m_setAside.erase(m_setAside.begin() + std::ptrdiff_t(i));
    }
}

// Returns an array of pairs, provider name and change packet, or an empty Variant when there is
// nothing to send. The marks of an earlier apply are cleared first, so one that did not finish
// leaves nothing marked. Set-aside rows stay in the list until DetailChangesApplied, so a refused
// apply does not lose them.
Variant TMDBrowserItems::DetailChanges() {
    m_riding.clear();
    for (TSetAsideDetail& aside : m_setAside)
        aside.Riding = false;
    if (!CheckDetailsScriptChanged()) return Variant();
    TQzADOClientDataSet* master = MasterDataSet();
    std::vector<Variant> changes;
    for (int i = 0; i < Count(); ++i) {
        TMDBrowserItem* item = GetItem(i);
        TQzADOClientDataSet* dataSet = item->DataSet();
        if (!item->OwnsDataSet() || !dataSet || dataSet == master) continue;
        // One packet per detail: its own pending rows and those set aside under other master
        // records.
        std::vector<const TQzPendingRows*> setAside;
        for (const TSetAsideDetail& aside : m_setAside)
            if (Guarded<TQzADOClientDataSet>(aside.DataSet) == dataSet) setAside.push_back(&aside.Rows);
        // A closed detail still takes part when rows were set aside for it.
        if (!dataSet->Active() && setAside.empty()) continue;
        const QByteArray packet = dataSet->ChangePacketWith(setAside);
        if (packet.isEmpty()) continue;
        changes.push_back(Variant::ArrayOf({Variant(dataSet->ProviderName()), Variant::FromBytes(packet)}));
        m_riding.push_back(dataSet->Guard());
        for (TSetAsideDetail& aside : m_setAside)
            if (Guarded<TQzADOClientDataSet>(aside.DataSet) == dataSet) aside.Riding = true;
    }
    return changes.empty() ? Variant() : Variant::ArrayOf(changes);
}

void TMDBrowserItems::DetailChangesApplied() {
    // The list is moved to a local and the member emptied before the datasets are told, so nothing
    // is left marked as sent.
    const auto riding = std::move(m_riding);
    m_riding.clear();
    for (const auto& guard : riding)
        if (auto* dataSet = Guarded<TQzADOClientDataSet>(guard)) dataSet->ChangesApplied();
    // Entries not sent with this apply, such as those whose packet came out empty, are kept.
    std::erase_if(m_setAside, [](const TSetAsideDetail& aside) { return aside.Riding; });
    // The master may have read its records again: the details' record is known by its new mark.
    TQzADOClientDataSet* master = MasterDataSet();
    if (master && master->Active() && master->State() == TDataSetState::dsBrowse && !master->IsEmpty())
        m_detailsMaster = master->Bookmark();
}

// Throws unsaved work away without asking: the rows set aside and the pending updates of each open
// dataset that its item owns, the master's included. Callers that want to keep changes must save
// first.
void TMDBrowserItems::CloseData() {
    m_setAside.clear();
    for (int i = 0; i < Count(); ++i) {
        TMDBrowserItem* item = GetItem(i);
        TQzADOClientDataSet* dataSet = item->DataSet();
        if (!item->OwnsDataSet() || !dataSet || !dataSet->Active()) continue;
        dataSet->CancelUpdates();
        dataSet->Close();
    }
}

// Pairs with EnableControls, which must be called with the same exceptMaster and the same items;
// otherwise a grid or dataset stays locked or is released once too often.
void TMDBrowserItems::DisableControls(bool exceptMaster) {
    TQzADOClientDataSet* master = MasterDataSet();
    for (int i = 0; i < Count(); ++i) {
        TQzADOClientDataSet* dataSet = GetItem(i)->DataSet();
        if (!dataSet || (exceptMaster && dataSet == master)) continue;
        if (TMDItemGrid* grid = GetItem(i)->Grid()) grid->BeginUpdate();
        dataSet->DisableControls();
    }
}

void TMDBrowserItems::EnableControls(bool exceptMaster) {
    TQzADOClientDataSet* master = MasterDataSet();
    for (int i = 0; i < Count(); ++i) {
        TQzADOClientDataSet* dataSet = GetItem(i)->DataSet();
        if (!dataSet || (exceptMaster && dataSet == master)) continue;
        if (TMDItemGrid* grid = GetItem(i)->Grid()) grid->EndUpdate();
        dataSet->EnableControls();
    }
}
