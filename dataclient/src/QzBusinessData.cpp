/*
 * Turns the tree of a business module, read through the connection broker, into a set of datasets
 * and procedure callers that are then reached by name or index. A change of broker, active flag or
 * business types leads to CheckReCreateObjects, which tears the set down or rebuilds it. While
 * building, an entry passes a veto hook, is configured, takes its parameters from the server and
 * then from the container, and may be opened. Other datasets borrow these through CloneTo, either
 * directly or under a use count kept per name. Borrowers have to let go before the sources are
 * destroyed, an order DestroyAll keeps.
 */
#include "dataclient/QzBusinessData.h"

#include "SessionLists.h"
#include "dataclient/QzADOClient.h"
#include "dataclient/QzClientDataSet.h"
#include "dataclient/QzDBClient.h"

#include <corelib/QzAppServerTree.h>

#include <QBuffer>
#include <QDateTime>
#include <algorithm>

namespace {

// Object lookups in the container ignore case through this, so "Orders" and "ORDERS" reach the
// same object. Borrowed items and use counts compare with == instead and are case-sensitive.
bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The parameter list of an object the container configures, nullptr for any other class.
TQzParams* ParamsOf(TObject* object) {
    if (auto* cds = dynamic_cast<TCustomQzClientDataSet*>(object)) return &cds->Params();
    if (auto* ado = dynamic_cast<TQzADOClientDataSet*>(object)) return &ado->Params();
    if (auto* proc = dynamic_cast<TCustomQzClientAppServerProc*>(object)) return &proc->Params();
    return nullptr;
}

// Decides which container parameters TranslateInto hands to one object. tpAll and tpExists both
// select everything here; they differ later, when the target lacks the parameter. tpGroupName
// needs an exact, case-sensitive match between the parameter's group and the object's name.
bool Selected(TTranslateParams mode, const TQzParam& param, const QString& objectName) {
    switch (mode) {
    case tpNone:
        return false;
    case tpAll:
    case tpExists:
        return true;
    case tpGroupName:
        return param.GroupName() == objectName;
    case tpFavorities:
        return (param.Options() & poFavorities) != 0;
    case tpHidden:
        return (param.Options() & poHidden) != 0;
    }
    return false;
}

} // namespace

// --- Cloned datasets.

TDataSet* TQzClonedDataSetItem::DataSet() const {
    // The item holds a guard rather than the dataset itself, so the pointer is read afresh on each
    // call and callers have to expect nullptr, both when no dataset was set and when the guard's
    // object is null.
    return m_dataSet ? dynamic_cast<TDataSet*>(m_dataSet->object.load()) : nullptr;
}

void TQzClonedDataSetItem::SetDataSet(TDataSet* dataSet) {
    m_dataSet = dataSet ? dataSet->Guard() : nullptr;
}

bool TQzClonedDataSetItem::Active() const {
    TDataSet* dataSet = DataSet();
    return dataSet && dataSet->Active();
}

// Opening borrows from the container's dataset of the same name. With the container on auto-open
// the clone is not counted; otherwise QueryDataSet adds a use that closing gives back. The two
// sides only balance if the container's auto-open setting is the same at opening and at closing.
// Without a dataset this does nothing.
void TQzClonedDataSetItem::SetActive(bool value) {
    TDataSet* dataSet = DataSet();
    if (!dataSet) return;
    if (value) {
        if (m_container->AutoOpen())
            m_container->CloneTo(m_name, dataSet);
        else
            m_container->QueryDataSet(m_name, dataSet);
    } else {
        // The borrower closes before the use is released, because the last release also closes the
        // source it was cloned from.
        dataSet->Close();
        if (!m_container->AutoOpen()) m_container->ReleaseDataSet(m_name, true);
    }
}

// Setting true borrows at once, so the name and the dataset have to be set first. If the source
// does not exist yet the attempt has no effect, and DoCheckClonedDataSet repeats it when the
// source is added.
void TQzClonedDataSetItem::SetAutoOpen(bool value) {
    m_autoOpen = value;
    if (value) SetActive(true);
}

// Items are held by unique_ptr, so the returned pointer stays valid while the list grows. Assign
// clears the list and ends the life of the items in it.
TQzClonedDataSetItem* TQzClonedDataSets::Add() {
    m_items.push_back(std::make_unique<TQzClonedDataSetItem>(m_owner));
    return m_items.back().get();
}

