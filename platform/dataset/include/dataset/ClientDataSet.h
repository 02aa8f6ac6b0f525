#pragma once
// The client dataset: an in-memory table with a change log, indexes, master-detail links,
// nested datasets and cloned cursors, kept in data packets and files, and fed by and applied to
// a provider of an application server.
//
// Changes are logged while LogChanges is on: every post, insert and delete is a step of the log
// (ChangeCount), can be undone (UndoLastChange), reverted per record (RevertRecord), dropped
// (CancelUpdates) or accepted (MergeChangeLog). Delta gives the pending changes as a delta packet
// (row kind, key, original and new values, changed-field mask); ApplyUpdates sends it to the
// provider and reconciles the answer: applied rows are merged, each refused row goes to
// OnReconcileError, whose action decides what becomes of it.
//
// Clones made by CloneCursor share the records and the change log of their source, with a cursor,
// filter and order of their own.

#include "dataset/AppServer.h"
#include "dataset/DBErrors.h"
#include "dataset/DataPacket.h"
#include "dataset/IndexDefs.h"
#include "dataset/Params.h"
#include "dataset/RowDataSet.h"

#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>

enum class TDataPacketFormat : std::uint8_t { dfBinary, dfXML };

class TCustomClientDataSet : public TRowDataSet {
public:
    using TReconcileErrorEvent = std::function<void(TCustomClientDataSet& dataSet, EReconcileError& error,
                                                    TUpdateKind updateKind, TReconcileAction& action)>;
    using TRemoteEvent = std::function<void(TDataSet& dataSet, Variant& ownerData)>;

    TCustomClientDataSet();
    ~TCustomClientDataSet() override;
    QString ClassName() const override { return QStringLiteral("TCustomClientDataSet"); }

    // An empty table with the field definitions (taken from the persistent fields when there
    // are none), opened.
    void CreateDataSet();
    // Drops every record and the change log (an open dataset only).
    void EmptyDataSet();

    // Packets and files. Reading replaces structure, records and change log; a packet that is
    // corrupt or truncated raises EDataPacketError and leaves the dataset as it was.
    TDataPacket DataPacket() const; // records with pending changes and their undo log
    void SetDataPacket(const TDataPacket& packet);
    Variant Data() const; // the packet as a byte array (binary form)
    void SetData(const Variant& data);
    QString XMLData() const;
    void SetXMLData(const QString& xml);
    // Files: either form is read; writing uses `format`, or XML for a name ending ".xml".
    void LoadFromFile(const QString& fileName = QString());
    void SaveToFile(const QString& fileName = QString());
    void SaveToFile(const QString& fileName, TDataPacketFormat format);
    void LoadFromStream(QIODevice& stream);
    void SaveToStream(QIODevice& stream, TDataPacketFormat format = TDataPacketFormat::dfBinary);
    // With a file name, Open loads that file (when it exists) and Close saves to it.
    const QString& FileName() const noexcept { return m_fileName; }
    void SetFileName(const QString& fileName) { m_fileName = fileName; }

    // The change log.
    int ChangeCount() const;
    bool LogChanges() const noexcept;
    void SetLogChanges(bool v);
    TUpdateStatus UpdateStatus() const; // of the current record
    TUpdateStatusSet StatusFilter() const noexcept { return VisibleStates(); }
    void SetStatusFilter(TUpdateStatusSet filter);
    void MergeChangeLog();
    void CancelUpdates();
    // Undoes every change of the current record; false when it has none.
    bool RevertRecord();
    // Undoes the last step of the log; with followChange the cursor goes to the record it
    // concerned. False when the log is empty.
    bool UndoLastChange(bool followChange);
    TDataPacket DeltaPacket() const;
    Variant Delta() const; // Null when nothing is pending

    // Order. IndexFieldNames ("A;B", ascending) or IndexName (one of IndexDefs) chooses the order of
    // the records; neither keeps the order in which they were stored.
    TIndexDefs& IndexDefs() noexcept { return m_indexDefs; }
    const QString& IndexName() const noexcept { return m_indexName; }
    void SetIndexName(const QString& name);
    void SetIndexFieldNames(const QString& names);
    void AddIndex(const QString& name, const QString& fields, TIndexOptions options = 0,
                  const QString& descFields = QString(), const QString& caseInsFields = QString());
    void DeleteIndex(const QString& name);
    QStringList GetIndexNames() const { return m_indexDefs.Names(); }

    // Master-detail: the records whose first fields of the current order (IndexFieldNames, else
    // the master field names) equal the master's MasterFields.
    TDataSource* MasterSource() const { return MasterDataSource(); }
    void SetMasterSource(TDataSource* source) { SetMasterDataSource(source); }
    // A nested dataset: shows the rows of `field` in the parent's current record.
    TDataSetField* DataSetField() const noexcept { return m_dataSetField; }
    void SetDataSetField(TDataSetField* field);

    // Shares the records and change log of `source`. reset: no settings copied; keepSettings:
    // this dataset keeps its own; neither: filter, order, master link and read-only are copied.
    void CloneCursor(TCustomClientDataSet* source, bool reset, bool keepSettings = false);

