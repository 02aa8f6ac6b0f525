// The tree selector: a table node's rows as a read-only tree to choose one from.

#include "formkit/frmMDTreeSelector.h"

#include "FormKitLog.h"
#include "MDTreeViewParts.h"
#include "formkit/MDTreeController.h"

#include <catalog/MDColumns.h>
#include <catalog/MDTrees.h>
#include <corelib/ContentsIntf.h>
#include <corelib/StringLists.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogs.h>
#include <ctrlkit/QzDBTreeList.h>
#include <ctrlkit/QzGridColumns.h>
#include <dataclient/QzADOClient.h>
#include <dataclient/QzCDSFields.h>
#include <dataclient/QzDBClient.h>
#include <dataset/DataSource.h>
#include <dataset/Fields.h>
#include <formrun/FormRunUtils.h>
#include <formrun/MDSettings.h>
#include <modkit/ConsoleModules.h>
#include <modkit/NodeGridColumns.h>
#include <variant/Guid.h>
#include <widgets/DataSetTreeModel.h>

#include <QComboBox>
#include <QHeaderView>
#include <QScopeGuard>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// A missing parameter and one that holds no object both give null, so callers need a single check
// before they cast the result.
TObject* ObjectParam(const TQzParams& params, const char* name) {
    const TQzParam* param = params.FindParam(QString::fromLatin1(name));
    return param && param->Value().IsObject() ? param->Value().ToObject() : nullptr;
}

// Missing, null, empty and object values all come back as an empty string, so the callers treat
// them alike as "not given". The text is trimmed: " 1 " passes a comparison with "1".
QString TextParam(const TQzParams& params, const char* name) {
    const TQzParam* param = params.FindParam(QString::fromLatin1(name));
    return param && !param->Value().IsEmptyOrNull() && !param->Value().IsObject()
               ? param->AsString().trimmed()
               : QString();
}

// Presence alone counts here, whatever the value: OnlyFolders given as "0" still switches the
// option on.
bool HasParam(const TQzParams& params, const char* name) {
    return params.FindParam(QString::fromLatin1(name)) != nullptr;
}

// True for the texts a Boolean expression gives when it holds.
bool IsTrueValue(const Variant& value) {
    // A null result does not hold. The text is trimmed and compared without regard to case, so "
    // TRUE " holds, while "2" or "yes" does not.
    if (value.IsEmptyOrNull()) return false;
    const QString text = value.ToString().trimmed();
    return text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 || text == u"1" || text == u"-1";
}

// Sets a parameter of a dataset (made when missing).
void SetDataSetParam(TQzADOClientDataSet& dataSet, const QString& name, const QString& value) {
    // An empty value clears the parameter but leaves it in the list, so the query runs with a null
    // rather than with an empty text.
    TParam* param = dataSet.Params().FindParam(name);
    if (!param) param = dataSet.Params().CreateParam(TFieldType::ftString, name, TParamType::ptInput);
    if (value.isEmpty())
        param->Clear();
    else
        param->SetAsString(value);
}

} // namespace

