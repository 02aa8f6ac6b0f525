#pragma once
// Unit QzFormEventHandler: the data form's side of the console's action protocol. A form carries
// at most one handler (a child object of the form); the module that shows the form hands it the
// console actions the user triggers and asks it for the form's state through the two console
// interfaces it implements.
//
// Actions apply to the current dataset: that of the data source of the focused data control
// when its dataset is console-handled (listed in the datasets order with dsoConsoleHandled),
// else of the data source remembered from the last such control, unless OnGetDataSource supplies
// another. Saving, cancelling and refreshing go through the datasets order, the form's datasets
// in a fixed order (masters before details), and afterwards each filtered dataset goes back to
// the record it was on. Server operations are skipped in LocalMode and without a connection to
// the application server.
//
// The handler holds its datasets and data sources by reference; a dataset destroyed while
// referenced reads back as nullptr everywhere (order items, MasterDataSet, data sources).

#include <corelib/ConsoleIntf.h>
#include <corelib/QzParams.h>
#include <coreui/QzClassesEx.h>
#include <variant/Exceptions.h>
#include <variant/TObject.h>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class TDataSet;
class TDataSource;
class TField;
class TComponent;
class TQzFormEventHandler;

enum TQzDSOItemOption : std::uint8_t {
    dsoRefresh,
    dsoApplyUpdates,
    dsoCancelUpdates,
    dsoConsoleHandled,
    dsoOpenAfterConnect // carried and stored; the handler attaches no behaviour to it
};
using TQzDSOItemOptions = std::uint8_t; // bit (1 << option)

enum TQzDSOItemHandledAction : std::uint8_t {
    haInsert,
    haEdit,
    haDelete,
    haNavigation,
    haFilter,
    haAutoFill,
    haClear,
    haSort,
    haPostData,
    haCopyRecord,
    haLoadFromFile,
    haSaveToFile,
    haLoadData,
    haAutoFilter,
    haImportFromTable,
    haExportToTable,
    haSendAsAttachment
};
inline constexpr int HandledActionCount = 17;
using TQzDSOItemHandledActions = std::uint32_t; // bit (1 << action)

enum TFileLoadMode : std::uint8_t { flmLoadFromFile, flmAppendFromFile, flmAppendOrReplace };
enum TQzDataSetsOrderOperation : std::uint8_t { opCancelUpdates, opApplyUpdates, opRefresh };

constexpr TQzDSOItemOptions DSOOption(TQzDSOItemOption option) {
    return TQzDSOItemOptions(1u << option);
}
constexpr TQzDSOItemHandledActions HandledAction(TQzDSOItemHandledAction action) {
    return TQzDSOItemHandledActions(1u << action);
}
inline constexpr TQzDSOItemOptions DefaultDSOItemOptions =
    DSOOption(dsoRefresh) | DSOOption(dsoApplyUpdates) | DSOOption(dsoCancelUpdates) |
    DSOOption(dsoConsoleHandled);
// haInsert to haSort.
inline constexpr TQzDSOItemHandledActions DefaultDSOHandledActions = 0xFF;

VORNA_EXCEPTION(ENotFoundInDataSetsOrder, Exception)

// Messages.
inline const QString RSConfirmDataSetDelete = QStringLiteral("Удалить выбранную запись ?");
inline const QString RSConfirmDataSetClear = QStringLiteral("Очистить набор данных ?");
inline const QString RSConfirmDataSetClearFmt = QStringLiteral("Очистить набор данных \"%s\"?");
inline const QString RSNotFoundInDataSetsOrder = QStringLiteral("Набор данных %s не найден в порядке наборов (DataSetsOrder)!");
inline const QString RSSaveBeforeRefresh =
    QStringLiteral("Сохранить произведенные изменения перед обновлением ?");
inline const QString RSConfirmDataSetSaveData = QStringLiteral("Сохранить произведенные изменения ?");
inline const QString RSConfirmDataSetCancel =
    QStringLiteral("Вы действительно хотите отменить все изменения ?");
inline const QString RSFileLoadSaveFilter = QStringLiteral("Данные в формате XML|*.xml|Данные в двоичном формате|*.bin");
inline const QString RSClassNotSupported = QStringLiteral("Класс %s не поддерживается!");
// Saving was asked for before closing, but changes remain (an operation was skipped or vetoed).
inline const QString RSDataNotSaved = QStringLiteral("Изменения не сохранены!");

