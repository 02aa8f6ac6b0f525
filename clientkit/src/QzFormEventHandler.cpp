/*
 * Routes the actions of a console to the dataset behind the focused control of a form, and keeps
 * that form's ordered list of datasets. An action enters through DoActionExecute, which wraps
 * RunBuiltIn in the before, after and changed events. GetDataset resolves the target from the
 * focus, the OnGetDataSource hook or the last handled source. Applying, cancelling and refreshing
 * go through CheckDataSetsOperation, which walks the order list if it has items and otherwise
 * works on the resolved dataset. Datasets are held by guards rather than bare pointers, so a
 * reader must expect null.
 */
#include "clientkit/QzFormEventHandler.h"

#include "clientkit/QzFilterDialog.h"

#include <adokit/QzADODataSet.h>
#include <corelib/Components.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/DBClientIntf.h>
#include <coreui/ModalResults.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzFileDialogs.h>
#include <dataclient/AppendFromFile.h>
#include <dataclient/QzADOClient.h>
#include <dataclient/QzClientDataSet.h>
#include <dataclient/QzDBClient.h>
#include <dataset/ClientDataSet.h>
#include <dataset/DataSource.h>
#include <dataset/Provider.h>
#include <variant/SysUtils.h>
#include <widgets/DataControls.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <algorithm>

namespace {

// The cast is unchecked, so only a guard taken from a TDataSet may be passed. A null guard and a
// guard with a null object both give null, and callers test for that.
TDataSet* DataSetOf(const std::shared_ptr<TObjectGuard>& guard) {
    return guard ? static_cast<TDataSet*>(guard->object.load()) : nullptr;
}

TDataSource* DataSourceOf(const std::shared_ptr<TObjectGuard>& guard) {
    return guard ? static_cast<TDataSource*>(guard->object.load()) : nullptr;
}

// Runs while the QObject base is being initialised, before the new handler is a child of the
// owner. The search therefore cannot find the handler under construction, and a second one is
// refused before it is attached. A null owner passes.
QObject* CheckedOwner(QObject* owner) {
    if (GetFormEventHandler(owner))
        throw Exception(
            QStringLiteral("Component TQzFormEventHandler already exists on %1!").arg(owner->objectName()));
    return owner;
}

// Errors of the restoring steps after an operation are reported and do not hide its result.
void LogSwallowed(const QString& where, const Exception& error) {
    // The text goes in as an argument of "%s", so a percent sign in an error message is not read
    // as a format specifier.
    qWarning("%s", qUtf8Printable(QStringLiteral("TQzFormEventHandler: %1: %2").arg(where, error.Message())));
}

// The hourglass while a file loads, restored also after an error.
struct WaitCursor {
    WaitCursor() {
        // Override cursors belong to QApplication. Under a plain QCoreApplication both the
        // constructor and the destructor do nothing, which keeps set and restore paired.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor() {
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::restoreOverrideCursor();
    }
};

// A dataset's controls disabled while a step runs, enabled again also after an error.
struct ControlsDisabled {
    // Held by reference, so the dataset must outlive this object.
    TDataSet& dataSet;
    explicit ControlsDisabled(TDataSet& ds) : dataSet(ds) { dataSet.DisableControls(); }
    ~ControlsDisabled() { dataSet.EnableControls(); }
};

} // namespace

// --- TQzDataSetsOrderItem ---

TDataSet* TQzDataSetsOrderItem::DataSet() const {
    return DataSetOf(m_dataSet);
}

// Keeps the guard and not the pointer. Null detaches the dataset and leaves the item in its place
// in the list.
void TQzDataSetsOrderItem::SetDataSet(TDataSet* dataSet) {
    m_dataSet = dataSet ? dataSet->Guard() : nullptr;
}

// Tries the explicit name, then the dataset's own name, then the position. The position counts
// from zero, so an item with no names in third place shows as "Item2".
QString TQzDataSetsOrderItem::DisplayName() const {
    if (!m_displayName.isEmpty()) return m_displayName;
    if (TDataSet* ds = DataSet(); ds && !ds->Name().isEmpty()) return ds->Name();
    return QStringLiteral("Item%1").arg(Index());
}

// Found by searching the collection, so it stays right when the list changes. An item the
// collection does not hold gives -1.
int TQzDataSetsOrderItem::Index() const {
    for (int i = 0; i < m_collection->Count(); ++i)
        if (m_collection->Items(i) == this) return i;
    return -1;
}

// --- TQzDataSetsOrderCollection ---

TQzDataSetsOrderItem* TQzDataSetsOrderCollection::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_items[std::size_t(index)].get();
}

// Copies into the item already at this index and does not replace the object, so pointers to it
// stay valid. A bad index throws from Items.
void TQzDataSetsOrderCollection::SetItems(int index, const TQzDataSetsOrderItem& item) {
    Items(index)->Assign(item);
}

// The collection owns the item. The pointer survives later additions, since the vector moves only
// the unique_ptrs, but it dies with Clear or Assign.
TQzDataSetsOrderItem* TQzDataSetsOrderCollection::Add() {
    m_items.push_back(std::unique_ptr<TQzDataSetsOrderItem>(new TQzDataSetsOrderItem(this)));
    return m_items.back().get();
}

