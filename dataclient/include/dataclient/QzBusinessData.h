#pragma once
// Unit QzDBClient: the business-data container. While active and given a broker, it asks the
// server which providers and procedures the broker's business module publishes (the module tree)
// and makes one object for each kind that BusinessTypes holds: a TQzClientDataSet for a
// data-packet provider, a TQzADOClientDataSet for a recordset provider, a TQzClientAppServerProc
// for a procedure. Each new object takes the server's parameters of its name and those of the
// container's Params that TranslateParams selects; the events of the datasets it makes are routed
// to its own. Forms reach the objects by name, and borrow the datasets as clones: a counted loan
// (QueryDataSet / ReleaseDataSet) closes the dataset when the last borrower returns it.
//
// The objects live from a re-creation to the next DestroyAll: a broker change, Active false, a
// change of BusinessTypes, or a changed BusinessModule noticed by CheckReCreateObjects. A failure
// while reading the tree or making objects keeps what was made so far and raises nothing (it is
// logged, DoObjectsFailed). An object that BeforeAddObject supplies stays its caller's: it is configured and
// listed when of the expected class, never freed by the container.

#include "dataclient/QzClientAppServerProc.h"

#include <corelib/QzParams.h>
#include <dataset/DataSet.h>

#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class TCustomQzBusinessData;
class TQzConnectionBroker;

enum TTranslateParams { tpNone, tpAll, tpGroupName, tpExists, tpFavorities, tpHidden };
enum TQzBusinessType : std::uint8_t { btMIDASProvider, btADOProvider, btServerProcedure };
using TQzBusinessTypes = std::uint8_t;
inline constexpr TQzBusinessTypes BusinessTypeBit(TQzBusinessType type) {
    return TQzBusinessTypes(1u << type);
}
inline constexpr TQzBusinessTypes AllBusinessTypes =
    BusinessTypeBit(btMIDASProvider) | BusinessTypeBit(btADOProvider) | BusinessTypeBit(btServerProcedure);

using TQzBeforeAddBusinessObject = std::function<void(
    TObject* sender, TQzBusinessType type, const QString& objectName, TObject*& component, bool& accept)>;
using TQzAfterAddBusinessObject =
    std::function<void(TObject* sender, TQzBusinessType type, const QString& objectName, TObject* object)>;
using TQzGetServerParamsEvent =
    std::function<void(TObject* sender, TQzBusinessType type, const QString& objectName, TObject* object,
                       TQzParams& params, bool& allowJoin)>;

// A dataset of the form that borrows a container dataset of the provider name Name.
class TQzClonedDataSetItem {
public:
    explicit TQzClonedDataSetItem(TCustomQzBusinessData* container) : m_container(container) {}

    const QString& Name() const noexcept { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    // Not owned; reads nullptr once the dataset is gone.
    TDataSet* DataSet() const;
    void SetDataSet(TDataSet* dataSet);
    // The dataset exists and is open.
    bool Active() const;
    // True: the container clones into DataSet (a counted loan without the container's AutoOpen).
    // False: DataSet closes and, without the container's AutoOpen, the loan is returned.
    void SetActive(bool value);
    bool AutoOpen() const noexcept { return m_autoOpen; }
    // True also activates the item.
    void SetAutoOpen(bool value);

private:
    TCustomQzBusinessData* m_container;
    QString m_name;
    std::shared_ptr<TObjectGuard> m_dataSet;
    bool m_autoOpen = false;
};

class TQzClonedDataSets {
public:
    explicit TQzClonedDataSets(TCustomQzBusinessData* owner) : m_owner(owner) {}

    TCustomQzBusinessData* Owner() const noexcept { return m_owner; }
    TQzClonedDataSetItem* Add();
    int Count() const noexcept { return int(m_items.size()); }
    TQzClonedDataSetItem* Items(int index) const { return m_items.at(std::size_t(index)).get(); }
    void Clear() { m_items.clear(); }
    // Exact, case-sensitive match; nullptr when none.
    TQzClonedDataSetItem* GetItemByName(const QString& name) const;
    TDataSet* GetDataSets(const QString& name) const;
    // Every item's Active set; an item that fails is logged and skipped.
    void OpenAll();
    void CloseAll();
    // Items of the same names, datasets and AutoOpen.
    void Assign(const TQzClonedDataSets& source);

private:
    void SetAllActive(bool value);
    TCustomQzBusinessData* m_owner;
    std::vector<std::unique_ptr<TQzClonedDataSetItem>> m_items;
};

class TCustomQzBusinessData : public TObject {
public:
    TCustomQzBusinessData();
    ~TCustomQzBusinessData() override;
    QString ClassName() const override { return QStringLiteral("TCustomQzBusinessData"); }

    bool Active() const noexcept { return m_active; }
    void SetActive(bool value);
    TQzConnectionBroker* ConnectionBroker() const;
    void SetConnectionBroker(TQzConnectionBroker* broker);
    TQzClonedDataSets& ClonedDataSets() noexcept { return m_cloned; }
    void SetClonedDataSets(const TQzClonedDataSets& value) { m_cloned.Assign(value); }
    TQzParams& Params() noexcept { return m_params; }
    void SetParams(const TParams& value) { m_params.Assign(value); }
    TTranslateParams TranslateParams() const noexcept { return m_translateParams; }
    void SetTranslateParams(TTranslateParams value) { m_translateParams = value; }
    TQzBusinessTypes BusinessTypes() const noexcept { return m_businessTypes; }
    void SetBusinessTypes(TQzBusinessTypes value);
    bool AutoOpen() const noexcept { return m_autoOpen; }
    // True opens every dataset while the broker is connected.
    void SetAutoOpen(bool value);

