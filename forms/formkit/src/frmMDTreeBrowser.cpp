// The tree browser: construction, the tree's columns and layout, the row actions.

#include "formkit/frmMDTreeBrowser.h"

#include "FormKitLog.h"
#include "MDSaveListenersScope.h"
#include "MDTreeViewParts.h"
#include "formkit/MDLookupDialog.h"

#include <catalog/MDColumns.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContentNodes.h>
#include <clientkit/QzFormEventHandler.h>
#include <coreui/QzDialogs.h>
#include <ctrlkit/QzDBGrid.h>
#include <ctrlkit/QzDBTreeList.h>
#include <dataclient/QzADOClient.h>
#include <dataclient/QzDBClient.h>
#include <dataset/DataSource.h>
#include <dataset/Fields.h>
#include <formrun/MDGridColumns.h>
#include <formrun/MDNodeRunner.h>
#include <formrun/MDSettings.h>
#include <modkit/NodeGridColumns.h>
#include <variant/Guid.h>

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QScopeGuard>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const TQzParam* FindRunParam(const TQzParams& params, const char* name) {
    return params.FindParam(QString::fromLatin1(name));
}

// A parameter that is missing, null or empty, or that holds only blanks, gives an empty string, so
// callers need just one isEmpty() test.
QString RunParamText(const TQzParams& params, const char* name) {
    const TQzParam* param = FindRunParam(params, name);
    return param && !param->Value().IsEmptyOrNull() ? param->AsString().trimmed() : QString();
}

// True for "true" and "да" in either case and for "1". Anything else is false, a missing parameter
// included; "yes", for example, is false.
bool RunParamTrue(const TQzParams& params, const char* name) {
    const TQzParam* param = FindRunParam(params, name);
    if (!param || param->Value().IsEmptyOrNull()) return false;
    const QString text = param->AsString().trimmed();
    return text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 || text == u"1" ||
           text.compare(QStringLiteral("да"), Qt::CaseInsensitive) == 0;
}

// The table node of "MDNode": in the catalog of the running node, else in the console's.
TMDTableNode* TableNodeOf(IConsoleModule* module, const TQzParams& params) {
    // A missing MDNode and a malformed one both end in nullptr, the second with a warning in the
    // log. The constructor turns nullptr into an EQzModuleError and reads the parameter again to
    // tell the two cases apart in its text.
    const QString text = RunParamText(params, "MDNode");
    if (text.isEmpty()) return nullptr;
    TGUID id;
    try {
        id = StringToGUID(text);
    } catch (const Exception& e) {
        qCWarning(lcFormKit).noquote() << QStringLiteral("MDNode \"%1\": %2").arg(text, e.Message());
        return nullptr;
    }
    const auto* from = module ? dynamic_cast<TCustomQzContentNode*>(module->GetRunNode()) : nullptr;
    return FindTableNode(from, id);
}

// The master and its apply, as the moves of the tree save them.
class TMasterStore : public IMDTreeStore {
public:
    explicit TMasterStore(TfrmMDTreeBrowser& form) : m_form(form) {}
    bool HasPendingChanges() override { return m_form.Saving().HasPendingChanges(); }
    // Success is an empty string and failure is a text to show. Dataset errors are turned into
    // that text here, so they do not leave as exceptions through the controller in the middle of a
    // move.
    QString Apply() override {
        TQzADOClientDataSet& master = m_form.cdsMDBrowser();
        // The scope object lives until the function returns, so it covers both the posting of the
        // open edit and the apply itself.
        const TMDSaveListenersScope listening(m_form.DoGetHandler());
        try {
            master.CheckBrowseMode();
            master.ApplyUpdates(-1);
            return QString();
        } catch (const EAbort&) {
            // EAbort is caught ahead of Exception so that a cancelled save gets its own wording
            // instead of the exception's message.
            return QStringLiteral("Сохранение отменено");
        } catch (const Exception& e) {
            return e.Message();
        }
    }
    void Revert() override { m_form.cdsMDBrowser().CancelUpdates(); }

private:
    TfrmMDTreeBrowser& m_form;
};

struct TActionText {
    const char* Name;
    const char* Caption;
};

// The order must match TMDTreeAction: BuildTreeBar uses one index for the text, the m_rowActions
// slot and the enum value. A row moved here alone would put a caption on a button that does
// something else.
const TActionText RowActionTexts[MDTreeActionCount] = {
    {"actNewRec", "Новая запись"},       {"actNewChild", "Подчиненная запись"},
    {"actDecrLevel", "На уровень выше"}, {"actIncLevel", "На уровень ниже"},
    {"actMoveUp", "Переместить выше"},   {"actMoveDown", "Переместить ниже"},
    {"actGreen", "Выделить зеленым"},    {"actYellow", "Выделить желтым"},
    {"actRed", "Выделить красным"},      {"actClean", "Очистить выделение"}};

} // namespace

