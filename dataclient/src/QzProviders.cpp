#include "dataclient/QzProviders.h"

#include "dataclient/QzADOClient.h"
#include "dataclient/QzBusinessData.h"
#include "dataclient/QzClientDataSet.h"
#include "dataclient/QzDBClient.h"

#include <corelib/Strings.h>
#include <coreui/QzDialogs.h>
#include <dataset/ClientDataSet.h>

#include <algorithm>

// --- Descriptor.

const TClassInfo& TProviderItem::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TProviderItem>(QStringLiteral("TProviderItem"), &TCustomProviderItem::StaticClass())
            .Creatable()
            .Build();
    return info;
}

TProviderItem::TProviderItem() = default;

TProviderItem::~TProviderItem() {
    DropDataSet();
}

TDataSet* TProviderItem::ForcedDataSet() const {
    return m_forced ? dynamic_cast<TDataSet*>(m_forced->object.load()) : nullptr;
}

void TProviderItem::SetForcedDataSet(TDataSet* dataSet) {
    m_forced = dataSet ? dataSet->Guard() : nullptr;
}

void TProviderItem::DropDataSet() {
    m_dataSource.reset();
    m_ownedDataSet.reset();
}

void TProviderItem::SetDataSet(TDataSet* dataSet, bool owned) {
    if (!dataSet) {
        DropDataSet();
        return;
    }
    if (!m_dataSource) m_dataSource = std::make_unique<TDataSource>();
    if (m_dataSource->DataSet() != dataSet) {
        m_dataSource->SetDataSet(nullptr);
        m_ownedDataSet.reset();
    }
    m_dataSource->SetDataSet(dataSet);
    if (owned && m_ownedDataSet.get() != dataSet) m_ownedDataSet.reset(dataSet);
}

void TProviderItem::Assign(const TPersistent& source) {
    TCustomProviderItem::Assign(source);
    if (auto* from = dynamic_cast<const TProviderItem*>(&source)) SetForcedDataSet(from->ForcedDataSet());
}

// --- Descriptor collection.

const TClassInfo& TProviders::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TProviders>(QStringLiteral("TProviders"), &TCustomProviders::StaticClass()).Build();
    return info;
}

TProviders::TProviders(TPersistent* owner) : TCustomProviders(owner, TProviderItem::StaticClass()) {}

TProviders::~TProviders() {
    DestroyDataSets();
}

void TProviders::CreateDataSets() {
    TStringList modules;
    GetBusinessModulesList(modules);
    TQzBusinessData container;
    container.BeforeAddObject = [this, &container](TObject*, TQzBusinessType type, const QString& objectName,
                                                   TObject*&, bool& accept) {
        DoBeforeAddObject(container, type, objectName, accept);
    };
    for (const QString& module : modules.ToStringList()) {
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
    }
}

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
        TDataSet* dataSet = item->ForcedDataSet();
        const bool made = !dataSet;
        if (made) {
            std::unique_ptr<TDataSet> created;
            if (type == btMIDASProvider)
                created = std::make_unique<TQzClientDataSet>();
            else
                created = std::make_unique<TQzADOClientDataSet>();
            created->SetName(GetUniqueDataSetName(objectName));
            created->BeforeOpen = [this](TDataSet& ds) { DoBeforeOpen(ds); };
            dataSet = created.release();
        }
        item->SetDataSet(dataSet, made);
        if (made && OnAfterCreateDataSet) OnAfterCreateDataSet(this, dataSet);
        if (auto* cds = dynamic_cast<TCustomQzClientDataSet*>(dataSet)) {
            cds->SetRemoteServer(broker);
            cds->SetProviderName(item->ProviderName());
        } else if (auto* ado = dynamic_cast<TQzADOClientDataSet*>(dataSet)) {
            ado->SetRemoteServer(broker);
            ado->SetAppServerMode(true);
            ado->SetProviderName(item->ProviderName());
        } else {
            throw Exception(QStringLiteral("Invalid Component: ") + dataSet->ClassName());
        }
    }
}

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

void TProviders::DestroyDataSets() {
    for (int i = 0; i < Count(); ++i) {
        TProviderItem* item = Items(i);
        TDataSet* dataSet = item->GetDataSet();
        if (dataSet && dataSet == item->ForcedDataSet()) {
            if (auto* cds = dynamic_cast<TCustomQzClientDataSet*>(dataSet))
                cds->SetRemoteServer(nullptr);
            else if (auto* ado = dynamic_cast<TQzADOClientDataSet*>(dataSet))
                ado->SetRemoteServer(nullptr);
        }
        item->SetDataSet(nullptr, false);
    }
    m_brokers.clear();
}

void TProviders::ActivateDataSets(bool active) {
    for (int i = 0; i < Count(); ++i) {
        if (TDataSet* dataSet = Items(i)->GetDataSet()) dataSet->SetActive(active);
        CheckDataLinks();
    }
}

void TProviders::CheckDataLinks() {
    TQzDataSetLinks* links = DataSetLinks();
    for (int i = 0; i < links->Count(); ++i) {
        TQzDataSetLinkItem* link = links->Items(i);
        auto* detail = dynamic_cast<TCustomClientDataSet*>(DataSetByName(link->DetailDataSetName()));
        if (!detail) continue;
        TDataSet* master = DataSetByName(link->MasterDataSetName());
        detail->SetMasterSource(master ? DataSourceByDataSet(master) : nullptr);
        detail->SetIndexFieldNames(link->IndexFieldNames());
        detail->SetMasterFields(link->MasterFields());
    }
}

