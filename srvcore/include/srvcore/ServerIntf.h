#pragma once
// Unit ServerIntf: the contracts between the application server, the business modules it loads
// for each client session, the security store, the catalog store and the server script engine.
//
// Interfaces are found with dynamic_cast (or QueryInterface of the module object, which also
// asks the components a module owns); each keeps its fixed GUID as IID and its methods in slot
// order. String-list arguments that the caller may leave out are pointers (nullptr: none).
//
// Identity: the session object owns the TUserInfo of its logged-in user; modules keep only the
// pointer and never take a user, weight or right from what a client sent.

#include <catalog/QzContents.h>
#include <corelib/BusinessModuleLibrary.h>
#include <corelib/ConsoleIntf.h>
#include <corelib/StringLists.h>

#include <variant/Guid.h>
#include <variant/TObject.h>
#include <variant/Variant.h>

#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>

class TComponent;
class TCustomProvider;
class TQzAppServerProcedureItem;

// The session's user, as the session object keeps it.
struct TUserInfo {
    TGUID UserID;
    TGUID RoleID;
    TGUID EnterpriseID;
    QString UserName;
    QString RoleName;
    QString EnterpriseName;
    qint32 Weight = 0;   // the weight rule of the providers
    QString ConnectName; // "CT_CONSOLE" ...
    QString UserHint;
};

enum class TSecurityType { stEnterprise, stRole, stAction, stUser, stCounter, stNumerator, stContents };

// The callback through which a module hands one provider to the session.
using TRegProviderMethod = std::function<void(TCustomProvider* provider)>;

// The provider container of the platform: where a provider made after registration registers
// itself.
class IProviderContainer : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{EEE9FFD4-752F-11D4-80DD-00C04F6BB88C}");

    virtual void RegisterProvider(TCustomProvider* provider) = 0;
    virtual void UnRegisterProvider(TCustomProvider* provider) = 0;
};

class IBusinessModule : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{A395A59E-419D-48A1-AD9B-FFDEBD49F195}");

    virtual QString GetAuthor() = 0;
    virtual QString GetCopyright() = 0;
    virtual QString GetHint() = 0;
    virtual QString GetModuleName() = 0;
    virtual void SetModuleName(const QString& name) = 0;
    virtual void SetUserInfo(PUserInfo userInfo) = 0;
    virtual PUserInfo GetUserInfo() = 0; // nullptr before SetUserInfo
    virtual void RegisterProviders(const TRegProviderMethod& callback) = 0;
    virtual void UnRegisterProviders(const TRegProviderMethod& callback) = 0;
    // Texts "alias=ini section".
    virtual void InitializeDBAliases(const Variant& aliases) = 0;
    virtual void GetProviders(TStrings* names) = 0;
    virtual void GetProcedures(TStrings* names) = 0;
    virtual void GetProviderHints(TStrings* names, TStrings* hints) = 0;
    virtual void GetProcedureHints(TStrings* names, TStrings* hints) = 0;
    virtual TComponent* GetProvider(const QString& name) = 0;
    virtual TQzAppServerProcedureItem* GetProc(const QString& name) = 0;
    // `params` in the platform's packed parameter form.
    virtual bool ExecProc(const QString& name, Variant& params, Variant& ownerData) = 0;
    virtual bool GetURLStream(const QString& url, Variant& data) = 0;
    virtual void ProfileChanged() = 0;
};

class ISecurity : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{BABF548C-18AB-4307-9325-EAEBD558D8CA}");

    virtual bool CheckUser(const QString& userName, const QString& password, TGUID& userID, int& weight,
                           Variant& profile, QString& errorText, QString& hint) = 0;
    virtual bool ChangePassword(const TGUID& userID, const QString& oldPassword, const QString& newPassword,
                                QString& errorText) = 0;
    virtual bool IsAdmin(const TGUID& userID) = 0;
    virtual void GetUserList(TStrings* list) = 0;
    virtual Variant GetProfile(const TGUID& userID) = 0;
    virtual bool EditSecurityObject(TSecurityType type, const TGUID& id, const QString& name,
                                    Variant& data) = 0;
    virtual bool DeleteSecurityObject(TSecurityType type, const TGUID& id) = 0;
    virtual int CheckSecurityObject(TSecurityType type, const QString& name, Variant& data) = 0;
    virtual Variant GetSecurityData(TSecurityType type, int subtype) = 0;
    virtual bool SetSecurityData(TSecurityType type, int subtype, const Variant& data) = 0;
};

