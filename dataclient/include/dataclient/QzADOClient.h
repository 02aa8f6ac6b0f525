#pragma once
// Unit QzADOClient: the client counterpart of the ADO provider. Its rows come from a provider of
// a business module on the server, reached through a connection broker: it asks for the
// provider's recordset, holds it as a disconnected recordset, records the user's changes and
// sends them back. Clones share its recordset and its pending changes.
//
// Opening (with AppServerMode): the cached copy is loaded when AllowBriefcase asks for it; the
// request owner data describes that copy (record count and fields) so that the server sends
// nothing when the copy still matches; the reply owner data brings the provider's settings:
// packet type, updates mode, options (poReadOnly makes the dataset read-only, poAutoRefresh
// re-reads it after every apply), the statement templates, the server's date, time and number
// formats, display labels and the hint.
//
// Changes travel as rows, never as SQL text: ApplyUpdates sends the changed recordset (the
// pending rows with the values they were read with), and the server applies them with its own
// statements or templates, bound values and the weight rule. In umSQLScript mode the dataset
// also keeps, while the user edits, the script the provider's templates give for each change,
// filled with the record's values (ParseSQL): it is what the change count counts and what
// OnScriptChanged shows, a readable account of the pending changes that is never sent.
//
// A refused apply raises the server's message and changes nothing here: the pending rows, their
// counts and the script stay as they were, to be corrected and sent again. Only a successful
// apply commits the rows locally and clears the counts (in every clone too).
//
// Cached copies live in the AppData folder under the unique profile sub-folder of the session:
// <ProviderName>.cds (the whole recordset with its pending changes) and <ProviderName>.emp (its
// empty structure), both in the recordset's binary form.
//
// The broker and the clone source are not owned; the dataset forgets them when they are freed.

#include "dataclient/AppendFromFile.h"
#include "dataclient/QzCDSFields.h"

#include <adokit/QzADODataSet.h>
#include <adokit/QzADOProvider.h>
#include <corelib/QzParams.h>
#include <corelib/StringLists.h>
#include <dataset/AppServer.h>

#include <QChar>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TQzConnectionBroker;

enum class TInspectProviderOption : std::uint8_t { ioNone, ioUpdate, ioDelta };

// Kinds of pending change, as a set of TUpdateKind bits.
using TUpdateKinds = unsigned;
inline constexpr TUpdateKinds UpdateKindBit(TUpdateKind kind) {
    return 1u << unsigned(kind);
}

enum TRefreshFlag : unsigned {
    rfLocal = 0x1, // a refresh is re-opening the dataset: no cached copy is written
    rfServer = 0x2 // a refresh must not use the cached copy
};
using TRefreshFlags = unsigned;

// Pending rows set aside (TQzADOClientDataSet::SetAsidePendingRows): the recordset with its
// changes, what an apply of them sends, and the account of them.
struct TQzPendingRows {
    std::shared_ptr<TADORecordset> Recordset;
    QByteArray ChangePacket;
    int Inserts = 0;
    int Edits = 0;
    int Deletes = 0;
    QString Script;
    bool Empty() const noexcept { return ChangePacket.isEmpty(); }
};

// The change in progress; the numbers are those of a row's update status kind.
enum class TADOChangeKind : std::uint8_t { ckNone = 0, ckEdit = 1, ckInsert = 2, ckDelete = 3 };

class TQzADOClientDataSet : public TCustomQzADODataSet, public IQzIDFieldDataSet {
public:
    using TRemoteEvent = std::function<void(TQzADOClientDataSet& sender, Variant& ownerData)>;
    using TNotifyEvent = std::function<void(TQzADOClientDataSet& sender)>;

    TQzADOClientDataSet();
    ~TQzADOClientDataSet() override;
    QString ClassName() const override { return QStringLiteral("TQzADOClientDataSet"); }