void TProviders::RecreateDataSetLinks() {
    TQzDataSetLinks* links = DataSetLinks();
    links->BeginUpdate();
    try {
        links->Clear();
        for (int i = 0; i < Count(); ++i) {
            auto* detail = dynamic_cast<TCustomClientDataSet*>(Items(i)->GetDataSet());
            if (!detail) continue;
            TDataSource* master = detail->MasterSource();
            if (detail->IndexFieldNames().isEmpty() && detail->MasterFields().isEmpty() && !master) continue;
            TQzDataSetLinkItem* link = links->Add();
            link->SetDetailDataSetName(detail->Name());
            if (master && master->DataSet()) link->SetMasterDataSetName(master->DataSet()->Name());
            link->SetIndexFieldNames(detail->IndexFieldNames());
            link->SetMasterFields(detail->MasterFields());
        }
    } catch (...) {
        links->EndUpdate();
        throw;
    }
    links->EndUpdate();
}

TDataSet* TProviders::DataSetByName(const QString& name) const {
    if (name.trimmed().isEmpty()) return nullptr;
    for (int i = 0; i < Count(); ++i) {
        TDataSet* dataSet = Items(i)->GetDataSet();
        if (dataSet && dataSet->Name().compare(name, Qt::CaseInsensitive) == 0) return dataSet;
    }
    return nullptr;
}

TDataSource* TProviders::DataSourceByDataSet(const TDataSet* dataSet) const {
    TProviderItem* item = ItemByDataSet(dataSet);
    return item ? item->DataSource() : nullptr;
}

TProviderItem* TProviders::ItemByDataSet(const TDataSet* dataSet) const {
    if (!dataSet) return nullptr;
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->GetDataSet() == dataSet) return Items(i);
    return nullptr;
}

TDataSource* TProviders::GetDataSources(const QString& name) const {
    if (name.isEmpty()) return nullptr;
    for (int i = 0; i < Count(); ++i) {
        TDataSet* dataSet = Items(i)->GetDataSet();
        if (dataSet && dataSet->Name() == name) return Items(i)->DataSource();
    }
    auto* item = dynamic_cast<TProviderItem*>(ItemByProviderName(name));
    return item ? item->DataSource() : nullptr;
}

TDataSet* TProviders::GetDataSets(const QString& name) const {
    TDataSource* source = GetDataSources(name);
    return source ? source->DataSet() : nullptr;
}

QString TProviders::GetUniqueDataSetName(const QString& name) const {
    bool taken = false;
    int highest = 0;
    for (int i = 0; i < Count(); ++i) {
        TDataSet* dataSet = Items(i)->GetDataSet();
        if (!dataSet || !dataSet->Name().startsWith(name, Qt::CaseInsensitive)) continue;
        if (dataSet->Name().size() == name.size()) taken = true;
        // A text after the name that is no number counts as 0.
        highest = std::max(highest, dataSet->Name().mid(name.size()).toInt());
    }
    return taken ? name + QString::number(highest + 1) : name;
}

// --- Manager.

TQzProviderManager::TQzProviderManager() {
    m_providers.OnAfterCreateDataSet = [this](TObject*, TDataSet* dataSet) {
        if (AfterCreateDataSet) AfterCreateDataSet(this, dataSet);
    };
    AddConnectionHookerInterface(this);
}

TQzProviderManager::~TQzProviderManager() {
    RemoveConnectionHookerInterface(this);
}

namespace {

int Notice(const std::function<void(TObject*)>& handler, TObject* sender, const char* what) {
    if (!handler) return 0;
    try {
        handler(sender);
        return 0;
    } catch (const std::exception& e) {
        qWarning("Provider manager, %s: %s", what, e.what());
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
    m_providers.GetProviderItemsList(items, tag);
    if (items.empty()) return nullptr;
    QStringList names;
    for (TCustomProviderItem* item : items)
        names << item->Name();
    const int chosen = SelectFromList(caption, names);
    return chosen >= 0 && chosen < int(items.size()) ? static_cast<TProviderItem*>(items[std::size_t(chosen)])
                                                     : nullptr;
}

void TQzProviderManager::SetActive(bool value) {
    if (value == m_active) return;
    if (value) {
        try {
            BindParams();
            if (!IsGlobalAppServerConnected()) GetBrokerEntry()->SetConnected(true);
            m_providers.CreateDataSets();
            if (m_autoOpen) m_providers.ActivateDataSets(true);
        } catch (...) {
            m_providers.DestroyDataSets();
            m_active = false;
            throw;
        }
    } else {
        m_providers.DestroyDataSets();
    }
    m_active = value;
}

void TQzProviderManager::BindParams() {
    for (int i = 0; i < m_providers.Count(); ++i) {
        TQzParams* params = m_providers.Items(i)->Params();
        for (int p = 0; p < params->Count(); ++p) {
            TQzParam* param = params->Items(p);
            TQzParam* source = m_params.FindParam(param->GroupName());
            if (!source) continue;
            if (source->DataType() == TFieldType::ftDateTime)
                param->SetAsDateTime(source->AsDateTime());
            else
                param->SetValue(source->Value());
            param->SetDisplayValue(source->DisplayValue());
        }
    }
}

void TQzProviderManager::Assign(const TQzProviderManager& source) {
    if (&source == this) return;
    m_autoOpen = source.m_autoOpen;
    m_providers.Assign(source.m_providers);
    m_params.Assign(source.m_params);
}
