/*
 * Turns provider descriptors into live datasets and ties them to application server modules
 * through one connection broker per module. Activating the manager copies its parameters into the
 * descriptors, connects, walks the modules to bind a dataset to each matching descriptor, and then
 * opens the datasets if AutoOpen is set. Opening a dataset made here pulls the descriptor's
 * parameters in beforehand and creates datasets for its nested dataset fields afterwards.
 * Deactivation, or a failed activation, undoes the work from the inside out: nested datasets, main
 * datasets, then the brokers they talk through.
 */
#include "dataclient/QzProviders.h"

#include "SessionLists.h"
#include "dataclient/QzADOClient.h"
#include "dataclient/QzBusinessData.h"
#include "dataclient/QzClientDataSet.h"
#include "dataclient/QzDBClient.h"
#include "dataclient/VirtDataSet.h"

#include <corelib/Filer.h>
#include <corelib/Strings.h>
#include <coreui/QzDialogs.h>
#include <dataset/ClientDataSet.h>
#include <sqldb/ADODataSet.h>

#include <algorithm>

// --- Master/detail settings.

QString GetIndexFieldNames(const TDataSet* dataSet) {
    // The cast yields null for a null dataset as well as for another class, so both cases give an
    // empty string.
    auto* rows = dynamic_cast<const TRowDataSet*>(dataSet);
    return rows ? rows->IndexFieldNames() : QString();
}

QString GetMasterFields(const TDataSet* dataSet) {
    auto* rows = dynamic_cast<const TRowDataSet*>(dataSet);
    return rows ? rows->MasterFields() : QString();
}

TDataSource* GetMasterSource(const TDataSet* dataSet) {
    return dataSet ? dataSet->MasterDataSource() : nullptr;
}

// Client and ADO datasets are tried in turn; null or another class falls through both casts and
// the call does nothing.
void SetIndexFieldNames(TDataSet* dataSet, const QString& names) {
    if (auto* cds = dynamic_cast<TCustomClientDataSet*>(dataSet))
        cds->SetIndexFieldNames(names);
    else if (auto* ado = dynamic_cast<TCustomADODataSet*>(dataSet))
        ado->SetIndexFieldNames(names);
}

void SetMasterFields(TDataSet* dataSet, const QString& fields) {
    if (auto* rows = dynamic_cast<TRowDataSet*>(dataSet)) rows->SetMasterFields(fields);
}

// The master goes by a different setter in each family, and ADO datasets take it as their plain
// data source. A null source detaches the dataset from its master.
void SetMasterSource(TDataSet* dataSet, TDataSource* source) {
    if (auto* cds = dynamic_cast<TCustomClientDataSet*>(dataSet))
        cds->SetMasterSource(source);
    else if (auto* ado = dynamic_cast<TCustomADODataSet*>(dataSet))
        ado->SetDataSource(source);
    else if (auto* virt = dynamic_cast<TCustomQzVirtualDataset*>(dataSet))
        virt->SetMasterSource(source);
}

namespace {

// A dataset the descriptors made, as a component of the datasets' owner, which frees it with
// itself.
class TMadeDataSet : public TComponent {
public:
    TMadeDataSet(TComponent* owner, std::unique_ptr<TDataSet> dataSet)
        : TComponent(owner), m_dataSet(std::move(dataSet)) {}
    TDataSet* DataSet() const noexcept { return m_dataSet.get(); }

private:
    std::unique_ptr<TDataSet> m_dataSet;
};

// Gives null for a missing guard, a guard that holds no object, or an object of another class, so
// callers must check before using the result.
TMadeDataSet* MadeOf(const std::shared_ptr<TObjectGuard>& guard) {
    return guard ? dynamic_cast<TMadeDataSet*>(guard->object.load()) : nullptr;
}

// Takes the broker away from a dataset that will outlive it. Otherwise the dataset would keep
// pointing at a broker that DestroyDataSets is about to destroy.
void UnbindBroker(TDataSet* dataSet) {
    if (auto* cds = dynamic_cast<TCustomQzClientDataSet*>(dataSet))
        cds->SetRemoteServer(nullptr);
    else if (auto* ado = dynamic_cast<TQzADOClientDataSet*>(dataSet))
        ado->SetRemoteServer(nullptr);
}

} // namespace

