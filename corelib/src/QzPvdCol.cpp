/*
 * Defines two kinds of collection items, links between master and detail datasets and provider
 * descriptions, together with their collections. Each class describes its properties through
 * StaticClass. A provider collection also owns a set of dataset links, and a provider item owns
 * its own parameter list, so assigning either copies the owned contents rather than sharing them.
 * Lookups walk the items in order and compare names or tags.
 */
#include "corelib/QzPvdCol.h"

#include "corelib/StringLists.h"

const TClassInfo& TQzDataSetLinkItem::StaticClass() {
    using T = TQzDataSetLinkItem;
    // Built on the first call and then shared; later calls return the same object, so its address
    // can identify the class.
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TQzDataSetLinkItem"), &TCollectionItem::StaticClass())
            .Creatable()
            .Property(QStringLiteral("MasterDataSetName"), TypeInfoOf<QString>(), &T::MasterDataSetName,
                      &T::SetMasterDataSetName)
            .Property(QStringLiteral("DetailDataSetName"), TypeInfoOf<QString>(), &T::DetailDataSetName,
                      &T::SetDetailDataSetName)
            .Property(QStringLiteral("IndexFieldNames"), TypeInfoOf<QString>(), &T::IndexFieldNames,
                      &T::SetIndexFieldNames)
            .Property(QStringLiteral("MasterFields"), TypeInfoOf<QString>(), &T::MasterFields,
                      &T::SetMasterFields)
            .Build();
    return info;
}

void TQzDataSetLinkItem::AssignTo(TPersistent& dest) const {
    auto* link = dynamic_cast<TQzDataSetLinkItem*>(&dest);
    // A destination of another class is left to the base class.
    if (!link) return TCollectionItem::AssignTo(dest);
    link->m_masterDataSetName = m_masterDataSetName;
    link->m_detailDataSetName = m_detailDataSetName;
    link->m_indexFieldNames = m_indexFieldNames;
    link->m_masterFields = m_masterFields;
    // The fields are written directly, so one notification covers all four changes.
    link->Changed(false);
}

const TClassInfo& TQzDataSetLinks::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TQzDataSetLinks>(QStringLiteral("TQzDataSetLinks"), &TOwnedCollection::StaticClass())
            .Build();
    return info;
}

const TClassInfo& TCustomProviderItem::StaticClass() {
    using T = TCustomProviderItem;
    // Each Default belongs to the Property before it: 1 for Enabled, 0 for Tag.
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TCustomProviderItem"), &TCollectionItem::StaticClass())
            .Creatable()
            .Property(QStringLiteral("BusinessModule"), TypeInfoOf<QString>(), &T::BusinessModule,
                      &T::SetBusinessModule)
            .Property(QStringLiteral("Enabled"), TypeInfoOf<bool>(), &T::Enabled, &T::SetEnabled)
            .Default(1)
            .Property(QStringLiteral("Name"), TypeInfoOf<QString>(), &T::Name, &T::SetName)
            .Property(QStringLiteral("Params"), ObjectTypeInfo(), &T::Params, &T::SetParams)
            .Property(QStringLiteral("ProviderName"), TypeInfoOf<QString>(), &T::ProviderName,
                      &T::SetProviderName)
            .Property(QStringLiteral("Tag"), TypeInfoOf<int>(), &T::Tag, &T::SetTag)
            .Default(0)
            .Build();
    return info;
}

// The list is created with the item as its owner and lives as long as the item does.
TCustomProviderItem::TCustomProviderItem() : m_params(std::make_unique<TQzParams>(this)) {}

TCustomProviderItem::~TCustomProviderItem() = default;

void TCustomProviderItem::SetName(const QString& name) {
    // Setting the same name again raises no change notification.
    if (name == m_name) return;
    m_name = name;
    Changed(false);
}

// Copies the contents and does not take over the pointer. Null empties the list, and passing the
// item's own list does nothing, so it is not assigned to itself.
void TCustomProviderItem::SetParams(const TQzParams* params) {
    if (params == m_params.get()) return;
    if (params)
        m_params->Assign(*params);
    else
        m_params->Clear();
}

