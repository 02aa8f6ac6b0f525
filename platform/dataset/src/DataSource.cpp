/*
 * Carries dataset events to whatever listens to them. A source enters itself in its dataset's
 * m_dataSources and a link enters itself in its source's m_links; both lists hold raw pointers, so
 * each side must take itself out before it dies. Events come in through Notify, go to the links'
 * Event first and then to the source's own handlers. A state event makes a link recompute its
 * active and editing flags and call its hooks on a change. The master link turns those hooks into
 * OnMasterChange and OnMasterDisable.
 */
#include "dataset/DataSource.h"

#include "dataset/DBErrors.h"

#include <algorithm>

TDataSource::~TDataSource() {
    SetDataSet(nullptr);
    // Walks a copy, because SetDataSource(nullptr) erases the link from m_links during the loop.
    for (TDataLink* l : std::vector<TDataLink*>(m_links))
        l->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (m_dataSet == dataSet) return;
    if (m_dataSet) {
        auto& list = m_dataSet->m_dataSources;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    m_dataSet = dataSet;
    if (m_dataSet) m_dataSet->m_dataSources.push_back(this);
    // Sent after the pointer and both registrations have changed, so links that ask for the
    // dataset already get the new one.
    Notify(TDataEvent::deUpdateState, nullptr, 0);
}

void TDataSource::SetEnabled(bool enabled) {
    if (m_enabled == enabled) return;
    m_enabled = enabled;
    m_lastState = TDataSetState::dsInactive;
    const bool saved = m_enabled;
    m_enabled = true;
    Notify(TDataEvent::deUpdateState, nullptr, 0);
    m_enabled = saved;
}

TDataSetState TDataSource::State() const {
    return (m_enabled && m_dataSet) ? m_dataSet->State() : TDataSetState::dsInactive;
}

void TDataSource::Edit() {
    // A dataset that is already editing or inserting is left alone, and a disabled source reads as
    // dsInactive, so it does not start an edit.
    if (m_autoEdit && m_dataSet && State() == TDataSetState::dsBrowse) m_dataSet->Edit();
}

bool TDataSource::IsLinkedTo(const TDataSet* dataSet) const {
    const TDataSource* source = this;
    // Climbs from a source to its dataset and on to that dataset's master source. The guard ends
    // the walk after 1000 steps if the chain loops without passing through dataSet.
    for (int guard = 0; source && guard < 1000; ++guard) {
        const TDataSet* ds = source->m_dataSet;
        if (!ds) return false;
        if (ds == dataSet) return true;
        source = ds->MasterDataSource();
    }
    return false;
}

void TDataSource::Notify(TDataEvent event, TField* field, int info) {
    if (event == TDataEvent::deUpdateState) {
        const TDataSetState state = State();
        // Repeated state events with an unchanged state do not fire OnStateChange again, but the
        // links below still get them.
        if (state != m_lastState) {
            m_lastState = state;
            if (OnStateChange) OnStateChange(*this);
        }
    } else if (!m_enabled) {
        return;
    }
    // A handler may detach or destroy other links, so the loop runs over a copy and looks each
    // pointer up in the live list before using it.
    for (TDataLink* l : std::vector<TDataLink*>(m_links))
        if (std::find(m_links.begin(), m_links.end(), l) != m_links.end()) l->Event(event, field, info);
    switch (event) {
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
        if (OnDataChange) OnDataChange(*this, field);
        break;
    case TDataEvent::deDataSetChange:
    case TDataEvent::deDataSetScroll:
    case TDataEvent::deLayoutChange:
        if (OnDataChange) OnDataChange(*this, nullptr);
        break;
    // The links have had their UpdateData call by now, so OnUpdateData runs after them.
    case TDataEvent::deUpdateRecord:
        if (OnUpdateData) OnUpdateData(*this);
        break;
    default:
        break;
    }
}

// ---- TDataLink -------------------------------------------------------------------------------

TDataLink::~TDataLink() {
    // Unregisters by hand instead of calling SetDataSource(nullptr), which would run Update and
    // its hooks when the derived part of the object is already gone.
    if (m_dataSource) {
        auto& list = m_dataSource->m_links;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (m_dataSource == source) return;
    // Tested before anything is changed, so a refused source leaves the old connection intact.
    // Example: if dataset A already takes its master from B, a link whose detail is B cannot be
    // attached to a source over A.
    if (source && Detail() && source->IsLinkedTo(Detail()))
        throw EDatabaseError(Detail()->ErrorPrefix() + QStringLiteral("Циклическая ссылка между наборами данных"));
    if (m_dataSource) {
        auto& list = m_dataSource->m_links;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    m_dataSource = source;
    if (m_dataSource) m_dataSource->m_links.push_back(this);
    Update();
}

TDataSet* TDataLink::DataSet() const {
    return m_dataSource ? m_dataSource->DataSet() : nullptr;
}

void TDataLink::Update() {
    const TDataSet* ds = DataSet();
    const bool active = m_dataSource && m_dataSource->Enabled() && ds && ds->Active();
    // A source that switched from one open dataset to another shows other records and fields:
    // for the link that is a new activation.
    const bool switched = active && m_active && ds != m_shownDataSet;
    m_shownDataSet = active ? ds : nullptr;
    if (active != m_active || switched) {
        // Stored before the hook runs, because ActiveChanged in the master link reads Active().
        m_active = active;
        ActiveChanged();
    }
    // Loss of activity also ends editing: closing a dataset in dsEdit gives ActiveChanged first,
    // then EditingChanged.
    const bool editing =
        active && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert);
    if (editing != m_editing) {
        m_editing = editing;
        EditingChanged();
    }
}

// Only deUpdateState gets through to an inactive link, since it is the event that can make the
// link active.
void TDataLink::Event(TDataEvent event, TField* field, int info) {
    switch (event) {
    case TDataEvent::deUpdateState:
        Update();
        break;
    case TDataEvent::deFieldChange:
        if (m_active) RecordChanged(field);
        break;
    case TDataEvent::deRecordChange:
        if (m_active) RecordChanged(nullptr);
        break;
    case TDataEvent::deDataSetChange:
        if (m_active) DataSetChanged();
        break;
    case TDataEvent::deDataSetScroll:
        if (m_active) DataSetScrolled(info);
        break;
    case TDataEvent::deLayoutChange:
        if (m_active) LayoutChanged();
        break;
    case TDataEvent::deUpdateRecord:
        if (m_active) UpdateData();
        break;
    case TDataEvent::deCheckBrowseMode:
        if (m_active) CheckBrowseMode();
        break;
    }
}

// ---- TMasterDataLink -------------------------------------------------------------------------

void TMasterDataLink::SetFieldNames(const QString& names) {
    m_fieldNames = names;
    if (Active() && OnMasterChange) OnMasterChange();
}

std::vector<TField*> TMasterDataLink::Fields() const {
    std::vector<TField*> result;
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return result;
    for (const QString& n : SplitFieldNames(m_fieldNames))
        result.push_back(ds->FieldByName(n));
    return result;
}

void TMasterDataLink::ActiveChanged() {
    if (Active()) {
        if (OnMasterChange) OnMasterChange();
    } else if (OnMasterDisable) {
        OnMasterDisable();
    }
}

void TMasterDataLink::RecordChanged(TField* field) {
    if (!Active() || !OnMasterChange) return;
    // A null field stands for the whole record and passes. A single field counts only if it is a
    // master field: with names "Id;Code", a change to Price does not refresh the detail.
    if (field) {
        const auto fields = Fields();
        if (std::find(fields.begin(), fields.end(), field) == fields.end()) return;
    }
    OnMasterChange();
}

void TMasterDataLink::DataSetChanged() {
    RecordChanged(nullptr);
}

void TMasterDataLink::CheckBrowseMode() {
    if (m_detail && m_detail->Active()) m_detail->CheckBrowseMode();
}