TQzDataSetsOrderItem* TQzDataSetsOrderCollection::AddEx(TDataSet* dataSet, TQzDSOItemOptions options,
                                                        TQzDSOItemHandledActions actions,
                                                        const QString& displayName) {
    TQzDataSetsOrderItem* item = Add();
    item->SetDataSet(dataSet);
    item->SetOptions(options);
    item->SetHandledActions(actions);
    item->SetDisplayName(displayName);
    return item;
}

void TQzDataSetsOrderCollection::Clear() {
    m_items.clear();
}

void TQzDataSetsOrderCollection::Assign(const TQzDataSetsOrderCollection& source) {
    // Without this test, assigning a collection to itself would empty it in Clear before anything
    // was copied.
    if (&source == this) return;
    Clear();
    for (const auto& item : source.m_items)
        Add()->Assign(*item);
}

int TQzDataSetsOrderCollection::IndexOf(TDataSet* dataSet) const {
    // Items may have no dataset. Without this test a null argument would match the first of them.
    if (!dataSet) return -1;
    for (int i = 0; i < Count(); ++i)
        if (m_items[std::size_t(i)]->DataSet() == dataSet) return i;
    return -1;
}

TQzDataSetsOrderItem* TQzDataSetsOrderCollection::Find(TDataSet* dataSet) const {
    const int index = IndexOf(dataSet);
    return index < 0 ? nullptr : m_items[std::size_t(index)].get();
}

void TQzDataSetsOrderCollection::ClearDataSet(TDataSet* dataSet) {
    // The item keeps its options and its place in the order. Only the first item with this dataset
    // is detached.
    if (TQzDataSetsOrderItem* item = Find(dataSet)) item->SetDataSet(nullptr);
}

TQzDataSetsOrderItem& TQzDataSetsOrderCollection::Listed(TDataSet* dataSet) const {
    // The dataset must not be null here, because the error text reads its name. Both callers test
    // for null first.
    TQzDataSetsOrderItem* item = Find(dataSet);
    if (!item) throw ENotFoundInDataSetsOrder(Format(RSNotFoundInDataSetsOrder, {Variant(dataSet->Name())}));
    return *item;
}

TQzDSOItemHandledActions TQzDataSetsOrderCollection::GetHandledActions(TDataSet* dataSet) const {
    // Null gives an empty set of actions, while a dataset outside the list throws.
    return dataSet ? Listed(dataSet).HandledActions() : 0;
}

void TQzDataSetsOrderCollection::SetHandledActions(TDataSet* dataSet, TQzDSOItemHandledActions actions) {
    if (dataSet) Listed(dataSet).SetHandledActions(actions);
}

// --- TQzFormEventHandler ---

struct TQzFormEventHandler::InternalSource {
    // Kept beside the source so that AddDataSet and RemoveDataSet can recognise and drop an entry
    // whose dataset is gone.
    std::shared_ptr<TObjectGuard> DataSet;
    std::unique_ptr<TDataSource> Source;
};

TQzFormEventHandler::TQzFormEventHandler(QObject* owner)
    : QObject(CheckedOwner(owner)), m_params(std::make_unique<TQzParams>(this)),
      m_dataSetsOrder(std::make_unique<TQzDataSetsOrderCollection>(this)),
      m_userEvents(std::make_unique<TQzUserEvents>(nullptr)) {}

// Defaulted here because destroying the entries of m_sources needs the complete InternalSource,
// which is defined only above in this source.
TQzFormEventHandler::~TQzFormEventHandler() = default;

TDataSet* TQzFormEventHandler::MasterDataSet() const {
    return DataSetOf(m_masterDataSet);
}

void TQzFormEventHandler::SetMasterDataSet(TDataSet* dataSet) {
    m_masterDataSet = dataSet ? dataSet->Guard() : nullptr;
}

// Raises OnPropertyChanged and not OnChanged, and only on a real change, so a listener may set the
// same value again without a loop.
void TQzFormEventHandler::SetAllowStayOnTop(bool value) {
    if (m_allowStayOnTop == value) return;
    m_allowStayOnTop = value;
    if (OnPropertyChanged) OnPropertyChanged(*this);
}

void TQzFormEventHandler::SetStatusText(const QString& text) {
    if (m_statusText == text) return;
    m_statusText = text;
    DoChanged();
}

Variant TQzFormEventHandler::OleParams() const {
    return PackageParams(*m_params);
}

void TQzFormEventHandler::SetOleParams(const Variant& value) {
    UnpackParams(value, *m_params);
}

// The owner need not be a widget. In that case this is null, and so is ActiveControl.
QWidget* TQzFormEventHandler::Form() const {
    return qobject_cast<QWidget*>(parent());
}

// Asks the form and not the application, so the answer stays available while another window has
// the keyboard focus.
QWidget* TQzFormEventHandler::ActiveControl() const {
    QWidget* form = Form();
    return form ? form->focusWidget() : nullptr;
}

// --- state ---

