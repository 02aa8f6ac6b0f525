/*
 * Shows the records of a table node and copies the picked ones into a data set of the caller. On
 * first showing, DoShow runs Setup, which finds the node, fills the query parameters and remembers
 * the target, and then OpenView; a double click or the first button leads to Pick, which checks
 * and writes record by record. The second form puts a section list and a tree before the grid: a
 * section opens the tree, and a tree node opens the list. The two steps meet in the parameters of
 * the list's data set, which must be closed before they change. SetupNavigator has to run before
 * that form's OpenView, which reads the flags it sets.
 */
#include "formrun/frmMDListSelector.h"

#include "BusyCursor.h"
#include "FormRunLog.h"
#include "FormulaScope.h"
#include "Guarded.h"
#include "formrun/GridPreparation.h"
#include "formrun/QueryDialogs.h"

#include <catalog/MDQueryCondition.h>
#include <catalog/MDTrees.h>
#include <clientkit/QzFilterDialog.h>
#include <corelib/ConsoleIntf.h>
#include <corelib/ContentsIntf.h>
#include <corelib/StringLists.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogs.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataclient/QzADOClient.h>
#include <dataclient/QzDBClient.h>
#include <dataset/DataSource.h>
#include <dataset/Fields.h>
#include <modkit/ConsoleModules.h>
#include <modkit/FormClasses.h>
#include <script/DCScripter.h>
#include <widgets/FilterBox.h>
#include <widgets/FilterBuilderDialog.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QSet>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

namespace {

const QString BusinessModule = QStringLiteral("MDBROWSER");
const QString NodeParam = QStringLiteral("MDNode");
const QString CaptionParam = QStringLiteral("_ForceModuleCaption_");
const QString CurFieldParam = QStringLiteral("_MDBrowserCurField_");
const QString TagProviderParam = QStringLiteral("TagDataProvider");
const QString MultiSelectParam = QStringLiteral("MultiSelect");
const QString CheckExistsParam = QStringLiteral("CheckExists");
const QString TagFieldsParam = QStringLiteral("TagFields");
const QString LocateValueParam = QStringLiteral("LocateValue");
const QString AutoCloseParam = QStringLiteral("AutoClose");
const QString TreeIDParam = QStringLiteral("pTreeID");

// Null for a missing parameter and for one that holds no object. Callers pass the result straight
// to dynamic_cast, which accepts null.
TObject* ObjectParam(const TQzParams& params, const QString& name) {
    const TQzParam* param = params.FindParam(name);
    return param && param->Value().IsObject() ? param->Value().ToObject() : nullptr;
}

// A missing, empty, null or object parameter gives an empty string, so callers need a single test
// for "not given".
QString TextParam(const TQzParams& params, const QString& name) {
    const TQzParam* param = params.FindParam(name);
    return param && !param->Value().IsEmptyOrNull() && !param->Value().IsObject() ? param->AsString()
                                                                                  : QString();
}

} // namespace

void RegisterListSelectors() {
    RegisterFormClass(FormClassOf<TfrmListSelector>(ListSelectorClassName, QStringLiteral("Выбор из списка")));
    RegisterFormClass(FormClassOf<TfrmMDNavListSelector>(NavListSelectorClassName,
                                                         QStringLiteral("Выбор из списка с навигатором")));
}

// The names have to match those of RegisterListSelectors; they are taken out in reverse order.
void UnRegisterListSelectors() {
    UnRegisterFormClass(NavListSelectorClassName);
    UnRegisterFormClass(ListSelectorClassName);
}

// ---- the list picker ---------------------------------------------------------------------------