// One dataset of the order. Items and the collection are objects that scripts may hold: a
// reference kept past the item's (or its handler's) life reads back as nil.
class TQzDataSetsOrderCollection;

class TQzDataSetsOrderItem : public TObject {
public:
    TDataSet* DataSet() const;
    void SetDataSet(TDataSet* dataSet);
    // As shown: the one set, else the dataset's name, else "Item%d" with the item's index.
    QString DisplayName() const;
    void SetDisplayName(const QString& name) { m_displayName = name; }
    TQzDSOItemOptions Options() const noexcept { return m_options; }
    void SetOptions(TQzDSOItemOptions options) { m_options = options; }
    bool HasOption(TQzDSOItemOption option) const noexcept { return (m_options & DSOOption(option)) != 0; }
    TQzDSOItemHandledActions HandledActions() const noexcept { return m_handledActions; }
    void SetHandledActions(TQzDSOItemHandledActions actions) { m_handledActions = actions; }
    // The position in its collection.
    int Index() const;

    // The saved state of the filter dialog's conditions last applied (empty at first).
    QByteArray& FilterStream() noexcept { return m_filterStream; }
    // Copies only the dataset.
    void Assign(const TQzDataSetsOrderItem& source) { SetDataSet(source.DataSet()); }

private:
    friend class TQzDataSetsOrderCollection;
    friend class TQzFormEventHandler;
    explicit TQzDataSetsOrderItem(TQzDataSetsOrderCollection* collection) : m_collection(collection) {}

    TQzDataSetsOrderCollection* m_collection;
    std::shared_ptr<TObjectGuard> m_dataSet;
    QString m_displayName;
    TQzDSOItemOptions m_options = DefaultDSOItemOptions;
    TQzDSOItemHandledActions m_handledActions = DefaultDSOHandledActions;
    QByteArray m_filterStream;
    // The record to return to after an order operation.
    QString m_keyFieldName;
    Variant m_keyValue;
};

class TQzDataSetsOrderCollection : public TObject {
public:
    explicit TQzDataSetsOrderCollection(TQzFormEventHandler* owner) : m_owner(owner) {}
    TQzDataSetsOrderCollection(const TQzDataSetsOrderCollection&) = delete;
    TQzDataSetsOrderCollection& operator=(const TQzDataSetsOrderCollection&) = delete;

    TQzFormEventHandler* Owner() const noexcept { return m_owner; }
    int Count() const noexcept { return int(m_items.size()); }
    TQzDataSetsOrderItem* Items(int index) const;
    // Replaces the item at `index` by a copy of `item` (only its dataset, see Assign).
    void SetItems(int index, const TQzDataSetsOrderItem& item);
    TQzDataSetsOrderItem* Add();
    TQzDataSetsOrderItem* AddEx(TDataSet* dataSet, TQzDSOItemOptions options,
                                TQzDSOItemHandledActions actions, const QString& displayName);
    void Clear();
    // Replaces the items by copies of the source's (each taking only its source's dataset).
    void Assign(const TQzDataSetsOrderCollection& source);

    // The first item holding that dataset; -1 when none (and for nullptr).
    int IndexOf(TDataSet* dataSet) const;
    TQzDataSetsOrderItem* Find(TDataSet* dataSet) const;
    void ClearDataSet(TDataSet* dataSet);
    // The empty set for nullptr; ENotFoundInDataSetsOrder for a dataset not listed.
    TQzDSOItemHandledActions GetHandledActions(TDataSet* dataSet) const;
    void SetHandledActions(TDataSet* dataSet, TQzDSOItemHandledActions actions);

private:
    TQzDataSetsOrderItem& Listed(TDataSet* dataSet) const;

    TQzFormEventHandler* m_owner;
    std::vector<std::unique_ptr<TQzDataSetsOrderItem>> m_items;
};

using TQzGetDataSourceEvent = std::function<void(TQzFormEventHandler& sender, TDataSource*& dataSource)>;
using TQzBeforeActionExecuteEvent = std::function<void(TQzFormEventHandler& sender, TConsoleAction action,
                                                       Variant& params, bool& allowDefaultExecute)>;
using TQzAfterActionExecuteEvent =
    std::function<void(TQzFormEventHandler& sender, TConsoleAction action, Variant& params)>;