TfrmMDTreeSelector::TfrmMDTreeSelector(const std::shared_ptr<IConsoleModule>& module)
    : TfmConsoleFormBase(module), m_broker(std::make_unique<TQzConnectionBroker>()),
      m_rows(std::make_unique<TQzADOClientDataSet>()), m_source(std::make_unique<TDataSource>(m_rows.get())),
      m_items(std::make_unique<TMDBrowserItems>(this)), m_tree(new TQzDBTreeList(this)),
      m_bar(new QToolBar(this)), m_buttons(new TQzButtonsPanel(this)) {
    setObjectName(QStringLiteral("frmMDTreeSelector"));
    resize(480, 520);
    m_broker->SetName(QStringLiteral("ConnectionBroker"));
    m_broker->SetBusinessModule(QStringLiteral("MDBROWSER"));
    m_rows->SetName(QStringLiteral("cdsMDBrowser"));
    m_rows->SetRemoteServer(m_broker.get());
    m_rows->SetReadOnly(true);
    m_rowsHooks.Bind(m_rows.get());
    // Each opening of the rows ends in RowsOpened, whether it comes from OpenView, a section or a
    // navigator folder, so the sort, the focused row and the first button are set again each time.
    m_rowsHooks.Set(&TDataSet::AfterOpen, [this](TDataSet&) { RowsOpened(); });
    m_tree->setObjectName(QStringLiteral("trvMDView"));
    m_tree->SetEditingEnabled(false);
    m_buttons->setObjectName(QStringLiteral("ButtonsPanel"));
    m_buttons->CreateButtons({btOk, btCancel}, btOk);
    // The first button writes before it closes: its click decides the modal result.
    m_buttons->Buttons().Items(0)->SetModalResult(mrNone);
    m_buttons->Buttons().Items(1)->SetModalResult(mrCancel);
    m_buttons->OnButtonClick = [this](QObject*, int index) {
        if (index == 0) Choose();
    };

    TQzParams* runParams = RunParams();
    if (!runParams) throw EQzModuleError(RSMDTreeSelectorNoNode.arg(QStringLiteral("нет параметров")));
    const QString nodeText = TextParam(*runParams, "MDNode");
    TGUID id;
    // The cast gives null for a node that is not a table, so a wrong kind of node, an unknown id
    // and a text that is no GUID all end in the same error below.
    if (TryStringToGUID(nodeText, id) && ContentsInterface)
        m_node = dynamic_cast<TMDTableNode*>(ContentsInterface->FindNode(id, GUID_NULL));
    if (!m_node)
        throw EQzModuleError(
            RSMDTreeSelectorNoNode.arg(nodeText.isEmpty() ? QStringLiteral("параметр не задан") : nodeText));
    // The parameters must be read first: BuildLayout makes the section picker, the navigator and
    // the button captions by the fields set there, and the handlers it connects use m_selection,
    // which is created there too.
    ReadRunParams(*runParams);
    BuildLayout();
}

// The widgets are children of the form and are destroyed by the base class, after the datasets and
// sources held by this class are gone. So the hooks, the drawing handler and the data sources are
// taken off first, and m_items, which was given bare pointers to the rows and their source, goes
// before them.
TfrmMDTreeSelector::~TfrmMDTreeSelector() {
    m_rowsHooks.Release();
    m_tree->OnDrawCell = nullptr;
    m_tree->SetDataSource(nullptr);
    if (m_navigator) m_navigator->SetDataSource(nullptr);
    // A late index change of the combo box must not reach SectionChosen while the form is being
    // taken down.
    if (m_sections) m_sections->disconnect(this);
    m_items.reset();
}

void TfrmMDTreeSelector::ReadRunParams(const TQzParams& params) {
    const QString caption = TextParam(params, "_ForceModuleCaption_");
    setWindowTitle(!caption.isEmpty() ? caption
                   : Module()         ? Module()->GetModuleCaption()
                                      : m_node->GetText());
    // The key field may be empty. Then the dataset gets no id field, the tree gets no key field
    // name, and RowsOpened looks for no LocateValue.
    m_keyField = m_node->GetStrProp(tsKeyField);
    // Without the parameter m_parentField keeps the value it already has.
    if (const QString parent = TextParam(params, "ParentFieldName"); !parent.isEmpty())
        m_parentField = parent;
    m_sortField = TextParam(params, "SortFieldName");
    m_sectionProvider = TextParam(params, "TreeListProvider");
    m_startSection = TextParam(params, "pTreeID");
    m_navProvider = TextParam(params, "NavProvider");
    m_standardPaint = TextParam(params, "PaintStyle") == u"1";
    m_stateField = TextParam(params, "StateFieldName");
    m_onlyFolders = HasParam(params, "OnlyFolders");
    m_hideGrid = HasParam(params, "HideGrid");
    m_checkHasChildren = TextParam(params, "CheckHasChildren") == u"1";
    m_checkHasValue = TextParam(params, "CheckHasValue");
    if (const TQzParam* locate = params.FindParam(QStringLiteral("LocateValue"));
        locate && !locate->Value().IsObject())
        m_locateValue = locate->Value();

    // The rows: the node's provider, its parameters with the run parameters' values.
    m_rows->SetProviderName(m_node->GetValidProviderName());
    if (!m_keyField.isEmpty()) {
        // The system fields are copied, changed and put back whole, so those not named here keep
        // their values.
        TQzCDSFields fields = m_rows->SysFields();
        fields.SetIDFieldName(m_keyField);
        fields.SetGUIDKey(!m_node->GetStrProp(tsSecondField).isEmpty());
        m_rows->SetSysFields(fields);
    }
    // The node's parameters are copied, so the values of this run do not stay in the node. Only
    // names the node declares are filled: other run parameters are not passed to the rows. A given
    // value replaces the node's even when it is null, but an object does not.
    TQzParams rowParams;
    rowParams.Assign(*m_node->Params());
    for (int i = 0; i < rowParams.Count(); ++i)
        if (const TQzParam* given = params.FindParam(rowParams.Items(i)->Name());
            given && !given->Value().IsObject())
            rowParams.Items(i)->SetValue(given->Value());
    m_rows->SetParams(rowParams);
    m_items->SetConnectionBroker(m_broker.get());
    m_items->OnGetTableNode = [this](TMDTableNode*& table) { table = m_node; };
    m_items->SetMasterDataSet(m_rows.get());
    // This becomes item 0, which RowsOpened asks for the sort order. The window title must be set
    // by now, since it is passed as the item's caption.
    m_items->Add(m_rows.get(), m_source.get(), nullptr, windowTitle())->SetNode(m_node);

    // The target: the field's dataset, or the caller's item of the provider named.
    TMDTreeSelectionOptions options;
    options.KeyField = m_keyField;
    // A field given by the caller comes first; TagDataProvider is looked at only without one, and
    // MultiSelect is read only in that branch. The target is held through its guard and not as a
    // pointer, because the caller's dataset can go away while the tree is open.
    if (auto* field = dynamic_cast<TField*>(ObjectParam(params, "_MDBrowserCurField_"));
        field && field->DataSet()) {
        m_target = field->DataSet()->Guard();
    } else if (const QString provider = TextParam(params, "TagDataProvider"); !provider.isEmpty()) {
        if (auto* items = dynamic_cast<TMDBrowserItems*>(ObjectParam(params, "_MDBrowserItems_")))
            if (TMDBrowserItem* target = items->ItemByProviderName(provider); target && target->DataSet())
                m_target = target->DataSet()->Guard();
        m_multiSelect = TextParam(params, "MultiSelect") == u"1";
    }
    options.MultiSelect = m_multiSelect;
    options.CheckExists = TextParam(params, "CheckExists");
    options.TagFields = CommaTextItems(TextParam(params, "TagFields"));
    m_selection = std::make_unique<TMDTreeSelection>(*m_rows, options);
}