TfrmListSelector::TfrmListSelector(const std::shared_ptr<IConsoleModule>& module)
    : TfrmDBGridBaseForm(module), m_broker(std::make_unique<TQzConnectionBroker>()),
      m_rows(std::make_unique<TQzADOClientDataSet>()), m_items(std::make_unique<TMDBrowserItems>(this)) {
    setObjectName(QStringLiteral("frmListSelector"));
    m_broker->SetBusinessModule(BusinessModule);
    m_rows->SetName(QStringLiteral("cdsMDBrowser"));
    m_rows->SetRemoteServer(m_broker.get());
    // The list is for picking, so the rows are read-only; PickCurrent lifts this for a moment to
    // take a picked record out.
    m_rows->SetReadOnly(true);
    m_rows->AfterOpen = [this](TDataSet&) { AfterOpen(); };
    dgrBrowser()->setObjectName(QStringLiteral("grBrowser"));
    dgrBrowser()->SetEditingEnabled(false);
    // Picks go through Pick: the buttons and a double click close the window only after it.
    disconnect(dgrBrowser(), &QAbstractItemView::doubleClicked, this, nullptr);
    connect(dgrBrowser(), &QAbstractItemView::doubleClicked, this, [this] { Pick(); });
    TQzButtonsPanel* buttons = ButtonsPanel();
    // The first button gets no modal result, because a pick can be refused and the window must
    // then stay open. Pick sets the result itself.
    if (TQzButtonItem* ok = buttons->Buttons().Items(0)) ok->SetModalResult(mrNone);
    buttons->OnButtonClick = [this](QObject*, int index) { ButtonsPanelButtonClick(index); };

    // The query area: named conditions and the conditions over the node's columns.
    m_queryArea = new QWidget(this);
    m_queryArea->setObjectName(QStringLiteral("pnlQuery"));
    auto* strip = new QHBoxLayout;
    strip->addWidget(new QLabel(QStringLiteral("Фильтр:"), m_queryArea));
    auto* select = new QComboBox(m_queryArea);
    select->setObjectName(QStringLiteral("edFltSelect"));
    select->setMinimumContentsLength(20);
    strip->addWidget(select);
    QToolButton* clear = QuerySpeedButton(m_queryArea, "sbClear", QStyle::SP_DialogResetButton,
                                          QStringLiteral("Очистить условия запроса"));
    QToolButton* run = QuerySpeedButton(m_queryArea, "SpeedButton1", QStyle::SP_MediaPlay,
                                        QStringLiteral("Выполнить запрос"));
    QToolButton* save = QuerySpeedButton(m_queryArea, "sbSaveAs", QStyle::SP_DialogSaveButton,
                                         QStringLiteral("Сохранить настройки запроса"));
    strip->addWidget(clear);
    strip->addWidget(run);
    strip->addWidget(save);
    strip->addStretch();
    m_filterBox = new TFilterBox(m_queryArea);
    m_filterBox->setObjectName(QStringLiteral("FltBox"));
    m_filterBox->SetEmptyRowText(RSFilterBoxEmptyRow);
    m_filterBox->SetBuilder(&m_builder);
    auto* queryLayout = new QVBoxLayout(m_queryArea);
    queryLayout->setContentsMargins(0, 0, 0, 0);
    queryLayout->addLayout(strip);
    queryLayout->addWidget(m_filterBox);
    m_queryArea->hide();
    // Goes in as the second entry of the base form's layout and stays hidden until Setup finds
    // that the node works with queries.
    if (auto* layout = qobject_cast<QVBoxLayout*>(this->layout())) layout->insertWidget(1, m_queryArea);

    // Empties the conditions and the chosen name, but this handler does not reopen the list: the
    // rows shown stay as they are.
    connect(clear, &QToolButton::clicked, this, [this, select] {
        m_filterBox->ClearConditions();
        select->setCurrentIndex(-1);
    });
    connect(run, &QToolButton::clicked, this, &TfrmListSelector::RunQuery);
    // Named conditions go through a query dialog of the node, which owns the file's rules.
    connect(save, &QToolButton::clicked, this, [this, select] {
        if (!m_node) return;
        QString name = select->currentText();
        if (!InputValue(QStringLiteral("Введите имя фильтра"), QStringLiteral("Имя фильтра"), name)) return;
        // A short-lived dialog does the saving. The conditions cross over as bytes, so the dialog
        // works on its own copy of them.
        TfrmQueryDialog named(*m_node, this);
        named.Builder().LoadFromBytes(m_builder.SaveToBytes());
        if (!named.SaveAs(name)) return;
        // The names are read again after saving, and the saved one is selected without regard to
        // case.
        select->clear();
        select->addItems(named.SavedNames());
        select->setCurrentIndex(select->findText(name, Qt::MatchFixedString));
    });
    // activated fires for the user's choice and not for setCurrentIndex, so refilling the names in
    // the code does not run a query. If the dialog cannot load the chosen name, the current
    // conditions stay.
    connect(select, &QComboBox::activated, this, [this, select](int index) {
        if (!m_node) return;
        TfrmQueryDialog named(*m_node, this);
        if (!named.edFltSelectCloseUp(select->itemText(index))) return;
        m_builder.LoadFromBytes(named.Builder().SaveToBytes());
        m_filterBox->Reload();
        RunQuery();
    });

    // The list and, for the navigation picker, what stands beside it share the grid's place.
    m_listArea = new QWidget(this);
    m_listArea->setObjectName(QStringLiteral("pnlList"));
    auto* listLayout = new QHBoxLayout(m_listArea);
    listLayout->setContentsMargins(0, 0, 0, 0);
    if (auto* layout = qobject_cast<QVBoxLayout*>(this->layout())) {
        // The grid's position is read before the grid is taken out, so that the list area lands in
        // the same place. The query area was inserted earlier and is already counted in it.
        const int at = layout->indexOf(dgrBrowser());
        layout->removeWidget(dgrBrowser());
        layout->insertWidget(at, m_listArea, 1);
    }
    listLayout->addWidget(dgrBrowser());
}