// The order of the steps matters. ReadTreeParams creates the controller that the later steps
// dereference, and the dataset hooks and action handlers are in place before OpenView, because the
// first open already runs TreeOpened, which builds the columns. A missing table node, a refused
// plan or a cancelled open leaves by an exception, so the caller gets no half-built form.
TfrmMDTreeBrowser::TfrmMDTreeBrowser(const std::shared_ptr<IConsoleModule>& module)
    : TfrmMDBrowser(module), m_tree(new TQzDBTreeList(this)), m_treeBar(new QToolBar(this)) {
    setObjectName(QStringLiteral("frmMDTreeBrowser"));
    m_tree->setObjectName(QStringLiteral("trvMDView"));
    m_tree->SetDataSource(&dsrMDBrowser());
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // The tree takes the grid's place beside the record form view.
    if (TQzDBGrid* grid = dgrMDBrowser())
        if (auto* splitter = qobject_cast<QSplitter*>(grid->parentWidget())) {
            splitter->insertWidget(splitter->indexOf(grid), m_tree);
            // The grid is hidden, not deleted: the base class still hands it out through
            // dgrMDBrowser().
            grid->hide();
        }
    m_treeBar->setObjectName(QStringLiteral("TreeBar"));
    if (auto* box = qobject_cast<QVBoxLayout*>(layout())) box->insertWidget(0, m_treeBar);

    TQzParams* runParams = RunParams();
    if (!runParams) throw EQzModuleError(RSMDTreeNoTableNode.arg(QStringLiteral("нет параметров")));
    TMDTableNode* table = TableNodeOf(Module().get(), *runParams);
    if (!table)
        throw EQzModuleError(RSMDTreeNoTableNode.arg(RunParamText(*runParams, "MDNode").isEmpty()
                                                         ? QStringLiteral("параметр не задан")
                                                         : RunParamText(*runParams, "MDNode")));

    // Who may open it is decided as for the node's own browser.
    const TMDRunUser user = SessionRunUser();
    // The node's parameters are copied and then overlaid by name with the run's values. If the
    // node declares A and B and the run gives B and C, the result holds A with its own value and B
    // with the run's; C is not added.
    TQzParams nodeParams;
    nodeParams.Assign(*table->Params());
    for (int i = 0; i < nodeParams.Count(); ++i)
        if (const TQzParam* given = runParams->FindParam(nodeParams.Items(i)->Name()))
            nodeParams.Items(i)->SetValue(given->Value());
    const TMDModuleFormPlan plan = PlanMDModuleForm(*table, *runParams, user);
    if (plan.Kind == TMDModuleFormPlan::mfpRefused) throw EQzModuleError(plan.Refusal);

    QString caption = Module() ? Module()->GetModuleCaption() : table->GetText();
    // With a module caption "Orders" and a forced caption "Archive" the form is titled "Archive -
    // Orders".
    if (const QString forced = RunParamText(*runParams, "_ForceModuleCaption_"); !forced.isEmpty())
        caption = forced + QStringLiteral(" - ") + caption;
    TQzParams serviceParams;
    serviceParams.Assign(*runParams);
    // The setup call works with a copy of the caption, and setup.Caption is assigned after it, so
    // the caption composed above is the one that stands.
    QString setupCaption = caption;
    TMDNodeFormSetup setup = MakeMDNodeFormSetup(*table, serviceParams, user, setupCaption);
    setup.Caption = caption;
    // The parameter can only tighten access: when it is absent or false, the ReadOnly worked out
    // for the node is left as it is.
    if (RunParamTrue(*runParams, "TreeReadOnly")) setup.ReadOnly = true;
    // A form-only style leaves no room for the tree, so it falls back to the normal one; the other
    // styles are kept.
    if (setup.ViewStyle == tvsFormOnly) setup.ViewStyle = tvsNormal;

    ReadTreeParams(*runParams);
    SetupNodeForm(*table, nodeParams, setup);
    PlaceFormView();
    m_controller->SetReadOnly(BrowserReadOnly || cdsMDBrowser().ReadOnly());
    BuildTreeBar();

    // The tree follows the master: its rows read, the actions' state.
    auto opened = std::move(cdsMDBrowser().AfterOpen);
    m_treeHooks.Bind(&cdsMDBrowser());
    m_treeHooks.Set(&TDataSet::AfterOpen, [this, opened](TDataSet& data) {
        if (opened) opened(data);
        TreeOpened();
    });
    connect(m_tree->Model(), &TDataSetTreeModel::CurrentIndexChanged, this, [this] { UpdateRowActions(); });
    connect(m_tree->Model(), &QAbstractItemModel::layoutChanged, this, [this] { RefreshTree(); });
    connect(m_tree->Model(), &QAbstractItemModel::modelReset, this, [this] { RefreshTree(); });
    connect(m_tree, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // A double click edits only rows without children; on a folder the gesture is left to the
        // tree view.
        if (m_tree->Model()->hasChildren(index)) return;
        Variant none;
        try {
            DoGetHandler()->DoActionExecute(actEditRecord, none);
        } catch (const EAbort&) {
        } catch (const Exception& e) {
            ErrorMsg(e.Message());
        }
    });
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        // The menu shares the toolbar's actions, so hiding a button in BuildTreeBar hides the menu
        // item too, while a disabled one still shows greyed. QMenu does not own actions added this
        // way, so they outlive the local menu.
        for (QAction* action : m_rowActions)
            if (action->isVisible()) menu.addAction(action);
        menu.exec(m_tree->viewport()->mapToGlobal(at));
    });
    m_tree->OnDrawCell = [this](TQzDBTreeList&, TQzDrawCellArgs& args) {
        ColourCell(args);
        DrawRowImage(*m_tree, args);
    };

    // The console's new record, delete and print work on the tree.
    TQzFormEventHandler* handler = DoGetHandler();
    // The earlier handler is kept for the actions that are not handled on the tree. Those that are
    // do not reach it, which is why the script handler and the linked pages are asked directly
    // further down.
    auto before = std::move(handler->OnBeforeActionExecute);
    handler->OnBeforeActionExecute = [this, before](TQzFormEventHandler& sender, TConsoleAction action,
                                                    Variant& params, bool& allow) {
        // Both conditions are needed: with the focus in a linked page's dataset, the same new,
        // delete or print command belongs to that page and goes to the earlier handler.
        const bool onTree =
            GetCurrentDataSet() == &cdsMDBrowser() && (action == actNewRecord || action == actDelRecord ||
                                                       action == actPrint || action == actPrintPreview);
        if (!onTree) {
            const bool save = action == actSaveData || action == actSaveAllData;
            // The object is declared for every action, with nullptr when nothing is being saved,
            // so that its lifetime spans the call to the earlier handler below.
            const TMDSaveListenersScope listening(save ? &sender : nullptr);
            if (before) before(sender, action, params, allow);
            return;
        }
        Items().ScriptHandler().DoBeforeActionExecute(DoGetHandler(), action, allow);
        if (allow) LinkedPages().CheckLinkedActions(action, allow);
        if (!allow) return;
        // Clearing allow marks the action as dealt with here. Left true, the standard action would
        // run as well, and a new record, for example, would be added twice.
        allow = false;
        if (action == actNewRecord)
            AddNewNode(false);
        else if (action == actDelRecord)
            DeleteSelectedRows();
        else
            PrintTree(action == actPrintPreview);
    };
    auto after = std::move(handler->OnAfterActionExecute);
    handler->OnAfterActionExecute = [this, after](TQzFormEventHandler& sender, TConsoleAction action,
                                                  Variant& params) {
        if (after) after(sender, action, params);
        if (action == actRefresh && m_lookup) m_lookup->ResetCache();
    };

    // The navigator's dataset is only created here. It must exist before OpenSections, since
    // SectionChosen looks at m_navRows to decide whether a section filters the folders or the
    // tree's own rows.
    BuildNavigator();
    if (!OpenView()) throw EAbort(QStringLiteral("Открытие отменено"));
    OpenSections();
    OpenNavigator();
}