// --- Descriptor.

const TClassInfo& TProviderItem::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TProviderItem>(QStringLiteral("TProviderItem"), &TCustomProviderItem::StaticClass())
            .Creatable()
            .Build();
    return info;
}

TProviderItem::TProviderItem() = default;

TProviderItem::~TProviderItem() = default;

// Null while the descriptor sits in no TProviders collection; callers here check for that before
// asking it to free a dataset.
TProviders* TProviderItem::Providers() const {
    return dynamic_cast<TProviders*>(Collection());
}

// Reads the guard afresh on each call, so callers must be ready for null even after a dataset was
// set.
TDataSet* TProviderItem::ForcedDataSet() const {
    return m_forced ? dynamic_cast<TDataSet*>(m_forced->object.load()) : nullptr;
}

void TProviderItem::SetForcedDataSet(TDataSet* dataSet) {
    m_forced = dataSet ? dataSet->Guard() : nullptr;
}

// Valid indexes run from 0 to the nested count minus 1. With two nested datasets, 0 and 1 pass
// while -1 and 2 raise EListError.
TDataSource* TProviderItem::GetNestedDataSource(int index) const {
    if (index < 0 || index >= GetNestedDataSetCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_nested[std::size_t(index)].get();
}

void TProviderItem::FreeNested() {
    TProviders* providers = Providers();
    for (auto& source : m_nested) {
        // The dataset pointer is taken before the data source is destroyed, and the dataset is
        // freed last, so the source is gone before the dataset it points to.
        TDataSet* nested = source->DataSet();
        source.reset();
        if (providers) providers->FreeDataSet(nested);
    }
    m_nested.clear();
}

// Swaps the dataset behind one lasting data source, so details already linked to that source
// follow the new dataset. The old dataset is detached before FreeDataSet sees it, and FreeDataSet
// destroys it only if it is in the made list, so a forced dataset survives. Null also drops the
// data source, which makes DataSource() empty again.
void TProviderItem::SetDataSet(TDataSet* dataSet) {
    if (m_dataSource) {
        TDataSet* current = m_dataSource->DataSet();
        if (current != dataSet) {
            m_dataSource->SetDataSet(dataSet);
            if (TProviders* providers = Providers()) providers->FreeDataSet(current);
        }
        if (!dataSet) m_dataSource.reset();
    } else if (dataSet) {
        m_dataSource = std::make_unique<TDataSource>(dataSet);
    }
}

void TProviderItem::Assign(const TPersistent& source) {
    TCustomProviderItem::Assign(source);
    // The copy refers to the same forced dataset as the original; the dataset itself is not
    // duplicated.
    if (auto* from = dynamic_cast<const TProviderItem*>(&source)) SetForcedDataSet(from->ForcedDataSet());
}

// --- Descriptor collection.

const TClassInfo& TProviders::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TProviders>(QStringLiteral("TProviders"), &TCustomProviders::StaticClass()).Build();
    return info;
}

TProviders::TProviders(TPersistent* owner)
    : TCustomProviders(owner, TProviderItem::StaticClass()), m_ownDataSets(std::make_unique<TComponent>()) {}

TProviders::~TProviders() {
    // Must run while the descriptors, the made list and the brokers still exist, because it uses
    // them all.
    DestroyDataSets();
}

TComponent* TProviders::DataSetsOwner() const {
    return m_dataSetsOwner ? dynamic_cast<TComponent*>(m_dataSetsOwner->object.load()) : nullptr;
}

void TProviders::SetDataSetsOwner(TComponent* owner) {
    m_dataSetsOwner = owner ? owner->Guard() : nullptr;
}

