#pragma once
// Unit QzProviders: the provider manager. A form declares the server data it needs as provider
// descriptors (business module, provider name, parameters); when the manager is activated it
// connects the session, makes one connection broker per business module, and for every enabled
// descriptor whose provider the module publishes a client dataset of the kind the server's module
// tree says (TQzClientDataSet for a data-packet provider, TQzADOClientDataSet for a recordset
// one), with a data source, a name unique among the manager's datasets, its master/detail links,
// and its descriptor's parameters handed over before every open. The manager's own parameters
// feed the descriptors' parameters by group name.
//
// A descriptor may name a dataset of the form (ForcedDataSet) to use instead: it is not owned;
// deactivation unbinds its broker and leaves it alive. Every other dataset, data source and
// broker is the manager's and goes on deactivation. A failure during activation destroys what
// was made, leaves the manager inactive and reaches the caller.

#include <corelib/DBClientIntf.h>
#include <corelib/QzPvdCol.h>
#include <dataset/DataSet.h>
#include <dataset/DataSource.h>

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TCustomQzBusinessData;
class TQzConnectionBroker;
class TProviders;
enum TQzBusinessType : std::uint8_t;

using TProvidersDataSetNotifyEvent = std::function<void(TObject* sender, TDataSet* dataSet)>;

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
    // Puts `dataSet` into the data source (a made one it replaces is freed); nullptr frees the
    // data source. The descriptor owns a dataset it was given unless it is its ForcedDataSet.
    void SetDataSet(TDataSet* dataSet, bool owned);

    // The base copy, then ForcedDataSet.
    void Assign(const TPersistent& source) override;

private:
    void DropDataSet();
    std::shared_ptr<TObjectGuard> m_forced;
    std::unique_ptr<TDataSource> m_dataSource;
    std::unique_ptr<TDataSet> m_ownedDataSet;
};

class TProviders : public TCustomProviders {
    VORNA_PERSISTENT(TProviders)

    explicit TProviders(TPersistent* owner = nullptr);
    ~TProviders() override;

    TProviderItem* Add() { return static_cast<TProviderItem*>(TCollection::Add()); }
    TProviderItem* Items(int index) const { return static_cast<TProviderItem*>(TCollection::Items(index)); }

    TProvidersDataSetNotifyEvent OnAfterCreateDataSet;

    // Makes the brokers and the datasets (see top); DestroyDataSets takes them back.
    void CreateDataSets();
    void DestroyDataSets();
    // Every descriptor's dataset opened or closed in order, links checked after each.
    void ActivateDataSets(bool active);
    // The links collection applied to the datasets named in it.
    void CheckDataLinks();
    // The links collection rebuilt from the client datasets that have an order, master fields or
    // a master source.
    void RecreateDataSetLinks();

    // The per-module brokers, in the order the modules were met.
    int BrokerCount() const noexcept { return int(m_brokers.size()); }
    TQzConnectionBroker* Brokers(int index) const { return m_brokers.at(std::size_t(index)).get(); }

    // nullptr for a blank name; names compared ignoring case.
    TDataSet* DataSetByName(const QString& name) const;
    TDataSource* DataSourceByDataSet(const TDataSet* dataSet) const;
    TProviderItem* ItemByDataSet(const TDataSet* dataSet) const;
    // The data source of the dataset so named (exact), else of the descriptor whose provider is
    // so named (ignoring case); nullptr when none.
    TDataSource* GetDataSources(const QString& name) const;
    TDataSet* GetDataSets(const QString& name) const;
    // `name`, or when a dataset already has it, `name` followed by one more than the highest
    // number that follows `name` in the datasets' names.
    QString GetUniqueDataSetName(const QString& name) const;

private:
    void DoBeforeAddObject(TCustomQzBusinessData& container, TQzBusinessType type, const QString& objectName,
                           bool& accept);
    void DoBeforeOpen(TDataSet& dataSet);
    std::vector<std::unique_ptr<TQzConnectionBroker>> m_brokers;
};

// Listens to the session's connect and disconnect notices while it lives.
class TQzProviderManager : public TObject, public IConnectionHooker {
public:
    TQzProviderManager();
    ~TQzProviderManager() override;
    QString ClassName() const override { return QStringLiteral("TQzProviderManager"); }

    bool Active() const noexcept { return m_active; }
    // True: BindParams, the session connected when it is not, CreateDataSets and with AutoOpen
    // ActivateDataSets. False: DestroyDataSets.
    void SetActive(bool value);
    bool AutoOpen() const noexcept { return m_autoOpen; }
    void SetAutoOpen(bool value) { m_autoOpen = value; }
    TProviders& Providers() noexcept { return m_providers; }
    TQzParams& Params() noexcept { return m_params; }

    TProvidersDataSetNotifyEvent AfterCreateDataSet;
    std::function<void(TObject*sender)> OnConnect, OnDisconnect;

    // IConnectionHooker: the event of the notice; a handler's error answers 1 (logged), else 0.
    int AppServerConnectEvent() override;
    int AppServerDisconnectEvent() override;

    // Every descriptor parameter takes the value and display value of the manager parameter
    // named by its group name (ignoring case); one whose group names none keeps its value.
    void BindParams();
    // The names of the descriptors with that Tag (all for -1) in the list picker: the chosen
    // descriptor, nullptr when there is none or the user cancels.
    TProviderItem* SelectProviderItem(const QString& caption, int tag);
    // AutoOpen, Providers and Params of another manager.
    void Assign(const TQzProviderManager& source);

private:
    TProviders m_providers;
    TQzParams m_params{this};
    bool m_active = false;
    bool m_autoOpen = false;
};