// The child widgets are deleted by the QWidget base, after this class's members are gone. The
// callbacks that capture this and the data sources are therefore detached first, or a late paint
// or model signal could reach a destroyed controller or dataset.
TfrmMDTreeBrowser::~TfrmMDTreeBrowser() {
    m_treeHooks.Release();
    m_tree->OnDrawCell = nullptr;
    m_tree->SetDataSource(nullptr);
    if (m_navigator) {
        m_navigator->OnDrawCell = nullptr;
        m_navigator->SetDataSource(nullptr);
    }
    if (m_sections) m_sections->disconnect(this);
    m_lookup.reset();
}

void TfrmMDTreeBrowser::ReadTreeParams(const TQzParams& params) {
    TMDTreeOptions options;
    options.ParentField = RunParamText(params, "ParentFieldName");
    if (options.ParentField.isEmpty()) options.ParentField = QStringLiteral("PARENTID");
    options.SortField = RunParamText(params, "SortFieldName");
    options.StateField = RunParamText(params, "StateFieldName");
    // Blank entries are dropped and names trimmed: "A, ,B" gives A and B.
    for (const QString& field : RunParamText(params, "InheritedFields").split(u',', Qt::SkipEmptyParts))
        if (!field.trimmed().isEmpty()) options.InheritedFields << field.trimmed();
    m_sectionProvider = RunParamText(params, "TreeListProvider");
    m_startSection = RunParamText(params, "pTreeID");
    m_standardPaint = RunParamText(params, "PaintStyle") == u"1";
    // OnlyFolders, HideGrid, CheckHasChildren and SmartLoad are switched on by being present,
    // whatever their value. PaintStyle is different: only the value "1" turns it on.
    m_onlyFolders = FindRunParam(params, "OnlyFolders") != nullptr;
    m_hideGrid = FindRunParam(params, "HideGrid") != nullptr;
    m_checkHasChildren = FindRunParam(params, "CheckHasChildren") != nullptr;
    m_navProvider = RunParamText(params, "NavProvider");
    m_smartLoad = FindRunParam(params, "SmartLoad") != nullptr;
    m_tree->SetParentFieldName(options.ParentField);
    if (m_smartLoad) {
        // The tree finds a row's children by a search of the rows ordered by their parent.
        cdsMDBrowser().SetIndexFieldNames(options.ParentField);
        m_tree->Model()->SetSmartLoad(true);
    }
    // The node's key field is not put into the options here. TreeOpened does that once the fields
    // are known, and replaces this controller if the key differs, so no reference to it should be
    // kept.
    m_controller = std::make_unique<TMDTreeController>(cdsMDBrowser(), options);
    m_controller->SetSmartLoad(m_smartLoad);
    m_lookup = std::make_unique<TMDLookupDialog>(this);
}