// Case-sensitive, and the first of several items with the same name wins.
TQzClonedDataSetItem* TQzClonedDataSets::GetItemByName(const QString& name) const {
    for (const auto& item : m_items)
        if (item->Name() == name) return item.get();
    return nullptr;
}

TDataSet* TQzClonedDataSets::GetDataSets(const QString& name) const {
    TQzClonedDataSetItem* item = GetItemByName(name);
    return item ? item->DataSet() : nullptr;
}

void TQzClonedDataSets::SetAllActive(bool value) {
    for (const auto& item : m_items) {
        // Failures are caught per item, so one dataset that cannot be opened or closed does not
        // keep the rest from their turn.
        try {
            item->SetActive(value);
        } catch (const std::exception& e) {
            qWarning("Borrowed dataset %s: %s", qUtf8Printable(item->Name()), qUtf8Printable(FailureText(e)));
        }
    }
}

void TQzClonedDataSets::OpenAll() {
    SetAllActive(true);
}

void TQzClonedDataSets::CloseAll() {
    SetAllActive(false);
}

void TQzClonedDataSets::Assign(const TQzClonedDataSets& source) {
    // Without this check, assigning a list to itself would clear the source before it is copied.
    if (&source == this) return;
    m_items.clear();
    for (const auto& from : source.m_items) {
        TQzClonedDataSetItem* item = Add();
        item->SetName(from->Name());
        item->SetDataSet(from->DataSet());
        // Comes last because a true value clones immediately, using the name and dataset set just
        // above.
        item->SetAutoOpen(from->AutoOpen());
    }
}

// --- The container.

TCustomQzBusinessData::TCustomQzBusinessData() = default;

// Torn down in the body, while the members still exist: deactivating the borrowed items calls back
// into this container for its auto-open flag, use counts and datasets.
TCustomQzBusinessData::~TCustomQzBusinessData() {
    DestroyAll();
}

TQzConnectionBroker* TCustomQzBusinessData::ConnectionBroker() const {
    return m_broker ? dynamic_cast<TQzConnectionBroker*>(m_broker->object.load()) : nullptr;
}

// The broker is held through its guard and not owned. The check that follows rebuilds only if the
// new broker's module differs from the one the objects were created for; a null broker destroys
// them.
void TCustomQzBusinessData::SetConnectionBroker(TQzConnectionBroker* broker) {
    m_broker = broker ? broker->Guard() : nullptr;
    CheckReCreateObjects();
}

void TCustomQzBusinessData::SetActive(bool value) {
    if (value == m_active) return;
    m_active = value;
    CheckReCreateObjects();
}

void TCustomQzBusinessData::SetBusinessTypes(TQzBusinessTypes value) {
    if (value == m_businessTypes) return;
    m_businessTypes = value;
    // Made again for the new kinds, even for the same module.
    DestroyAll();
    CheckReCreateObjects();
}

// Turning it on also opens the datasets that already exist, provided the broker is connected.
// Turning it off closes nothing and only affects datasets and borrowers handled later.
void TCustomQzBusinessData::SetAutoOpen(bool value) {
    m_autoOpen = value;
    TQzConnectionBroker* broker = ConnectionBroker();
    if (value && broker && broker->GetConnected()) OpenAll();
}

// Compares the broker's module with the one last built for, so repeated calls for the same module
// cost nothing. After DestroyAll the remembered module is empty, which makes any named module
// count as a change.
void TCustomQzBusinessData::CheckReCreateObjects() {
    TQzConnectionBroker* broker = ConnectionBroker();
    if (!broker || !m_active)
        DestroyAll();
    else if (broker->BusinessModule() != m_createdFor)
        ReCreateObjects();
}

void TCustomQzBusinessData::DestroyAll() {
    // Forgetting the module lets a later check build again, even for the same one.
    m_createdFor.clear();
    // Borrowers go first: their cursors come from the datasets destroyed below, and releasing a
    // counted use looks the source up by name, so it still has to be in the list. Exceptions are
    // logged here because the destructor runs this too.
    for (int i = 0; i < m_cloned.Count(); ++i) {
        try {
            m_cloned.Items(i)->SetActive(false);
        } catch (const std::exception& e) {
            qWarning("Borrowed dataset %s: %s", qUtf8Printable(m_cloned.Items(i)->Name()),
                     qUtf8Printable(FailureText(e)));
        }
    }
    // Objects go one at a time from the back, the reverse of the order they were added. Only those
    // made here are deleted; for a component supplied by a BeforeAddObject handler the entry's
    // owner is empty and just the reference is dropped.
    while (!m_dataSets.empty())
        m_dataSets.pop_back();
    while (!m_procs.empty())
        m_procs.pop_back();
}