// Hands the dataset to a component that the datasets' owner will free, or to the collection's own
// m_ownDataSets when no owner is set. The list keeps just a guard, not ownership, since the owner
// may destroy the component first.
void TProviders::Hold(std::unique_ptr<TDataSet> dataSet) {
    TComponent* owner = DataSetsOwner();
    auto* made = new TMadeDataSet(owner ? owner : m_ownDataSets.get(), std::move(dataSet));
    m_made.push_back(made->Guard());
}

// Destroys a dataset only if Hold registered it. Null, forced and other foreign datasets are left
// alone, so callers can pass whatever dataset they are letting go of.
void TProviders::FreeDataSet(TDataSet* dataSet) {
    if (!dataSet) return;
    for (auto it = m_made.begin(); it != m_made.end(); ++it) {
        TMadeDataSet* made = MadeOf(*it);
        if (!made || made->DataSet() != dataSet) continue;
        // The entry leaves the list before the component is freed, so the list does not mention a
        // dataset that is being destroyed. The iterator is invalid from here on, hence the return.
        m_made.erase(it);
        TComponent::Free(made);
        return;
    }
}

namespace {

// The container of the descriptors' module walks: it keeps the first failure of a walk (the
// module tree unreadable, a dataset that cannot be bound) for the activation to raise.
class TDescriptorsWalk : public TCustomQzBusinessData {
public:
    std::exception_ptr failure;

protected:
    void DoObjectsFailed(const QString&, const std::exception&) override {
        // Later failures are dropped, because the first one is usually the cause. The exception is
        // kept as a pointer so that its original type survives the rethrow.
        if (!failure) failure = std::current_exception();
    }
};

} // namespace

// Visits the business modules one after another, giving each its own broker. Every object met goes
// to DoBeforeAddObject, which binds matching descriptors as a side effect. An exception leaves the
// bindings made so far in place; SetActive of the manager clears them with DestroyDataSets.
void TProviders::CreateDataSets() {
    TStringList modules;
    GetBusinessModulesList(modules);
    TDescriptorsWalk container;
    container.BeforeAddObject = [&](TObject*, TQzBusinessType type, const QString& objectName, TObject*&,
                                    bool& accept) { DoBeforeAddObject(container, type, objectName, accept); };
    for (const QString& module : modules.ToStringList()) {
        // A broker already made for the module, for instance by AskServerFor, is used again
        // instead of opening a second one.
        auto found = std::find_if(m_brokers.begin(), m_brokers.end(),
                                  [&](const auto& broker) { return broker->BusinessModule() == module; });
        TQzConnectionBroker* broker = nullptr;
        if (found != m_brokers.end()) {
            broker = found->get();
        } else {
            m_brokers.push_back(std::make_unique<TQzConnectionBroker>());
            broker = m_brokers.back().get();
            broker->SetBusinessModule(module);
        }
        container.SetConnectionBroker(broker);
        // The handler refuses every object: the walk only binds the descriptors' datasets.
        container.SetActive(true);
        container.SetActive(false);
        // Raised after the container is switched off, and before the next module is tried, so one
        // failing module ends the whole creation.
        if (container.failure) std::rethrow_exception(container.failure);
    }
}

// Meaningful after CreateDataSets: an enabled descriptor that still has no dataset is one whose
// provider name was not met in its module.
std::vector<TProviderItem*> TProviders::UnpublishedItems() const {
    std::vector<TProviderItem*> items;
    for (int i = 0; i < Count(); ++i)
        if (TProviderItem* item = Items(i); item->Enabled() && !item->GetDataSet()) items.push_back(item);
    return items;
}

