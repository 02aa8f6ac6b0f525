// Import unit of the catalog store of the server.

#include "ContentsMethods.h"
#include "ImportUnits.h"
#include "Links.h"

#include <dataset/Fields.h>
#include <srvcore/QzAppServerContents.h>

#include <QBuffer>

namespace {

// The cast is unchecked, so it may serve only members registered on TContentDataLink or on a class
// derived from it.
TContentDataLink& ContentLink(TObject& self) {
    return static_cast<TContentDataLink&>(self);
}
TQzAppServerContents& Store(TObject& self) {
    return static_cast<TQzAppServerContents&>(self);
}

// Makes a getter for one role. The number is captured by value, so the getter stays valid after
// this function returns, and each read goes through LinkField, which applies the refusal rule for
// users links.
TGetter RoleField(int role) {
    return [role](TObject& self, const TScriptArgs&) {
        return ScriptObject(LinkField(ContentLink(self), role));
    };
}

} // namespace

// SaveContents (role GUID, file name, contents, template): the streams as bytes, Empty for none.
Variant SaveContentsCall(ServerIntf::IContents& store, TScriptArgs& a) {
    TGUID role;
    if (!GuidParam(a, 0, role)) return Variant(false);
    // QBuffer keeps a pointer to the array it is given and does not copy it, so both arrays must
    // be declared before the buffers and outlive them.
    QByteArray contentBytes = BytesArg(a[2]);
    QByteArray templateBytes = BytesArg(a[3]);
    QBuffer contents(&contentBytes);
    QBuffer templ(&templateBytes);
    contents.open(QIODevice::ReadOnly);
    templ.open(QIODevice::ReadOnly);
    // Null and empty differ here. An Empty or Null argument becomes a null stream pointer, while
    // any other value passes an open stream, even if it holds zero bytes.
    return Variant(store.SaveContents(role, a[1].ToString(), a[2].IsEmptyOrNull() ? nullptr : &contents,
                                      a[3].IsEmptyOrNull() ? nullptr : &templ));
}

// False has two meanings for the script: the first argument held no GUID record and the store was
// not asked, or the store itself returned false.
Variant DeleteContentsCall(ServerIntf::IContents& store, TScriptArgs& a) {
    TGUID role;
    if (!GuidParam(a, 0, role)) return Variant(false);
    return Variant(store.DeleteContents(role, a[1].ToString()));
}

// Adds the methods that need nothing beyond the IContents interface. The accessor turns the
// script's object into that interface at each call, so the same registrations fit any class for
// which such a function can be written.
void RegisterContentsCallbacks(TBindingClass& c, ServerIntf::IContents& (*store)(TObject&)) {
    // GetAllowedContentList (list, flag = false)
    c.Method(
         QStringLiteral("GetAllowedContentList"),
         [store](TObject& self, TScriptArgs& a) {
             // The store fills a local list, which then goes back through argument 0. Lines the
             // script already had there are not shown to the store.
             TStringList list;
             store(self).GetAllowedContentList(&list, ArgBool(a, 1, false));
             SetLinesArg(a, 0, list.ToStringList());
             return Variant();
         },
         1, 2)
        // IsSVRAvailable, IsSVRDesignAvailable, GetContentsData (name, kind = ctDefault);
        // CreateNativeContents (name, kind = ctDBModel).
        .Method(
            QStringLiteral("IsSVRAvailable"),
            [store](TObject& self, TScriptArgs& a) {
                return Variant(store(self).IsSVRAvailable(a[0].ToString(), ContentsTypeArg(a, 1, ctDefault)));
            },
            1, 2)
        .Method(
            QStringLiteral("IsSVRDesignAvailable"),
            [store](TObject& self, TScriptArgs& a) {
                return Variant(
                    store(self).IsSVRDesignAvailable(a[0].ToString(), ContentsTypeArg(a, 1, ctDefault)));
            },
            1, 2)
        .Method(
            QStringLiteral("CreateNativeContents"),
            [store](TObject& self, TScriptArgs& a) {
                // Ownership moves into HoldObject together with the result, so nothing is left
                // here to release.
                auto contents =
                    store(self).CreateNativeContents(a[0].ToString(), ContentsTypeArg(a, 1, ctDBModel));
                return HoldObject(std::move(contents));
            },
            1, 2)
        .Method(
            QStringLiteral("GetContentsData"),
            [store](TObject& self, TScriptArgs& a) {
                return store(self).GetContentsData(a[0].ToString(), ContentsTypeArg(a, 1, ctDefault));
            },
            1, 2);
}