    // The provider.
    const QString& ProviderName() const noexcept { return m_providerName; }
    void SetProviderName(const QString& name) { m_providerName = name; }
    virtual std::shared_ptr<IAppServer> GetAppServer() const { return m_appServer; }
    void SetAppServer(std::shared_ptr<IAppServer> server) { m_appServer = std::move(server); }
    bool HasAppServer() const { return GetAppServer() != nullptr; }
    TParams& Params() noexcept { return m_params; }
    const QString& CommandText() const noexcept { return m_commandText; }
    void SetCommandText(const QString& text) { m_commandText = text; }
    // Records asked for per request: -1 all, 0 the structure only.
    int PacketRecords() const noexcept { return m_packetRecords; }
    void SetPacketRecords(int count) { m_packetRecords = count; }
    bool FetchOnDemand() const noexcept { return m_fetchOnDemand; }
    void SetFetchOnDemand(bool v) { m_fetchOnDemand = v; }
    // Fetches the next packet of records; answers how many came.
    int GetNextPacket();
    void FetchParams();
    virtual void Execute();
    // Sends the pending changes; answers the number of rows the provider refused.
    int ApplyUpdates(int maxErrors);
    // Settles an error packet: applied rows are merged, refused ones handled by OnReconcileError.
    // True when every refused row was settled (none was skipped, aborted or kept).
    bool Reconcile(const Variant& results);
    virtual Variant DataRequest(const Variant& data);

    TReconcileErrorEvent OnReconcileError;
    TRemoteEvent BeforeGetRecords, AfterGetRecords, BeforeApplyUpdates, AfterApplyUpdates;
    TRemoteEvent BeforeExecute, AfterExecute, BeforeGetParams, AfterGetParams;
    TRemoteEvent BeforeRowRequest, AfterRowRequest;

    Variant GetOldValue(const TField* field) override;
    Variant GetNewValue(const TField* field) override;
    void SetNewValue(TField* field, const Variant& value) override;
    Variant GetCurValue(const TField* field) override;

protected:
    void InternalInitFieldDefs() override;
    void InternalOpen() override;
    void InternalClose() override;
    void InternalEdit() override;
    void InternalInsert() override;
    TRecordRef InternalPost() override;
    void InternalDelete() override;
    void InternalCancel() override;
    void InternalRefresh() override;
    bool GetCanModify() const override;
    TIndexDef OrderIndex() const override;
    bool FetchMore() override;
    std::unique_ptr<TDataSet> CreateNestedDataSet(TDataSetField* field) override;
    void CheckRecordBeforePost() override;
    void NestedParentChanged() override;
    void FlushBeforeClose() override;
    void DataSetFieldDestroyed() override;

    // Provider calls; descendants wrap them (packet protection, parameters).
    virtual Variant DoApplyUpdates(const Variant& delta, int maxErrors, int& errorCount);
    virtual Variant DoGetRecords(int count, int& recsOut, int options, const QString& commandText,
                                 const Variant& params);
    virtual Variant DoRowRequest(const Variant& row, int requestType);
    virtual void DoBeforeGetRecords(Variant& ownerData) {
        if (BeforeGetRecords) BeforeGetRecords(*this, ownerData);
    }
    virtual void DoAfterGetRecords(Variant& ownerData) {
        if (AfterGetRecords) AfterGetRecords(*this, ownerData);
    }
    virtual void DoBeforeApplyUpdates(Variant& ownerData) {
        if (BeforeApplyUpdates) BeforeApplyUpdates(*this, ownerData);
    }
    virtual void DoAfterApplyUpdates(Variant& ownerData) {
        if (AfterApplyUpdates) AfterApplyUpdates(*this, ownerData);
    }
    virtual void DoBeforeExecute(Variant& ownerData) {
        if (BeforeExecute) BeforeExecute(*this, ownerData);
    }
    virtual void DoAfterExecute(Variant& ownerData) {
        if (AfterExecute) AfterExecute(*this, ownerData);
    }
    virtual void DoBeforeGetParams(Variant& ownerData) {
        if (BeforeGetParams) BeforeGetParams(*this, ownerData);
    }
    virtual void DoAfterGetParams(Variant& ownerData) {
        if (AfterGetParams) AfterGetParams(*this, ownerData);
    }
    virtual void DoBeforeRowRequest(Variant& ownerData) {
        if (BeforeRowRequest) BeforeRowRequest(*this, ownerData);
    }
    virtual void DoAfterRowRequest(Variant& ownerData) {
        if (AfterRowRequest) AfterRowRequest(*this, ownerData);
    }
    Variant& OwnerData() noexcept { return m_ownerData; }

private:
    void LoadPacket(TDataPacket&& packet); // one the readers checked: its rows move into the store
    void LoadStore(std::shared_ptr<TRowStore> store);
    // The store of a packet's rows (TRowStore::FromPacket). A read that runs out of memory raises
    // the dataset's error that says so: the system's own names nothing a user can act on.
    std::shared_ptr<TRowStore> StoreOf(const QByteArray& packet) const;
    std::shared_ptr<TRowStore> StoreOf(const Variant& packet) const;
    [[noreturn]] void RaiseOutOfMemory() const;
    void FetchRecords(int count, int options);
    std::shared_ptr<TRowStore> NestedStoreOf(TDataSetField* field);
    void CheckConstraints();
    void ReconcileRow(TStoredRow* row, const TDataPacket& results, const TRowError& error, bool& settled,
                      bool& abort);
    void RequireStore() const;

    std::shared_ptr<TRowStore> m_pendingStore; // what the next Open shows (loaded, created or cloned)
    std::vector<std::shared_ptr<TRowStore>> m_pendingNested; // nested tables of a record being inserted
    TIndexDefs m_indexDefs;
    QString m_indexName;
    TDataSetField* m_dataSetField = nullptr;
    QString m_fileName;
    QString m_providerName;
    std::shared_ptr<IAppServer> m_appServer;
    TParams m_params;
    QString m_commandText;
    int m_packetRecords = -1;
    bool m_fetchOnDemand = true;
    bool m_allFetched = true;
    Variant m_ownerData;
    // While a reconcile handler runs: the server's values of the row in question.
    const TRowError* m_reconcileError = nullptr;
};

class TClientDataSet : public TCustomClientDataSet {
public:
    QString ClassName() const override { return QStringLiteral("TClientDataSet"); }
};