// The filter box and the base form outlive the builder and the rows, which are members of this
// class, so both are released before the members go.
TfrmListSelector::~TfrmListSelector() {
    m_filterBox->SetBuilder(nullptr);
    SetDataSet(nullptr);
}

// Prepares the picker for one table node and throws EQzModuleError when none is found. The rows
// are not opened here; OpenView does that. A node given by the caller skips the lookup by GUID.
void TfrmListSelector::Setup(const TQzParams& runParams, TMDTableNode* node) {
    if (!node) {
        const QString id = TextParam(runParams, NodeParam);
        TGUID guid;
        TCustomQzNode* found = nullptr;
        if (TryStringToGUID(id, guid) && ContentsInterface)
            found = ContentsInterface->FindNode(guid, GUID_NULL);
        // A GUID that leads to another kind of node gives null here and ends in the same error as
        // an unknown one.
        node = dynamic_cast<TMDTableNode*>(found);
        if (!node)
            throw EQzModuleError(QStringLiteral("Таблица \"%1\" для выбора записей не найдена").arg(id));
    }
    m_node = node;
    const QString caption = TextParam(runParams, CaptionParam);
    // The title is the forced caption if there is one, else the module's caption, else the node's
    // text.
    setWindowTitle(!caption.isEmpty() ? caption : Module() ? Module()->GetModuleCaption() : node->GetText());
    m_keyField = node->GetStrProp(tsKeyField);

    m_rows->SetProviderName(node->GetValidProviderName());
    // The node decides which parameters exist; the caller merely supplies values. If the node has
    // A and B and the caller gives B=7 and C=1, B becomes 7, A keeps its value and C is not passed
    // on. Object parameters are left out.
    TQzParams params;
    params.Assign(*node->Params());
    for (int i = 0; i < params.Count(); ++i)
        if (const TQzParam* given = runParams.FindParam(params.Items(i)->Name());
            given && !given->Value().IsObject())
            params.Items(i)->SetValue(given->Value());
    m_rows->SetParams(params);

    m_items->SetConnectionBroker(m_broker.get());
    // Whichever item asks, the table node is the one being picked from.
    m_items->OnGetTableNode = [this](TMDTableNode*& table) { table = m_node; };
    LookupNames = [items = m_items.get()](const TMDColumnItem& column, QStringList& keys, QStringList& names) {
        items->GetLookupNames(column, keys, names);
    };
    m_items->SetMasterDataSet(m_rows.get());
    TMDBrowserItem* item = m_items->Add(m_rows.get(), dsrBrowser(), nullptr, windowTitle());
    item->SetNode(node);

    // The target: the field's dataset, or the item of the caller's items named by its provider.
    m_target.reset();
    if (auto* field = dynamic_cast<TField*>(ObjectParam(runParams, CurFieldParam));
        field && field->DataSet()) {
        m_target = field->DataSet()->Guard();
    } else if (const QString provider = TextParam(runParams, TagProviderParam); !provider.isEmpty()) {
        if (auto* items = dynamic_cast<TMDBrowserItems*>(ObjectParam(runParams, MDBrowserItemsName)))
            if (TMDBrowserItem* target = items->ItemByProviderName(provider); target && target->DataSet())
                m_target = target->DataSet()->Guard();
        // Read in the provider branch alone: when the caller passes a field, the pick fills that
        // field's current record, and this parameter is not looked at.
        m_multiSelect = TextParam(runParams, MultiSelectParam) == QLatin1String("1");
    }
    m_checkExists = TextParam(runParams, CheckExistsParam).trimmed();
    // "#" is a given value that stands for no check, the same as an empty one.
    if (m_checkExists == QLatin1String("#")) m_checkExists.clear();
    m_tagFields = CommaTextItems(TextParam(runParams, TagFieldsParam));
    if (const TQzParam* locate = runParams.FindParam(LocateValueParam)) m_locateValue = locate->Value();
    m_autoClose = TextParam(runParams, AutoCloseParam) == QLatin1String("1");
    // In this mode a pick adds records to the target, so the captions change to the words for
    // "Add" and "Close".
    if (m_multiSelect) {
        TQzButtonItems& buttons = ButtonsPanel()->Buttons();
        buttons.Items(0)->SetCaption(QStringLiteral("Добавить"));
        buttons.Items(1)->SetCaption(QStringLiteral("Закрыть"));
        dgrBrowser()->SetMultiSelect(true);
    }

    const TQzParam* query = node->Params()->FindParam(MDForceQueryParam);
    // The mere presence of the parameter on the node switches the query area on; its value may be
    // empty and is just the first query text.
    m_queryMode = query != nullptr;
    if (m_queryMode) {
        UpdateFilterFields(m_builder, *node);
        m_filterBox->Reload();
        m_queryText = query->AsString();
        if (auto* select = m_queryArea->findChild<QComboBox*>(QStringLiteral("edFltSelect"))) {
            select->clear();
            select->addItems(TfrmQueryDialog(*node, this).SavedNames());
            // Filling a combo selects its first entry, which would look like a filter in force, so
            // the choice is removed.
            select->setCurrentIndex(-1);
        }
    }
    m_queryArea->setVisible(m_queryMode);
    SetMDTableNode(node);
    SetDataSet(m_rows.get());
    DoSetup();
}

