#pragma once
// Unit QzDataModules: TQzDataModule, the base of every business module. A module holds providers
// (TQzProvider components it owns) and named server procedures, implements every ServerIntf
// interface with default behaviour and turns requests into events, so that a concrete module (a
// class of a business-module library, or one a script builds) decides what happens.
//
// Life of a module, as the loader drives it: create -> SetModuleName -> SetUserInfo ->
// InitializeDBAliases -> RegisterProviders -> requests -> UnRegisterProviders -> free.
// RegisterProviders stamps the session user's ID and weight (from the session's TUserInfo, never
// from a client) into every exported provider before handing it to the session.
//
// A module serves one session and takes no locks: whoever calls it from several threads
// serialises the calls.

#include "srvcore/QzAppServerProc.h"
#include "srvcore/ServerIntf.h"

#include <corelib/Components.h>
#include <corelib/StringLists.h>

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class TQzDataModule;

using TQzBeforeExecProcEvent = std::function<void(const QString& procName, TParams& params, bool& canExecute,
                                                  bool& procResult, Variant& ownerData)>;
using TQzAfterExecProcEvent = std::function<void(const QString& procName, TParams& params)>;
using TQzAppServerGetURLStreamEvent =
    std::function<void(TParams& params, QIODevice& stream, QString& runURL)>;
using TNotifyEvent = std::function<void(TObject* sender)>;
using TQzGetBusinessModuleList = std::function<void(PUserInfo userInfo, QStringList& list)>;
using TQzBeforeBusinessModuleCreate = std::function<void(const QString& moduleName, PUserInfo userInfo,
                                                         std::shared_ptr<TObject>& businessModule)>;
using TQzAfterBusinessModuleCreate = std::function<void(const QString& moduleName, PUserInfo userInfo,
                                                        const std::shared_ptr<TObject>& businessModule)>;
using TMessengerSendDataEvent =
    std::function<void(const TGUID& userID, const TGUID& recipientID, const QString& subject, int flags,
                       const Variant& ownerData, TGUID& id)>;
using TMessengerGetDataEvent =
    std::function<void(const TGUID& userID, QString& subject, QString& transmitter, double& msgTime,
                       int& flags, int& result, Variant& ownerData, bool canRemove)>;
using TGetRecipientIDEvent = std::function<void(const QString& recipient, TGUID& recipientID)>;
using TMessengerRemoveDataEvent = std::function<void(const TGUID& dataID, bool& result)>;
using TNextNumeratorEvent = std::function<void(const QString& code, QString& result)>;
using TGetNumeratorListEvent = std::function<void(TStrings* list)>;

