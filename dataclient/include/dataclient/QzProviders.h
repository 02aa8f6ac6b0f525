#pragma once
// Unit QzProviders: the provider manager. A form declares the server data it needs as provider
// descriptors (business module, provider name, parameters); when the manager is activated it
// connects the session, makes one connection broker per business module, and for every enabled
// descriptor whose provider the module publishes a client dataset of the kind the server's module
// tree says (TQzClientDataSet for a data-packet provider, TQzADOClientDataSet for a recordset
// one), with a data source, a name unique among the manager's datasets, its master/detail links,
// and its descriptor's parameters handed over before every open. A dataset field of an opened
// dataset gets a nested client dataset of its own. The manager's own parameters feed the
// descriptors' parameters by group name.
//
// The datasets the manager makes belong to the datasets' owner, the manager's owner (none while
// it is designed): the owner frees those still alive with itself, and a descriptor whose dataset
// is freed from outside forgets it. Deactivation frees them and the brokers. A descriptor may
// name a dataset of the form (ForcedDataSet) to use instead: it is never freed here;
// deactivation unbinds its broker and leaves it alive. A failure during activation destroys what
// was made, leaves the manager inactive and reaches the caller.

#include <corelib/Components.h>
#include <corelib/DBClientIntf.h>
#include <corelib/QzPvdCol.h>
#include <dataset/DataSet.h>
#include <dataset/DataSource.h>

#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QIODevice;
class TCustomQzBusinessData;
class TQzConnectionBroker;
class TProviders;
enum TQzBusinessType : std::uint8_t;

using TProvidersDataSetNotifyEvent = std::function<void(TObject* sender, TDataSet* dataSet)>;

// Master/detail settings of any dataset class that has them (client, ADO and virtual datasets):
// empty or nullptr for a class without the setting, and setting it there does nothing. The
// master source is the MasterSource of client datasets and the DataSource of ADO datasets.
QString GetIndexFieldNames(const TDataSet* dataSet);
QString GetMasterFields(const TDataSet* dataSet);
TDataSource* GetMasterSource(const TDataSet* dataSet);
void SetIndexFieldNames(TDataSet* dataSet, const QString& names);
void SetMasterFields(TDataSet* dataSet, const QString& fields);
void SetMasterSource(TDataSet* dataSet, TDataSource* source);

class TProviderItem : public TCustomProviderItem {
    VORNA_PERSISTENT(TProviderItem)

    TProviderItem();
    ~TProviderItem() override;

    // A dataset of the form used instead of a made one; not owned (nullptr once it is gone).
    TDataSet* ForcedDataSet() const;
    void SetForcedDataSet(TDataSet* dataSet);

    // The dataset of the descriptor's data source; nullptr without one.
    TDataSet* GetDataSet() const { return m_dataSource ? m_dataSource->DataSet() : nullptr; }
    TDataSource* DataSource() const noexcept { return m_dataSource.get(); }
    // With a data source: its dataset, when another, is freed if the collection made it, and
    // `dataSet` takes its place; nullptr frees the data source. Without one, a dataset gets a new
    // data source.
    void SetDataSet(TDataSet* dataSet);

    // The nested datasets made for the dataset fields of the descriptor's dataset, each with its
    // data source (nullptr once the dataset is gone).
    int GetNestedDataSetCount() const noexcept { return int(m_nested.size()); }
    TDataSet* GetNestedDataSets(int index) const { return GetNestedDataSource(index)->DataSet(); }
    TDataSource* GetNestedDataSource(int index) const; // EListError outside the list

    // The base copy, then ForcedDataSet.
    void Assign(const TPersistent& source) override;

private:
    friend class TProviders;
    TProviders* Providers() const;
    void FreeNested();
    std::shared_ptr<TObjectGuard> m_forced;
    std::unique_ptr<TDataSource> m_dataSource;
    std::vector<std::unique_ptr<TDataSource>> m_nested;
};

class TProviders : public TCustomProviders {
    VORNA_PERSISTENT(TProviders)

    explicit TProviders(TPersistent* owner = nullptr);
    ~TProviders() override;

    TProviderItem* Add() { return static_cast<TProviderItem*>(TCollection::Add()); }
    TProviderItem* Insert(int index) { return static_cast<TProviderItem*>(TCollection::Insert(index)); }
    TProviderItem* Items(int index) const { return static_cast<TProviderItem*>(TCollection::Items(index)); }

    // Told of every dataset made for a descriptor or a dataset field.
    TProvidersDataSetNotifyEvent OnAfterCreateDataSet;
    // The component the made datasets belong to (see top); nullptr: the collection keeps them.
    TComponent* DataSetsOwner() const;
    void SetDataSetsOwner(TComponent* owner);

    // Makes the brokers and the datasets (see top); DestroyDataSets takes them back.
    void CreateDataSets();
    void DestroyDataSets();
    // Every descriptor's dataset opened or closed in order, links checked after each; the first
    // error stops it.
    void ActivateDataSets(bool active);
    // The links collection applied to the datasets named in it: a nested detail takes only its
    // index field names and master fields.
    void CheckDataLinks();
    // The links collection rebuilt from the datasets (nested ones included) that have index field
    // names, master fields or a master source.
    void RecreateDataSetLinks();