// Reads the module tree and adds an object for each accepted entry. With no broker, no connection
// or no module name it leaves the container empty and m_createdFor cleared, so the next check
// tries again.
void TCustomQzBusinessData::ReCreateObjects() {
    DestroyAll();
    TQzConnectionBroker* broker = ConnectionBroker();
    if (!broker || !broker->GetConnected() || broker->BusinessModule().isEmpty()) return;
    const QString module = broker->BusinessModule();
    // Recorded before the work starts. If loading fails or the module is not in the tree, further
    // checks for the same module do not repeat the attempt until DestroyAll clears the name.
    m_createdFor = module;
    try {
        // The buffer reads from this array without copying it, so the array has to outlive the
        // stream.
        QByteArray data = broker->GetBusinessTree().Bytes();
        QBuffer stream(&data);
        stream.open(QIODevice::ReadOnly);
        TQzAppServerModuleTree tree;
        tree.LoadFromStream(stream);
        // Modules are the top-level siblings of the tree. The walk ends at the first exact match,
        // or with null when the siblings run out or one is not a text node.
        auto* moduleNode = dynamic_cast<TQzTextNode*>(tree.GetFirst());
        while (moduleNode && moduleNode->GetText() != module)
            moduleNode = dynamic_cast<TQzTextNode*>(moduleNode->GetNextSibling());
        if (!moduleNode) return;
        for (TCustomQzNode* child = moduleNode->GetFirstChild(); child; child = child->GetNextSibling()) {
            auto* item = dynamic_cast<TQzAppServerModuleItemNode*>(child);
            if (!item) continue;
            // A provider is added only if its packet kind and the matching bit in m_businessTypes
            // agree: data packets become client datasets, recordsets become ADO datasets. Other
            // provider types and other node types are passed over.
            if (item->NodeType() == TQzAppServerTreeNodeType::ntProvider) {
                if (item->ProviderType() == TQzAppServerProviderType::ptDataPacket &&
                    (m_businessTypes & BusinessTypeBit(btMIDASProvider)))
                    AddProvider(btMIDASProvider, item->GetText(), item->Hint());
                else if (item->ProviderType() == TQzAppServerProviderType::ptRecordset &&
                         (m_businessTypes & BusinessTypeBit(btADOProvider)))
                    AddProvider(btADOProvider, item->GetText(), item->Hint());
            } else if (item->NodeType() == TQzAppServerTreeNodeType::ntProcedure &&
                       (m_businessTypes & BusinessTypeBit(btServerProcedure))) {
                AddProcedure(item->GetText());
            }
        }
    } catch (const std::exception& e) {
        // One failure ends the loop, so later entries are not added, but objects already in the
        // lists stay there and remain usable.
        DoObjectsFailed(module, e);
    }
}

void TCustomQzBusinessData::DoObjectsFailed(const QString& module, const std::exception& error) {
    qWarning("The objects of the business module %s: %s", qUtf8Printable(module),
             qUtf8Printable(FailureText(error)));
}

