#pragma once
// Unit QzDBClient: the remote client dataset. A client dataset whose application server is the
// session's connection broker: through it the dataset reaches the providers of the business
// modules on the server, and around the provider calls it adds what every client dataset of the
// system needs:
//
// - Packet protection. While the broker's description asks for cipher or compression of data
//   packets, what the dataset sends is protected and what it receives is unprotected with the
//   session's random key (the server does the same on its side):
//       DataRequest      data sent protected, answer unprotected
//       DoApplyUpdates   delta sent protected, error packet unprotected
//       DoGetRecords     data packet unprotected
//       DoRowRequest     row sent protected, answer unprotected
//   Execute, parameter requests and owner data travel as they are.
// - Cached copies per user (briefcase files) in the AppData folder of the client settings, in the
//   sub-folder of the session's profile (GetUniqueProfileSubDir): "<provider>.cds" holds the
//   records and pending changes, written at every close with AllowBriefcase; "<provider>.emp"
//   holds the empty structure, written at every on-line open with AllowBriefcase (the open
//   first fetches the structure alone, saves it, then opens again for the records). An open of
//   a loaded copy keeps what it loaded, and the close of the structure step writes nothing. A
//   dataset closed off line writes its copy where it last read or wrote one on line.
// - System fields (SysFields): a new GUID in the key field of every new record (GUIDKey), the
//   session user's ID and weight stamped into every posted record.
// - A TQzParams parameter list that replaces the platform's parameters for every request.
// - Refused rows of an apply routed to OnReconcileError, else to a reconcile error handler.
// - Posting: a key violation goes to OnKeyViolation and is shown as a warning unless the event
//   clears the show flag; the record stays in edit state. Every other error reaches the caller.
// - An apply whose call fails raises and keeps every change; a row the server refused stays in
//   the change log (unless the reconcile action settles it).
//
// The dataset refers to its broker and its reconcile handler without owning them; either may go
// first (the reference then reads nullptr).

#include "dataclient/AppendFromFile.h"
#include "dataclient/QzCDSFields.h"

#include <corelib/DBClientIntf.h>
#include <corelib/QzParams.h>
#include <coreui/QzRecErrHandler.h>
#include <dataset/ClientDataSet.h>
#include <variant/Guid.h>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TCustomProvider;
class TQzConnectionBroker;

class TCustomQzClientDataSet : public TCustomClientDataSet, public IDataSet, public IQzIDFieldDataSet {
public:
    using TKeyViolationEvent = std::function<void(TDataSet& dataSet, QString& text, bool& canShowMessage)>;
    using TNotifyEvent = std::function<void(TObject* sender)>;

    TCustomQzClientDataSet();
    ~TCustomQzClientDataSet() override;
    QString ClassName() const override { return QStringLiteral("TCustomQzClientDataSet"); }

    // The parameters sent with every open and execute (the platform's list takes them first).
    TQzParams& Params() noexcept { return m_qzParams; }
    void SetParams(const TParams& value);
    // The parameters in their wire form (every parameter type); writing unpacks into them.
    Variant GetOleParams() const;
    void SetOleParams(const Variant& value);

    TQzConnectionBroker* RemoteServer() const;
    void SetRemoteServer(TQzConnectionBroker* broker);
    // A broker is set and it has a session object.
    bool GetHasAppServer() const;
    // The broker's provider calls while it has a session object, else the dataset's own (a
    // local provider, or nothing).
    std::shared_ptr<IAppServer> GetAppServer() const override;
    // Serves ProviderName from `provider` of the caller's own (it must outlive the dataset's
    // use of it); nullptr drops it. A broker with a session object goes first.
    void SetLocalProvider(TCustomProvider* provider);

    TQzCDSFields& SysFields() noexcept { return m_sysFields; }
    const TQzCDSFields& SysFields() const noexcept { return m_sysFields; }
    void SetSysFields(const TQzCDSFields& value) { m_sysFields.Assign(value); }

    bool AllowAutoOpen() const noexcept { return m_allowAutoOpen; }
    void SetAllowAutoOpen(bool value) { m_allowAutoOpen = value; }
    bool AllowBriefcase() const noexcept { return m_allowBriefcase; }
    void SetAllowBriefcase(bool value) { m_allowBriefcase = value; }

    TReconcileErrorHandler* ReconcileHandler() const { return m_reconcileHandler.data(); }
    void SetReconcileHandler(TReconcileErrorHandler* handler) { m_reconcileHandler = handler; }
    // The widget that owns the dataset's dialogs (the reconcile dialog's owner).
    QObject* DialogOwner() const { return m_dialogOwner.data(); }
    void SetDialogOwner(QObject* owner) { m_dialogOwner = owner; }