    // A new dataset of class T belonging to the datasets' owner; the data source form is the
    // caller's, its dataset the owner's.
    template <class T> T* CreateDataset() {
        auto made = std::make_unique<T>();
        T* dataSet = made.get();
        Hold(std::move(made));
        return dataSet;
    }
    template <class T> std::unique_ptr<TDataSource> CreateDataSource() {
        return std::make_unique<TDataSource>(CreateDataset<T>());
    }

    // The enabled descriptors CreateDataSets found no published provider for: this session may
    // not read them (no catalog of its role holds them) or they are gone.
    std::vector<TProviderItem*> UnpublishedItems() const;
    // Asks the server for that descriptor's provider as its dataset would, so that the server
    // refuses (and logs) it; the refusal's text, empty when the server served the provider.
    QString AskServerFor(const TProviderItem& item);

    // The per-module brokers, in the order the modules were met.
    int BrokerCount() const noexcept { return int(m_brokers.size()); }
    TQzConnectionBroker* Brokers(int index) const { return m_brokers.at(std::size_t(index)).get(); }

    // (name, dataset) of every descriptor's dataset, each followed by its nested datasets.
    std::vector<std::pair<QString, TDataSet*>> GetDataSetsList() const;
    // The dataset of that name in that list (ignoring case); nullptr for a blank name.
    TDataSet* DataSetByName(const QString& name) const;
    // The data source and the descriptor of a descriptor's dataset or nested dataset.
    TDataSource* DataSourceByDataSet(const TDataSet* dataSet) const;
    TProviderItem* ItemByDataSet(const TDataSet* dataSet) const;
    // Descriptor by descriptor, the data source of its dataset so named (exact), else of its first
    // nested dataset so named; failing those, of the descriptor whose provider is so named
    // (ignoring case); nullptr when none.
    TDataSource* GetDataSources(const QString& name) const;
    TDataSet* GetDataSets(const QString& name) const;
    // `name`, or when a dataset already has it, `name` followed by one more than the highest
    // number that follows `name` in the datasets' names (nested ones included).
    QString GetUniqueDataSetName(const QString& name) const { return UniqueName(name, nullptr); }

    // Given to every dataset made for a descriptor: BeforeOpen hands it the descriptor's
    // parameters; AfterOpen gives each dataset field its nested dataset.
    void DoBeforeOpen(TDataSet& dataSet);
    void DoAfterOpen(TDataSet& dataSet);

private:
    friend class TProviderItem;
    void DoBeforeAddObject(TCustomQzBusinessData& container, TQzBusinessType type, const QString& objectName,
                           bool& accept);
    void Hold(std::unique_ptr<TDataSet> dataSet);
    // Frees a dataset this collection made; any other is left alone.
    void FreeDataSet(TDataSet* dataSet);
    bool IsNested(const TDataSet* dataSet) const;
    QString UniqueName(const QString& name, const TDataSet* self) const;

    std::vector<std::unique_ptr<TQzConnectionBroker>> m_brokers;
    std::shared_ptr<TObjectGuard> m_dataSetsOwner;
    // Owns the made datasets when no owner is set.
    std::unique_ptr<TComponent> m_ownDataSets;
    std::vector<std::shared_ptr<TObjectGuard>> m_made;
};

// Published: Active, AutoOpen, Providers, Params. Listens to the session's connect and
// disconnect notices while it lives (a designed one after loading does not).
class TQzProviderManager : public TComponent, public IConnectionHooker {
    VORNA_PERSISTENT(TQzProviderManager)

    explicit TQzProviderManager(TComponent* owner = nullptr);
    ~TQzProviderManager() override;

    bool Active() const noexcept { return m_active; }
    // True: BindParams, the session connected when it is not, CreateDataSets and with AutoOpen
    // ActivateDataSets. False: DestroyDataSets. While loading only the value is kept; Loaded
    // applies it.
    void SetActive(bool value);
    bool AutoOpen() const noexcept { return m_autoOpen; }
    void SetAutoOpen(bool value) { m_autoOpen = value; }
    TProviders& Providers() noexcept { return *m_providers; }
    TQzParams& Params() noexcept { return *m_params; }
    TProviders* GetProviders() const noexcept { return m_providers.get(); }
    TQzParams* GetParams() const noexcept { return m_params.get(); }
    // Copies.
    void SetProviders(const TProviders* value);
    void SetParams(const TQzParams* value);

    TProvidersDataSetNotifyEvent AfterCreateDataSet;
    std::function<void(TObject*sender)> OnConnect, OnDisconnect;

    void Loaded() override;

    // IConnectionHooker: the event of the notice; a handler's error answers 1 (logged), else 0.
    int AppServerConnectEvent() override;
    int AppServerDisconnectEvent() override;

    // Every descriptor parameter takes the value and display value of the manager parameter
    // named by its group name (ignoring case); one whose group names none keeps its value.
    void BindParams();
    // The Providers collection, then the Params collection, in the component filer's encoding.
    void SaveToStream(QIODevice& stream) const;
    // The names of the descriptors with that Tag (all for -1) in the list picker: the chosen
    // descriptor, nullptr when there is none or the user cancels.
    TProviderItem* SelectProviderItem(const QString& caption, int tag);
    // From another manager: AutoOpen, Providers and Params.
    void Assign(const TPersistent& source) override;

private:
    std::unique_ptr<TProviders> m_providers;
    std::unique_ptr<TQzParams> m_params;
    bool m_active = false;
    bool m_autoOpen = false;
};