// A BeforeAddObject handler may refuse the entry or supply its own component. The order matters:
// the dataset is bound to its provider, listed, given its parameters, opened, and only then
// offered to borrowers.
void TCustomQzBusinessData::AddProvider(TQzBusinessType type, const QString& name, const QString& hint) {
    TObject* component = nullptr;
    if (!DoBeforeAddBusinessObject(type, name, component)) return;
    std::unique_ptr<TObject> owned;
    if (!component) {
        std::unique_ptr<TDataSet> made;
        if (type == btMIDASProvider)
            made = std::make_unique<TQzClientDataSet>();
        else
            made = std::make_unique<TQzADOClientDataSet>();
        // Only datasets made here have their events routed to the container; a component supplied
        // by the handler keeps its own.
        AssignDataSetEvents(*made);
        component = made.get();
        owned = std::move(made);
    }
    TDataSet* dataSet = nullptr;
    if (type == btMIDASProvider) {
        auto* cds = dynamic_cast<TCustomQzClientDataSet*>(component);
        // A supplied component of the wrong class is not listed, and no after-add event is raised
        // for it. OpenAll and its siblings rely on this check when they cast list entries without
        // testing them.
        if (!cds) return;
        cds->SetRemoteServer(ConnectionBroker());
        cds->SetProviderName(name);
        cds->SetHint(hint);
        dataSet = cds;
    } else {
        auto* ado = dynamic_cast<TQzADOClientDataSet*>(component);
        if (!ado) return;
        ado->SetRemoteServer(ConnectionBroker());
        ado->SetAppServerMode(true);
        ado->SetProviderName(name);
        ado->SetHint(hint);
        dataSet = ado;
    }
    // Listed before the after-add step, so handlers raised from there can already find the dataset
    // by name.
    m_dataSets.push_back({name, component, std::move(owned)});
    DoAfterAddBusinessObject(type, name, component);
    // Opened after the parameters are filled in, so that opening can use them. An exception here
    // travels up to ReCreateObjects and stops the build, with this dataset already in the list.
    if (m_autoOpen) dataSet->Open();
    DoCheckClonedDataSet(name, dataSet);
}

void TCustomQzBusinessData::AddProcedure(const QString& name) {
    TObject* component = nullptr;
    if (!DoBeforeAddBusinessObject(btServerProcedure, name, component)) return;
    std::unique_ptr<TObject> owned;
    if (!component) {
        owned = std::make_unique<TQzClientAppServerProc>();
        component = owned.get();
    }
    auto* proc = dynamic_cast<TCustomQzClientAppServerProc*>(component);
    if (!proc) return;
    // The caller is bound to the broker and procedure name before it is listed. Unlike dataset
    // events, the two execute hooks below are set on supplied components as well, replacing what
    // they held.
    proc->SetConnectionBroker(ConnectionBroker());
    proc->SetProcName(name);
    proc->BeforeExecute = [this](TObject* sender, const QString& procName, TParams& params,
                                 Variant& ownerData) {
        DoBeforeExecProc(sender, procName, params, ownerData);
    };
    proc->AfterExecute = [this](TObject* sender, const QString& procName, TParams& params,
                                Variant& ownerData) { DoAfterExecProc(sender, procName, params, ownerData); };
    m_procs.push_back({name, component, std::move(owned)});
    DoAfterAddBusinessObject(btServerProcedure, name, component);
}

bool TCustomQzBusinessData::DoBeforeAddBusinessObject(TQzBusinessType type, const QString& name,
                                                      TObject*& component) {
    // Without a handler every entry is accepted and component stays null, which tells the caller
    // to make the object itself.
    bool accept = true;
    if (BeforeAddObject) BeforeAddObject(this, type, name, component, accept);
    return accept;
}

void TCustomQzBusinessData::DoAfterAddBusinessObject(TQzBusinessType type, const QString& name,
                                                     TObject* component) {
    // Parameters arrive in layers: the server's definitions are joined first, then the container's
    // own are written over them, so the container wins for a shared name. AfterAddObject comes
    // last and sees the finished list.
    TQzParams* target = ParamsOf(component);
    if (!target) return;
    TQzConnectionBroker* broker = ConnectionBroker();
    if (broker && broker->GetConnected()) {
        TQzParams server;
        // Both provider kinds are asked for as btProvider; only the procedure type maps to
        // btStoredProc.
        broker->GetBusinessObjectParams(type == btServerProcedure ? btStoredProc : btProvider, name, &server,
                                        true);
        bool allowJoin = true;
        // The handler may edit the server's list before it is joined, or clear allowJoin to keep
        // it out. The container's own parameters are applied either way.
        if (OnGetServerParams) OnGetServerParams(this, type, name, component, server, allowJoin);
        if (allowJoin) JoinParams(&server, target);
    }
    TranslateInto(*target, name);
    if (AfterAddObject) AfterAddObject(this, type, name, component);
}