    // Copied into the ADO parameters before every open.
    TQzParams& Params() noexcept { return *m_params; }
    void SetParams(const TParams& params) { m_params->Assign(params); }
    TQzConnectionBroker* RemoteServer() const;
    void SetRemoteServer(TQzConnectionBroker* broker);
    const QString& ProviderName() const noexcept { return m_providerName; }
    void SetProviderName(const QString& name) { m_providerName = name; }
    // Rows come from the server provider; false for a plain ADO dataset or a clone. Turning it
    // on forgets the clone source and the clones.
    bool AppServerMode() const noexcept { return m_appServerMode; }
    void SetAppServerMode(bool value);
    // Kept for the forms that set it; the dataset does not consult it.
    bool BindServerParams() const noexcept { return m_bindServerParams; }
    void SetBindServerParams(bool value) { m_bindServerParams = value; }
    TQzCDSFields& SysFields() noexcept { return m_sysFields; }
    void SetSysFields(const TQzCDSFields& fields) { m_sysFields.Assign(fields); }
    bool AllowBriefcase() const noexcept { return m_allowBriefcase; }
    void SetAllowBriefcase(bool value) { m_allowBriefcase = value; }
    bool DisableStringTrim() const noexcept { return m_disableStringTrim; }
    void SetDisableStringTrim(bool value) { m_disableStringTrim = value; }
    // Ask the provider for the structure without rows.
    bool OnlyStructure() const noexcept { return m_onlyStructure; }
    void SetOnlyStructure(bool value) { m_onlyStructure = value; }

    TRemoteEvent BeforeApplyUpdates, AfterApplyUpdates, BeforeGetParams, AfterGetParams;
    TNotifyEvent OnScriptChanged;

    // What the provider's last reply said (the client's own formats before the first one).
    TInspectProviderOption InspectOption() const noexcept { return m_inspectOption; }
    TQzADOPacketType PacketType() const noexcept { return m_packetType; }
    bool CacheMatch() const noexcept { return m_cacheMatch; }
    int ProviderOptions() const noexcept { return m_providerOptions; }
    TQzADOUpdatesMode UpdatesMode() const noexcept { return m_updatesMode; }
    const TStringList& InsertSQL() const noexcept { return m_insertSQL; }
    const TStringList& UpdateSQL() const noexcept { return m_updateSQL; }
    const TStringList& DeleteSQL() const noexcept { return m_deleteSQL; }
    const QString& ShortDateFormat() const noexcept { return m_shortDateFormat; }
    const QString& ShortTimeFormat() const noexcept { return m_shortTimeFormat; }
    const QString& LongDateFormat() const noexcept { return m_longDateFormat; }
    const QString& LongTimeFormat() const noexcept { return m_longTimeFormat; }
    QChar DecimalSeparator() const noexcept { return m_decimalSeparator; }
    const Variant& DisplayLabels() const noexcept { return m_displayLabels; }
    const QString& Hint() const noexcept { return m_hint; }
    void SetHint(const QString& hint) { m_hint = hint; }
    // Free text of the form; the business-data container stamps the time into it when the last
    // borrower returns the dataset with changes still pending.
    const QString& DesignerData() const noexcept { return m_designerData; }
    void SetDesignerData(const QString& value) { m_designerData = value; }

    // Changes since the last apply.
    int InsertCount() const noexcept { return m_inserts; }
    int EditCount() const noexcept { return m_edits; }
    int DeleteCount() const noexcept { return m_deletes; }
    TADOChangeKind ChangeKind() const noexcept { return m_changeKind; }
    const TStringList& SQLScript() const noexcept { return m_script; }
    // umSQLScript: the script's lines; otherwise inserts + edits + deletes.
    int GetChangeCount() override;
    TUpdateKinds UpdateKinds() const;