TDataSource* TQzFormEventHandler::GetDataSource() {
    // Starts as null and is set only by a control whose dataset is listed with dsoConsoleHandled.
    // With an empty order list the focus alone selects nothing, and the source can come only from
    // OnGetDataSource.
    TDataSource* result = nullptr;
    QWidget* form = Form();
    // The focused control, or the data control it belongs to (a grid's editor, its viewport).
    for (QWidget* w = ActiveControl(); w; w = w == form ? nullptr : w->parentWidget()) {
        // The first widget on the way up that implements the interface ends the walk, even when
        // its source is not handled. A grid nested in another data control therefore never falls
        // through to the outer one.
        auto* control = dynamic_cast<IDataSourceControl*>(w);
        if (!control) continue;
        TDataSource* source = control->DataSource();
        if (source && HandledByDSO(source)) {
            result = source;
            // Remembered for GetDataset once the focus has moved on. A source supplied by
            // OnGetDataSource is not remembered here.
            m_lastDataSource = source->Guard();
        }
        break;
    }
    // The hook runs last and gets the result by reference, so it can replace the source found from
    // the focus or clear it.
    if (OnGetDataSource) OnGetDataSource(*this, result);
    // Unlike m_lastDataSource, this is reset to null when nothing was found. DoDataSourceChange
    // compares against it.
    m_activeDataSource = result ? result->Guard() : nullptr;
    return result;
}

// Not a plain getter: it repeats the focus lookup, raises OnGetDataSource and updates the active
// source. If the focus goes from a grid on dataset A to a plain button, no source is found and A
// is still returned through m_lastDataSource. An active source without a dataset gives null and
// does not fall back.
TDataSet* TQzFormEventHandler::GetDataset() {
    if (TDataSource* source = GetDataSource()) return source->DataSet();
    if (TDataSource* last = DataSourceOf(m_lastDataSource)) return last->DataSet();
    return nullptr;
}

bool TQzFormEventHandler::GetActive() {
    TDataSet* ds = GetDataset();
    return ds && ds->Active();
}

bool TQzFormEventHandler::GetBof() {
    TDataSet* ds = GetDataset();
    return ds && ds->Bof();
}

bool TQzFormEventHandler::GetEof() {
    TDataSet* ds = GetDataset();
    return ds && ds->Eof();
}

bool TQzFormEventHandler::GetReadOnly() {
    TDataSet* ds = GetDataset();
    // No dataset counts as read-only, so a caller that enables editing on a false result needs no
    // null test.
    return !ds || ds->ReadOnly();
}

TConsoleActions TQzFormEventHandler::GetNotHandledActions() {
    // A dataset outside the list gives an empty result, meaning no action is reported as
    // unhandled. The flag true below asks for the kinds that are not set on the item.
    const TQzDataSetsOrderItem* item = m_dataSetsOrder->Find(GetDataset());
    return item ? HandledToConsoleActions(item->HandledActions(), true) : TConsoleActions();
}

// --- internal data sources ---

void TQzFormEventHandler::Loaded() {
    // The order list should be filled before this call: AddExistsDataSets creates sources only for
    // datasets attached at that moment. One attached later needs its own AddDataSet.
    m_userEvents->RegisterUserEvents();
    AddExistsDataSets();
}

void TQzFormEventHandler::AddExistsDataSets() {
    for (int i = 0; i < m_dataSetsOrder->Count(); ++i) {
        TQzDataSetsOrderItem* item = m_dataSetsOrder->Items(i);
        if (item->DataSet() && item->HasOption(dsoConsoleHandled)) AddDataSet(item->DataSet());
    }
}

void TQzFormEventHandler::SetLocalProviders(TComponent* form) {
    if (!form) return;
    for (int i = 0; i < m_dataSetsOrder->Count(); ++i) {
        auto* client = dynamic_cast<TCustomQzClientDataSet*>(m_dataSetsOrder->Items(i)->DataSet());
        if (!client || client->ProviderName().isEmpty()) continue;
        // The provider is looked up by name among the components of the given form. When none
        // matches, the client dataset is left as it was.
        if (auto* provider = dynamic_cast<TCustomProvider*>(form->FindComponent(client->ProviderName())))
            client->SetLocalProvider(provider);
    }
}

TDataSource* TQzFormEventHandler::AddDataSet(TDataSet* dataSet) {
    // Dead entries go first, so the list does not grow with sources of destroyed datasets.
    std::erase_if(m_sources, [](const auto& entry) { return !DataSetOf(entry->DataSet); });
    // A repeated call returns the source made before, so a dataset does not get a second
    // subscription and its changes are not reported twice.
    if (TDataSource* existing = GetExistsDataSource(dataSet)) return existing;
    if (!dataSet) return nullptr;
    auto entry = std::make_unique<InternalSource>();
    entry->DataSet = dataSet->Guard();
    entry->Source = std::make_unique<TDataSource>(dataSet);
    // The lambda keeps a bare this, which holds because the handler owns the source through
    // m_sources. The pointer returned below is only borrowed and ends with RemoveDataSet.
    entry->Source->OnDataChange = [this](TDataSource& source, TField* field) {
        DoDataSourceChange(source, field);
    };
    m_sources.push_back(std::move(entry));
    return m_sources.back()->Source.get();
}

void TQzFormEventHandler::RemoveDataSet(TDataSet* dataSet) {
    std::erase_if(m_sources, [dataSet](const auto& entry) {
        const TDataSet* ds = DataSetOf(entry->DataSet);
        // Entries whose dataset is gone are swept out in the same pass. A null argument removes
        // only those.
        return !ds || ds == dataSet;
    });
}