void TfrmMDTreeBrowser::BuildTreeBar() {
    m_treeBar->setWindowTitle(QStringLiteral("Правка"));
    for (int a = 0; a < MDTreeActionCount; ++a) {
        auto* action = new QAction(QString::fromUtf8(RowActionTexts[a].Caption), this);
        action->setObjectName(QString::fromLatin1(RowActionTexts[a].Name));
        m_rowActions[a] = action;
        m_treeBar->addAction(action);
        // The lambda captures the kind by value, so each button keeps its own action after the
        // loop has moved on.
        const auto kind = TMDTreeAction(a);
        connect(action, &QAction::triggered, this, [this, kind] {
            // Errors stop here and do not travel into Qt's signal delivery. EAbort means the user
            // cancelled and stays silent; other exceptions are shown.
            try {
                switch (kind) {
                case mtaNewRec:
                case mtaNewChild:
                    AddNewNode(kind == mtaNewChild);
                    break;
                case mtaDecrLevel:
                case mtaIncLevel:
                case mtaMoveUp:
                case mtaMoveDown:
                    MoveRow(kind);
                    break;
                // What remains are the four colour actions: green, yellow, red and clear.
                default:
                    ChangeStateIndex(kind);
                    break;
                }
            } catch (const EAbort&) {
            } catch (const Exception& e) {
                ErrorMsg(e.Message());
            }
            // Reached after success and after a caught error alike, since a failed move can also
            // leave the buttons out of step with the rows.
            UpdateRowActions();
        });
    }
    // Moving up or down rewrites the order field, so without one those two buttons are hidden. The
    // colour buttons depend on the state field in the same way.
    const bool sorted = !m_controller->Options().SortField.isEmpty();
    m_rowActions[mtaMoveUp]->setVisible(sorted);
    m_rowActions[mtaMoveDown]->setVisible(sorted);
    for (TMDTreeAction a : {mtaGreen, mtaYellow, mtaRed, mtaClean})
        m_rowActions[a]->setVisible(!m_controller->Options().StateField.isEmpty());
    m_treeBar->addSeparator();
    m_treeBar->addAction(QStringLiteral("Развернуть все"), m_tree, &QTreeView::expandAll)
        ->setObjectName(QStringLiteral("bExpandAll"));
    m_treeBar->addAction(QStringLiteral("Свернуть все"), m_tree, &QTreeView::collapseAll)
        ->setObjectName(QStringLiteral("bCollapseAll"));
    QAction* totals = m_treeBar->addAction(QStringLiteral("Итоги"));
    totals->setObjectName(QStringLiteral("bTotals"));
    totals->setCheckable(true);
    connect(totals, &QAction::toggled, this, [this](bool on) { m_tree->Columns().SetShowFooter(on); });
    m_treeBar
        ->addAction(QStringLiteral("Настроить колонки..."), this, [this] { m_tree->Columns().Customize(); })
        ->setObjectName(QStringLiteral("bCustomize"));
    if (!m_sectionProvider.isEmpty()) {
        m_treeBar->addSeparator();
        m_sections = AddMDTreeSectionPicker(*m_treeBar);
    }
    UpdateRowActions();
}