// Null means either that no target was found at the start or that it has gone since. Choose tells
// the two apart by looking at m_target itself.
TDataSet* TfrmMDTreeSelector::TargetDataSet() const {
    return m_target ? dynamic_cast<TDataSet*>(m_target->object.load()) : nullptr;
}

// The section picker exists only with a TreeListProvider, and the navigator with its rows and
// source only with a NavProvider. Later code tests the pointers m_sections and m_navRows to decide
// which way to open the rows, so they must stay null when the part is not wanted.
void TfrmMDTreeSelector::BuildLayout() {
    m_bar->setObjectName(QStringLiteral("TreeBar"));
    m_bar->setWindowTitle(QStringLiteral("Дерево"));
    if (!m_sectionProvider.isEmpty()) {
        m_sections = AddMDTreeSectionPicker(*m_bar);
        m_bar->addSeparator();
    }
    m_bar->addAction(QStringLiteral("Развернуть"), m_tree, &QTreeView::expandAll)
        ->setObjectName(QStringLiteral("bExpand"));
    m_bar->addAction(QStringLiteral("Свернуть"), m_tree, &QTreeView::collapseAll)
        ->setObjectName(QStringLiteral("bCollapse"));

    m_tree->SetParentFieldName(m_parentField);
    if (!m_keyField.isEmpty()) m_tree->SetKeyFieldName(m_keyField);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    if (!m_navProvider.isEmpty()) {
        auto* splitter = new QSplitter(Qt::Horizontal, this);
        splitter->setObjectName(QStringLiteral("Splitter"));
        splitter->setHandleWidth(10);
        m_navigator = NewMDTreeNavigator(splitter);
        splitter->addWidget(m_navigator);
        splitter->addWidget(m_tree);
        // Index 1 is the tree: it takes the extra width when the window grows, and the navigator
        // keeps its own.
        splitter->setStretchFactor(1, 1);
        layout->addWidget(splitter, 1);
        m_navRows = NewMDTreeListRows(QStringLiteral("cdsNav"), *m_broker, m_navProvider);
        m_navSource = std::make_unique<TDataSource>(m_navRows.get());
        connect(m_navigator->Model(), &TDataSetTreeModel::CurrentIndexChanged, this,
                [this] { NavigatorFocused(); });
    } else {
        layout->addWidget(m_tree, 1);
    }
    layout->addWidget(m_buttons);
    // What may be chosen depends on the focused row, so the button is worked out again at every
    // change of the current index.
    connect(m_tree->Model(), &TDataSetTreeModel::CurrentIndexChanged, this, [this] { UpdateChooseButton(); });
    connect(m_tree, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // A folder opens on a double click; a row without children is chosen.
        if (!m_tree->Model()->hasChildren(index) && CanChoose()) Choose();
    });
    m_tree->OnDrawCell = [this](TQzDBTreeList&, TQzDrawCellArgs& args) { DrawCell(args); };
    if (m_multiSelect) {
        m_buttons->Buttons().Items(0)->SetCaption(QStringLiteral("Добавить"));
        m_buttons->Buttons().Items(1)->SetCaption(QStringLiteral("Закрыть"));
    }
}