// Opens a throwaway dataset on the descriptor's provider and returns the failure text, or an empty
// string if the open succeeded. The descriptor itself is not changed, but a broker made for the
// question stays in m_brokers for later use.
QString TProviders::AskServerFor(const TProviderItem& item) {
    auto found = std::find_if(m_brokers.begin(), m_brokers.end(), [&](const auto& broker) {
        return broker->BusinessModule() == item.BusinessModule();
    });
    if (found == m_brokers.end()) {
        m_brokers.push_back(std::make_unique<TQzConnectionBroker>());
        m_brokers.back()->SetBusinessModule(item.BusinessModule());
        found = std::prev(m_brokers.end());
    }
    TQzClientDataSet probe;
    probe.SetRemoteServer(found->get());
    probe.SetProviderName(item.ProviderName());
    try {
        probe.Open();
    } catch (const std::exception& e) {
        return FailureText(e);
    }
    probe.Close();
    return {};
}

// Matches one published object against the descriptors by module and provider name. Descriptors
// that already have a dataset are passed over, so repeating the walk does not rebind them. Two
// descriptors naming the same provider each get a dataset of their own, because the loop does not
// stop at the first match.
void TProviders::DoBeforeAddObject(TCustomQzBusinessData& container, TQzBusinessType type,
                                   const QString& objectName, bool& accept) {
    accept = false;
    if (type != btMIDASProvider && type != btADOProvider) return;
    TQzConnectionBroker* broker = container.ConnectionBroker();
    for (int i = 0; i < Count(); ++i) {
        TProviderItem* item = Items(i);
        if (!item->Enabled() || item->BusinessModule() != broker->BusinessModule() ||
            item->ProviderName() != objectName || item->GetDataSet())
            continue;
        // A forced dataset is used as it is: it keeps its name and its open handlers, and
        // OnAfterCreateDataSet is not raised for it. Only a dataset made here is hooked to
        // DoBeforeOpen and DoAfterOpen.
        TDataSet* dataSet = item->ForcedDataSet();
        if (!dataSet) {
            if (type == btMIDASProvider)
                dataSet = CreateDataset<TQzClientDataSet>();
            else
                dataSet = CreateDataset<TQzADOClientDataSet>();
            dataSet->SetName(GetUniqueDataSetName(objectName));
            dataSet->BeforeOpen = [this](TDataSet& ds) { DoBeforeOpen(ds); };
            dataSet->AfterOpen = [this](TDataSet& ds) { DoAfterOpen(ds); };
            item->SetDataSet(dataSet);
            // At this point the dataset is named and attached to its descriptor, but the broker
            // and provider name are set further down, so a handler must not open it.
            if (OnAfterCreateDataSet) OnAfterCreateDataSet(this, dataSet);
        } else {
            item->SetDataSet(dataSet);
        }
        if (auto* cds = dynamic_cast<TCustomQzClientDataSet*>(dataSet)) {
            cds->SetRemoteServer(broker);
            cds->SetProviderName(item->ProviderName());
        } else if (auto* ado = dynamic_cast<TQzADOClientDataSet*>(dataSet)) {
            ado->SetRemoteServer(broker);
            ado->SetAppServerMode(true);
            ado->SetProviderName(item->ProviderName());
        } else {
            // A forced dataset of some other class ends here, since there is no known way to give
            // it a broker.
            throw Exception(QStringLiteral("Invalid Component: ") + dataSet->ClassName());
        }
    }
}

// Copies the descriptor's parameters into the dataset at each open, so values changed between two
// opens take effect on the second. Nested datasets resolve to their parent descriptor; a dataset
// no descriptor holds is opened as it stands.
void TProviders::DoBeforeOpen(TDataSet& dataSet) {
    TProviderItem* item = ItemByDataSet(&dataSet);
    if (!item) return;
    if (auto* cds = dynamic_cast<TCustomQzClientDataSet*>(&dataSet))
        cds->SetParams(*item->Params());
    else if (auto* ado = dynamic_cast<TQzADOClientDataSet*>(&dataSet))
        ado->SetParams(*item->Params());
    else
        throw Exception(QStringLiteral("Parameters for %1 not specified!").arg(dataSet.ClassName()));
}