// Runs once, from the first TreeOpened, because the default columns are made from the fields of an
// open dataset. The sequence is columns, hidden helper columns, widths, stored layout, then hiding
// again; the stored layout has to come after the fitted widths to override them.
void TfrmMDTreeBrowser::BuildTreeColumns() {
    TMDTableNode* node = GetTableNode();
    if (!node) return;
    TNodeGridColumnsContext context;
    context.LookupMode = false;
    context.MasterDataSet = &cdsMDBrowser();
    context.AddColumnEditorItem = [this](TDataSet* data, TMDColumnItem* column) {
        AddColumnEditorItem(data, column);
    };
    context.OnDictLookup = [this](const TNodeGridButtonClick& click) {
        // The sender exists only for the duration of this call, so the lookup must not hold on to
        // it.
        TMDGridColumnSender sender(nullptr, click.DataSet, click.FieldName, click.Column, click.ReadOnly);
        DoDictLookup(&sender, click.Button);
    };
    context.OnCustomEditor = [this](const TNodeGridButtonClick& click) {
        TMDGridColumnSender sender(nullptr, click.DataSet, click.FieldName, click.Column, click.ReadOnly);
        DoCustomEditor(&sender, click.Button);
    };
    context.GetGraphicClass = [this](const Variant& value, QString& graphicClass) {
        GetGraphicClassByValue(value, graphicClass);
    };
    TMDBrowserItems* items = &Items();
    context.PickList = [items](const TMDColumnItem& column) { return items->GetColPickList(&column); };
    context.LookupNames = [items](const TMDColumnItem& column, QStringList& keys, QStringList& names) {
        items->GetLookupNames(column, keys, names);
    };
    if (node->Columns()->Count() > 0) {
        BuildNodeColumns(*node, &cdsMDBrowser(), m_tree->Columns(), nullptr, context);
    } else {
        // A node without column definitions shows its fields; the key, the parent key and the
        // order are the tree's shape, not columns.
        m_tree->Columns().CreateDefault(&cdsMDBrowser());
        for (int i = 0; i < m_tree->Columns().Count(); ++i) {
            TQzDBGridColumn column = m_tree->Columns().Column(i);
            const QString& name = column.FieldName;
            // Columns that match none of the three names are skipped and stay visible. An unset
            // SortField is an empty string and matches no named column.
            if (name.compare(m_controller->Options().KeyField, Qt::CaseInsensitive) != 0 &&
                name.compare(m_controller->Options().ParentField, Qt::CaseInsensitive) != 0 &&
                name.compare(m_controller->Options().SortField, Qt::CaseInsensitive) != 0)
                continue;
            column.Visible = false;
            // This flag also protects the column later: the last loop of this method hides every
            // column that carries it, even if the stored layout shows it.
            column.DisableCustomizing = true;
            // Column(i) was taken into a local copy, so the changes count only once they are
            // written back.
            m_tree->Columns().Set(i, column);
        }
    }

    // The fields the tree orders and colours by are columns of it, shown or not.
    AddMDTreeHiddenColumns(*m_tree, cdsMDBrowser(),
                           {m_controller->Options().SortField, m_controller->Options().StateField});
    // This covers typing in the cells only. The row buttons follow the controller's own read-only
    // flag, which leaves out the grid-edit options, so a tree with DisableGridEdit can still have
    // its rows moved.
    const bool readOnly = BrowserReadOnly || DisableGridEdit || cdsMDBrowser().ReadOnly() ||
                          (node->TableOptions() & (tnoDisableGridEdit | tnoReadOnly));
    m_tree->SetEditingEnabled(!readOnly);
    m_tree->setDragEnabled(false);
    // A tree of one shown column needs no headers.
    m_tree->header()->setVisible(m_tree->Columns().VisibleColumns().size() >= 2);
    // The names show whole; a layout the user stored keeps its own widths.
    FitMDTreeColumns(*m_tree, m_standardPaint || m_onlyFolders);
    LoadTreeLayout();
    // The stored layout keeps what the user chose, but never shows a column the node hides.
    for (int i = 0; i < m_tree->Columns().Count(); ++i)
        if (m_tree->Columns().Column(i).DisableCustomizing) m_tree->Columns().SetVisible(i, false);
    FinishMDTreeView(*m_tree, m_controller->Options().SortField, m_hideGrid);
}