// An unnamed item falls back to the base class's display name.
QString TCustomProviderItem::GetDisplayName() const {
    return m_name.isEmpty() ? TCollectionItem::GetDisplayName() : m_name;
}

void TCustomProviderItem::AssignTo(TPersistent& dest) const {
    auto* item = dynamic_cast<TCustomProviderItem*>(&dest);
    if (!item) return TCollectionItem::AssignTo(dest);
    if (item == this) return;
    item->m_businessModule = m_businessModule;
    item->m_enabled = m_enabled;
    // SetName notifies by itself when the name differs, so copying a renamed item notifies here
    // and again at the end, when the remaining fields are in place.
    item->SetName(m_name);
    // Goes through SetParams so that the destination fills its own list; the two items never share
    // one.
    item->SetParams(m_params.get());
    item->m_providerName = m_providerName;
    item->m_data = m_data;
    item->m_tag = m_tag;
    item->Changed(false);
}

const TClassInfo& TCustomProviders::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TCustomProviders>(QStringLiteral("TCustomProviders"), &TOwnedCollection::StaticClass())
            .Build();
    return info;
}

TCustomProviders::TCustomProviders(TPersistent* owner)
    : TCustomProviders(owner, TCustomProviderItem::StaticClass()) {}

// The item class must be TCustomProviderItem or a descendant, because the lookups below treat the
// items as such. The test runs after the base and the links are built; when it throws, both are
// destroyed again by the language rules.
TCustomProviders::TCustomProviders(TPersistent* owner, const TClassInfo& itemClass)
    : TOwnedCollection(owner, itemClass), m_links(std::make_unique<TQzDataSetLinks>(this)) {
    if (!itemClass.InheritsFrom(TCustomProviderItem::StaticClass()))
        throw EConvertError(QStringLiteral("%1 is not a provider item class").arg(itemClass.Name()));
}

TCustomProviders::~TCustomProviders() = default;

// Returns the first match, ignoring case. An empty name finds nothing, even if some item has no
// provider name.
TCustomProviderItem* TCustomProviders::ItemByProviderName(const QString& name) const {
    if (name.isEmpty()) return nullptr;
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->ProviderName().compare(name, Qt::CaseInsensitive) == 0) return Items(i);
    return nullptr;
}

// Replaces the contents of `strings` with the distinct, non-empty module names in item order; what
// counts as a duplicate is decided by the list's own IndexOf.
void TCustomProviders::GetBusinessModulesList(TStrings& strings) const {
    strings.Clear();
    for (int i = 0; i < Count(); ++i) {
        const QString& module = Items(i)->BusinessModule();
        if (!module.isEmpty() && strings.IndexOf(module) < 0) strings.Add(module);
    }
}

// A tag of -1 stands for any tag, so items whose own Tag is -1 cannot be picked out alone. Each
// name carries a pointer to its item, which is valid while the item exists.
void TCustomProviders::GetProviderItemNamesList(TStrings& strings, int tag) const {
    strings.Clear();
    for (int i = 0; i < Count(); ++i)
        if (tag == -1 || Items(i)->Tag() == tag) strings.AddObject(Items(i)->Name(), Items(i));
}

// Selects by the same tag rule as GetProviderItemNamesList. The vector receives plain pointers;
// the items still belong to the collection.
void TCustomProviders::GetProviderItemsList(std::vector<TCustomProviderItem*>& list, int tag) const {
    list.clear();
    for (int i = 0; i < Count(); ++i)
        if (tag == -1 || Items(i)->Tag() == tag) list.push_back(Items(i));
}

void TCustomProviders::Assign(const TPersistent& source) {
    // The base class knows nothing of the links, so they are copied separately. A source that is
    // some other collection leaves the present links unchanged.
    if (auto* other = dynamic_cast<const TCustomProviders*>(&source)) m_links->Assign(*other->m_links);
    TOwnedCollection::Assign(source);
}