void Register_QzAppServerContents_imp(TBindingUnit& u) {
    RegisterGuidRecord(u);

    u.Event(QStringLiteral("TGetContentEvent"),
            {QStringLiteral("Sender"), QStringLiteral("FileName"), QStringLiteral("var Data")});

    // The base class is given by name only; its registration is in the security unit, which
    // supplies inherited members such as StdOpen.
    u.Class<TContentDataLink>(QStringLiteral("TContentDataLink"), QStringLiteral("TTwoFieldMapDataLink"))
        .Constructor(
            QStringLiteral("Create"), [](TScriptArgs&) { return ScriptObject(new TContentDataLink); }, 0, 0)
        .Method(
            QStringLiteral("CreateContentStream"),
            [](TObject& self, TScriptArgs&) {
                // No stream gives an Empty value, which a script can tell from a stream that
                // exists. readAll starts at the stream's current position, so the stream must
                // arrive positioned at its beginning to be returned whole.
                const auto stream = ContentLink(self).CreateContentStream();
                return stream ? BytesValue(stream->readAll()) : Variant();
            },
            0, 0)
        .Method(
            QStringLiteral("CreateContentData"),
            [](TObject& self, TScriptArgs& a) {
                TGUID key;
                // The result is data, so a missing GUID record is answered with Empty, not with
                // false as in Locate below.
                if (!GuidParam(a, 0, key)) return Variant();
                return ContentLink(self).CreateContentData(key);
            },
            1, 1)
        .Method(
            QStringLiteral("GetTemplate"),
            [](TObject& self, TScriptArgs& a) {
                // The buffer writes straight into bytes, so they are complete once GetTemplate
                // returns. Argument 0 is then replaced in every case, even when nothing was
                // written.
                QByteArray bytes;
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::ReadWrite);
                ContentLink(self).GetTemplate(&buffer);
                a.Set(0, BytesValue(bytes));
                return Variant();
            },
            1, 1)
        .Method(
            QStringLiteral("Locate"),
            [](TObject& self, TScriptArgs& a) {
                TGUID role;
                if (!GuidParam(a, 0, role)) return Variant(false);
                return Variant(ContentLink(self).Locate(role, a[1].ToString()));
            },
            2, 2)
        .Property(QStringLiteral("IDField"), RoleField(0))
        .Property(QStringLiteral("RRoleField"), RoleField(1))
        .Property(QStringLiteral("BaseFileNameField"), RoleField(2))
        .Property(QStringLiteral("ContentDataField"), RoleField(3))
        .Property(QStringLiteral("TemplateField"), RoleField(4));

    auto store = u.Class<TQzAppServerContents>(QStringLiteral("TQzAppServerContents"));
    store
        .Method(
            QStringLiteral("Initialize"),
            [](TObject& self, TScriptArgs&) {
                Store(self).Initialize();
                return Variant();
            },
            0, 0)
        .Method(
            QStringLiteral("CheckAllowedContents"),
            [](TObject& self, TScriptArgs& a) {
                return Variant(Store(self).CheckAllowedContents(a[0].ToString()));
            },
            1, 1)
        .Method(
            QStringLiteral("SaveContents"),
            [](TObject& self, TScriptArgs& a) { return SaveContentsCall(Store(self), a); }, 4, 4)
        .Method(
            QStringLiteral("DeleteContents"),
            [](TObject& self, TScriptArgs& a) { return DeleteContentsCall(Store(self), a); }, 2, 2)
        .Method(
            QStringLiteral("SetContentsData"),
            [](TObject& self, TScriptArgs& a) {
                // The name is converted to text, but the data goes to the store as the script's
                // own variant, with no conversion here.
                return Variant(Store(self).SetContentsData(a[0].ToString(), a[1]));
            },
            2, 2)
        .Method(
            QStringLiteral("GetSecurityData"),
            [](TObject& self, TScriptArgs& a) {
                // SecurityTypeArg raises on an unknown type number while the arguments are still
                // being evaluated, so the store is not called then.
                return Store(self).GetSecurityData(SecurityTypeArg(a, 0), a[1].ToInt());
            },
            2, 2)
        .Method(
            QStringLiteral("SetSecurityData"),
            [](TObject& self, TScriptArgs& a) {
                return Variant(Store(self).SetSecurityData(SecurityTypeArg(a, 0), a[1].ToInt(), a[2]));
            },
            3, 3)
        // ContentFiles: the served file names as an array of texts.
        .Property(QStringLiteral("ContentFiles"), [](TObject& self, const TScriptArgs&) {
            // Built anew on every read: changing the array in a script does not alter the store's
            // list, and a store without files gives an array of zero items.
            std::vector<Variant> names;
            for (const QString& name : Store(self).ContentFiles())
                names.push_back(Text(name));
            return Variant::ArrayOf(names);
        });
    // The lambda captures nothing, which is what lets it convert to the plain function pointer the
    // callee takes; its return type performs the conversion to the interface.
    RegisterContentsCallbacks(store, [](TObject& self) -> ServerIntf::IContents& { return Store(self); });
}