void TProviders::DoAfterOpen(TDataSet& dataSet) {
    // Compares main datasets only. ItemByDataSet would also answer for a nested dataset, and its
    // fields would then be bound to the parent's data source.
    TProviderItem* item = nullptr;
    for (int i = 0; i < Count() && !item; ++i)
        if (Items(i)->GetDataSet() == &dataSet) item = Items(i);
    if (!item) return;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        auto* field = dynamic_cast<TDataSetField*>(dataSet.Fields(i));
        if (!field) continue;
        // The lookup goes by field name, so a dataset made on an earlier open is found and bound
        // again instead of being made twice.
        TDataSet* nested = GetDataSets(field->FieldName());
        const bool made = !nested;
        if (made) {
            item->m_nested.push_back(CreateDataSource<TQzClientDataSet>());
            nested = item->m_nested.back()->DataSet();
        }
        SetMasterSource(nested, item->DataSource());
        if (auto* cds = dynamic_cast<TCustomClientDataSet*>(nested); cds && cds->DataSetField() != field)
            cds->SetDataSetField(field);
        // A nested dataset met again on a later open keeps the name it has.
        nested->SetName(UniqueName(field->FieldName(), nested));
        // Raised last, so the handler sees the nested dataset already named, bound to its field
        // and linked to its master.
        if (made && OnAfterCreateDataSet) OnAfterCreateDataSet(this, nested);
    }
}

// Safe order matters here: nested datasets go before their masters, and brokers go last because
// datasets refer to them. The descriptors stay, so the datasets can be created again.
void TProviders::DestroyDataSets() {
    for (int i = 0; i < Count(); ++i) {
        TProviderItem* item = Items(i);
        item->FreeNested();
        if (!item->DataSource()) continue;
        TDataSet* dataSet = item->GetDataSet();
        // A forced dataset is not freed by SetDataSet below, so it has to let go of its broker
        // now.
        if (dataSet && dataSet == item->ForcedDataSet()) UnbindBroker(dataSet);
        item->SetDataSet(nullptr);
    }
    // Made datasets no descriptor holds any more (its descriptor was deleted).
    for (const auto& guard : std::vector<std::shared_ptr<TObjectGuard>>(std::move(m_made)))
        TComponent::Free(MadeOf(guard));
    m_made.clear();
    m_brokers.clear();
}

void TProviders::ActivateDataSets(bool active) {
    for (int i = 0; i < Count(); ++i) {
        if (TDataSet* dataSet = Items(i)->GetDataSet()) dataSet->SetActive(active);
        // Repeated after every descriptor because opening a dataset can create nested ones, which
        // links may name as master or detail. Links whose detail does not exist yet are skipped
        // and picked up on a later pass.
        CheckDataLinks();
    }
}

// Applies the stored links to the live datasets, finding both ends by name. A link with no
// matching master clears the detail's master source.
void TProviders::CheckDataLinks() {
    TQzDataSetLinks* links = DataSetLinks();
    for (int i = 0; i < links->Count(); ++i) {
        TQzDataSetLinkItem* link = links->Items(i);
        TDataSet* detail = DataSetByName(link->DetailDataSetName());
        if (!detail) continue;
        // A nested dataset gets its master from DoAfterOpen, so the link may set its index and
        // master fields but not its source.
        if (!IsNested(detail)) {
            TDataSet* master = DataSetByName(link->MasterDataSetName());
            SetMasterSource(detail, master ? DataSourceByDataSet(master) : nullptr);
        }
        SetIndexFieldNames(detail, link->IndexFieldNames());
        SetMasterFields(detail, link->MasterFields());
    }
}

