// Import unit of the provider manager: the provider descriptors of a form, the datasets they
// make and the brokers of their business modules.

#include "ImportUnits.h"
#include "ScriptEvents.h"

#include <bindings/PublishedProperties.h>

#include <dataclient/QzProviders.h>

#include <QBuffer>

namespace {

// This cast and the two after it are unchecked. Each must be used just in members registered for
// its own class, because a wrong object would be read as something it is not.
TQzProviderManager& Manager(TObject& self) {
    return static_cast<TQzProviderManager&>(self);
}
TProviderItem& Item(TObject& self) {
    return static_cast<TProviderItem&>(self);
}
TProviders& Providers(TObject& self) {
    return static_cast<TProviders&>(self);
}

// Accepts indexes from 0 to count - 1. With a count of 3, index 2 passes while 3 and -1 raise the
// error; with a count of 0 every index does. Checking here means that the accessors below are
// called with a valid position.
int IndexArg(const TScriptArgs& a, int index, int count) {
    const int i = a[index].ToInt();
    if (i < 0 || i >= count) throw EConvertError(QStringLiteral("Индекс списка вне границ (%1)").arg(i));
    return i;
}

// The manager's own methods go on the binding class, while its constructor, published properties
// and event go on the inherent one.
void RegisterManager(TBindingUnit& u) {
    auto c = u.Class<TQzProviderManager>(QStringLiteral("TQzProviderManager"), QStringLiteral("TComponent"));
    c.Method(
         QStringLiteral("BindParams"),
         [](TObject& self, TScriptArgs&) {
             Manager(self).BindParams();
             return Variant();
         },
         0, 0)
        // SaveToStream (var stream): the descriptors and parameters in the filer's encoding.
        .Method(
            QStringLiteral("SaveToStream"),
            [](TObject& self, TScriptArgs& a) {
                // The stream is replaced by a byte value: the manager writes into memory, and the
                // bytes are stored in argument 0 once it has finished. The previous value of the
                // argument is not read, and it stays in place if saving throws.
                QByteArray bytes;
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                Manager(self).SaveToStream(buffer);
                a.Set(0, BytesValue(bytes));
                return Variant();
            },
            1, 1)
        // SelectProviderItem (caption, tag = -1): the descriptor the user picks, nil for none.
        .Method(
            QStringLiteral("SelectProviderItem"),
            [](TObject& self, TScriptArgs& a) {
                // With the tag left out, -1 is passed on.
                return ScriptObject(Manager(self).SelectProviderItem(a[0].ToString(), ArgInt(a, 1, -1)));
            },
            1, 2);
    // Kept as a reference because the inherent class is used twice: for the chained registrations
    // and then for the event property.
    TScriptClass& published = c.Inherent();
    published
        .Constructor(
            QStringLiteral("Create"),
            [](TScriptArgs& a) {
                // The owner may be left out, in which case the manager is made without one. A
                // given owner reaches the C++ constructor and so follows the usual component
                // ownership.
                return ScriptObject(
                    new TQzProviderManager(ArgObjectOrNil<TComponent>(a, 0, QStringLiteral("TComponent"))));
            },
            0, 1)
        .Published(PublishedProperties(TQzProviderManager::StaticClass()));
    // The argument types of the handler are deduced from the member. The script handler placed
    // there is also remembered by EventProperty, so that it can be taken back when the package
    // goes.
    EventProperty(published, QStringLiteral("AfterCreateDataSet"),
                  QStringLiteral("TProvidersDataSetNotifyEvent"), &TQzProviderManager::AfterCreateDataSet);
}

// No constructor is registered for descriptors: a script obtains them from a collection's Add,
// Insert or Items, or from SelectProviderItem.
void RegisterItem(TBindingUnit& u) {
    u.Class<TProviderItem>(QStringLiteral("TProviderItem"), QStringLiteral("TCustomProviderItem"))
        .Property(
            QStringLiteral("DataSet"),
            [](TObject& self, const TScriptArgs&) { return ScriptObject(Item(self).GetDataSet()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                // A setter receives a bare value, but DataSetArg reads from an argument list. The
                // value is wrapped in a list of one and read at index 0, so assignment follows the
                // same conversion rules as a method argument.
                Item(self).SetDataSet(DataSetArg(TScriptArgs({v}), 0));
            })
        .Property(QStringLiteral("DataSource"),
                  [](TObject& self, const TScriptArgs&) { return ScriptObject(Item(self).DataSource()); })
        .Property(
            QStringLiteral("NestedDataSetCount"),
            [](TObject& self, const TScriptArgs&) { return Variant(Item(self).GetNestedDataSetCount()); })
        .Property(QStringLiteral("Collection"),
                  [](TObject& self, const TScriptArgs&) { return ScriptObject(Item(self).Collection()); })
        .IndexedProperty(QStringLiteral("NestedDataSets"), 1, false,
                         [](TObject& self, const TScriptArgs& i) {
                             // The bound is asked for at each access, since the number of nested
                             // datasets can change between two reads.
                             auto& item = Item(self);
                             return ScriptObject(
                                 item.GetNestedDataSets(IndexArg(i, 0, item.GetNestedDataSetCount())));
                         })
        .IndexedProperty(QStringLiteral("NestedDataSources"), 1, false,
                         [](TObject& self, const TScriptArgs& i) {
                             // Nested sources are bounded by the count of nested datasets, so the
                             // two indexed properties share one range: index i in one goes with
                             // index i in the other.
                             auto& item = Item(self);
                             return ScriptObject(
                                 item.GetNestedDataSource(IndexArg(i, 0, item.GetNestedDataSetCount())));
                         })
        .Inherent()
        .Published(PublishedProperties(TProviderItem::StaticClass()));
}

void RegisterCollection(TBindingUnit& u) {
    auto c = u.Class<TProviders>(QStringLiteral("TProviders"), QStringLiteral("TCustomProviders"));
    c.Constructor(
         QStringLiteral("Create"),
         [](TScriptArgs& a) {
             // The owner is any TPersistent or nothing, wider than the TComponent that the manager
             // asks for.
             return ScriptObject(
                 new TProviders(ArgObjectOrNil<TPersistent>(a, 0, QStringLiteral("TPersistent"))));
         },
         0, 1)
        .Method(
            QStringLiteral("Add"),
            [](TObject& self, TScriptArgs&) { return ScriptObject(Providers(self).Add()); }, 0, 0)
        .Method(
            QStringLiteral("Insert"),
            [](TObject& self, TScriptArgs& a) {
                // An insert position may equal Count, which adds at the end, so IndexArg would be
                // too strict. With 3 descriptors, 3 is accepted and 4 raises the error; an empty
                // collection accepts 0.
                auto& providers = Providers(self);
                const int index = a[0].ToInt();
                if (index < 0 || index > providers.Count())
                    throw EConvertError(QStringLiteral("Индекс списка вне границ (%1)").arg(index));
                return ScriptObject(providers.Insert(index));
            },
            1, 1)
        .Method(
            QStringLiteral("CreateDataSets"),
            [](TObject& self, TScriptArgs&) {
                Providers(self).CreateDataSets();
                return Variant();
            },
            0, 0)
        .Method(
            QStringLiteral("ActivateDataSets"),
            [](TObject& self, TScriptArgs& a) {
                // One method serves both directions: the boolean is handed to the collection,
                // which applies it to its datasets.
                Providers(self).ActivateDataSets(a[0].ToBool());
                return Variant();
            },
            1, 1)
        .Method(
            QStringLiteral("DestroyDataSets"),
            [](TObject& self, TScriptArgs&) {
                Providers(self).DestroyDataSets();
                return Variant();
            },
            0, 0)
        .Method(
            QStringLiteral("ItemByDataSet"),
            [](TObject& self, TScriptArgs& a) {
                // The dataset is converted first, and the descriptor found for it is returned as a
                // script object.
                return ScriptObject(Providers(self).ItemByDataSet(DataSetArg(a, 0)));
            },
            1, 1)
        // DoAfterCreateDataSet (dataset): the collection's handler, as for a dataset it made.
        .Method(
            QStringLiteral("DoAfterCreateDataSet"),
            [](TObject& self, TScriptArgs& a) {
                // Calling an empty std::function throws, so the handler is tested first. Without
                // one the method does nothing, and the argument is not converted either. The
                // collection itself is passed as the sender.
                auto& providers = Providers(self);
                if (providers.OnAfterCreateDataSet)
                    providers.OnAfterCreateDataSet(&providers, DataSetArg(a, 0));
                return Variant();
            },
            1, 1)
        // Items[i]: writing copies another descriptor into the one at that place.
        .IndexedProperty(
            QStringLiteral("Items"), 1, true,
            [](TObject& self, const TScriptArgs& i) {
                auto& providers = Providers(self);
                return ScriptObject(providers.Items(IndexArg(i, 0, providers.Count())));
            },
            [](TObject& self, const TScriptArgs& i, const Variant& v) {
                // The index is checked before the value is converted, so a bad index is reported
                // first. Assign then changes the existing descriptor, which keeps its place and
                // identity: references to it stay valid and show the new content.
                auto& providers = Providers(self);
                providers.Items(IndexArg(i, 0, providers.Count()))
                    ->Assign(ScriptObjectArg<TProviderItem>(v, QStringLiteral("TProviderItem")));
            })
        .IndexedProperty(QStringLiteral("DataSets"), 1, false,
                         [](TObject& self, const TScriptArgs& i) {
                             // The index here is text and not a position, so IndexArg does not
                             // apply. The name goes straight to the collection, which decides the
                             // answer for one it does not know.
                             return ScriptObject(Providers(self).GetDataSets(i[0].ToString()));
                         })
        .IndexedProperty(QStringLiteral("DataSources"), 1, false,
                         [](TObject& self, const TScriptArgs& i) {
                             return ScriptObject(Providers(self).GetDataSources(i[0].ToString()));
                         })
        .Property(
            QStringLiteral("DataSetsOwner"),
            [](TObject& self, const TScriptArgs&) { return ScriptObject(Providers(self).DataSetsOwner()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                // The value is wrapped in a list of one for the argument helper, as in the DataSet
                // setter. Nil is accepted and passes a null owner.
                Providers(self).SetDataSetsOwner(
                    ArgObjectOrNil<TComponent>(TScriptArgs({v}), 0, QStringLiteral("TComponent")));
            });
    EventProperty(c.Inherent(), QStringLiteral("OnAfterCreateDataSet"),
                  QStringLiteral("TProvidersDataSetNotifyEvent"), &TProviders::OnAfterCreateDataSet);
}

} // namespace

// The event type is declared once here and named by two properties: AfterCreateDataSet of the
// manager and OnAfterCreateDataSet of the collection. Its two parameters are not var, so a script
// handler cannot hand anything back.
void Register_QzProviders_imp(TBindingUnit& u) {
    u.Event(QStringLiteral("TProvidersDataSetNotifyEvent"),
            {QStringLiteral("Sender"), QStringLiteral("DataSet")});
    RegisterManager(u);
    RegisterItem(u);
    RegisterCollection(u);
}