class TQzDataModule : public TComponent,
                      public virtual IProviderContainer,
                      public virtual INumerator,
                      public virtual IContentsSupport,
                      public virtual IDBConnectionContainer,
                      public virtual IMessenger,
                      public virtual ServerIntf::IContents,
                      public virtual ISecurity,
                      public virtual IDynamicBusinessModules,
                      public virtual IBusinessModule {
    VORNA_PERSISTENT(TQzDataModule)

    // CreateNew: the defaults, no components.
    explicit TQzDataModule(TComponent* owner = nullptr);
    // Create: the defaults, then the module's form (a component stream) read into it.
    TQzDataModule(TComponent* owner, const QByteArray& form);
    ~TQzDataModule() override;

    const QString& Author() const noexcept { return m_author; }
    void SetAuthor(const QString& v) { m_author = v; }
    const QString& Copyright() const noexcept { return m_copyright; }
    void SetCopyright(const QString& v) { m_copyright = v; }
    const QString& Hint() const noexcept { return m_hint; }
    void SetHint(const QString& v) { m_hint = v; }
    TQzAppServerProcedures* Procedures() const noexcept { return m_procedures.get(); }
    bool OldCreateOrder() const noexcept { return m_oldCreateOrder; }
    void SetOldCreateOrder(bool v) { m_oldCreateOrder = v; }
    // Registered database connections: ini section name, the connection as object.
    TStringList* DBConnections() const noexcept { return m_dbConnections.get(); }

    // 0 UserID, 1 RoleID, 2 EnterpriseID; the null GUID otherwise or without user info.
    TGUID GetUserInfoID(int index) const;
    // 0 Weight; 0 otherwise or without user info.
    int GetUserInfoInt(int index) const;
    // 0 UserName, 1 RoleName, 2 EnterpriseName, 3 ConnectName; empty otherwise.
    QString GetUserInfoStr(int index) const;
    // A copy of the session's record (empty without one).
    TUserInfo Get_UserInfo() const;

    // A module's stream holds the components it owns, in order.
    void GetChildren(const std::function<void(TComponent*)>& proc, const TComponent* root) const override;

    // The held catalog-store service: nullptr until Initialize gives one, and once the object
    // behind it is gone.
    ServerIntf::IContents* ContentsService() const noexcept;

    TQzBeforeExecProcEvent BeforeExecProc;
    TQzAfterExecProcEvent AfterExecProc;
    TQzAppServerGetURLStreamEvent OnGetURLStream;
    TNotifyEvent OnProfileChanged;
    TQzGetBusinessModuleList OnGetBusinessModuleList;
    TQzBeforeBusinessModuleCreate OnBeforeBusinessModuleCreate;
    TQzAfterBusinessModuleCreate OnAfterBusinessModuleCreate;
    TMessengerSendDataEvent OnSendData;
    TMessengerGetDataEvent OnGetData;
    TGetRecipientIDEvent OnGetRecipientID;
    TMessengerRemoveDataEvent OnRemoveData;
    TNextNumeratorEvent OnNextNumerator;
    TGetNumeratorListEvent OnGetNumeratorList;

    // IProviderContainer: the callback last given to RegisterProviders / UnRegisterProviders.
    void RegisterProvider(TCustomProvider* provider) override;
    void UnRegisterProvider(TCustomProvider* provider) override;

    // INumerator
    QString NextNumerator(const QString& code) override;
    void GetNumeratorList(TStrings* list) override;
    bool DeleteNumerator(TSecurityType type, const QString& code) override;
    bool EditNumerator(TSecurityType type, const QString& code, const QString& secondText,
                       Variant& data) override;
    Variant GetNumeratorData(TSecurityType type) override;
    bool SetNumeratorData(TSecurityType type, const Variant& data) override;

    // IContentsSupport: drops the held catalog-store service and takes that of `contents`.
    void Initialize(TObject* contents) override;

    // IDBConnectionContainer: a connection offering IDBConnection is kept under its ini section.
    void RegisterDBConnection(TComponent* connection) override;
    void UnRegisterDBConnection(TComponent* connection) override;

    // IMessenger: events only; the base class stores no messages.
    TGUID SendData(const TGUID& userID, const QString& recipientName, const QString& subject, int flags,
                   const Variant& ownerData) override;
    TGUID SendData2(const TGUID& userID, const TGUID& recipientID, const QString& subject, int flags,
                    const Variant& ownerData) override;
    int GetData(const TGUID& userID, QString& subject, QString& transmitter, double& time, int& flags,
                Variant& ownerData, bool canRemove) override;
    bool RemoveData(const TGUID& messageID) override;

    // ServerIntf::IContents: nothing here (false, 0, Empty, nullptr).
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
    // Whether the module, as a catalog store, serves that server catalog file: nothing here.
    virtual bool CheckAllowedContents(const QString& fileName);

    // ISecurity: nothing here.
    bool CheckUser(const QString& userName, const QString& password, TGUID& userID, int& weight,
                   Variant& profile, QString& errorText, QString& hint) override;
    bool ChangePassword(const TGUID& userID, const QString& oldPassword, const QString& newPassword,
                        QString& errorText) override;
    bool IsAdmin(const TGUID& userID) override;
    void GetUserList(TStrings* list) override;
    Variant GetProfile(const TGUID& userID) override;
    bool EditSecurityObject(TSecurityType type, const TGUID& id, const QString& name, Variant& data) override;
    bool DeleteSecurityObject(TSecurityType type, const TGUID& id) override;
    int CheckSecurityObject(TSecurityType type, const QString& name, Variant& data) override;
    Variant GetSecurityData(TSecurityType type, int subtype) override;
    bool SetSecurityData(TSecurityType type, int subtype, const Variant& data) override;

    // IDynamicBusinessModules: the module as a container of modules made on request.
    void GetBusinessModuleList(PUserInfo userInfo, QStringList& list, const Variant& aliases) override;
    // OnBeforeBusinessModuleCreate may make the module; else a listed name (ignoring case) gets a
    // plain TQzDataModule without owner. Then OnAfterBusinessModuleCreate. nullptr for neither.
    std::shared_ptr<TObject> CreateBusinessModule(PUserInfo userInfo, const QString& moduleName,
                                                  const Variant& aliases) override;
    void SetCryptFileSystem(const TGUID& key) override;

    // IBusinessModule
    QString GetAuthor() override { return m_author; }
    QString GetCopyright() override { return m_copyright; }
    QString GetHint() override { return m_hint; }
    QString GetModuleName() override { return m_moduleName; }
    void SetModuleName(const QString& name) override { m_moduleName = name; }
    void SetUserInfo(PUserInfo userInfo) override { m_userInfo = userInfo; }
    PUserInfo GetUserInfo() override { return m_userInfo; }
    void RegisterProviders(const TRegProviderMethod& callback) override;
    void UnRegisterProviders(const TRegProviderMethod& callback) override;
    void InitializeDBAliases(const Variant& aliases) override;
    void GetProviders(TStrings* names) override { GetProviderHints(names, nullptr); }
    void GetProcedures(TStrings* names) override { GetProcedureHints(names, nullptr); }
    void GetProviderHints(TStrings* names, TStrings* hints) override;
    void GetProcedureHints(TStrings* names, TStrings* hints) override;
    // An owned TQzProvider of that name, nullptr otherwise.
    TComponent* GetProvider(const QString& name) override;
    TQzAppServerProcedureItem* GetProc(const QString& name) override;
    // False, params untouched, for a missing or disabled procedure; otherwise the procedure's
    // result with the parameters packed back (every kind).
    bool ExecProc(const QString& name, Variant& params, Variant& ownerData) override;
    // False without OnGetURLStream; otherwise the bytes the handler wrote, or the file it named.
    bool GetURLStream(const QString& url, Variant& data) override;
    void ProfileChanged() override;

private:
    void Init();

    QString m_author;
    QString m_copyright;
    QString m_hint;
    QString m_moduleName;
    bool m_oldCreateOrder = false;
    std::unique_ptr<TQzAppServerProcedures> m_procedures;
    std::unique_ptr<TStringList> m_dbConnections;
    PUserInfo m_userInfo = nullptr;
    ServerIntf::IContents* m_contents = nullptr;
    std::shared_ptr<TObjectGuard> m_contentsGuard; // the object behind m_contents
    TRegProviderMethod m_registerCallback;
    TRegProviderMethod m_unregisterCallback;
};

// A component placed in a module tells its owner's IDBConnectionContainer (when it has one).
void RegisterDBConnection(TComponent* connection);
void UnRegisterDBConnection(TComponent* connection);

// A module owned through a shared pointer that frees it the way components are freed.
template <class T, class... Args> std::shared_ptr<T> MakeBusinessModule(Args&&... args) {
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...), TComponentDeleter());
}