// Copies the selected container parameters into one object's list. With A and B in the container
// and only A in the target, tpExists updates A and skips B, while tpAll updates A and creates B.
void TCustomQzBusinessData::TranslateInto(TQzParams& target, const QString& objectName) const {
    if (m_translateParams == tpNone) return;
    for (int i = 0; i < m_params.Count(); ++i) {
        const TQzParam& param = *m_params.Items(i);
        if (!Selected(m_translateParams, param, objectName)) continue;
        TQzParam* into = target.FindParam(param.Name());
        if (!into) {
            if (m_translateParams == tpExists) continue;
            into = target.CreateParamEx(param.DataType(), param.Name(), param.OwnDisplayName(),
                                        param.GroupName(), param.Options(), param.ParamType());
        }
        into->Assign(param);
        into->SetValue(param.Value());
    }
}

// Serves items set to auto-open before their source existed: now that a dataset of that name has
// been added, the borrow can succeed.
void TCustomQzBusinessData::DoCheckClonedDataSet(const QString& name, TDataSet*) {
    TQzClonedDataSetItem* item = m_cloned.GetItemByName(name);
    if (item && item->AutoOpen()) item->SetActive(true);
}

void TCustomQzBusinessData::DoBeforeExecProc(TObject* sender, const QString& procName, TParams& params,
                                             Variant& ownerData) {
    if (BeforeExecute) BeforeExecute(sender, procName, params, ownerData);
}

void TCustomQzBusinessData::DoAfterExecProc(TObject* sender, const QString& procName, TParams& params,
                                            Variant& ownerData) {
    if (AfterExecute) AfterExecute(sender, procName, params, ownerData);
}

// Routes a dataset's events to the container's events of the same name. The container's handler is
// looked up when the event fires, not now, so handlers assigned or changed later take effect
// without rewiring. The lambdas hold this, so the container has to outlive the datasets wired
// here; it owns them and destroys them itself.
void TCustomQzBusinessData::AssignDataSetEvents(TDataSet& dataSet) {
    using TNotify = TDataSet::TDataSetNotifyEvent TCustomQzBusinessData::*;
    using TDataSetNotify = TDataSet::TDataSetNotifyEvent TDataSet::*;
    static const std::pair<TDataSetNotify, TNotify> notices[] = {
        {&TDataSet::BeforeOpen, &TCustomQzBusinessData::BeforeOpen},
        {&TDataSet::AfterOpen, &TCustomQzBusinessData::AfterOpen},
        {&TDataSet::BeforeClose, &TCustomQzBusinessData::BeforeClose},
        {&TDataSet::AfterClose, &TCustomQzBusinessData::AfterClose},
        {&TDataSet::BeforeInsert, &TCustomQzBusinessData::BeforeInsert},
        {&TDataSet::AfterInsert, &TCustomQzBusinessData::AfterInsert},
        {&TDataSet::BeforeEdit, &TCustomQzBusinessData::BeforeEdit},
        {&TDataSet::AfterEdit, &TCustomQzBusinessData::AfterEdit},
        {&TDataSet::BeforePost, &TCustomQzBusinessData::BeforePost},
        {&TDataSet::AfterPost, &TCustomQzBusinessData::AfterPost},
        {&TDataSet::BeforeCancel, &TCustomQzBusinessData::BeforeCancel},
        {&TDataSet::AfterCancel, &TCustomQzBusinessData::AfterCancel},
        {&TDataSet::BeforeDelete, &TCustomQzBusinessData::BeforeDelete},
        {&TDataSet::AfterDelete, &TCustomQzBusinessData::AfterDelete},
        {&TDataSet::BeforeRefresh, &TCustomQzBusinessData::BeforeRefresh},
        {&TDataSet::AfterRefresh, &TCustomQzBusinessData::AfterRefresh},
        {&TDataSet::BeforeScroll, &TCustomQzBusinessData::BeforeScroll},
        {&TDataSet::AfterScroll, &TCustomQzBusinessData::AfterScroll},
        {&TDataSet::OnNewRecord, &TCustomQzBusinessData::OnNewRecord},
        {&TDataSet::OnCalcFields, &TCustomQzBusinessData::OnCalcFields},
    };
    // The init capture copies the member pointer into the lambda, since a structured binding could
    // not be captured by name before C++20.
    for (const auto& [own, event] : notices)
        dataSet.*own = [this, routed = event](TDataSet& ds) {
            if (this->*routed) (this->*routed)(ds);
        };
    using TError = TDataSet::TDataSetErrorEvent TCustomQzBusinessData::*;
    using TDataSetError = TDataSet::TDataSetErrorEvent TDataSet::*;
    static const std::pair<TDataSetError, TError> errors[] = {
        {&TDataSet::OnEditError, &TCustomQzBusinessData::OnEditError},
        {&TDataSet::OnPostError, &TCustomQzBusinessData::OnPostError},
        {&TDataSet::OnDeleteError, &TCustomQzBusinessData::OnDeleteError},
    };
    // With no handler on the container, error and action are left as the dataset passed them in.
    for (const auto& [own, event] : errors)
        dataSet.*own = [this, routed = event](TDataSet& ds, EDatabaseError& error, TDataAction& action) {
            if (this->*routed) (this->*routed)(ds, error, action);
        };
    // Without a container handler accept keeps the value the dataset gave it.
    dataSet.OnFilterRecord = [this](TDataSet& ds, bool& accept) {
        if (OnFilterRecord) OnFilterRecord(ds, accept);
    };
}