TDataSet* TfrmListSelector::TargetDataSet() const {
    return Guarded<TDataSet>(m_target);
}

// Opens the rows with the present parameters and query, and returns false after showing the error.
// The form is disabled meanwhile, and both ways out enable it again.
bool TfrmListSelector::OpenView() {
    const TBusyCursor cursor(Qt::BusyCursor);
    setEnabled(false);
    try {
        m_rows->Close();
        if (m_queryMode) {
            // Starts from the data set's present parameters, so a section or tree ID set earlier
            // survives; the query text alone is replaced, or created when missing.
            TQzParams params;
            params.Assign(m_rows->Params());
            TParam* query = params.FindParam(MDForceQueryParam);
            if (!query)
                query = params.CreateParam(TFieldType::ftWideString, MDForceQueryParam, TParamType::ptInput);
            query->SetAsString(m_queryText);
            m_rows->SetParams(params);
        }
        m_rows->Open();
    } catch (const Exception& e) {
        setEnabled(true);
        qCWarning(lcFormRun) << "picker" << windowTitle() << "did not open:" << e.Message();
        ErrorMsg(QStringLiteral("Ошибка открытия таблицы.\n") + e.Message());
        return false;
    }
    setEnabled(true);
    return true;
}

// Turns the conditions into query text and reopens the list. Conditions that cannot be encoded are
// reported, and the last good query stays in force.
void TfrmListSelector::RunQuery() {
    QString text;
    try {
        text = EncodeMDQuery(MDQueryFromBuilder(m_builder));
    } catch (const EMDQueryError& e) {
        ErrorMsg(e.Message());
        return;
    }
    // An empty condition changes nothing.
    if (text.isEmpty()) return;
    m_queryText = text;
    OpenView();
}

// Called after each opening of the rows. The wanted value is not cleared, so a list reopened by a
// query or a tree node goes to that record again if it is there.
void TfrmListSelector::AfterOpen() {
    if (!m_locateValue.IsEmptyOrNull() && !m_keyField.isEmpty() && m_rows->FindField(m_keyField))
        m_rows->Locate(m_keyField, m_locateValue);
}