TDataSource* TQzFormEventHandler::GetExistsDataSource(TDataSet* dataSet) const {
    if (!dataSet) return nullptr;
    for (const auto& entry : m_sources)
        if (DataSetOf(entry->DataSet) == dataSet) return entry->Source.get();
    return nullptr;
}

void TQzFormEventHandler::DoDataSourceChange(TDataSource& source, TField* field) {
    // Compares the source itself and not its dataset, so another TDataSource on the same dataset
    // does not count as active. The active source is the one from the last GetDataSource call; it
    // is not looked up again here.
    if (DataSourceOf(m_activeDataSource) == &source && OnActiveDataChange) OnActiveDataChange(*this, field);
    if (OnDataChange) OnDataChange(*this, field);
}

// --- actions ---

void TQzFormEventHandler::DoActionExecute(TConsoleAction action) {
    Variant params;
    DoActionExecute(action, params);
}

void TQzFormEventHandler::DoActionExecute(TConsoleAction action, Variant& params) {
    try {
        // The before event can veto by clearing this flag. A veto skips both the built-in step and
        // the after event, but OnChanged is still raised at the end.
        bool allowDefaultExecute = true;
        if (OnBeforeActionExecute) OnBeforeActionExecute(*this, action, params, allowDefaultExecute);
        if (allowDefaultExecute) {
            RunBuiltIn(action);
            if (OnAfterActionExecute) OnAfterActionExecute(*this, action, params);
        }
    } catch (const Exception&) {
        // Listeners are told before the error goes on, since a failed action may already have
        // changed the dataset.
        DoChanged();
        throw;
    }
    DoChanged();
}

// Actions whose conditions are not met end quietly here, without an error: editing needs an
// active, writable dataset, and navigation an active one.
void TQzFormEventHandler::RunBuiltIn(TConsoleAction action) {
    TDataSet* ds = GetDataset();
    const bool open = ds && ds->Active();
    switch (action) {
    case actNewRecord:
        if (IsDataSetEditable()) ds->Append();
        break;
    case actCopyRecord:
        if (IsDataSetEditable()) {
            // Cloning is part of IDataSet and not of TDataSet, so a dataset without that interface
            // is refused with an exception.
            auto* own = dynamic_cast<IDataSet*>(ds);
            if (!own) throw EInvalidCast(QStringLiteral("Неверное приведение типа: %1").arg(ds->ClassName()));
            own->CloneRecord();
        }
        break;
    case actEditRecord:
        if (IsDataSetEditable()) ds->Edit();
        break;
    case actDelRecord:
        if (IsDataSetEditable()) DoDataSetDelete(true);
        break;
    case actClearData:
        if (IsDataSetEditable()) DoDataSetClear(true);
        break;
    case actUndoData:
        // Undo started as an action does not ask for confirmation, while deleting and clearing
        // above do.
        DoCancelUpdates(false);
        break;
    case actGotoFirst:
        if (open) ds->First();
        break;
    case actGotoPrev:
        if (open) ds->Prior();
        break;
    case actGotoNext:
        if (open) ds->Next();
        break;
    case actGotoLast:
        if (open) ds->Last();
        break;
    case actPostData:
    case actSaveData:
        DoApplyUpdates();
        break;
    case actApplyFilter:
    case actFind:
        DoSetFilter();
        break;
    case actDelFilter:
        DoClearFilter();
        break;
    case actRefresh:
        DoDataSetRefresh();
        break;
    case actSaveToFile:
        DoSaveToFile();
        break;
    case actLoadFromFile:
        DoLoadFromFile();
        break;
    case actHdrNext:
        // The Hdr actions move the master dataset, whatever dataset has the focus.
        if (IsMasterDataSetActive()) MasterDataSet()->Next();
        break;
    case actHdrPrior:
        if (IsMasterDataSetActive()) MasterDataSet()->Prior();
        break;
    // Actions such as actClose have no built-in step. For them the work is left to the before and
    // after events, which DoActionExecute raises anyway.
    default:
        break;
    }
}

// --- server operations ---

void TQzFormEventHandler::CheckDataSetsOperation(TQzDataSetsOrderOperation operation) {
    // Local mode and a lost connection end the operation without an error. A caller that needs the
    // result must check it, as DoCheckSaveData does after a save.
    if (m_localMode || !IsConnected()) return;
    if (m_dataSetsOrder->Count() > 0)
        DoDataSetsOrderOperation(operation);
    else
        DoDataSetOperation(GetDataset(), operation);
}

void TQzFormEventHandler::RunOperation(TDataSet& dataSet, TQzDataSetsOrderOperation operation) {
    if (auto* ado = dynamic_cast<TQzADOClientDataSet*>(&dataSet)) {
        switch (operation) {
        case opCancelUpdates:
            ado->CancelUpdates();
            break;
        case opApplyUpdates:
            ado->ApplyUpdates(-1);
            break;
        case opRefresh:
            ado->RefreshFromServer();
            break;
        }
        return;
    }
    auto* client = dynamic_cast<TCustomClientDataSet*>(&dataSet);
    // A dataset of neither class is skipped without an error.
    if (!client) return;
    switch (operation) {
    case opCancelUpdates:
        client->CancelUpdates();
        break;
    case opApplyUpdates:
        client->ApplyUpdates(-1);
        break;
    case opRefresh:
        client->Refresh();
        break;
    }
}