// Runs after each open of the master, so the work here must bear repeating; only the columns are
// built a single time, guarded by m_treePrepared.
void TfrmMDTreeBrowser::TreeOpened() {
    const QString key = GetTableNode() ? GetTableNode()->GetStrProp(tsKeyField) : QString();
    TMDTreeOptions options = m_controller->Options();
    if (!key.isEmpty() && cdsMDBrowser().FindField(key)) {
        m_tree->SetKeyFieldName(key);
        if (options.KeyField != key) {
            options.KeyField = key;
            // The key is part of the options a controller is built with, so a new key means a new
            // controller. Settings made on the old one are lost: smart load is repeated at once,
            // first-open and read-only are set further down.
            m_controller = std::make_unique<TMDTreeController>(cdsMDBrowser(), options);
            m_controller->SetSmartLoad(m_smartLoad);
        }
    }
    if (m_smartLoad) {
        // The document's own sort order comes after the parent key, which the tree searches by.
        TQzADOClientDataSet& master = cdsMDBrowser();
        const QString parent = options.ParentField;
        const QString sort = master.Sort();
        // Takes the bare name of the first sort field. "NAME DESC,CODE" gives NAME, so with parent
        // PARENTID the sort becomes "PARENTID,NAME DESC,CODE"; "PARENTID DESC,NAME" already starts
        // with the parent and is left alone.
        const QString first = sort.section(u',', 0, 0).trimmed().section(u' ', 0, 0);
        if (first.compare(parent, Qt::CaseInsensitive) != 0)
            master.SetSort(sort.isEmpty() ? parent : parent + u',' + sort);
    }
    if (!m_treePrepared) {
        // Set before the attempt, so a failed build is logged once and not retried on every
        // reopen; the stored layout is then loaded onto whatever columns exist.
        m_treePrepared = true;
        try {
            BuildTreeColumns();
        } catch (const Exception& e) {
            qCWarning(lcFormKit) << "columns of" << windowTitle() << "not built:" << e.Message();
            LoadTreeLayout();
        }
    }
    m_controller->SetFirstOpenDone(true);
    m_controller->SetReadOnly(BrowserReadOnly || cdsMDBrowser().ReadOnly());
    // With smart load the open, the refresh and the button update skip the pass over the rows. The
    // commands that change rows still call RebuildIfChanged in both modes.
    if (!m_smartLoad) m_controller->Rebuild();
    UpdateRowActions();
    HideSingleTabs();
}

void TfrmMDTreeBrowser::ColourCell(TQzDrawCellArgs& args) {
    ColourMDTreeCell(args, cdsMDBrowser(), m_controller->Options().StateField);
}

// Gives -1 when the record has no place in the model, which DrawRowImage takes as nothing to
// paint. A focused row gets the same image as an expanded one.
int TfrmMDTreeBrowser::RowImage(const TQzDBTreeList& tree, int record, bool focused) const {
    const QModelIndex index = tree.Model()->IndexOfRecord(record, 0);
    if (!index.isValid()) return -1;
    return TMDTreeController::ImageIndex(m_standardPaint, m_onlyFolders, tree.Model()->hasChildren(index),
                                         tree.isExpanded(index) || focused);
}

void TfrmMDTreeBrowser::DrawRowImage(const TQzDBTreeList& tree, TQzDrawCellArgs& args) {
    // Also serves the navigator, which is why the tree is passed in. Without the standard paint or
    // folders-only style no image is drawn.
    if ((!m_standardPaint && !m_onlyFolders) || args.Node < 0 || !args.Canvas) return;
    const std::vector<int> shown = tree.Columns().VisibleColumns();
    // Only the first shown column carries the image, so it appears once per row.
    if (shown.empty() || args.ColumnIndex != shown.front()) return;
    const int image = RowImage(tree, args.Node, args.Focused);
    if (image >= 0) PaintMDTreeRowImage(tree, *style(), args, image);
}

void TfrmMDTreeBrowser::RefreshTree() {
    if (!m_controller) return;
    if (!m_smartLoad) m_controller->RebuildIfChanged();
    UpdateRowActions();
}

void TfrmMDTreeBrowser::UpdateRowActions() {
    // Does nothing until both the controller and the buttons exist, so signals that arrive early
    // are harmless.
    if (!m_controller || !m_rowActions[0]) return;
    // The structure is reread only in browse state. During an edit or insert the current row is
    // unfinished, and its parent or order may not be final.
    if (!m_smartLoad && cdsMDBrowser().State() == TDataSetState::dsBrowse) m_controller->RebuildIfChanged();
    for (int a = 0; a < MDTreeActionCount; ++a)
        m_rowActions[a]->setEnabled(m_controller->IsEnabled(TMDTreeAction(a)));
}