// Opens the data along one of three ways: through the section picker, through the navigator, or
// the rows directly. A failure caught here is shown and leaves m_opened false, so DoShow tries
// once more. The result can also be false without an error, when no section was there to start
// with and the rows stayed closed.
bool TfrmMDTreeSelector::OpenView() {
    m_items->DisableControls(false);
    // The guard switches the controls on again on each way out, the failed one included.
    const auto enable = qScopeGuard([this] { m_items->EnableControls(false); });
    try {
        if (m_sections) {
            OpenSections();
        } else {
            // The start section filters the navigator's list when there is one, since its focused
            // folder then decides the rows; otherwise it filters the rows themselves. An empty one
            // leaves the parameters untouched.
            if (!m_startSection.isEmpty())
                SetDataSetParam(m_navRows ? *m_navRows : *m_rows, MDTreeSectionParam, m_startSection);
            if (m_navRows)
                OpenNavigator();
            else
                m_rows->Open();
        }
    } catch (const Exception& e) {
        qCWarning(lcFormKit) << "tree picker" << windowTitle() << "did not open:" << e.Message();
        ErrorMsg(QStringLiteral("Ошибка открытия таблицы.\n") + e.Message());
        return false;
    }
    m_opened = true;
    return m_rows->Active();
}

void TfrmMDTreeSelector::RowsOpened() {
    // The tree is bound and its columns are built once, at the first opening, when the dataset has
    // its fields. The flag is set before the attempt, so columns that could not be built are not
    // tried again at each change of section; the failure is only logged and the rows still show.
    if (!m_treePrepared) {
        m_treePrepared = true;
        m_tree->SetDataSource(m_source.get());
        try {
            PrepareTreeView();
        } catch (const Exception& e) {
            qCWarning(lcFormKit) << "columns of" << windowTitle() << "not built:" << e.Message();
        }
    }
    // The node's column order, then the row asked for.
    if (TMDBrowserItem* item = m_items->Count() > 0 ? m_items->GetItem(0) : nullptr;
        item && !item->Sort().isEmpty())
        m_rows->SetSort(item->Sort());
    // The value is kept, so after a change of section or folder the same row is looked for again
    // among the new rows.
    if (!m_locateValue.IsEmptyOrNull() && !m_keyField.isEmpty() && m_rows->FindField(m_keyField))
        m_rows->Locate(m_keyField, m_locateValue);
    UpdateChooseButton();
}

// The order of the steps matters: widths are fitted before the stored layout is loaded, so that
// stored widths win, and the visibility is set after it, so that a stored layout cannot bring back
// a column the node hides. The header is decided earlier still, while the visible columns are
// those of the dictionary and not yet those of the grid.
void TfrmMDTreeSelector::PrepareTreeView() {
    TNodeGridColumnsContext context; // lookup mode: no buttons, shown by DictionaryOutput
    TMDBrowserItems* items = m_items.get();
    context.LookupNames = [items](const TMDColumnItem& column, QStringList& keys, QStringList& names) {
        items->GetLookupNames(column, keys, names);
    };
    BuildNodeColumns(*m_node, m_rows.get(), m_tree->Columns(), nullptr, context);
    if (m_tree->Columns().Count() == 0) m_tree->Columns().CreateDefault(m_rows.get());
    // Fewer than two columns for the dictionary need no headers.
    m_tree->header()->setVisible(m_tree->Columns().VisibleColumns().size() >= 2);
    // The names show whole; a layout the user stored keeps its own widths.
    FitMDTreeColumns(*m_tree, m_standardPaint || m_onlyFolders);
    LoadTreeLayout();
    // The tree shows what the grid shows; the sort column orders it.
    for (int i = 0; i < m_node->Columns()->Count(); ++i) {
        const auto* column = static_cast<const TMDColumnItem*>(m_node->Columns()->Item(i));
        const int at = m_tree->Columns().OfField(column->Name());
        if (at >= 0)
            m_tree->Columns().SetVisible(at, !column->Hidden() && column->GetBoolValue(cbGridOutput));
    }
    AddMDTreeHiddenColumns(*m_tree, *m_rows, {m_sortField, m_stateField});
    FinishMDTreeView(*m_tree, m_sortField, m_hideGrid);
}