// The reverse of CheckDataLinks: rebuilds the stored links from the settings the live datasets
// have now. Existing links are discarded first, including those whose datasets are not present.
void TProviders::RecreateDataSetLinks() {
    TQzDataSetLinks* links = DataSetLinks();
    links->BeginUpdate();
    try {
        links->Clear();
        for (const auto& [name, detail] : GetDataSetsList()) {
            TDataSource* master = GetMasterSource(detail);
            const QString indexFieldNames = GetIndexFieldNames(detail);
            const QString masterFields = GetMasterFields(detail);
            // A dataset with no master source, index fields or master fields takes no part in a
            // link.
            if (indexFieldNames.isEmpty() && masterFields.isEmpty() && !master) continue;
            TQzDataSetLinkItem* link = links->Add();
            link->SetDetailDataSetName(name);
            if (master && master->DataSet()) link->SetMasterDataSetName(master->DataSet()->Name());
            link->SetIndexFieldNames(indexFieldNames);
            link->SetMasterFields(masterFields);
        }
    } catch (...) {
        // BeginUpdate must be matched on the failure path too, or the links would stay in their
        // updating state.
        links->EndUpdate();
        throw;
    }
    links->EndUpdate();
}

// Lists each main dataset followed by its nested ones, in descriptor order. Names are copied at
// the time of the call, so a later rename does not show in the list.
std::vector<std::pair<QString, TDataSet*>> TProviders::GetDataSetsList() const {
    std::vector<std::pair<QString, TDataSet*>> list;
    for (int i = 0; i < Count(); ++i) {
        TProviderItem* item = Items(i);
        if (TDataSet* dataSet = item->GetDataSet()) list.emplace_back(dataSet->Name(), dataSet);
        for (const auto& source : item->m_nested)
            if (TDataSet* nested = source->DataSet()) list.emplace_back(nested->Name(), nested);
    }
    return list;
}

// Ignores case and returns the first match in list order. A blank name finds nothing, so an empty
// master name in a link means no master.
TDataSet* TProviders::DataSetByName(const QString& name) const {
    if (name.trimmed().isEmpty()) return nullptr;
    for (const auto& [dataSetName, dataSet] : GetDataSetsList())
        if (dataSetName.compare(name, Qt::CaseInsensitive) == 0) return dataSet;
    return nullptr;
}

TDataSource* TProviders::DataSourceByDataSet(const TDataSet* dataSet) const {
    TProviderItem* item = ItemByDataSet(dataSet);
    if (!item) return nullptr;
    if (item->GetDataSet() == dataSet) return item->DataSource();
    for (const auto& source : item->m_nested)
        if (source->DataSet() == dataSet) return source.get();
    return nullptr;
}

// Finds the descriptor for a main dataset or one of its nested ones; IsNested tells the two apart
// by comparing the result's main dataset.
TProviderItem* TProviders::ItemByDataSet(const TDataSet* dataSet) const {
    if (!dataSet) return nullptr;
    for (int i = 0; i < Count(); ++i) {
        TProviderItem* item = Items(i);
        if (item->GetDataSet() == dataSet) return item;
        for (const auto& source : item->m_nested)
            if (source->DataSet() == dataSet) return item;
    }
    return nullptr;
}

bool TProviders::IsNested(const TDataSet* dataSet) const {
    TProviderItem* item = ItemByDataSet(dataSet);
    return item && item->GetDataSet() != dataSet;
}

// Matches dataset names with exact case, unlike DataSetByName, and tries provider names only after
// every dataset name has failed. A dataset called like some other descriptor's provider therefore
// wins.
TDataSource* TProviders::GetDataSources(const QString& name) const {
    if (name.isEmpty()) return nullptr;
    for (int i = 0; i < Count(); ++i) {
        TProviderItem* item = Items(i);
        TDataSet* dataSet = item->GetDataSet();
        if (dataSet && dataSet->Name() == name) return item->DataSource();
        for (const auto& source : item->m_nested)
            if (source->DataSet() && source->DataSet()->Name() == name) return source.get();
    }
    auto* item = dynamic_cast<TProviderItem*>(ItemByProviderName(name));
    return item ? item->DataSource() : nullptr;
}