// --- The objects by name.

TObject* TCustomQzBusinessData::Find(const std::vector<TMade>& list, const QString& name) {
    // A linear search in the order of adding, so the first of two names differing only in case
    // hides the second.
    for (const TMade& made : list)
        if (SameName(made.name, name)) return made.object;
    return nullptr;
}

TDataSet* TCustomQzBusinessData::GetDataSetOfName(const QString& name) const {
    return dynamic_cast<TDataSet*>(Find(m_dataSets, name));
}

TCustomQzClientAppServerProc* TCustomQzBusinessData::GetProcOfName(const QString& name) const {
    return dynamic_cast<TCustomQzClientAppServerProc*>(Find(m_procs, name));
}

// The lists were indexed by a byte.
constexpr int MaxObjectIndex = 255;

TDataSet* TCustomQzBusinessData::GetDataSetOfIndex(int index) const {
    // Index 255 is the last one served: with 300 datasets, index 256 gives nullptr although the
    // entry exists. Entries beyond the limit can still be reached by name.
    if (index < 0 || index > MaxObjectIndex || index >= DataSetCount()) return nullptr;
    return dynamic_cast<TDataSet*>(m_dataSets[std::size_t(index)].object);
}

TCustomQzClientAppServerProc* TCustomQzBusinessData::GetProcOfIndex(int index) const {
    if (index < 0 || index > MaxObjectIndex || index >= ProcCount()) return nullptr;
    return dynamic_cast<TCustomQzClientAppServerProc*>(m_procs[std::size_t(index)].object);
}

TDataSet* TCustomQzBusinessData::Named(const QString& name) const {
    return GetDataSetOfName(name);
}

// Shared body of the by-name operations below. An unknown name gives nullptr and runs nothing;
// otherwise the dataset is returned for further calls. Exceptions from the operation reach the
// caller.
TDataSet* TCustomQzBusinessData::Act(const QString& name, void (TDataSet::*operation)()) {
    TDataSet* dataSet = Named(name);
    if (dataSet) (dataSet->*operation)();
    return dataSet;
}

TDataSet* TCustomQzBusinessData::Open(const QString& name) {
    return Act(name, &TDataSet::Open);
}
TDataSet* TCustomQzBusinessData::Close(const QString& name) {
    return Act(name, &TDataSet::Close);
}
TDataSet* TCustomQzBusinessData::Refresh(const QString& name) {
    return Act(name, &TDataSet::Refresh);
}
TDataSet* TCustomQzBusinessData::Append(const QString& name) {
    return Act(name, &TDataSet::Append);
}
TDataSet* TCustomQzBusinessData::Insert(const QString& name) {
    return Act(name, &TDataSet::Insert);
}
TDataSet* TCustomQzBusinessData::Edit(const QString& name) {
    return Act(name, &TDataSet::Edit);
}
TDataSet* TCustomQzBusinessData::Delete(const QString& name) {
    return Act(name, &TDataSet::Delete);
}
TDataSet* TCustomQzBusinessData::Post(const QString& name) {
    return Act(name, &TDataSet::Post);
}
TDataSet* TCustomQzBusinessData::First(const QString& name) {
    return Act(name, &TDataSet::First);
}
TDataSet* TCustomQzBusinessData::Last(const QString& name) {
    return Act(name, &TDataSet::Last);
}
TDataSet* TCustomQzBusinessData::Prior(const QString& name) {
    return Act(name, &TDataSet::Prior);
}
TDataSet* TCustomQzBusinessData::Next(const QString& name) {
    return Act(name, &TDataSet::Next);
}