    // AppServerMode, a broker and a session on the server.
    bool GetHasAppServer() const;
    std::shared_ptr<IAppServer> GetAppServer() const;
    // The server's provider names, one per line; nothing without a list or a server.
    void GetProviderList(QStringList* list) const;
    // The provider's parameters into Params, between BeforeGetParams and AfterGetParams.
    void FetchParams();
    // Parameters of the server's packed list that Params lacks are added; one whose value is
    // Empty or Null takes the server's data type.
    void BindParams(const Variant& serverParams);

    // Sends the pending changes (see top); MaxErrors as the provider takes it. A dataset with no
    // changes of its own still calls the server when BeforeApplyUpdates gave owner data (the
    // changes of other datasets that travel with this one's apply).
    void ApplyUpdates(int maxErrors);
    // True while ApplyUpdates runs (its events and the notifications of its rows included).
    bool Applying() const noexcept { return m_applying; }
    // The pending changes as the apply sends them; empty when there are none.
    QByteArray ChangePacket() const;
    // The pending changes together with rows set aside (SetAsidePendingRows) as one packet of
    // the same form; empty when there are none.
    QByteArray ChangePacketWith(const std::vector<const TQzPendingRows*>& setAside) const;
    // The server took the pending changes with another dataset's apply: they count as saved, as
    // after an apply of this dataset's own.
    void ChangesApplied();
    // Drops the pending changes, the counts and the script.
    void CancelUpdates();
    // The pending rows as they stand (an edit in progress posted first), set aside while the
    // dataset goes on to show other rows: the dataset is closed and keeps no account of them.
    // Empty (and the dataset left open) when nothing is pending.
    TQzPendingRows SetAsidePendingRows();
    // Shows rows set aside again, with their changes and their account, without asking the
    // server.
    void ShowPendingRows(const TQzPendingRows& rows);
    // Whether the row of `bookmark` is still one of the dataset's (a new row deleted is gone;
    // a deleted row that the server still has is not).
    bool HoldsRow(const TBookmark& bookmark) const;
    // Re-reads the rows from the server, never from the cached copy.
    void RefreshFromServer();
    // This dataset shows the recordset of `source` (AppServerMode off); a client dataset
    // source lends its provider settings and shares its pending changes.
    void CloneCursor(TCustomADODataSet& source, TADOLockType lockType);
    TQzADOClientDataSet* CloneSource() const;
    std::vector<TQzADOClientDataSet*> Clones() const;

    bool IsSysField(const TField* field) const override;
    // IQzIDFieldDataSet
    QString IDFieldName() const override { return m_sysFields.IDFieldName(); }

    // The lines of `source` with "@NAME" replaced by the value of the parameter NAME (names of
    // no parameter stay) and ":FIELD" by the current record's value as a literal, in the
    // provider's formats; appended to `dest`, or to the script when it is nullptr.
    void ParseSQL(const TStrings& source, TStrings* dest);
    QString ParseSQLStr(const QString& text, TStrings* dest);
    TField* FN(const QString& fieldName) const { return FindField(fieldName); }
    int AppendFromFile(const QString& fileName, bool replace);

    // The recordset in a persisted form (pending edits are posted first).
    void SaveRecordsetToFile(const QString& fileName, TPersistFormat format);
    void SaveRecordsetToStream(QIODevice& stream, TPersistFormat format);
    void SaveRecordsetToOleVariant(Variant& dest, TPersistFormat format);
    // A persisted recordset (either form) becomes the dataset's; nothing for a null stream.
    void LoadRecordsetFromFile(const QString& fileName);
    void LoadRecordsetFromStream(QIODevice* stream);
    void LoadRecordsetFromOleVariant(const Variant& data);
    void MarshalRecordset(Variant& data);
    void UnMarshalRecordset(const Variant& data);