// The open edit is settled first and the structure refreshed after it, so that the new row is
// placed against current data. MoveRow, ChangeStateIndex and DeleteSelectedRows begin the same
// way.
void TfrmMDTreeBrowser::AddNewNode(bool child) {
    cdsMDBrowser().CheckBrowseMode();
    m_controller->RebuildIfChanged();
    Items().SetLinkedItemsActive(false);
    m_controller->InsertRow(child);
    m_tree->setFocus();
}

void TfrmMDTreeBrowser::MoveRow(TMDTreeAction action) {
    cdsMDBrowser().CheckBrowseMode();
    m_controller->RebuildIfChanged();
    // The store lends the controller the means to check, apply and revert changes. It lives on the
    // stack, so it is valid only during the move.
    TMasterStore store(*this);
    TMDTreeMoveResult result;
    switch (action) {
    case mtaMoveUp:
        result = m_controller->MoveUp(store);
        break;
    case mtaMoveDown:
        result = m_controller->MoveDown(store);
        break;
    case mtaDecrLevel:
        result = m_controller->DecrLevel(store);
        break;
    case mtaIncLevel:
        result = m_controller->IncLevel(store);
        break;
    default:
        return;
    }
    ShowRefusal(result);
}

void TfrmMDTreeBrowser::ChangeStateIndex(TMDTreeAction action) {
    cdsMDBrowser().CheckBrowseMode();
    m_controller->RebuildIfChanged();
    TMasterStore store(*this);
    ShowRefusal(m_controller->ChangeState(store, TMDTreeController::StateOf(action)));
}

void TfrmMDTreeBrowser::ShowRefusal(const TMDTreeMoveResult& result) {
    // An empty refusal means there is nothing to report, so callers can pass each result through
    // without testing it.
    if (!result.Refusal.isEmpty()) ErrorMsg(RSMDBrowserSaveRefused + result.Refusal);
}

void TfrmMDTreeBrowser::DeleteSelectedRows() {
    TQzADOClientDataSet& master = cdsMDBrowser();
    master.CheckBrowseMode();
    m_controller->RebuildIfChanged();
    // Rows are gathered by key because record numbers shift as rows are deleted.
    QStringList keys;
    for (const QModelIndex& index : m_tree->selectionModel()->selectedRows(0))
        if (const QString key = m_controller->KeyOf(m_tree->Model()->RecordOfIndex(index)); !key.isEmpty())
            keys << key;
    // With nothing selected the focused row is taken. If that has no key either, the method ends
    // without asking.
    if (keys.isEmpty())
        if (const QString current = m_controller->KeyOf(m_controller->CurrentRow()); !current.isEmpty())
            keys << current;
    if (keys.isEmpty() || !YesNoMsg(RSMDTreeDeleteSelected)) return;
    m_controller->DeleteRows(keys);
    UpdateRowActions();
}

void TfrmMDTreeBrowser::LoadTreeLayout() {
    LoadMDTreeLayout(*m_tree, GetSettingsFileName(), windowTitle());
}

void TfrmMDTreeBrowser::SaveTreeLayout() {
    const QString fileName = GetSettingsFileName();
    // Before the first open the tree has no prepared columns, and saving then would overwrite the
    // user's stored layout with an empty one.
    if (m_treePrepared) SaveMDTreeLayout(*m_tree, fileName, windowTitle());
}

void TfrmMDTreeBrowser::DoClose(TCloseAction& action) {
    // The layout is written before the base class starts closing, while the tree and its columns
    // are still intact.
    SaveTreeLayout();
    TfrmMDBrowser::DoClose(action);
}

void TfrmMDTreeBrowser::DoShow() {
    TfrmMDBrowser::DoShow();
    m_tree->collapseAll();
    HideSingleTabs();
}

void TfrmMDTreeBrowser::OpenSections() {
    if (!m_sections) return;
    m_sectionRows = NewMDTreeListRows(QStringLiteral("cdsTree"), ConnectionBroker(), m_sectionProvider);
    try {
        m_sectionRows->Open();
    } catch (const Exception& e) {
        ErrorMsg(RSMDBrowserOpenError + e.Message());
        return;
    }
    m_inSectionChange = true;
    const int start = FillMDTreeSections(*m_sections, *m_sectionRows, m_startSection);
    m_inSectionChange = false;
    if (start < 0) return;
    // Connected only after the list is filled and the start item chosen, so the first section is
    // loaded once, by the direct call below.
    connect(m_sections, &QComboBox::currentIndexChanged, this, [this](int index) { SectionChosen(index); });
    SectionChosen(start);
}

// True means the caller may read other rows. It is false only when the user chose to save and the
// save did not succeed; answering no drops the changes and returns true.
bool TfrmMDTreeBrowser::SettlePendingChanges() {
    TQzADOClientDataSet& master = cdsMDBrowser();
    if (!master.Active() || !Saving().HasPendingChanges()) return true;
    // Unsaved changes are saved or dropped before other rows are read.
    if (YesNoMsg(RSMDBrowserSaveChanges)) return Saving().SaveData();
    master.CancelUpdates();
    return true;
}