// False for an unknown name, and so is Eof. A loop that runs until Eof therefore has to make sure
// first that the dataset exists.
bool TCustomQzBusinessData::Bof(const QString& name) const {
    TDataSet* dataSet = Named(name);
    return dataSet && dataSet->Bof();
}

bool TCustomQzBusinessData::Eof(const QString& name) const {
    TDataSet* dataSet = Named(name);
    return dataSet && dataSet->Eof();
}

// nullptr stands for an unknown name, no matching record and a failed search alike; only the
// failure leaves a log line. Unlike the operations above, it lets no std::exception through.
TDataSet* TCustomQzBusinessData::Locate(const QString& name, const QString& keyFields,
                                        const Variant& keyValues, TLocateOptions options) {
    TDataSet* dataSet = Named(name);
    if (!dataSet) return nullptr;
    try {
        return dataSet->Locate(keyFields, keyValues, options) ? dataSet : nullptr;
    } catch (const std::exception& e) {
        qWarning("Locate in %s: %s", qUtf8Printable(name), qUtf8Printable(FailureText(e)));
        return nullptr;
    }
}

TField* TCustomQzBusinessData::FN(const QString& name, const QString& fieldName) const {
    TDataSet* dataSet = Named(name);
    return dataSet ? dataSet->FieldByName(fieldName) : nullptr;
}

// Returns the dataset while it is editing or inserting, otherwise nullptr, so the result serves
// both as a test and as the object to work on.
TDataSet* TCustomQzBusinessData::InEditMode(const QString& name) const {
    TDataSet* dataSet = Named(name);
    return dataSet &&
                   (dataSet->State() == TDataSetState::dsEdit || dataSet->State() == TDataSetState::dsInsert)
               ? dataSet
               : nullptr;
}

// Opens in the order of adding. An exception from one dataset ends the loop and leaves the later
// ones as they were.
void TCustomQzBusinessData::OpenAll() {
    for (const TMade& made : m_dataSets)
        static_cast<TDataSet*>(made.object)->Open();
}

void TCustomQzBusinessData::CloseAll() {
    for (const TMade& made : m_dataSets)
        static_cast<TDataSet*>(made.object)->Close();
}

void TCustomQzBusinessData::RefreshAll() {
    for (const TMade& made : m_dataSets) {
        auto* dataSet = static_cast<TDataSet*>(made.object);
        // Closed datasets are left closed instead of being refreshed.
        if (dataSet->Active()) dataSet->Refresh();
    }
}

namespace {

// The two dataset families are handled by separate casts. Other classes and nullptr match neither
// and are ignored, which is what lets ApplyUpdates pass on the result of an unknown name.
void ApplyOne(TDataSet* dataSet) {
    if (auto* cds = dynamic_cast<TCustomQzClientDataSet*>(dataSet))
        cds->ApplyUpdates(-1);
    else if (auto* ado = dynamic_cast<TQzADOClientDataSet*>(dataSet))
        ado->ApplyUpdates(-1);
}

void CancelOne(TDataSet* dataSet) {
    if (auto* cds = dynamic_cast<TCustomQzClientDataSet*>(dataSet))
        cds->CancelUpdates();
    else if (auto* ado = dynamic_cast<TQzADOClientDataSet*>(dataSet))
        ado->CancelUpdates();
}

} // namespace

void TCustomQzBusinessData::ApplyUpdates(const QString& name) {
    ApplyOne(Named(name));
}

void TCustomQzBusinessData::CancelUpdates(const QString& name) {
    CancelOne(Named(name));
}

// Goes through active datasets only, whereas ApplyUpdates by name does not look at the state.
void TCustomQzBusinessData::ApplyUpdatesAll() {
    for (const TMade& made : m_dataSets) {
        auto* dataSet = static_cast<TDataSet*>(made.object);
        if (dataSet->Active()) ApplyOne(dataSet);
    }
}

void TCustomQzBusinessData::CancelUpdatesAll() {
    for (const TMade& made : m_dataSets) {
        auto* dataSet = static_cast<TDataSet*>(made.object);
        if (dataSet->Active()) CancelOne(dataSet);
    }
}

