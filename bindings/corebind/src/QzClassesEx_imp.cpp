// Import unit of the user events of forms.

#include "ImportUnits.h"
#include <bindings/HeldObjects.h>
#include <bindings/ObjectHandles.h>

#include <corelib/Components.h>
#include <coreui/ImgList.h>
#include <coreui/QzClassesEx.h>

namespace {
// Binds a collection of user event items to scripts, with calls to register the events and to
// notify them. Items and collection are script objects themselves, so self is cast directly. An
// item normally belongs to its collection; detaching one from a script moves its ownership to the
// package. A separate procedure adds document type pictures to an image list.
TQzUserEvents& Events(TObject& self) {
    return static_cast<TQzUserEvents&>(self);
}
} // namespace

void Register_QzClassesEx_imp(TBindingUnit& u) {
    u.Class<TQzUserEventItem>(QStringLiteral("TQzUserEventItem"))
        // Setting nil takes the item out of its collection; the package then keeps it.
        .Property(
            QStringLiteral("Collection"),
            [](TObject& self, const TScriptArgs&) {
                return ScriptObject(static_cast<TQzUserEventItem&>(self).Collection());
            },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                auto& item = static_cast<TQzUserEventItem&>(self);
                // ArgObjectOrNil reads from an argument list, so the value is wrapped as argument
                // 0; nil comes back as a null pointer.
                auto* target =
                    ArgObjectOrNil<TCollection>(TScriptArgs({v}), 0, QStringLiteral("TCollection"));
                // Besides skipping needless work, this stops a second nil assignment on a detached
                // item. Both sides are then null, and going on would wrap the same item in a
                // second unique_ptr.
                if (target == item.Collection()) return;
                item.SetCollection(target);
                // Must follow SetCollection, so that the collection has let go of the item before
                // the new owner takes it.
                if (!target) HoldObject(std::unique_ptr<TObject>(&item));
            })
        .PropertyOf<TQzUserEventItem>(QStringLiteral("EventID"),
                                      [](TQzUserEventItem& i) { return qint64(i.EventID()); });

    u.Class<TQzUserEvents>(QStringLiteral("TQzUserEvents"))
        .Constructor(
            QStringLiteral("Create"),
            [](TScriptArgs& a) {
                // A missing or nil argument gives a collection with a null owner.
                return ScriptObject(
                    new TQzUserEvents(ArgObjectOrNil<TPersistent>(a, 0, QStringLiteral("TPersistent"))));
            },
            0, 1)
        .Method(
            QStringLiteral("Add"),
            [](TObject& self, TScriptArgs&) { return ScriptObject(Events(self).Add()); }, 0, 0)
        .Method(
            QStringLiteral("FindItemID"),
            [](TObject& self, TScriptArgs& a) { return ScriptObject(Events(self).FindItemID(a[0].ToInt())); },
            1, 1)
        .Method(
            QStringLiteral("Insert"),
            [](TObject& self, TScriptArgs& a) { return ScriptObject(Events(self).Insert(a[0].ToInt())); }, 1,
            1)
        .Method(
            QStringLiteral("Owner"),
            [](TObject& self, TScriptArgs&) { return ScriptObject(Events(self).Owner()); }, 0, 0)
        .Method(
            QStringLiteral("RegisterUserEvents"),
            [](TObject& self, TScriptArgs&) {
                Events(self).RegisterUserEvents();
                return Variant();
            },
            0, 0)
        .Method(
            QStringLiteral("NotifyUserEvents"),
            [](TObject& self, TScriptArgs& a) {
                // Params and Handled are passed by reference, so they live in locals and are
                // copied back to arguments 2 and 3 afterwards. If the call throws, the script's
                // variables keep their old values. The event number is read as 64 bits and then
                // cut to 32 unsigned: 4294967295 survives, while 4294967296 becomes 0.
                Variant params = a[2];
                bool handled = a[3].ToBool();
                Events(self).NotifyUserEvents(a[0].ToObject(), quint32(a[1].ToInt64()), params, handled);
                a.Set(2, params);
                a.Set(3, Variant(handled));
                return Variant();
            },
            4, 4)
        .IndexedProperty(QStringLiteral("Items"), 1, true, [](TObject& self, const TScriptArgs& i) {
            // No setter is given, so scripts can read an item by index but not assign to the slot.
            return ScriptObject(Events(self).Items(i[0].ToInt()));
        });

    // AddDocTypeImages (image list, large = false): the folder pictures when asked.
    u.Proc(
        QStringLiteral("AddDocTypeImages"),
        [](TScriptArgs& a) {
            // Scripts choose only the size; the third native argument is fixed at false.
            const bool large = ArgBool(a, 1);
            return Variant(AddDocTypeImages(
                HandleArg<TCustomImageList>(a[0], QStringLiteral("TCustomImageList")), large, false));
        },
        1, 2);
    // The two "var" parameters are the same pair that NotifyUserEvents writes back.
    u.Event(QStringLiteral("TQzUserEventExecuteProc"),
            {QStringLiteral("Sender"), QStringLiteral("Source"), QStringLiteral("var Params"),
             QStringLiteral("var Handled")});
}