using TQzAddToFavoritiesEvent = std::function<void(TQzFormEventHandler& sender, QString& caption)>;
using TQzHandlerNotifyEvent = std::function<void(TQzFormEventHandler& sender)>;
using TQzHandlerDataChangeEvent = std::function<void(TQzFormEventHandler& sender, TField* field)>;

class TQzFormEventHandler : public QObject,
                            public TObject,
                            public IConsoleModuleState,
                            public IConsoleModuleDataset {
    Q_OBJECT
public:
    // The form owns the handler; a form that already has one raises
    // "Component TQzFormEventHandler already exists on %s!".
    explicit TQzFormEventHandler(QObject* owner);
    ~TQzFormEventHandler() override;
    QString ClassName() const override { return QStringLiteral("TQzFormEventHandler"); }

    // Properties.
    bool AllowDisableControls() const noexcept { return m_allowDisableControls; }
    void SetAllowDisableControls(bool value) { m_allowDisableControls = value; }
    // Kept for forms and scripts; the handler attaches no behaviour to it.
    bool CloseOnDisconnect() const noexcept { return m_closeOnDisconnect; }
    void SetCloseOnDisconnect(bool value) { m_closeOnDisconnect = value; }
    // Target of the header navigation actions.
    TDataSet* MasterDataSet() const;
    void SetMasterDataSet(TDataSet* dataSet);
    TQzParams& Params() const noexcept { return *m_params; }
    TQzDataSetsOrderCollection& DataSetsOrder() const noexcept { return *m_dataSetsOrder; }
    bool LocalMode() const noexcept { return m_localMode; }
    void SetLocalMode(bool value) { m_localMode = value; }
    bool AllowStayOnTop() const noexcept { return m_allowStayOnTop; }
    void SetAllowStayOnTop(bool value);
    TFileLoadMode FileLoadMode() const noexcept { return m_fileLoadMode; }
    void SetFileLoadMode(TFileLoadMode mode) { m_fileLoadMode = mode; }
    QString StatusText() const { return m_statusText; }
    void SetStatusText(const QString& text);
    TQzUserEvents& UserEvents() const noexcept { return *m_userEvents; }
    // The folder last used by the file dialogs of saving and loading.
    const QString& InitialDir() const noexcept { return m_initialDir; }
    void SetInitialDir(const QString& dir) { m_initialDir = dir; }
    // Params in their wire form (every parameter type); writing unpacks into Params.
    Variant OleParams() const;
    void SetOleParams(const Variant& value);

    // The owner when it is a widget; its focused control.
    QWidget* Form() const;
    QWidget* ActiveControl() const;
    TDataSource* DataSource() { return GetDataSource(); }
    TDataSet* DataSet() { return GetDataset(); }

    TQzHandlerNotifyEvent OnChanged;
    TQzHandlerDataChangeEvent OnDataChange;
    TQzHandlerDataChangeEvent OnActiveDataChange;
    TQzGetDataSourceEvent OnGetDataSource;
    TQzHandlerNotifyEvent OnPropertyChanged;
    TQzUpdateActionsEvent OnUpdateActions;
    TQzBeforeActionExecuteEvent OnBeforeActionExecute;
    TQzAfterActionExecuteEvent OnAfterActionExecute;
    TQzAddToFavoritiesEvent OnAddToFavorities;
    TQzUserEventExecute OnUserEventExecute;

    // IConsoleModuleDataset
    TDataSource* GetDataSource() override;
    TDataSet* GetDataset() override;
    // IConsoleModuleState
    bool GetActive() override;
    bool GetBof() override;
    bool GetEof() override;
    bool GetReadOnly() override;
    bool GetAllowStayOnTop() override { return m_allowStayOnTop; }
    TConsoleActions GetNotHandledActions() override;
    QString GetStatusText() override { return m_statusText; }

    // Once the form is built: registers the user events and wires the console-handled datasets.
    void Loaded();
    // Wires the console-handled datasets of the order.
    void AddExistsDataSets();
    // Every remote client dataset of the order takes the provider component of `form` named as
    // its provider for its local provider. Without `form` the handler's own form is meant, whose
    // widgets are no provider components: nothing changes then.
    void SetLocalProviders(TComponent* form = nullptr);
    // The internal data source of a dataset, made on first use.
    TDataSource* AddDataSet(TDataSet* dataSet);
    void RemoveDataSet(TDataSet* dataSet);
    TDataSource* GetExistsDataSource(TDataSet* dataSet) const;

    // The action dispatcher: OnBeforeActionExecute may veto the built-in behaviour and
    // OnAfterActionExecute; OnChanged fires in every case.
    void DoActionExecute(TConsoleAction action, Variant& params);
    void DoActionExecute(TConsoleAction action);

    void CheckDataSetsOperation(TQzDataSetsOrderOperation operation);
    void DoDataSetsOrderOperation(TQzDataSetsOrderOperation operation);
    void DoDataSetOperation(TDataSet* dataSet, TQzDataSetsOrderOperation operation);

    bool IsDataSetsOrder(TQzDSOItemOptions options = 0) const;
    bool HandledByDSO(TDataSet* dataSet) const;
    bool HandledByDSO(TDataSource* dataSource) const;
    static bool IsAssignedToProvider(TDataSet* dataSet);
    bool IsDataSetsModified();
    // The datasets that a save sends and an undo takes back (open ones), and whether one of them
    // holds a change: pending rows, or a record being typed; nothing is posted to find out.
    std::vector<TDataSet*> UndoneDataSets();
    bool HasUnsavedChanges();
    bool IsDataSetEditable();
    bool IsDataSetActive();
    bool IsMasterDataSetActive() const;
    static bool IsConnected();

    // Asked by the form before it closes: true when it may close.
    bool DoCheckSaveData();
    bool DoClose();
    void DoDataSetRefresh();
    void DoCancelUpdates(bool ask);
    void DoApplyUpdates();
    void DoDataSetDelete(bool ask);
    void DoDataSetClear(bool ask);
    void DoSetFilter();
    void DoClearFilter();
    void DoSaveToFile();
    void DoLoadFromFile();
    void DoDisableControls() { SetDSOControlsState(false); }
    void DoEnableControls() { SetDSOControlsState(true); }
    void DoUpdateActions(TConsoleActions& enabled, TConsoleActions& visible);
    void DoAddToFavorities(QString& caption);
    void DoUserEvent(TObject* sender, quint32 event, Variant& params, bool& handled);
    void DoChanged();

    // The shown name of the dataset's order item; empty when not listed or nullptr.
    QString GetDataSetDisplayName(TDataSet* dataSet) const;

private:
    struct InternalSource;
    void DoDataSourceChange(TDataSource& source, TField* field);
    void SetDSOControlsState(bool enable);
    void RunBuiltIn(TConsoleAction action);
    static void RunOperation(TDataSet& dataSet, TQzDataSetsOrderOperation operation);

    bool m_allowDisableControls = false;
    bool m_closeOnDisconnect = false;
    std::shared_ptr<TObjectGuard> m_masterDataSet;
    std::unique_ptr<TQzParams> m_params;
    std::unique_ptr<TQzDataSetsOrderCollection> m_dataSetsOrder;
    bool m_localMode = false;
    bool m_allowStayOnTop = false;
    TFileLoadMode m_fileLoadMode = flmAppendOrReplace;
    QString m_statusText;
    std::unique_ptr<TQzUserEvents> m_userEvents;
    QString m_initialDir;
    std::vector<std::unique_ptr<InternalSource>> m_sources;
    std::shared_ptr<TObjectGuard> m_lastDataSource;
    std::shared_ptr<TObjectGuard> m_activeDataSource;
};

// The handler of a form (its first child of that class); nullptr for nullptr or none.
TQzFormEventHandler* GetFormEventHandler(QObject* form);

// The console actions of the kinds selected: with `flag` those NOT in `kinds`, else those in it.
TConsoleActions HandledToConsoleActions(TQzDSOItemHandledActions kinds, bool flag);

// The provider name of a client dataset of the system; empty for other datasets.
QString GetDataSetProviderName(TDataSet* dataSet);

// Folders of the settings object, with a trailing separator. They live in a namespace of their
// own because corelib's GetTempDir() names the system's temporary folder, not the desk's.
namespace DeskFolders {
QString GetAppDataDir();
QString GetDatabaseDir();
QString GetPublicDir();
QString GetReportsDir();
QString GetTempDir();
QString GetUnitsDir();
} // namespace DeskFolders