bool TCustomQzBusinessData::ExecProc(const QString& name) {
    TCustomQzClientAppServerProc* proc = GetProcOfName(name);
    // An unknown procedure and a run that reports failure both come back as false.
    return proc && proc->ExecProc();
}

bool TCustomQzBusinessData::IsDataModified(const QString& name) const {
    // The leading :: is needed to reach the free function, because the member IsModified hides it
    // inside the class.
    return ::IsModified(Named(name));
}

bool TCustomQzBusinessData::IsModified() const {
    // Stops at the first modified dataset.
    return std::any_of(m_dataSets.begin(), m_dataSets.end(),
                       [](const TMade& made) { return ::IsModified(static_cast<TDataSet*>(made.object)); });
}

// --- Lending.

bool TCustomQzBusinessData::CloneTo(const QString& name, TDataSet* target) {
    // Lends a dataset by cloning its cursor into target. The families cannot be mixed: a client
    // dataset lends to client datasets, an ADO dataset to ADO ones. The target's class is tested
    // before the source is opened, so a mismatch returns false without opening anything. No use is
    // counted here.
    TDataSet* source = Named(name);
    if (!source || !target) return false;
    if (auto* cds = dynamic_cast<TCustomQzClientDataSet*>(source)) {
        auto* clone = dynamic_cast<TCustomClientDataSet*>(target);
        if (!clone) return false;
        if (!cds->Active()) cds->Open();
        if (auto* qzClone = dynamic_cast<TCustomQzClientDataSet*>(target)) qzClone->SetHint(cds->Hint());
        clone->CloneCursor(cds, true, false);
        return true;
    }
    if (auto* ado = dynamic_cast<TQzADOClientDataSet*>(source)) {
        // The more specific class is tried first because only it also receives the hint; other ADO
        // datasets get a plain clone below.
        if (auto* adoClone = dynamic_cast<TQzADOClientDataSet*>(target)) {
            if (!ado->Active()) ado->Open();
            adoClone->SetHint(ado->Hint());
            adoClone->CloneCursor(*ado, TADOLockType::ltUnspecified);
            return true;
        }
        if (auto* plain = dynamic_cast<TCustomADODataSet*>(target)) {
            if (!ado->Active()) ado->Open();
            plain->Clone(*ado);
            return true;
        }
    }
    return false;
}

// The counted form of CloneTo; a failed clone adds no use. Counts are kept under the exact
// spelling given, though the dataset is found without regard to case, so the release has to use
// the same spelling.
bool TCustomQzBusinessData::QueryDataSet(const QString& name, TDataSet* target) {
    if (!CloneTo(name, target)) return false;
    auto count = std::find_if(m_useCounts.begin(), m_useCounts.end(),
                              [&](const auto& entry) { return entry.first == name; });
    if (count == m_useCounts.end())
        m_useCounts.emplace_back(name, 1);
    else
        ++count->second;
    return true;
}

bool TCustomQzBusinessData::ReleaseDataSet(const QString& name, bool closeIt) {
    auto count = std::find_if(m_useCounts.begin(), m_useCounts.end(),
                              [&](const auto& entry) { return entry.first == name; });
    if (count == m_useCounts.end()) return false;
    // With two uses, the first release lowers the count to 1 and returns here with the source
    // still open; the second reaches 0 and goes on to the closing below.
    if (--count->second > 0) return true;
    // The entry goes at zero, so each entry that remains stands for at least one use. A release
    // without a recorded use returns false above.
    m_useCounts.erase(count);
    TDataSet* dataSet = Named(name);
    // On the last release, an ADO dataset with pending changes gets the current time stored as its
    // designer data. This happens before the close and whether or not closeIt is set.
    if (auto* ado = dynamic_cast<TQzADOClientDataSet*>(dataSet); ado && ado->GetChangeCount() > 0)
        ado->SetDesignerData(QDateTime::currentDateTime().toString(Qt::TextDate));
    // The dataset may be gone by now; the use has been released regardless, and the result is
    // still true.
    if (closeIt && dataSet) dataSet->Close();
    return true;
}

int TCustomQzBusinessData::UseCount(const QString& name) const {
    auto count = std::find_if(m_useCounts.begin(), m_useCounts.end(),
                              [&](const auto& entry) { return entry.first == name; });
    return count == m_useCounts.end() ? 0 : count->second;
}
