#pragma once
// Unit QzAppServerContents: the catalog store of the application server. It serves two kinds of
// catalogs: the server catalog files (".svr" in the contents folder), which the administrator
// designs and which are the full catalog, and the catalogs cut from them for each role, kept with
// an optional template in "contents.cds" (SecurityDefs.h), one record per role and server file.
//
// Who gets what: the administrator (without a chosen profile), a design request of the
// administrator and a direct request get the server file; any other user gets the record of the
// role of his session, and only when the security store lists him under that role and enterprise. Identity is
// always the session's (TUserInfo), never a name the client sent. A file name from a client is a plain name
// of the contents folder: separators, ".." and absolute paths are refused; a direct request of a user who is
// not the administrator is served only from the catalogs this store lists.
//
// Role catalogs travel as contents blobs (VarContents.h) keyed with the built-in key; server
// files with the store key, the GUID OnGetGUID gives (the null GUID, i.e. the catalog's own
// choice, without a handler). The component takes no locks: the server serialises the calls.

#include "srvcore/QzAppServerSecurity.h"
#include "srvcore/ServerIntf.h"

#include <corelib/Components.h>

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// Supplies the key of the server catalog files.
using TOnGetGUID = std::function<void(TObject* sender, TGUID& guid)>;

// "contents.cds": 0 ID, 1 RRole, 2 BaseFileName, 3 ContentData, 4 Template.
class TContentDataLink : public TTwoFieldMapDataLink {
    VORNA_PERSISTENT(TContentDataLink)

    TContentDataLink();

    // The record of that role and server file (file name compared in upper case); false when none.
    bool Locate(const TGUID& roleID, const QString& fileName);
    // The current record's ContentData (empty when the field is empty); nullptr without a dataset
    // or field.
    std::unique_ptr<QIODevice> CreateContentStream();
    // The contents blob of ContentData with `key`; Null without a stream.
    Variant CreateContentData(const TGUID& key);
    // Copies Template into `stream` from position 0 and cuts it there.
    void GetTemplate(QIODevice* stream);

protected:
    QString StdFileName() const override { return ContentsFileName; }
    bool CheckStdFile() override { return CheckInternalContentsCDSFile(true); }
};

class TQzAppServerContents : public TComponent, public virtual ServerIntf::IContents {
    VORNA_PERSISTENT(TQzAppServerContents)

    using TNotifyEvent = std::function<void(TObject* sender)>;
    using TGetContentEvent = std::function<void(TObject* sender, const QString& fileName, Variant& data)>;
    using TGetIsAdminExEvent = std::function<void(const TGUID& userID, const TGUID& roleID,
                                                  const TGUID& enterpriseID, bool& isAdmin)>;

    explicit TQzAppServerContents(TComponent* owner = nullptr);
    ~TQzAppServerContents() override;

    TContentDataLink& Contents() noexcept { return m_contents; }
    void SetContents(const TDataLinkPersistent& link) { m_contents.Assign(link); }
    // The security store that says which roles a user stands under; without one no role catalog
    // is given to anybody.
    void SetSecurity(TQzAppServerSecurity* security);

    TNotifyEvent OnInitialize;
    TOnGetGUID OnGetGUID;
    TGetContentEvent OnGetContent;
    TGetIsAdminExEvent OnGetIsAdmin;

    // Lists the server files that load with the store key, opens "contents.cds", fires
    // OnInitialize.
    void Initialize();
    TGUID DoGetGUID();
    bool IsAdmin(const TGUID& userID, const TGUID& roleID, const TGUID& enterpriseID);
    // Whether the store serves that server catalog file: it loaded with the store key at the last
    // Initialize (the name compared ignoring case).
    bool CheckAllowedContents(const QString& fileName) const;
    // The server catalog files the store serves, in lower case, as the last Initialize listed them.
    const QStringList& ContentFiles() const noexcept { return m_allowed; }
    Variant GetSecurityData(TSecurityType type, int subtype);
    bool SetSecurityData(TSecurityType type, int subtype, const Variant& data);

    // ServerIntf::IContents
    void GetAllowedContentList(TStrings* list, bool flag) override;
    bool GetContents(TQzContentsType kind, PUserInfo userInfo, const QString& fileName, TStrings* list,
                     int direct, Variant& data, QIODevice* templ, bool flag, bool design) override;
    bool SaveContents(const TGUID& roleID, const QString& fileName, QIODevice* contents,
                      QIODevice* templ) override;
    bool DeleteContents(const TGUID& roleID, const QString& fileName) override;
    int IsSVRAvailable(const QString& fileName, TQzContentsType kind) override;
    bool IsSVRDesignAvailable(const QString& fileName, TQzContentsType kind) override;
    std::unique_ptr<TCustomQzContents> CreateNativeContents(const QString& fileName,
                                                            TQzContentsType kind) override;
    Variant GetContentsData(const QString& fileName, TQzContentsType kind) override;
    bool SetContentsData(const QString& fileName, const Variant& data) override;

private:
    bool InAllowed(const QString& fileName) const;
    bool InDesign(const QString& fileName) const;
    Variant ServerFileData(const QString& fileName);
    Variant RoleData(const TUserInfo& user, const QString& fileName, QIODevice* templ);
    TQzAppServerSecurity* Security() const;

    TContentDataLink m_contents;
    QStringList m_allowed; // lower case
    QStringList m_design;  // as the folder lists them
    std::weak_ptr<TObjectGuard> m_security;
};
