#pragma once
// Unit QzPvdCol: which providers of which business modules a client form uses. A collection of
// provider items (business module, provider name, parameters) with the master/detail links
// between the datasets they make; the provider manager and the catalog's node definitions store
// it through the component filer (the items' published properties are their format).

#include "corelib/Collections.h"
#include "corelib/QzParams.h"

#include <QString>
#include <memory>
#include <vector>

class TStrings;

class TQzDataSetLinkItem : public TCollectionItem {
    VORNA_PERSISTENT(TQzDataSetLinkItem)

    const QString& MasterDataSetName() const noexcept { return m_masterDataSetName; }
    void SetMasterDataSetName(const QString& v) { m_masterDataSetName = v; }
    const QString& DetailDataSetName() const noexcept { return m_detailDataSetName; }
    void SetDetailDataSetName(const QString& v) { m_detailDataSetName = v; }
    const QString& IndexFieldNames() const noexcept { return m_indexFieldNames; }
    void SetIndexFieldNames(const QString& v) { m_indexFieldNames = v; }
    const QString& MasterFields() const noexcept { return m_masterFields; }
    void SetMasterFields(const QString& v) { m_masterFields = v; }

protected:
    // Onto another link: the four names, then the target's collection hears of the change.
    void AssignTo(TPersistent& dest) const override;

private:
    QString m_masterDataSetName;
    QString m_detailDataSetName;
    QString m_indexFieldNames;
    QString m_masterFields;
};

class TQzDataSetLinks : public TOwnedCollection {
    VORNA_PERSISTENT(TQzDataSetLinks)

    explicit TQzDataSetLinks(TPersistent* owner)
        : TOwnedCollection(owner, TQzDataSetLinkItem::StaticClass()) {}
    TQzDataSetLinkItem* Add() { return static_cast<TQzDataSetLinkItem*>(TCollection::Add()); }
    TQzDataSetLinkItem* Items(int index) const {
        return static_cast<TQzDataSetLinkItem*>(TCollection::Items(index));
    }
};

class TCustomProviderItem : public TCollectionItem {
    VORNA_PERSISTENT(TCustomProviderItem)

    TCustomProviderItem();
    ~TCustomProviderItem() override;

    const QString& BusinessModule() const noexcept { return m_businessModule; }
    void SetBusinessModule(const QString& v) { m_businessModule = v; }
    bool Enabled() const noexcept { return m_enabled; }
    void SetEnabled(bool v) { m_enabled = v; }
    const QString& Name() const noexcept { return m_name; }
    // A different name notifies the collection.
    void SetName(const QString& name);
    TQzParams* Params() const noexcept { return m_params.get(); }
    // Copies the given list (nullptr empties it).
    void SetParams(const TQzParams* params);
    const QString& ProviderName() const noexcept { return m_providerName; }
    void SetProviderName(const QString& v) { m_providerName = v; }
    int Tag() const noexcept { return m_tag; }
    void SetTag(int v) { m_tag = v; }
    // A 32-bit value for descendants; not published, copied by assignment.
    qint32 Data() const noexcept { return m_data; }
    void SetData(qint32 v) { m_data = v; }

    // The name, or the class name when it is empty.
    QString GetDisplayName() const override;

protected:
    // Onto another provider item: every property above (the name through its setter) and the
    // value for descendants, then the target's collection hears of the change.
    void AssignTo(TPersistent& dest) const override;

private:
    QString m_businessModule;
    bool m_enabled = true;
    QString m_name;
    std::unique_ptr<TQzParams> m_params;
    QString m_providerName;
    int m_tag = 0;
    qint32 m_data = 0;
};

class TCustomProviders : public TOwnedCollection {
    VORNA_PERSISTENT(TCustomProviders)

    explicit TCustomProviders(TPersistent* owner);
    // `itemClass` must descend from TCustomProviderItem (EConvertError otherwise).
    TCustomProviders(TPersistent* owner, const TClassInfo& itemClass);
    ~TCustomProviders() override;

    TCustomProviderItem* Add() { return static_cast<TCustomProviderItem*>(TCollection::Add()); }
    TCustomProviderItem* Insert(int index) {
        return static_cast<TCustomProviderItem*>(TCollection::Insert(index));
    }
    TCustomProviderItem* Items(int index) const {
        return static_cast<TCustomProviderItem*>(TCollection::Items(index));
    }

    // The first item whose provider name equals `name` ignoring case; nullptr for an empty name
    // or no match.
    TCustomProviderItem* ItemByProviderName(const QString& name) const;
    // Clears `strings` and adds each non-empty business module once (ignoring case), in item order.
    void GetBusinessModulesList(TStrings& strings) const;
    // Clears `strings` and adds the name of every item whose Tag is `tag` (every item for -1),
    // with the item as its object.
    void GetProviderItemNamesList(TStrings& strings, int tag) const;
    // The same selection as a list of items.
    void GetProviderItemsList(std::vector<TCustomProviderItem*>& list, int tag) const;

    TQzDataSetLinks* DataSetLinks() const noexcept { return m_links.get(); }
    void SetDataSetLinks(const TQzDataSetLinks& links) { m_links->Assign(links); }

    // From other providers: their links, then their items.
    void Assign(const TPersistent& source) override;

private:
    std::unique_ptr<TQzDataSetLinks> m_links;
};