// The tree's current index is asked first. When there is none, the dataset's current record stands
// in for it; RecNo counts from 1 and IndexOfRecord from 0, so record 1 becomes 0.
bool TfrmMDTreeSelector::FocusedHasChildren() const {
    const QModelIndex index = m_tree->currentIndex();
    // Children hang on column 0 of a row, while the current cell may be in another column.
    if (index.isValid()) return m_tree->Model()->hasChildren(index.siblingAtColumn(0));
    if (!m_rows->Active() || m_rows->IsEmpty()) return false;
    return m_tree->Model()->hasChildren(m_tree->Model()->IndexOfRecord(m_rows->RecNo() - 1, 0));
}

// CheckHasValue, when given, decides alone: if its expression holds, a row with children can be
// chosen even with CheckHasChildren set to 1. An expression that fails to evaluate refuses the row
// and is only logged, because this runs at every move through the tree and a message each time
// would block the user.
bool TfrmMDTreeSelector::CanChoose() {
    if (!m_rows->Active() || m_rows->IsEmpty()) return false;
    if (!m_checkHasValue.isEmpty()) {
        try {
            return IsTrueValue(m_selection->Evaluate(m_checkHasValue));
        } catch (const Exception& e) {
            qCWarning(lcFormKit).noquote()
                << QStringLiteral("CheckHasValue \"%1\": %2").arg(m_checkHasValue, e.Message());
            return false;
        }
    }
    return !m_checkHasChildren || !FocusedHasChildren();
}

void TfrmMDTreeSelector::UpdateChooseButton() {
    if (TQzButtonItem* first = m_buttons->Buttons().Items(0)) first->SetEnabled(CanChoose());
}

// Returns true when the choice was made. With several rows to pick, the form stays open after each
// write; otherwise it closes with mrOk. A record that exists already or a failed write shows a
// message and keeps the form open for another choice. When there was no target from the start,
// nothing is written and the form just closes with mrOk.
bool TfrmMDTreeSelector::Choose() {
    if (!CanChoose()) return false;
    TDataSet* target = TargetDataSet();
    if (target) {
        try {
            if (m_selection->Choose(target) == TMDTreeChoice::mtcExists) {
                ErrorMsg(RSMDTreeRecordExists);
                return false;
            }
        } catch (const Exception& e) {
            qCWarning(lcFormKit) << "tree picker" << windowTitle() << "did not write:" << e.Message();
            ErrorMsg(e.Message());
            return false;
        }
        if (m_multiSelect) return true;
    } else if (m_target) {
        // The caller closed before the choice: there is nothing to write into.
        qCInfo(lcFormKit) << "tree picker" << windowTitle() << "has no target any more";
        return false;
    }
    SetModalResult(mrOk);
    // The modal result ends only a modal run, so a window shown otherwise is closed by hand.
    if (!isModal()) close();
    return true;
}

void TfrmMDTreeSelector::DoShow() {
    TfmConsoleFormBase::DoShow();
    // The owner may have called OpenView before showing the form; the rows are then not read a
    // second time.
    if (!m_opened) OpenView();
    m_tree->collapseAll();
}

void TfrmMDTreeSelector::DoClose(TCloseAction& action) {
    SaveTreeLayout();
    if (m_rows->Active()) {
        // Settings that cannot be saved must not keep the window from closing, so the failure
        // stops here.
        try {
            m_items->SaveSettings();
        } catch (const Exception& e) {
            qCWarning(lcFormKit) << "picker settings of" << windowTitle() << "not saved:" << e.Message();
        }
    }
    TfmConsoleFormBase::DoClose(action);
}

void TfrmMDTreeSelector::LoadTreeLayout() {
    LoadMDTreeLayout(*m_tree, GetMDBrowserFileName(m_node->ID()), windowTitle());
}

void TfrmMDTreeSelector::SaveTreeLayout() {
    const QString fileName = GetMDBrowserFileName(m_node->ID());
    // Before the first opening the tree has not been given the node's columns, so there is no
    // layout to keep.
    if (m_treePrepared) SaveMDTreeLayout(*m_tree, fileName, windowTitle());
}