// The node doubles as the mark that Setup has run: a second showing neither sets up nor opens
// again. If Setup throws, the form closes and the base class's showing code is skipped; a failed
// opening leaves the form up.
void TfrmListSelector::DoShow() {
    if (!m_node && RunParams()) {
        try {
            Setup(*RunParams());
        } catch (const Exception& e) {
            ErrorMsg(e.Message());
            close();
            return;
        }
        OpenView();
    }
    TfrmDBGridBaseForm::DoShow();
}

// The settings are saved while the rows are still open. A failure to save is logged and does not
// keep the form from closing.
void TfrmListSelector::DoClose(TCloseAction& action) {
    if (m_node && m_rows->Active()) {
        try {
            m_items->SaveSettings();
        } catch (const Exception& e) {
            qCWarning(lcFormRun) << "picker settings of" << windowTitle() << "not saved:" << e.Message();
        }
    }
    TfrmDBGridBaseForm::DoClose(action);
}

// Index 0 is the button whose modal result the constructor removed. Other buttons need nothing
// here.
void TfrmListSelector::ButtonsPanelButtonClick(int index) {
    if (index == 0) Pick();
}

// Fills the target's fields from lines of the form "field=expression". "PRICE = COST*2" sets PRICE
// to the result of COST*2. The split is at the first "=", so later ones belong to the expression.
// Lines without a name before the "=", and names the target does not have, are skipped.
void TfrmListSelector::AssignTagFields(TDataSet& target) {
    for (const QString& line : m_tagFields) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0) continue;
        TField* field = target.FindField(line.left(equals).trimmed());
        if (!field) continue;
        // Names of the expression are the picked record's fields first (then the parameters).
        const TFormulaScope scope(*m_items, m_rows.get());
        field->SetValue(m_items->FormulaScripter().Evaluate(line.mid(equals + 1).trimmed()));
    }
}

// Copies the current record into the target. False means that the record is there already and the
// user was told; errors while writing leave as exceptions, which Pick reports.
bool TfrmListSelector::PickCurrent(TDataSet& target) {
    const TField* key = m_keyField.isEmpty() ? nullptr : m_rows->FindField(m_keyField);
    const Variant picked = key ? key->Value() : Variant();
    if (!m_checkExists.isEmpty() && key)
        if (TField* existing = target.FindField(m_checkExists)) {
            bool exists = false;
            // In browse state the whole target is searched and its place restored, since Locate
            // moves the cursor. While the target is being edited or is empty, just its current
            // value is compared, so the cursor does not leave the record under edit.
            if (target.State() == TDataSetState::dsBrowse && !target.IsEmpty()) {
                const TBookmark place = target.Bookmark();
                exists = target.Locate(m_checkExists, picked);
                target.GotoBookmark(place);
            } else {
                exists = existing->AsString() == key->AsString();
            }
            if (exists) {
                ErrorMsg(RSRecordExists);
                return false;
            }
        }
    // Multi-select appends a record and posts it below. A single pick edits the target's current
    // record and leaves it unposted, so the caller can still save or cancel it.
    if (m_multiSelect)
        target.Append();
    else
        target.Edit();
    try {
        AssignTagFields(target);
        if (m_multiSelect) target.Post();
    } catch (...) {
        // Withdraws the half-filled new record. A single pick's edit is not cancelled, because the
        // record is the caller's and may hold other changes.
        if (m_multiSelect) target.Cancel();
        throw;
    }
    if (RemovesPicked() && !m_checkExists.isEmpty()) {
        // Picked once is enough: the record leaves the list (the rows are never saved).
        m_rows->SetReadOnly(false);
        m_rows->Delete();
        m_rows->SetReadOnly(true);
    }
    return true;
}