namespace ServerIntf {

// The catalog store of the server (not the console's catalog services of ContentsIntf).
class IContents : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{0E950C5F-8AC7-4933-857A-DCB92EAD808F}");

    virtual void GetAllowedContentList(TStrings* list, bool flag) = 0;
    virtual bool GetContents(TQzContentsType kind, PUserInfo userInfo, const QString& fileName,
                             TStrings* list, int direct, Variant& data, QIODevice* templ, bool flag,
                             bool design) = 0;
    virtual bool SaveContents(const TGUID& roleID, const QString& fileName, QIODevice* contents,
                              QIODevice* templ) = 0;
    virtual bool DeleteContents(const TGUID& roleID, const QString& fileName) = 0;
    virtual int IsSVRAvailable(const QString& fileName, TQzContentsType kind) = 0;
    virtual bool IsSVRDesignAvailable(const QString& fileName, TQzContentsType kind) = 0;
    // A new catalog owned by the caller, or nullptr.
    virtual std::unique_ptr<TCustomQzContents> CreateNativeContents(const QString& fileName,
                                                                    TQzContentsType kind) = 0;
    virtual Variant GetContentsData(const QString& fileName, TQzContentsType kind) = 0;
    virtual bool SetContentsData(const QString& fileName, const Variant& data) = 0;
};

} // namespace ServerIntf

class INumerator : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{3BA36CD6-03C8-401D-993A-6861731402BF}");

    virtual QString NextNumerator(const QString& code) = 0;
    virtual void GetNumeratorList(TStrings* list) = 0;
    virtual bool DeleteNumerator(TSecurityType type, const QString& code) = 0;
    virtual bool EditNumerator(TSecurityType type, const QString& code, const QString& secondText,
                               Variant& data) = 0;
    virtual Variant GetNumeratorData(TSecurityType type) = 0;
    virtual bool SetNumeratorData(TSecurityType type, const Variant& data) = 0;
};

class IMessenger : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{97B63BE1-61D1-426D-A873-711D948D2955}");

    virtual TGUID SendData(const TGUID& userID, const QString& recipientName, const QString& subject,
                           int flags, const Variant& ownerData) = 0;
    virtual TGUID SendData2(const TGUID& userID, const TGUID& recipientID, const QString& subject, int flags,
                            const Variant& ownerData) = 0;
    virtual int GetData(const TGUID& userID, QString& subject, QString& transmitter, double& time, int& flags,
                        Variant& ownerData, bool canRemove) = 0;
    virtual bool RemoveData(const TGUID& messageID) = 0;
};

class IDBConnectionContainer : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{31DBCF20-42F8-41F9-8E1C-62B4D6A3779B}");

    virtual void RegisterDBConnection(TComponent* connection) = 0;
    virtual void UnRegisterDBConnection(TComponent* connection) = 0;
};

class IContentsSupport : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{2ACA3E74-F8E9-4BA1-88F6-681D72EFCD31}");

    // Hands a module the object that serves the catalog store (nullptr: none).
    virtual void Initialize(TObject* contents) = 0;
};

// Implemented by the session object of the server.
class IRemoteDataModule : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{2C8B8C1B-5F68-41A9-9541-8B99EC338310}");

    virtual PUserInfo GetUserInfo() = 0;
};

// The object of the server script engine.
class IScripter : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{EE8B97D8-5849-4F3D-B74B-2BE3846CDCDB}");

    virtual QString GetLanguage() = 0;
    virtual void SetLanguage(const QString& language) = 0;
    virtual QString GetModuleClassName() = 0;
    // Never called by the server; the engine answers its script's file name.
    virtual QString GetScriptFileName() = 0;
    // The module the script built, or nullptr.
    virtual TComponent* GetModule() = 0;
    virtual void LoadScriptFile(const QString& fileName) = 0;
    virtual void Stop() = 0;
    virtual void SetCryptFileSystem(const TGUID& key) = 0;
};