void TQzFormEventHandler::DoDataSetsOrderOperation(TQzDataSetsOrderOperation operation) {
    // Works in three passes: remember positions, run the operation, restore. The first pass picks
    // items by dsoConsoleHandled and the second by the option of the operation. When applying with
    // A having both options, B only dsoConsoleHandled and C only dsoApplyUpdates, A and B are
    // remembered while A and C are run. The pointers are bare, so the list must not be cleared
    // meanwhile.
    std::vector<TQzDataSetsOrderItem*> captured;
    for (int i = 0; i < m_dataSetsOrder->Count(); ++i) {
        TQzDataSetsOrderItem* item = m_dataSetsOrder->Items(i);
        TDataSet* ds = item->DataSet();
        if (!ds || !item->HasOption(dsoConsoleHandled)) continue;
        // Each call here is matched by EnableControls in the last pass, so m_allowDisableControls
        // must not change in between.
        if (m_allowDisableControls) ds->DisableControls();
        item->m_keyFieldName.clear();
        item->m_keyValue = Variant::Null();
        const auto* keyed = dynamic_cast<const IQzIDFieldDataSet*>(ds);
        TField* key =
            keyed && !keyed->IDFieldName().isEmpty() ? ds->FindField(keyed->IDFieldName()) : nullptr;
        // Without a usable ID field the first field serves as the key for finding the record
        // again.
        if (!key && ds->FieldCount() > 0) key = ds->Fields(0);
        if (key) {
            item->m_keyFieldName = key->FieldName();
            // An inactive dataset keeps the Null set above, and the last pass then does not try to
            // locate a record.
            if (ds->Active()) item->m_keyValue = key->Value();
        }
        captured.push_back(item);
    }

    const TQzDSOItemOption wanted = operation == opCancelUpdates  ? dsoCancelUpdates
                                    : operation == opApplyUpdates ? dsoApplyUpdates
                                                                  : dsoRefresh;
    // The error is held back so that positions and controls are restored first. The first failure
    // also ends the loop, so datasets later in the order are not processed.
    std::exception_ptr failure;
    try {
        for (int i = 0; i < m_dataSetsOrder->Count(); ++i) {
            TQzDataSetsOrderItem* item = m_dataSetsOrder->Items(i);
            TDataSet* ds = item->DataSet();
            if (!ds || !IsAssignedToProvider(ds) || !item->HasOption(wanted)) continue;
            RunOperation(*ds, operation);
        }
    } catch (const Exception&) {
        failure = std::current_exception();
    }

    for (TQzDataSetsOrderItem* item : captured) {
        // Read again through the guard, because the operation may have destroyed the dataset.
        TDataSet* ds = item->DataSet();
        if (!ds) continue;
        try {
            // Only a filtered dataset is moved back to its record; others stay where the operation
            // left them.
            if (ds->Active() && ds->Filtered() && !item->m_keyFieldName.isEmpty() &&
                !item->m_keyValue.IsNull())
                ds->Locate(item->m_keyFieldName, item->m_keyValue);
        } catch (const Exception& e) {
            LogSwallowed(QStringLiteral("возврат к записи %1").arg(item->DisplayName()), e);
        }
        // Outside the try block, so the controls come back even when Locate failed.
        if (m_allowDisableControls) ds->EnableControls();
    }
    if (failure) std::rethrow_exception(failure);
}

void TQzFormEventHandler::DoDataSetOperation(TDataSet* dataSet, TQzDataSetsOrderOperation operation) {
    if (!IsAssignedToProvider(dataSet)) return;
    const TBookmark bookmark = dataSet->Bookmark();
    const bool filtered = dataSet->Filtered();
    const auto restore = [&] {
        // The filter goes back before the bookmark, so the record is sought in the view the user
        // will see. A bookmark that is no longer valid leaves the cursor alone.
        dataSet->SetFiltered(filtered);
        if (dataSet->BookmarkValid(bookmark)) dataSet->GotoBookmark(bookmark);
    };
    // The operation runs on the unfiltered dataset.
    dataSet->SetFiltered(false);
    try {
        RunOperation(*dataSet, operation);
    } catch (const Exception&) {
        // An error while restoring is only logged here, so that the caller gets the error of the
        // operation itself. After a successful operation the same error would reach the caller.
        try {
            restore();
        } catch (const Exception& e) {
            LogSwallowed(QStringLiteral("восстановление набора данных %1").arg(dataSet->Name()), e);
        }
        throw;
    }
    restore();
}

bool TQzFormEventHandler::IsDataSetsOrder(TQzDSOItemOptions options) const {
    if (m_dataSetsOrder->Count() == 0) return false;
    if (options == 0) return true;
    for (int i = 0; i < m_dataSetsOrder->Count(); ++i)
        if ((m_dataSetsOrder->Items(i)->Options() & options) == options) return true;
    return false;
}

bool TQzFormEventHandler::HandledByDSO(TDataSet* dataSet) const {
    const TQzDataSetsOrderItem* item = m_dataSetsOrder->Find(dataSet);
    return item && item->HasOption(dsoConsoleHandled);
}

bool TQzFormEventHandler::HandledByDSO(TDataSource* dataSource) const {
    return dataSource && HandledByDSO(dataSource->DataSet());
}