// Returns whether at least one record was copied. It needs a living target and an open, non-empty
// list, and ends by closing the window if the form closes after a pick.
bool TfrmListSelector::Pick() {
    TDataSet* target = TargetDataSet();
    if (!target) {
        // The caller closed before the pick: there is nothing to write into.
        qCInfo(lcFormRun) << "picker" << windowTitle() << "has no target any more";
        return false;
    }
    if (!m_rows->Active() || m_rows->IsEmpty()) return false;
    // Several selected rows go in one pick (multi-select); else the current one.
    std::vector<TBookmark> picks;
    if (m_multiSelect && dgrBrowser()->selectionModel()) {
        // The selection lists cells, so a row can turn up several times. The set keeps each row
        // once, in ascending order: three cells of row 2 and one of row 5 give 2 and 5.
        std::set<int> rows;
        for (const QModelIndex& index : dgrBrowser()->selectionModel()->selectedIndexes())
            rows.insert(index.row());
        // A single selected row takes the other path and uses the current record.
        if (rows.size() > 1) {
            const TBookmark current = m_rows->Bookmark();
            for (int row : rows) {
                // Grid rows count from 0 and record numbers from 1. The places are gathered as
                // bookmarks before the first copy, because record numbers shift once a record
                // leaves the list.
                m_rows->SetRecNo(row + 1);
                picks.push_back(m_rows->Bookmark());
            }
            m_rows->GotoBookmark(current);
        }
    }
    if (picks.empty()) picks.push_back(m_rows->Bookmark());
    bool any = false;
    try {
        // Back to front, so that a record taken out of the list leaves the others' places alone.
        for (auto it = picks.rbegin(); it != picks.rend(); ++it) {
            if (!m_rows->BookmarkValid(*it)) continue;
            m_rows->GotoBookmark(*it);
            // The first refused record ends the run; records copied before it stay in the target
            // and count in the result.
            if (!PickCurrent(*target)) break;
            any = true;
        }
    } catch (const Exception& e) {
        qCWarning(lcFormRun) << "picker" << windowTitle() << "did not copy the record:" << e.Message();
        ErrorMsg(e.Message());
        return any;
    }
    if (any && ClosesAfterPick()) {
        // The modal result ends a modal picker; a non-modal one needs the explicit close.
        SetModalResult(mrOk);
        if (!isModal()) close();
    }
    return any;
}

// ---- the navigation picker ---------------------------------------------------------------------

namespace {

const QString SectionParam = QStringLiteral("pTreeId");
// Limits how many rows the open section list shows at a time, not how many sections there are.
constexpr int MaxSectionRows = 15;

// The list's parameters with one value set (created when missing).
void SetListParam(TQzADOClientDataSet& dataSet, const QString& name, const QString& value) {
    TQzParams params;
    params.Assign(dataSet.Params());
    TParam* param = params.FindParam(name);
    if (!param) param = params.CreateParam(TFieldType::ftString, name, TParamType::ptInput);
    param->SetAsString(value);
    dataSet.SetParams(params);
}

} // namespace