// The id is a section when there is no navigator and a folder key when there is one; both travel
// in the same parameter. It is set on the dataset and on the enter parameters alike, and created
// on first use.
void TfrmMDTreeBrowser::ShowRowsOf(const QString& treeID) {
    for (TQzParams* params : {&cdsMDBrowser().Params(), &EnterParams()}) {
        TParam* param = params->FindParam(MDTreeSectionParam);
        if (!param)
            param = params->CreateParam(TFieldType::ftString, MDTreeSectionParam, TParamType::ptInput);
        param->SetAsString(treeID);
    }
    ReOpen();
    m_tree->collapseAll();
}

void TfrmMDTreeBrowser::SectionChosen(int index) {
    if (m_inSectionChange || index < 0 || !SettlePendingChanges()) return;
    const QString section = m_sections->itemData(index).toString();
    // With a navigator the section narrows the folders, and the tree's rows are read later through
    // NavigatorFocused. Without one the section goes straight to ShowRowsOf.
    if (m_navRows) {
        // The navigator shows the section's folders; the rows follow its focused folder.
        m_navRows->Close();
        m_navRows->Params()
            .CreateParam(TFieldType::ftString, MDTreeSectionParam, TParamType::ptInput)
            ->SetAsString(section);
        OpenNavigator();
        return;
    }
    ShowRowsOf(section);
}

// Without a provider, the pDocView widget or a vertical layout the method leaves early and
// m_navRows stays unset, which the other methods read as having no navigator.
void TfrmMDTreeBrowser::BuildNavigator() {
    if (m_navProvider.isEmpty()) return;
    QWidget* workArea = findChild<QWidget*>(QStringLiteral("pDocView"));
    auto* box = qobject_cast<QVBoxLayout*>(layout());
    if (!workArea || !box) return;
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("NavSplitter"));
    splitter->setHandleWidth(10);
    m_navigator = NewMDTreeNavigator(splitter);
    // The position is taken before the work area is removed, so that the splitter lands in the
    // same place in the layout.
    const int at = box->indexOf(workArea);
    box->removeWidget(workArea);
    splitter->addWidget(m_navigator);
    splitter->addWidget(workArea);
    splitter->setStretchFactor(1, 1);
    box->insertWidget(at, splitter, 1);
    m_navRows = NewMDTreeListRows(QStringLiteral("cdsNav"), ConnectionBroker(), m_navProvider);
    m_navSource = std::make_unique<TDataSource>(m_navRows.get());
    // The folders take the images of the tree's paint style.
    m_navigator->OnDrawCell = [this](TQzDBTreeList& tree, TQzDrawCellArgs& args) {
        DrawRowImage(tree, args);
    };
    connect(m_navigator->Model(), &TDataSetTreeModel::CurrentIndexChanged, this,
            [this] { NavigatorFocused(); });
}

void TfrmMDTreeBrowser::OpenNavigator() {
    if (!m_navRows) return;
    // Closing and reopening the rows moves the current index, and each move would call
    // NavigatorFocused. The flag holds those calls back, and the guard clears it on every way out,
    // the error return included.
    m_inNavigatorOpen = true;
    const auto done = qScopeGuard([this] { m_inNavigatorOpen = false; });
    try {
        m_navigator->SetDataSource(nullptr);
        m_navRows->Close();
        m_navRows->Open();
    } catch (const Exception& e) {
        ErrorMsg(RSMDBrowserOpenError + e.Message());
        return;
    }
    ShowMDTreeNavigatorRows(*m_navigator, *m_navRows, m_navSource.get(), true);
    // The rows of the folder focused at opening.
    m_navKey = QStringLiteral("\n");
    // Cleared by hand ahead of the guard, because NavigatorFocused returns at once while the flag
    // is set and the first folder's rows would not be read.
    m_inNavigatorOpen = false;
    NavigatorFocused();
}

void TfrmMDTreeBrowser::NavigatorFocused() {
    if (m_inNavigatorOpen || !m_navRows || !m_navRows->Active()) return;
    const QString key = MDTreeNavigatorKey(*m_navRows);
    // Focusing the same folder again does not reread its rows. OpenNavigator resets m_navKey to a
    // line feed beforehand, so after an open even an empty key counts as a change.
    if (key == m_navKey) return;
    if (!SettlePendingChanges()) return;
    // Recorded only after the pending changes are settled. If saving fails, the old key stays, and
    // the new folder is still seen as a change when it is focused again.
    m_navKey = key;
    ShowRowsOf(key);
}