    // Cached copies (see top). The name is empty without a server session.
    QString GetBriefcaseFileName() const;
    void MakeEmptyBriefcase();
    void OpenEmptyBriefcase();
    void OpenDefaultBriefcase();
    void SaveDefaultBriefcase();
    void RemoveBriefcaseFiles();

protected:
    // Virtual operations, in their fixed order.
    virtual void DoAfterGetParams(Variant& ownerData);
    virtual void DoBeforeGetParams(Variant& ownerData);
    // Packet protection by the broker's data-packet settings, keyed by the session's key.
    virtual Variant DoEncryptData(const Variant& data);
    virtual Variant DoDecryptData(const Variant& data);
    virtual void UpdateSQLScript();

    void OpenCursor(bool infoQuery) override;
    // Its open may ask an application server and its close keep the records as a briefcase: the
    // records are never read past it.
    bool CanReadDirect() const override { return false; }
    void InternalClose() override;
    void InternalRefresh() override;
    void InternalEdit() override;
    void InternalInsert() override;
    TRecordRef InternalPost() override;
    void InternalDelete() override;
    void InternalCancel() override;
    void DoBeforePost() override;
    void DoAfterPost() override;
    void DoOnNewRecord() override;
    void DoBeforeClose() override;
    void MasterChanged() override;

private:
    bool ProtectionOn() const;
    // The request owner data from the open fields (a cached copy) or from the field definitions.
    Variant RequestOwnerData(bool fromFields) const;
    Variant RequestParams() const;
    void TakeReplyOwnerData(const Variant& ownerData);
    void ApplyDisplayLabels();
    std::shared_ptr<TADORecordset> LoadCachedCopy() const;
    // Shows a recordset without asking the server.
    void ShowRecordset(std::shared_ptr<TADORecordset> recordset);
    QString BriefcaseFolder() const;
    void ClearChanges();
    void ClearChangesWithClones();
    // The count of that kind; nullptr for none.
    int* CountOf(TADOChangeKind kind);
    struct TRecordKey {
        QString field;
        Variant value;
    };
    // The ID system field (else the first field) and its value in the current record.
    TRecordKey CurrentKey() const;
    // Shows `rows` again, as they were before a refresh that failed, on the record of `key`; what
    // keeps them from showing is logged (the refresh's own failure is what the user is told).
    void ShowAgain(std::shared_ptr<TADORecordset> rows, const TRecordKey& key);
    // After a post or delete: the sources up the chain take this dataset's counts and script,
    // and the topmost one re-reads its rows and hands them down to every clone.
    void HandToSource();
    void CloneResync();
    void AddClone(TQzADOClientDataSet* clone);
    void ForgetClones();

    std::unique_ptr<TQzParams> m_params;
    std::shared_ptr<TObjectGuard> m_broker;
    QString m_providerName;
    bool m_appServerMode = true;
    bool m_bindServerParams = true;
    TQzCDSFields m_sysFields{this};
    bool m_allowBriefcase = false;
    bool m_disableStringTrim = false;
    bool m_onlyStructure = false;

    TInspectProviderOption m_inspectOption = TInspectProviderOption::ioNone;
    TQzADOPacketType m_packetType = TQzADOPacketType::ptMarshal;
    bool m_cacheMatch = false;
    int m_providerOptions = 0;
    TQzADOUpdatesMode m_updatesMode = TQzADOUpdatesMode::umDefault;
    TStringList m_insertSQL, m_updateSQL, m_deleteSQL;
    QString m_shortDateFormat, m_shortTimeFormat, m_longDateFormat, m_longTimeFormat;
    QChar m_decimalSeparator;
    Variant m_displayLabels = Variant::Null();
    QString m_designerData;
    QString m_hint;

    int m_inserts = 0;
    int m_edits = 0;
    int m_deletes = 0;
    TADOChangeKind m_changeKind = TADOChangeKind::ckNone;
    TStringList m_script;
    TRefreshFlags m_refreshFlags = 0;
    bool m_opening = false;
    bool m_applying = false;

    std::shared_ptr<TObjectGuard> m_cloneSource;
    std::vector<std::shared_ptr<TObjectGuard>> m_clones;
};