    TQzBeforeAddBusinessObject BeforeAddObject;
    TQzAfterAddBusinessObject AfterAddObject;
    TAppServerExecProcEvent BeforeExecute, AfterExecute;
    TQzGetServerParamsEvent OnGetServerParams;
    // The events of the datasets the container makes, with the dataset as first argument.
    TDataSet::TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert,
        BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete, AfterDelete,
        BeforeRefresh, AfterRefresh, BeforeScroll, AfterScroll, OnNewRecord, OnCalcFields;
    TDataSet::TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;
    TDataSet::TFilterRecordEvent OnFilterRecord;

    // Without a broker or while inactive everything made goes; otherwise a BusinessModule other
    // than the one the objects were made for makes them again.
    void CheckReCreateObjects();
    void ReCreateObjects();
    void DestroyAll();

    // The objects made, in tree order; names compared ignoring case; nullptr when none.
    int DataSetCount() const noexcept { return int(m_dataSets.size()); }
    int ProcCount() const noexcept { return int(m_procs.size()); }
    TDataSet* GetDataSetOfName(const QString& name) const;
    TCustomQzClientAppServerProc* GetProcOfName(const QString& name) const;
    // By position (0 to 255 and below the count), nullptr otherwise.
    TDataSet* GetDataSetOfIndex(int index) const;
    TCustomQzClientAppServerProc* GetProcOfIndex(int index) const;

    // Each acts on the dataset of that name and returns it; nullptr when there is none.
    TDataSet* Open(const QString& name);
    TDataSet* Close(const QString& name);
    TDataSet* Refresh(const QString& name);
    TDataSet* Append(const QString& name);
    TDataSet* Insert(const QString& name);
    TDataSet* Edit(const QString& name);
    TDataSet* Delete(const QString& name);
    TDataSet* Post(const QString& name);
    TDataSet* First(const QString& name);
    TDataSet* Last(const QString& name);
    TDataSet* Prior(const QString& name);
    TDataSet* Next(const QString& name);
    bool Bof(const QString& name) const;
    bool Eof(const QString& name) const;
    // The dataset when its Locate succeeds; nullptr on failure or error.
    TDataSet* Locate(const QString& name, const QString& keyFields, const Variant& keyValues,
                     TLocateOptions options);
    TDataSet* LocateRecord(const QString& name, const QString& keyFields, const Variant& keyValues) {
        return Locate(name, keyFields, keyValues, 0);
    }
    // The dataset's field (a missing field raises the dataset's error); nullptr without a dataset.
    TField* FN(const QString& name, const QString& fieldName) const;
    // The dataset when in edit or insert state.
    TDataSet* InEditMode(const QString& name) const;
    void OpenAll();
    void CloseAll();
    void RefreshAll();
    void ApplyUpdates(const QString& name);
    void CancelUpdates(const QString& name);
    // Every open dataset made, in list order.
    void ApplyUpdatesAll();
    void CancelUpdatesAll();
    bool ExecProc(const QString& name);
    bool IsDataModified(const QString& name) const;
    bool IsModified() const;

    // Target clones the dataset of that name (opened first when closed): a client dataset from a
    // TQzClientDataSet, an ADO dataset from a TQzADOClientDataSet. False otherwise.
    bool CloneTo(const QString& name, TDataSet* target);
    // CloneTo, counted as a loan of the name when it succeeds.
    bool QueryDataSet(const QString& name, TDataSet* target);
    // Returns one loan: false when the name has none. At the last return an ADO dataset with
    // pending changes is stamped with the time in DesignerData, and with closeIt the dataset closes.
    bool ReleaseDataSet(const QString& name, bool closeIt);
    // The loans of a name, 0 when none.
    int UseCount(const QString& name) const;

protected:
    virtual bool DoBeforeAddBusinessObject(TQzBusinessType type, const QString& name, TObject*& component);
    // The server's parameters and the translated container parameters, then AfterAddObject.
    virtual void DoAfterAddBusinessObject(TQzBusinessType type, const QString& name, TObject* component);
    virtual void DoCheckClonedDataSet(const QString& name, TDataSet* dataSet);
    // The walk over the module's objects failed (called while the error is being handled); what
    // was made stays. Logged here.
    virtual void DoObjectsFailed(const QString& module, const std::exception& error);
    virtual void DoBeforeExecProc(TObject* sender, const QString& procName, TParams& params,
                                  Variant& ownerData);
    virtual void DoAfterExecProc(TObject* sender, const QString& procName, TParams& params,
                                 Variant& ownerData);
    // Routes every event of a dataset the container made to the container's event of its name.
    void AssignDataSetEvents(TDataSet& dataSet);

private:
    struct TMade {
        QString name;
        TObject* object;
        std::unique_ptr<TObject> owned; // null for an object a handler supplied
    };
    void AddProvider(TQzBusinessType type, const QString& name, const QString& hint);
    void AddProcedure(const QString& name);
    void TranslateInto(TQzParams& target, const QString& objectName) const;
    static TObject* Find(const std::vector<TMade>& list, const QString& name);
    TDataSet* Named(const QString& name) const;
    TDataSet* Act(const QString& name, void (TDataSet::*operation)());

    bool m_active = false;
    std::shared_ptr<TObjectGuard> m_broker;
    TQzClonedDataSets m_cloned{this};
    TQzParams m_params{this};
    TTranslateParams m_translateParams = tpGroupName;
    TQzBusinessTypes m_businessTypes = AllBusinessTypes;
    bool m_autoOpen = false;
    std::vector<TMade> m_dataSets;
    std::vector<TMade> m_procs;
    std::vector<std::pair<QString, int>> m_useCounts;
    QString m_createdFor;
};

class TQzBusinessData : public TCustomQzBusinessData {
public:
    QString ClassName() const override { return QStringLiteral("TQzBusinessData"); }
};