void TfrmMDTreeSelector::OpenSections() {
    m_sectionRows = NewMDTreeListRows(QStringLiteral("cdsTree"), *m_broker, m_sectionProvider);
    m_sectionRows->Open();
    m_inSectionChange = true;
    const int start = FillMDTreeSections(*m_sections, *m_sectionRows, m_startSection);
    m_inSectionChange = false;
    // A negative start means there is no section to show: nothing is opened and OpenView returns
    // false.
    if (start < 0) return;
    connect(m_sections, &QComboBox::currentIndexChanged, this, [this](int index) { SectionChosen(index); });
    // The handler is connected after the list is filled, so the starting section has to be passed
    // on by hand.
    SectionChosen(start);
}

// With a navigator the section only chooses the list of folders, and the focused folder then
// chooses the rows; without one it chooses the rows directly. Index -1 is a combo box with no
// current item.
void TfrmMDTreeSelector::SectionChosen(int index) {
    if (m_inSectionChange || index < 0) return;
    const QString section = m_sections->itemData(index).toString();
    if (m_navRows) {
        SetDataSetParam(*m_navRows, MDTreeSectionParam, section);
        OpenNavigator();
        return;
    }
    ShowRowsOf(section, true);
}

// The parameter is changed while the rows are closed, so the opening that follows reads with the
// new value. With given set, even an empty treeID is written, as a null; otherwise an empty one
// touches only a parameter that is already there.
void TfrmMDTreeSelector::ShowRowsOf(const QString& treeID, bool given) {
    // The picker's rows are never changed: reading others loses nothing.
    m_rows->Close();
    if (given || !treeID.isEmpty() || m_rows->Params().FindParam(MDTreeSectionParam))
        SetDataSetParam(*m_rows, MDTreeSectionParam, treeID);
    m_rows->Open();
    m_tree->collapseAll();
}

void TfrmMDTreeSelector::OpenNavigator() {
    // Rebinding and reopening can move the current index. The flag makes NavigatorFocused ignore
    // those moves, so the rows are read once, for the folder focused at the end.
    m_inNavigatorOpen = true;
    const auto done = qScopeGuard([this] { m_inNavigatorOpen = false; });
    m_navigator->SetDataSource(nullptr);
    m_navRows->Close();
    m_navRows->Open();
    ShowMDTreeNavigatorRows(*m_navigator, *m_navRows, m_navSource.get(), false);
    // The rows of the folder focused at opening.
    m_navKey = QStringLiteral("\n");
    // The flag is cleared here and not left to the guard, since NavigatorFocused returns at once
    // while it is set. The guard is for an exception on the way.
    m_inNavigatorOpen = false;
    NavigatorFocused();
}

void TfrmMDTreeSelector::NavigatorFocused() {
    if (m_inNavigatorOpen || !m_navRows || !m_navRows->Active()) return;
    const QString key = MDTreeNavigatorKey(*m_navRows);
    if (key == m_navKey) return;
    // The key is remembered before the rows are read: a folder whose rows failed to open is not
    // read again until another one has been focused.
    m_navKey = key;
    try {
        ShowRowsOf(key, true);
    } catch (const Exception& e) {
        // This also runs from a Qt signal, which an exception must not leave, so the error is
        // shown here and does not reach the handler in OpenView.
        ErrorMsg(QStringLiteral("Ошибка открытия таблицы.\n") + e.Message());
    }
}

// Each cell of a record is coloured by the state field, but the image goes only into the first
// visible column, and only with the standard painting or OnlyFolders. A focused row counts as
// expanded when its image is chosen; a negative image number means none is drawn.
void TfrmMDTreeSelector::DrawCell(TQzDrawCellArgs& args) {
    if (args.Node < 0) return;
    ColourMDTreeCell(args, *m_rows, m_stateField);
    if ((!m_standardPaint && !m_onlyFolders) || !args.Canvas) return;
    const std::vector<int> shown = m_tree->Columns().VisibleColumns();
    if (shown.empty() || args.ColumnIndex != shown.front()) return;
    const QModelIndex index = m_tree->Model()->IndexOfRecord(args.Node, 0);
    const int image =
        TMDTreeController::ImageIndex(m_standardPaint, m_onlyFolders, m_tree->Model()->hasChildren(index),
                                      m_tree->isExpanded(index) || args.Focused);
    if (image >= 0) PaintMDTreeRowImage(*m_tree, *style(), args, image);
}