TDataSet* TProviders::GetDataSets(const QString& name) const {
    TDataSource* source = GetDataSources(name);
    return source ? source->DataSet() : nullptr;
}

// Returns the name unchanged unless another dataset has exactly that name, ignoring case; then it
// adds one more than the highest number in use. With Orders and Orders3 present, Orders becomes
// Orders4; with just Orders3 present, it stays Orders. The dataset passed as self is left out, so
// it does not clash with its own name.
QString TProviders::UniqueName(const QString& name, const TDataSet* self) const {
    bool taken = false;
    int highest = 0;
    for (int i = 0; i < Count(); ++i) {
        TProviderItem* item = Items(i);
        if (!item->GetDataSet()) continue;
        std::vector<TDataSet*> dataSets{item->GetDataSet()};
        for (const auto& source : item->m_nested)
            if (source->DataSet()) dataSets.push_back(source->DataSet());
        for (TDataSet* dataSet : dataSets) {
            if (dataSet == self || !dataSet->Name().startsWith(name, Qt::CaseInsensitive)) continue;
            if (dataSet->Name().size() == name.size()) taken = true;
            // A text after the name that is no number counts as 0.
            highest = std::max(highest, dataSet->Name().mid(name.size()).toInt());
        }
    }
    return taken ? name + QString::number(highest + 1) : name;
}

// --- Manager.

const TClassInfo& TQzProviderManager::StaticClass() {
    using T = TQzProviderManager;
    // Active comes before Providers and Params in this list, which works because SetActive just
    // stores the value during loading and Loaded acts on it.
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TQzProviderManager"), &TComponent::StaticClass())
            .Creatable()
            .Property(QStringLiteral("Active"), TypeInfoOf<bool>(), &T::Active, &T::SetActive)
            .Default(0)
            .Property(QStringLiteral("AutoOpen"), TypeInfoOf<bool>(), &T::AutoOpen, &T::SetAutoOpen)
            .Property(QStringLiteral("Providers"), ObjectTypeInfo(), &T::GetProviders, &T::SetProviders)
            .Property(QStringLiteral("Params"), ObjectTypeInfo(), &T::GetParams, &T::SetParams)
            .Build();
    return info;
}

TQzProviderManager::TQzProviderManager(TComponent* owner)
    : TComponent(owner), m_providers(std::make_unique<TProviders>(this)),
      m_params(std::make_unique<TQzParams>(this)) {
    // Made datasets belong to the manager's owner, next to the manager rather than under it.
    m_providers->SetDataSetsOwner(owner);
    m_providers->OnAfterCreateDataSet = [this](TObject*, TDataSet* dataSet) {
        // The handler is looked up when the event fires, so it may be assigned at any time after
        // construction. It receives the manager as sender, not the collection.
        if (AfterCreateDataSet) AfterCreateDataSet(this, dataSet);
    };
    // A manager made in code is never loaded; it listens from the start.
    AddConnectionHookerInterface(this);
}

TQzProviderManager::~TQzProviderManager() {
    // Stops connection events before the members they would use are destroyed.
    RemoveConnectionHookerInterface(this);
}

void TQzProviderManager::SetProviders(const TProviders* value) {
    // Copies the content into the manager's own collection, so pointers to that collection stay
    // valid. Null and self-assignment are ignored.
    if (value && value != m_providers.get()) m_providers->Assign(*value);
}

void TQzProviderManager::SetParams(const TQzParams* value) {
    if (value && value != m_params.get()) m_params->Assign(*value);
}

void TQzProviderManager::Loaded() {
    TComponent::Loaded();
    // In the designer the manager does not listen to the connection, and the null owner makes Hold
    // fall back on the collection's own component.
    if (IsDesigning()) {
        RemoveConnectionHookerInterface(this);
        m_providers->SetDataSetsOwner(nullptr);
    } else {
        AddConnectionHookerInterface(this);
    }
    if (m_active) {
        // The flag is reset first because SetActive returns at once when the value equals the
        // current one.
        m_active = false;
        SetActive(true);
    }
}