bool TQzFormEventHandler::IsAssignedToProvider(TDataSet* dataSet) {
    // Tests null and activity first. An empty provider name means there is no provider to send the
    // operation to.
    return dataSet && dataSet->Active() && !GetDataSetProviderName(dataSet).isEmpty();
}

bool TQzFormEventHandler::IsDataSetsModified() {
    if (m_dataSetsOrder->Count() == 0) return IsModified(GetDataset());
    for (int i = 0; i < m_dataSetsOrder->Count(); ++i) {
        const TQzDataSetsOrderItem* item = m_dataSetsOrder->Items(i);
        // With a filled list the focused dataset is not considered by itself; only items that take
        // part in applying or cancelling count.
        if ((item->HasOption(dsoApplyUpdates) || item->HasOption(dsoCancelUpdates)) &&
            IsModified(item->DataSet()))
            return true;
    }
    return false;
}

bool TQzFormEventHandler::IsDataSetEditable() {
    TDataSet* ds = GetDataset();
    return ds && ds->Active() && !ds->ReadOnly();
}

bool TQzFormEventHandler::IsDataSetActive() {
    return GetActive();
}

bool TQzFormEventHandler::IsMasterDataSetActive() const {
    TDataSet* master = MasterDataSet();
    return master && master->Active();
}

bool TQzFormEventHandler::IsConnected() {
    return IsGlobalAppServerConnected();
}

// --- the operations behind the actions ---

bool TQzFormEventHandler::DoCheckSaveData() {
    // The result tells whether the form may close. Answering no also gives true and leaves the
    // changes where they are; cancelling gives false.
    if (!IsDataSetsModified()) return true;
    switch (YesNoCancelMsg(RSConfirmDataSetSaveData)) {
    case mrYes:
        // Goes through DoActionExecute and not DoApplyUpdates, so the before and after events take
        // part in this save too.
        DoActionExecute(actSaveData);
        // A save that was skipped (no connection, local mode) or vetoed leaves the changes: the
        // form must not close as if they were saved.
        if (IsDataSetsModified()) {
            ErrorMsg(RSDataNotSaved);
            return false;
        }
        return true;
    case mrNo:
        return true;
    default:
        return false;
    }
}

bool TQzFormEventHandler::DoClose() {
    // actClose has no built-in step, so this only raises the events. The result is true even after
    // a veto; only an exception prevents it.
    DoActionExecute(actClose);
    return true;
}

void TQzFormEventHandler::DoDataSetRefresh() {
    // Asked without posting the record being typed: "Нет" drops it even when it would be refused.
    if (HasUnsavedChanges()) {
        switch (YesNoCancelMsg(RSSaveBeforeRefresh)) {
        case mrYes:
            DoApplyUpdates();
            break;
        case mrNo:
            // Passes false because the user has just answered the question.
            DoCancelUpdates(false);
            break;
        default:
            return;
        }
    }
    if (IsConnected()) CheckDataSetsOperation(opRefresh);
}

void TQzFormEventHandler::DoCancelUpdates(bool ask) {
    if (!HasUnsavedChanges()) return;
    if (ask && !YesNoMsg(RSConfirmDataSetCancel)) return;
    // CheckDataSetsOperation makes the same test, but it has to come before the loop below.
    // Otherwise the record being typed would be dropped while the other changes stayed.
    if (m_localMode || !IsConnected()) return;
    // The record being typed is undone with the rest, never posted first: a record the dataset
    // or the server refused would stop the undo with the same refusal.
    for (TDataSet* ds : UndoneDataSets())
        ds->Cancel();
    CheckDataSetsOperation(opCancelUpdates);
}

std::vector<TDataSet*> TQzFormEventHandler::UndoneDataSets() {
    std::vector<TDataSet*> sets;
    const auto add = [&sets](TDataSet* ds) {
        // Skips inactive datasets and repeats, so a dataset listed twice is cancelled once.
        if (ds && ds->Active() && std::find(sets.begin(), sets.end(), ds) == sets.end()) sets.push_back(ds);
    };
    // The focused dataset is used only when the order list is empty.
    if (m_dataSetsOrder->Count() == 0) add(GetDataset());
    for (int i = 0; i < m_dataSetsOrder->Count(); ++i) {
        const TQzDataSetsOrderItem* item = m_dataSetsOrder->Items(i);
        if (item->HasOption(dsoApplyUpdates) || item->HasOption(dsoCancelUpdates)) add(item->DataSet());
    }
    return sets;
}

bool TQzFormEventHandler::HasUnsavedChanges() {
    for (TDataSet* ds : UndoneDataSets()) {
        // An edit just opened, with no value changed yet, does not count as unsaved.
        if ((ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert) &&
            ds->Modified())
            return true;
        // Posted changes waiting for the server are counted through two separate types, and a
        // positive count from either is enough.
        if (auto* client = dynamic_cast<TCustomClientDataSet*>(ds); client && client->ChangeCount() > 0)
            return true;
        if (auto* own = dynamic_cast<IDataSet*>(ds); own && own->GetChangeCount() > 0) return true;
    }
    return false;
}

void TQzFormEventHandler::DoApplyUpdates() {
    CheckDataSetsOperation(opApplyUpdates);
}