TfrmMDNavListSelector::TfrmMDNavListSelector(const std::shared_ptr<IConsoleModule>& module)
    : TfrmListSelector(module), m_nav(std::make_unique<TQzADOClientDataSet>()),
      m_trees(std::make_unique<TQzADOClientDataSet>()) {
    setObjectName(QStringLiteral("frmMDNavSelector"));
    // The navigator's data sets share the connection broker of the base picker, which already
    // exists at this point.
    for (TQzADOClientDataSet* dataSet : {m_nav.get(), m_trees.get()}) {
        dataSet->SetRemoteServer(&ConnectionBroker());
        dataSet->SetReadOnly(true);
    }
    m_nav->SetName(QStringLiteral("cdsNav"));
    m_trees->SetName(QStringLiteral("cdsTree"));

    auto* navPane = new QWidget(ListArea());
    auto* navLayout = new QVBoxLayout(navPane);
    navLayout->setContentsMargins(0, 0, 0, 0);
    m_navBar = new QWidget(navPane);
    m_navBar->setObjectName(QStringLiteral("NavBar"));
    auto* barLayout = new QHBoxLayout(m_navBar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->addWidget(new QLabel(QStringLiteral("Раздел:"), m_navBar));
    m_treeSelect = new QComboBox(m_navBar);
    m_treeSelect->setObjectName(QStringLiteral("bTreeSelect"));
    m_treeSelect->setMaxVisibleItems(MaxSectionRows);
    barLayout->addWidget(m_treeSelect, 1);
    m_tree = new QTreeWidget(navPane);
    m_tree->setObjectName(QStringLiteral("trvNav"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    navLayout->addWidget(m_navBar);
    navLayout->addWidget(m_tree, 1);
    m_navBar->hide();
    m_tree->hide();
    // The cast relies on the base constructor giving the list area a QHBoxLayout; a change there
    // must be made here too. Position 0 puts the navigator to the left of the grid.
    static_cast<QHBoxLayout*>(ListArea()->layout())->insertWidget(0, navPane);
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { trvNavChangeNode(current); });
    // activated fires for the user's choice alone, which is why OpenView calls the change method
    // itself after selecting a section in code.
    connect(m_treeSelect, &QComboBox::activated, this,
            [this](int index) { bTreeSelectKeyValueChange(m_treeSelect->itemData(index).toString()); });
}

TfrmMDNavListSelector::~TfrmMDNavListSelector() = default;

// Decides which steps come before the list. The two flags are independent: a provider as the
// navigator's node gives the tree, a non-empty navigator text names the provider of the sections.
// With neither, the form behaves like the plain picker.
void TfrmMDNavListSelector::SetupNavigator() {
    m_treeMode = false;
    m_sections = false;
    TMDTableNode* node = GetMDNode();
    const TMDTableNavigator* navigator = node ? node->Navigator() : nullptr;
    if (auto* provider = navigator ? dynamic_cast<TMDProviderNode*>(navigator->GetNode()) : nullptr) {
        m_treeMode = true;
        m_nav->SetProviderName(provider->GetValidProviderName());
        TQzParams params;
        params.Assign(*provider->Params());
        m_nav->SetParams(params);
    }
    if (navigator && !navigator->Text().trimmed().isEmpty()) {
        m_sections = true;
        m_trees->SetProviderName(navigator->Text().trimmed());
    }
    m_tree->setVisible(m_treeMode);
    m_navBar->setVisible(m_sections);
}

// Opens the first step in use and lets it lead to the next: sections, then the tree, then the
// list. Just the form without a navigator opens the list directly.
bool TfrmMDNavListSelector::OpenView() {
    if (m_sections) {
        const TBusyCursor cursor(Qt::BusyCursor);
        try {
            m_trees->Close();
            m_trees->Open();
        } catch (const Exception& e) {
            qCWarning(lcFormRun) << "sections of" << windowTitle() << "did not open:" << e.Message();
            ErrorMsg(QStringLiteral("Ошибка открытия таблицы.\n") + e.Message());
            return false;
        }
        const QSignalBlocker quiet(m_treeSelect);
        m_treeSelect->clear();
        TField* id = m_trees->FindField(QStringLiteral("ID"));
        TField* name = m_trees->FindField(QStringLiteral("NAME"));
        // Without the ID or NAME field the section list stays empty, and the method ends below
        // without opening anything more.
        if (id && name)
            for (m_trees->First(); !m_trees->Eof(); m_trees->Next())
                m_treeSelect->addItem(name->AsString(), id->AsString());
        // The section the caller named, else the first.
        const int named = m_treeSelect->findData(TextParam(cdsMDBrowser().Params(), TreeIDParam));
        m_treeSelect->setCurrentIndex(named >= 0 ? named : 0);
        if (m_treeSelect->currentIndex() < 0) return true;
        bTreeSelectKeyValueChange(m_treeSelect->currentData().toString());
        return true;
    }
    // The empty section tells OpenNav to leave the navigator's parameters as they are.
    if (m_treeMode) return OpenNav(QString());
    return TfrmListSelector::OpenView();
}

// Loads the tree, for one section if given, and selects a node in it. That selection is what opens
// the list, through trvNavChangeNode.
bool TfrmMDNavListSelector::OpenNav(const QString& section) {
    const TBusyCursor cursor(Qt::BusyCursor);
    try {
        m_nav->Close();
        if (!section.isEmpty()) SetListParam(*m_nav, SectionParam, section);
        m_nav->Open();
    } catch (const Exception& e) {
        qCWarning(lcFormRun) << "navigator of" << windowTitle() << "did not open:" << e.Message();
        ErrorMsg(QStringLiteral("Ошибка открытия таблицы.\n") + e.Message());
        return false;
    }
    FillTree();
    // The tree node the caller named, else the first.
    const QString start = TextParam(cdsMDBrowser().Params(), TreeIDParam);
    QTreeWidgetItem* first = m_tree->topLevelItem(0);
    if (!start.isEmpty())
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toString() == start) first = *it;
    // FillTree has finished blocking the tree's signals by now, so this call reaches
    // trvNavChangeNode. With an empty tree nothing is selected and the list is not opened from
    // here.
    if (first) m_tree->setCurrentItem(first);
    return true;
}

// With a tree the section filters the tree, and the list follows from the node selected there;
// without one the section goes straight into the list's parameters.
void TfrmMDNavListSelector::bTreeSelectKeyValueChange(const QString& key) {
    if (m_treeMode) {
        OpenNav(key);
        return;
    }
    cdsMDBrowser().Close();
    SetListParam(cdsMDBrowser(), SectionParam, key);
    // Calls the base version by name: this class's own OpenView would load the sections again and
    // come back here.
    TfrmListSelector::OpenView();
}

void TfrmMDNavListSelector::FillTree() {
    // Clearing and filling must not report a changed node, or the list would be opened for nodes
    // in passing.
    const QSignalBlocker quiet(m_tree);
    m_tree->clear();
    if (!m_nav->Active()) return;
    TField* id = m_nav->FindField(QStringLiteral("ID"));
    TField* parent = m_nav->FindField(QStringLiteral("PARENTID"));
    TField* name = m_nav->FindField(QStringLiteral("NAME"));
    if (!id || !name) return;
    // Items are added in row order, so the sort decides the order among siblings: by SORDER where
    // the field exists.
    m_nav->SetSort(m_nav->FindField(QStringLiteral("SORDER")) ? QStringLiteral("PARENTID,SORDER")
                                                              : QStringLiteral("PARENTID"));
    struct TNavRow {
        QString ID, Parent, Name;
    };
    // The rows are copied out first, because telling a missing parent from one that comes later
    // takes the full set of IDs.
    std::vector<TNavRow> rows;
    QSet<QString> ids;
    for (m_nav->First(); !m_nav->Eof(); m_nav->Next()) {
        rows.push_back({id->AsString(), parent ? parent->AsString() : QString(), name->AsString()});
        ids.insert(rows.back().ID);
    }
    // Parents before children whatever the order: a row waits until its parent is placed; rows
    // whose parent is not among the rows, or that stand in a loop, go to the top.
    QHash<QString, QTreeWidgetItem*> placed;
    // Records the new item under its ID so that children can find it. If an ID occurs twice, both
    // rows are shown, and rows placed afterwards hang on the later one.
    const auto place = [&](const TNavRow& row, QTreeWidgetItem* owner) {
        auto* item = owner ? new QTreeWidgetItem(owner) : new QTreeWidgetItem(m_tree);
        item->setText(0, row.Name);
        item->setData(0, Qt::UserRole, row.ID);
        placed.insert(row.ID, item);
    };
    std::vector<TNavRow> waiting = std::move(rows);
    // Each pass places the rows whose parent is ready and keeps the rest. With C under B, B under
    // A, and the order C, B, A, the first pass places A, the second B and the third C. A pass that
    // places nothing ends the loop.
    for (bool progress = true; progress && !waiting.empty();) {
        progress = false;
        std::vector<TNavRow> later;
        for (const TNavRow& row : waiting) {
            // A row is a top one if it has no parent, names itself as parent, or names a parent
            // that is not among the rows.
            const bool top = row.Parent.isEmpty() || row.Parent == row.ID || !ids.contains(row.Parent);
            QTreeWidgetItem* owner = placed.value(row.Parent);
            if (!top && !owner) {
                later.push_back(row);
                continue;
            }
            place(row, top ? nullptr : owner);
            progress = true;
        }
        waiting = std::move(later);
    }
    // What is left stands in a loop or below one, such as X under Y and Y under X; both go to the
    // top, so no row is lost.
    for (const TNavRow& row : waiting)
        place(row, nullptr);
    m_tree->collapseAll();
}

// Filters the list by one tree node. Choosing the node that is already shown does nothing while
// the list is open; after a failed opening the list is closed, so the same node can be tried
// again.
bool TfrmMDNavListSelector::OpenListOf(const QString& treeID) {
    if (TextParam(cdsMDBrowser().Params(), TreeIDParam) == treeID && cdsMDBrowser().Active()) return true;
    cdsMDBrowser().Close();
    SetListParam(cdsMDBrowser(), TreeIDParam, treeID);
    return TfrmListSelector::OpenView();
}

void TfrmMDNavListSelector::trvNavChangeNode(QTreeWidgetItem* item) {
    // Qt passes null when the tree no longer has a current item; the list then stays as it is.
    if (!item) return;
    // Disabled while the list loads, so that no other node can be chosen in the middle of it. A
    // failure needs no handling here, since OpenView has already shown it.
    setEnabled(false);
    OpenListOf(item->data(0, Qt::UserRole).toString());
    setEnabled(true);
}