namespace {

// Runs a handler and reports 0 for success or no handler, 1 for failure. A standard exception is
// logged and goes no further, so the code announcing the connection change is not interrupted.
int Notice(const std::function<void(TObject*)>& handler, TObject* sender, const char* what) {
    if (!handler) return 0;
    try {
        handler(sender);
        return 0;
    } catch (const std::exception& e) {
        qWarning("Provider manager, %s: %s", what, qUtf8Printable(FailureText(e)));
        return 1;
    }
}

} // namespace

int TQzProviderManager::AppServerConnectEvent() {
    return Notice(OnConnect, this, "connect");
}

int TQzProviderManager::AppServerDisconnectEvent() {
    return Notice(OnDisconnect, this, "disconnect");
}

TProviderItem* TQzProviderManager::SelectProviderItem(const QString& caption, int tag) {
    std::vector<TCustomProviderItem*> items;
    m_providers->GetProviderItemsList(items, tag);
    if (items.empty()) return nullptr;
    QStringList names;
    for (TCustomProviderItem* item : items)
        names << item->Name();
    const int chosen = SelectFromList(caption, names);
    // Names were added in the order of items, so the chosen index serves both. A cancelled or
    // out-of-range choice gives null. The cast holds because the collection is built to contain
    // TProviderItem objects.
    return chosen >= 0 && chosen < int(items.size()) ? static_cast<TProviderItem*>(items[std::size_t(chosen)])
                                                     : nullptr;
}

// Parameters are bound before the datasets exist, since opening reads them from the descriptors.
// m_active turns true only after every step has succeeded; on failure the datasets are destroyed,
// the flag stays false and the exception goes on to the caller. Deactivation leaves the server
// connection open.
void TQzProviderManager::SetActive(bool value) {
    if (value == m_active) return;
    if (IsLoading()) {
        m_active = value;
        return;
    }
    if (value) {
        try {
            BindParams();
            if (!IsGlobalAppServerConnected()) GetBrokerEntry()->SetConnected(true);
            m_providers->CreateDataSets();
            if (m_autoOpen) m_providers->ActivateDataSets(true);
        } catch (...) {
            m_providers->DestroyDataSets();
            m_active = false;
            throw;
        }
    } else {
        m_providers->DestroyDataSets();
    }
    m_active = value;
}

void TQzProviderManager::BindParams() {
    for (int i = 0; i < m_providers->Count(); ++i) {
        TQzParams* params = m_providers->Items(i)->Params();
        for (int p = 0; p < params->Count(); ++p) {
            TQzParam* param = params->Items(p);
            // The link is the descriptor parameter's group name against the manager parameter's
            // own name, so several descriptors can share one value. Parameters without a match
            // keep what they have.
            TQzParam* source = m_params->FindParam(param->GroupName());
            if (!source) continue;
            // Dates go through the typed setter instead of the general value, which keeps them
            // date-times.
            if (source->DataType() == TFieldType::ftDateTime)
                param->SetAsDateTime(source->AsDateTime());
            else
                param->SetValue(source->Value());
            param->SetDisplayValue(source->DisplayValue());
        }
    }
}

void TQzProviderManager::SaveToStream(QIODevice& stream) const {
    TWriter writer(stream);
    // Descriptors first, then parameters; a reader has to take them in the same order.
    writer.WriteCollection(*m_providers);
    writer.WriteParams(*m_params);
}

// Copies settings but not the Active state, so the target does not start or stop by being assigned
// to.
void TQzProviderManager::Assign(const TPersistent& source) {
    auto* from = dynamic_cast<const TQzProviderManager*>(&source);
    if (!from) return TComponent::Assign(source);
    if (from == this) return;
    m_autoOpen = from->m_autoOpen;
    m_providers->Assign(*from->m_providers);
    m_params->Assign(*from->m_params);
}