void TQzFormEventHandler::DoDataSetDelete(bool ask) {
    TDataSet* ds = GetDataset();
    if (!ds || !ds->Active() || ds->IsEmpty()) return;
    // Asked before the confirmation, so a refusal comes without the user having to agree to the
    // deletion first.
    ds->CheckDeleteAllowed();
    if (ask && !ConfirmMsg(RSConfirmDataSetDelete)) return;
    ds->Delete();
}

void TQzFormEventHandler::DoDataSetClear(bool ask) {
    TDataSet* ds = GetDataset();
    if (!ds || !ds->Active()) return;
    if (ask) {
        // The name is empty for a dataset outside the order list, and then the general question is
        // asked.
        const QString name = GetDataSetDisplayName(ds);
        const bool confirmed = name.isEmpty() ? ConfirmMsg(RSConfirmDataSetClear)
                                              : ConfirmMsgFmt(RSConfirmDataSetClearFmt, {Variant(name)});
        if (!confirmed) return;
    }
    {
        // The inner block ends before DoChanged, so listeners find the controls enabled again.
        const ControlsDisabled disabled(*ds);
        ds->First();
        // There is no Next here: the loop relies on Delete making the following record current.
        // With three records it takes three passes.
        while (!ds->Eof() && !ds->IsEmpty())
            ds->Delete();
    }
    DoChanged();
}

void TQzFormEventHandler::DoSetFilter() {
    TDataSet* ds = GetDataset();
    TQzFilterDialog dialog(this);
    dialog.SetCaption(QStringLiteral("Настройка фильтра"));
    dialog.SetDataSet(ds);
    // The dialog works on the item's own stream, so the filter settings stay with the item between
    // calls. A dataset outside the list has no saved filter.
    if (TQzDataSetsOrderItem* item = m_dataSetsOrder->Find(ds)) dialog.SetSavedFilter(&item->FilterStream());
    if (dialog.Execute(Form()) == mrOk) DoChanged();
}

void TQzFormEventHandler::DoClearFilter() {
    TDataSet* ds = GetDataset();
    if (!ds || ds->Filter().isEmpty()) return;
    ds->SetFilter(QString());
    ds->SetFiltered(false);
    // The saved settings go as well, since DoSetFilter would hand them to the dialog again.
    if (TQzDataSetsOrderItem* item = m_dataSetsOrder->Find(ds)) item->FilterStream().clear();
}

namespace {

// The values count from one and must match the order of the entries in RSFileLoadSaveFilter.
enum TFileFilterIndex { ffiXML = 1, ffiBinary = 2 };

QString DefaultExtOf(int filterIndex) {
    return filterIndex == ffiBinary ? QStringLiteral("bin") : QStringLiteral("xml");
}

} // namespace

void TQzFormEventHandler::DoSaveToFile() {
    TDataSet* ds = GetDataset();
    if (ds) {
        TQzFilePrompt prompt;
        prompt.Filter = RSFileLoadSaveFilter;
        prompt.FilterIndex = ffiXML;
        // For a dataset outside the order list the display name is empty, and only the folder is
        // proposed.
        prompt.FileName = QDir(m_initialDir).filePath(GetDataSetDisplayName(ds));
        if (QzFileDialogs().PromptSave(prompt, Form())) {
            const QString fileName = QzWithDefaultExt(prompt.FileName, DefaultExtOf(prompt.FilterIndex));
            // Stored before writing, so the next prompt opens in this folder even if the save
            // fails. DoLoadFromFile shares the field.
            m_initialDir = QFileInfo(fileName).absolutePath();
            if (auto* client = dynamic_cast<TCustomClientDataSet*>(ds))
                client->SaveToFile(fileName, prompt.FilterIndex == ffiXML ? TDataPacketFormat::dfXML
                                                                          : TDataPacketFormat::dfBinary);
            else if (auto* ado = dynamic_cast<TQzADOClientDataSet*>(ds))
                ado->SaveRecordsetToFile(fileName, prompt.FilterIndex == ffiXML ? TPersistFormat::pfXML
                                                                                : TPersistFormat::pfADTG);
            else
                ErrorMsgFmt(RSClassNotSupported, {Variant(ds->ClassName())});
        }
    }
    DoChanged();
}

void TQzFormEventHandler::DoLoadFromFile() {
    TDataSet* ds = GetDataset();
    if (ds) {
        TQzFilePrompt prompt;
        prompt.Filter = RSFileLoadSaveFilter;
        prompt.FilterIndex = ffiXML;
        prompt.FileName = QDir(m_initialDir).filePath(GetDataSetDisplayName(ds));
        if (QzFileDialogs().PromptOpen(prompt, Form())) {
            m_initialDir = QFileInfo(prompt.FileName).absolutePath();
            // Destroyed in reverse order: the cursor comes back first, then the controls, and both
            // before DoChanged.
            const ControlsDisabled disabled(*ds);
            const WaitCursor wait;
            // Any mode but flmLoadFromFile adds to the present records, with the last argument
            // true only for flmAppendOrReplace. This branch comes before the class tests, so the
            // dataset's class is not checked here.
            if (m_fileLoadMode != flmLoadFromFile)
                AppendFromFile(ds, prompt.FileName, m_fileLoadMode == flmAppendOrReplace);
            else if (auto* client = dynamic_cast<TCustomClientDataSet*>(ds))
                client->LoadFromFile(prompt.FileName);
            else if (auto* ado = dynamic_cast<TQzADOClientDataSet*>(ds))
                ado->LoadRecordsetFromFile(prompt.FileName);
            else
                ErrorMsgFmt(RSClassNotSupported, {Variant(ds->ClassName())});
        }
    }
    DoChanged();
}

