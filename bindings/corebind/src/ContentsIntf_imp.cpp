// Import unit of the catalog services: add-document menu items and running documents.

#include "ImportUnits.h"
#include <bindings/ScriptPictures.h>

#include <corelib/ContentsIntf.h>
#include <corelib/QzParams.h>
#include <corelib/QzTree.h>

namespace {

// An add-document item made by a script: it creates and edits nothing itself.
class TScriptAddDocMenuItem : public TCustomAddDocMenuItem {
public:
    using TCustomAddDocMenuItem::TCustomAddDocMenuItem;
    // Reports the base name, which is the one registered for scripts below, so the helper class
    // stays invisible to them.
    QString ClassName() const override { return QStringLiteral("TCustomAddDocMenuItem"); }
    // Refusing here makes the script's Add return False and leave its node variable unchanged.
    bool AddDocument(TCustomQzNode*, TCustomQzNode*&) override { return false; }
    bool EditNode(TCustomQzNode*) override { return false; }
    bool CanEditNode(TCustomQzNode*) override { return false; }
};

// An unchecked cast, valid only for objects of the class registered below or its descendants.
TCustomAddDocMenuItem& Item(TObject& self) {
    return static_cast<TCustomAddDocMenuItem&>(self);
}

// Nil is allowed and arrives as a null node.
TCustomQzNode* NodeArg(const TScriptArgs& a, int index) {
    return ArgObjectOrNil<TCustomQzNode>(a, index, QStringLiteral("TCustomQzNode"));
}

} // namespace

void Register_ContentsIntf_imp(TBindingUnit& u) {
    u.Class<TCustomAddDocMenuItem>(QStringLiteral("TCustomAddDocMenuItem"))
        .Constructor(
            QStringLiteral("Create"),
            [](TScriptArgs& a) {
                // Only the first argument is required; without a third one the item gets an empty
                // image.
                return ScriptObject(new TScriptAddDocMenuItem(a[0].ToString(), ArgText(a, 1),
                                                              HasArg(a, 2) ? PictureArg(a[2]) : QImage()));
            },
            1, 3)
        .Method(
            QStringLiteral("Add"),
            [](TObject& self, TScriptArgs& a) {
                TCustomQzNode* node = nullptr;
                const bool added = Item(self).AddDocument(NodeArg(a, 0), node);
                // The new node is handed to the script only on success. After a failure the second
                // argument keeps its earlier value, unlike the picture arguments in the console's
                // import unit, which are always overwritten.
                if (added) a.Set(1, ScriptObject(node));
                return Variant(added);
            },
            2, 2)
        .Method(
            QStringLiteral("Edit"),
            [](TObject& self, TScriptArgs& a) { return Variant(Item(self).EditNode(NodeArg(a, 0))); }, 1, 1)
        .Method(
            QStringLiteral("CanEditNode"),
            [](TObject& self, TScriptArgs& a) { return Variant(Item(self).CanEditNode(NodeArg(a, 0))); }, 1,
            1)
        .Property(QStringLiteral("Caption"),
                  [](TObject& self, const TScriptArgs&) { return Text(Item(self).GetCaption()); })
        .Property(QStringLiteral("Hint"),
                  [](TObject& self, const TScriptArgs&) { return Text(Item(self).GetHint()); })
        .Property(QStringLiteral("Glyph"),
                  [](TObject& self, const TScriptArgs&) { return PictureValue(Item(self).GetGlyph()); });

    u.Proc(
        QStringLiteral("RunConsoleModule"),
        [](TScriptArgs& a) {
            const int mode = a[2].ToInt();
            // The mode is checked while it is still an integer, so a number outside drmMDIChild to
            // drmNormal raises EConvertError before any module is started.
            if (mode < drmMDIChild || mode > drmNormal)
                throw EConvertError(QStringLiteral("Неверный режим запуска: %1").arg(mode));
            // All four arguments must be present, but the parameters may be nil; RunDocument below
            // lets the script leave them out altogether.
            RunConsoleModule(a[0].ToString(), a[1].ToString(), TDocumentRunMode(mode),
                             ArgObjectOrNil<TQzParams>(a, 3, QStringLiteral("TQzParams")));
            return Variant();
        },
        4, 4);
    u.Proc(
        QStringLiteral("RunDocument"),
        [](TScriptArgs& a) {
            // The result is whatever object the library returns for the running document, wrapped
            // for the script.
            return ScriptObject(
                RunDocument(a[0].ToString(), ArgObjectOrNil<TQzParams>(a, 1, QStringLiteral("TQzParams"))));
        },
        1, 2);
    // As with other enumerations, the order of the names sets their values: nfGroupAdded is 0 and
    // nfPageRemoving is 6.
    u.Enum(QStringLiteral("TNotifyContentsServiceKind"),
           {QStringLiteral("nfGroupAdded"), QStringLiteral("nfGroupRemoving"), QStringLiteral("nfInitGroups"),
            QStringLiteral("nfInitPages"), QStringLiteral("nfPageActivated"), QStringLiteral("nfPageAdded"),
            QStringLiteral("nfPageRemoving")});
}