    // Shown by the business-data container; taken from the server's module tree.
    const QString& Hint() const noexcept { return m_hint; }
    void SetHint(const QString& hint) { m_hint = hint; }

    // Hides the platform's event: the platform's one is the dataset's DoReconcileError.
    TReconcileErrorEvent OnReconcileError;
    TKeyViolationEvent OnKeyViolation;
    TNotifyEvent OnBeforeServerConnect, OnAfterServerConnect, OnBeforeServerDisconnect,
        OnAfterServerDisconnect;

    // After the dataset's properties are set: the platform's parameters take Params, and with
    // AllowAutoOpen the empty-structure copy is opened.
    void Loaded();

    // The names of the server's providers appended to `list` (nothing for nullptr or offline).
    void GetProviderList(QStringList* list);
    TField* FN(const QString& fieldName) const { return FindField(fieldName); }
    int AppendFromFile(const QString& fileName, bool replace);

    void Post() override;
    void Execute() override;
    Variant DataRequest(const Variant& data) override;

    // Cached copies (see top). The name is empty while the broker has no session object, and
    // for a provider name that is not a plain file name.
    QString GetBriefcaseFileName() const;
    void MakeEmptyBriefcase();
    void OpenEmptyBriefcase();
    void OpenDefaultBriefcase();
    void SaveDefaultBriefcase();

    // The provider side of the parameters: PSGetParams is Params; PSSetParams with parameters
    // replaces Params and closes the dataset; PSReset goes to the first record of an open one.
    TParams* PSGetParams() { return &m_qzParams; }
    void PSSetParams(const TParams& params);
    void PSReset();

    // IDataSet
    Variant GetParams() override { return GetOleParams(); }
    int GetChangeCount() override { return ChangeCount(); }
    bool InEditMode() override;
    bool LocateRecord(const QString& keyFields, const Variant& keyValues) override;
    void CloneRecord() override;
    // Appends a copy of record `recNo` (0: the current one) and posts it. Fields of types
    // ftUnknown and ftDataSet, the three system fields, fields named in `exclude` (text items,
    // exact case) and null values are not copied. Without `stayOnNew` the cursor returns to the
    // copied record's number.
    void CloneRecordEx(const std::vector<Variant>& exclude, int recNo, bool stayOnNew) override;
    void SetCommand(const QString& commandText, int commandType) override;

    // IQzIDFieldDataSet
    QString IDFieldName() const override { return m_sysFields.IDFieldName(); }

    // Each calls the event of its name; the dataset does not call them itself.
    virtual void DoBeforeConnect();
    virtual void DoAfterConnect();
    virtual void DoBeforeDisconnect();
    virtual void DoAfterDisconnect();

protected:
    // Packet protection with the broker's settings and the session's key; nothing without one.
    virtual Variant DoEncryptData(const Variant& data);
    virtual Variant DoDecryptData(const Variant& data);
    bool ProtectionOn() const;
    virtual void DoReconcileError(TCustomClientDataSet& dataSet, EReconcileError& error,
                                  TUpdateKind updateKind, TReconcileAction& action);

    void OpenCursor(bool infoQuery) override;
    void DoBeforeOpen() override;
    void DoAfterOpen() override;
    void DoBeforeClose() override;
    void DoBeforePost() override;
    void DoOnNewRecord() override;
    void DoAfterGetParams(Variant& ownerData) override;
    Variant DoApplyUpdates(const Variant& delta, int maxErrors, int& errorCount) override;
    Variant DoGetRecords(int count, int& recsOut, int options, const QString& commandText,
                         const Variant& params) override;
    Variant DoRowRequest(const Variant& row, int requestType) override;

private:
    // The folder of the cached copies (AppData + the profile's sub-folder), empty offline.
    QString BriefcaseFolder() const;
    TQzParams m_qzParams;
    TQzCDSFields m_sysFields{this};
    std::shared_ptr<TObjectGuard> m_remoteServer;
    std::shared_ptr<IAppServer> m_localServer;
    QPointer<TReconcileErrorHandler> m_reconcileHandler;
    QPointer<QObject> m_dialogOwner;
    bool m_allowAutoOpen = false;
    bool m_allowBriefcase = false;
    QString m_hint;
    // The two-step opening: the structure step runs, the re-open runs, PacketRecords before it.
    bool m_structureStep = false;
    bool m_reopenStep = false;
    int m_savedPacketRecords = -1;
    // Records came from the server during the open in progress.
    bool m_fetchedInOpen = false;
    // The last cached-copy name of an on-line session, so that a close off line still saves.
    QString m_lastBriefcaseName;
};

class TQzClientDataSet : public TCustomQzClientDataSet {
public:
    QString ClassName() const override { return QStringLiteral("TQzClientDataSet"); }
};