void TQzFormEventHandler::SetDSOControlsState(bool enable) {
    if (m_dataSetsOrder->Count() == 0) return;
    for (int i = 0; i < m_dataSetsOrder->Count(); ++i) {
        TQzDataSetsOrderItem* item = m_dataSetsOrder->Items(i);
        // An item without dsoConsoleHandled stands for the focused dataset. With A handled, B and
        // C not, and the focus on A, A is disabled three times. The enabling call must therefore
        // meet the same list and focus to balance it.
        TDataSet* ds = item->HasOption(dsoConsoleHandled) ? item->DataSet() : GetDataset();
        if (!ds) continue;
        try {
            if (enable)
                ds->EnableControls();
            else
                ds->DisableControls();
        } catch (const Exception& e) {
            // An error on one dataset is logged so that the rest of the list still gets its turn.
            LogSwallowed(QStringLiteral("управление элементами набора данных %1").arg(ds->Name()), e);
        }
    }
}

void TQzFormEventHandler::DoUpdateActions(TConsoleActions& enabled, TConsoleActions& visible) {
    if (OnUpdateActions) OnUpdateActions(this, enabled, visible);
}

void TQzFormEventHandler::DoAddToFavorities(QString& caption) {
    if (OnAddToFavorities) OnAddToFavorities(*this, caption);
}

void TQzFormEventHandler::DoUserEvent(TObject* sender, quint32 event, Variant& params, bool& handled) {
    if (OnUserEventExecute) OnUserEventExecute(sender, event, params, handled);
    // Called even when the event above has set handled. The registered receivers see the flag and
    // the params as that event left them.
    m_userEvents->NotifyUserEvents(sender, event, params, handled);
}

void TQzFormEventHandler::DoChanged() {
    if (OnChanged) OnChanged(*this);
}

QString TQzFormEventHandler::GetDataSetDisplayName(TDataSet* dataSet) const {
    const TQzDataSetsOrderItem* item = m_dataSetsOrder->Find(dataSet);
    return item ? item->DisplayName() : QString();
}

// --- unit routines ---

TQzFormEventHandler* GetFormEventHandler(QObject* form) {
    // Looks only at direct children, so a handler belonging to a nested form or panel is not taken
    // for this one's.
    return form ? form->findChild<TQzFormEventHandler*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

TConsoleActions HandledToConsoleActions(TQzDSOItemHandledActions kinds, bool flag) {
    // A row's position is the bit number of its kind, so the rows must keep the order of the
    // kinds. A new kind without a row compiles and gives no actions. Actions found in no row, such
    // as actRefresh and actSaveData, never appear in the result.
    static const std::vector<TConsoleAction> mapping[HandledActionCount] = {
        {actNewRecord},
        {actEditRecord},
        {actDelRecord},
        {actGotoFirst, actGotoPrev, actGotoNext, actGotoLast, actHdrNext, actHdrPrior},
        {actApplyFilter, actDelFilter},
        {actAutoFill},
        {actClearData},
        {actSort, actSortCancel},
        {actPostData},
        {actCopyRecord},
        {actLoadFromFile},
        {actSaveToFile},
        {actLoadData},
        {actAutoFilter},
        {actImportFromTable},
        {actExportToTable},
        {actSendAsAttachment},
    };
    TConsoleActions result;
    for (int kind = 0; kind < HandledActionCount; ++kind) {
        const bool inSet = (kinds & (1u << kind)) != 0;
        // With flag true the result holds the actions of the kinds not set; with false, those that
        // are set. For kinds = 8, bit 3, false gives the six navigation actions and true gives the
        // actions of the other rows.
        if (inSet == flag) continue;
        for (TConsoleAction action : mapping[kind])
            result.set(action);
    }
    return result;
}

QString GetDataSetProviderName(TDataSet* dataSet) {
    // A null dataset fails both casts and gives an empty name, the same as a dataset of another
    // class.
    if (const auto* ado = dynamic_cast<const TQzADOClientDataSet*>(dataSet)) return ado->ProviderName();
    const auto* client = dynamic_cast<const TCustomClientDataSet*>(dataSet);
    return client ? client->ProviderName() : QString();
}

namespace DeskFolders {
// The folder functions ask the settings on each call and keep nothing. The number selects the
// folder and has to agree with the numbering in GetCommonFullPath.
QString GetAppDataDir() {
    return DeskClientSettings().GetCommonFullPath(8);
}
QString GetDatabaseDir() {
    return DeskClientSettings().GetCommonFullPath(14);
}
QString GetPublicDir() {
    return DeskClientSettings().GetCommonFullPath(15);
}
QString GetReportsDir() {
    return DeskClientSettings().GetCommonFullPath(17);
}
QString GetTempDir() {
    return DeskClientSettings().GetCommonFullPath(12);
}
QString GetUnitsDir() {
    return DeskClientSettings().GetCommonFullPath(0);
}
} // namespace DeskFolders
