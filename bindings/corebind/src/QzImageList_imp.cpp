// Import unit of the shared image list.

#include "ImportUnits.h"
#include <bindings/ObjectHandles.h>
#include <bindings/ScriptPictures.h>

#include <coreui/QzImageList.h>

// Gives scripts the shared image list as a handle class, plus free procedures that fetch a named
// picture or add one to a list. The class name goes to AddHandleClass before its members are
// declared, and each member that needs the C++ object reaches it through HandleSelf. The two
// fetching procedures fill a local icon or image and write it to their second argument with
// PictureValue.
void Register_QzImageList_imp(TBindingUnit& u) {
    const QString cls = QStringLiteral("TQzImageList");
    AddHandleClass(cls);
    u.NamedClass(cls)
        // Resources live in the library itself: there is no resource module to name.
        .Method(
            QStringLiteral("GetResInstance"), [](TObject&, TScriptArgs&) { return Variant(0); }, 0, 0)
        .Method(
            QStringLiteral("Invalidate"),
            [](TObject& self, TScriptArgs&) {
                HandleSelf<TQzImageList>(self).Invalidate();
                return Variant();
            },
            0, 0)
        .Property(QStringLiteral("UserImages"),
                  [](TObject& self, const TScriptArgs&) {
                      // UserImages() is passed on by address, so the script works on that very
                      // list and not on a copy.
                      return HandleOf(&HandleSelf<TQzImageList>(self).UserImages(),
                                      QStringLiteral("TCustomImageList"));
                  })
        .IndexedProperty(QStringLiteral("ImageIndexes"), 1, false, [](TObject& self, const TScriptArgs& i) {
            return Variant(HandleSelf<TQzImageList>(self).GetImageIndexes(i[0].ToString()));
        });

    // Pictures reach a script as image bytes, through the var parameter.
    u.Proc(
        QStringLiteral("GetQzImagesIcon"),
        [](TScriptArgs& a) {
            QIcon icon;
            GetQzImagesIcon(a[0].ToString(), icon);
            // Only the first listed size reaches the script. An icon with no sizes gives an empty
            // image, because first() must not be called on an empty list.
            const QList<QSize> sizes = icon.availableSizes();
            a.Set(1, PictureValue(sizes.isEmpty() ? QImage() : icon.pixmap(sizes.first()).toImage()));
            return Variant();
        },
        2, 2);
    u.Proc(
        QStringLiteral("GetQzImagesBitmap"),
        [](TScriptArgs& a) {
            QImage bitmap;
            GetQzImagesBitmap(a[0].ToString(), bitmap);
            a.Set(1, PictureValue(bitmap));
            return Variant();
        },
        2, 2);
    u.Proc(
        QStringLiteral("AddBitmapToImageList"),
        [](TScriptArgs& a) {
            return Variant(AddBitmapToImageList(
                HandleArg<TCustomImageList>(a[0], QStringLiteral("TCustomImageList")), PictureArg(a[1])));
        },
        2, 2);
}
