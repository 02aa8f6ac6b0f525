/*
 * Edits one scenario: its caption, hint, options, parameters and tree of steps. The constructor
 * assigns the catalog node to a private copy and ReadData fills the widgets from it. Adding,
 * editing, ticking, moving and deleting steps change the copy's tree at once, while caption,
 * flags, icon and parameters wait in their widgets until Apply collects them and assigns the copy
 * to the catalog node. Execute calls Apply just after OK, so Cancel leaves the catalog alone.
 * CopyActionInto needs no dialog and can copy steps from one scenario's tree into another's.
 */
#include "scenarioedit/frmActionNodeEd.h"

#include "scenarioedit/frmActionNodeProperties.h"

#include "ScenarioEditLog.h"

#include <catalog/QzContentsRoot.h>
#include <clientkit/QzScheme.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzImageList.h>
#include <corelib/ConsoleIntf.h>
#include <ctrlkit/fraParamsEditUnit.h>
#include <scenariorun/ExecActnsClasses.h>
#include <variant/SysUtils.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The document option "Запуск после подключения к серверу".
constexpr TCustomDocumentOptions RunAfterConnectOption = cdoAutoRun;

// Looks the registry up anew on each call and hands out a borrowed pointer. It is null when no
// services are installed or when they are implemented by another class; the callers then leave the
// add menu empty and the rows without pictures.
TActionNodeServices* Registry() {
    const std::shared_ptr<IActionNodeServices>& services = ActionNodeServices;
    return services ? dynamic_cast<TActionNodeServices*>(services->GetObjectInstance()) : nullptr;
}

// A check-box column over one flag of the executable steps; other rows (comments) show no box.
TQzCheckColumn ActionFlagColumn(const QString& caption, bool (TQzActionNode::*get)() const noexcept,
                                void (TQzActionNode::*set)(bool)) {
    TQzCheckColumn column;
    column.Caption = caption;
    column.OnGetCheck = [get](const TCustomQzNode* node) -> std::optional<bool> {
        const auto* step = dynamic_cast<const TQzActionNode*>(node);
        if (!step) return std::nullopt;
        return (step->*get)();
    };
    // The cast guards writing as well as reading: a tick sent to a row that is no executable step
    // is ignored. Getter and setter are captured by value, so the column stays usable after this
    // function returns.
    column.OnSetCheck = [set](TCustomQzNode* node, bool checked) {
        if (auto* step = dynamic_cast<TQzActionNode*>(node)) (step->*set)(checked);
    };
    return column;
}

// The search starts at 0, so an empty tree, or one that holds only negative identifiers, gives 0
// and the next step gets 1. The walk goes through nested steps too, because identifiers are shared
// by the whole tree and not by one level.
int MaxActID(const TQzActionTree& tree) {
    int most = 0;
    for (TCustomQzActionNode* node = tree.GetFirst(); node; node = tree.GetNext(node)) most = qMax(most, node->ActID());
    return most;
}

// Turns the place where the mouse let go into the way the tree attaches the node. Above and below
// keep the target's level; a drop on a row depends on whether the target can hold steps.
// DropActions handles empty space itself and does not come here for it.
TQzNodeAttachMode AttachModeFor(TCustomQzNode* dragged, TCustomQzNode* target, TQzDropMode mode) {
    switch (mode) {
    case dmAbove: return naInsertBefore;
    case dmBelow: return naInsertAfter;
    case dmNowhere: return naAddChild;
    case dmOnNode: break;
    }
    const auto* action = dynamic_cast<TCustomQzActionNode*>(target);
    if (action && action->GetCanContainChild()) return naAddChild;
    // Onto a step that holds none: before it when coming from below under the same parent.
    const bool fromBelow = dragged->GetParent() == target->GetParent() && dragged->Index() > target->Index();
    // The dragged step takes the target's place in both directions. With siblings A, B, C,
    // dropping C on B gives A, C, B (insert before), and dropping A on B gives B, A, C (insert
    // after). A step from another parent goes after the target.
    return fromBelow ? naInsertBefore : naInsertAfter;
}

} // namespace

// Copies a step with everything below it by calling itself for each child, and returns the topmost
// new step, which belongs to the tree. The new node is made from the source's class, so the kind
// is kept. A null target with naAddChild puts the copy at the end of the top level.
TCustomQzActionNode* CopyActionInto(const TCustomQzActionNode& source, TQzActionTree& tree, TCustomQzNode* target,
                                    TQzNodeAttachMode mode) {
    // The children are taken first: a copy placed inside its own source is not copied again.
    std::vector<const TCustomQzActionNode*> children;
    for (TCustomQzNode* child = source.GetFirstChild(); child; child = child->GetNextSibling())
        children.push_back(static_cast<const TCustomQzActionNode*>(child));
    auto* copy = static_cast<TCustomQzActionNode*>(tree.InsertNode(target, mode, &source.ClassType()));
    copy->Assign(source);
    // Set after Assign, so that nothing taken over from the source can replace it. Each call
    // searches the target tree again: with identifiers 1 to 4 present, a copied group with two
    // steps gets 5 and its children 6 and 7.
    copy->SetActID(MaxActID(tree) + 1);
    for (const TCustomQzActionNode* child : children) CopyActionInto(*child, tree, copy, naAddChild);
    return copy;
}

TfrmActionNodeEd::TfrmActionNodeEd(TCustomQzContentNode* parent, TQzExecActionsNode* node, QWidget* owner)
    : QDialog(owner), m_parent(parent), m_copy(std::make_unique<TQzExecActionsNode>()),
      m_treeImages(std::make_unique<TCustomImageList>()), m_tabs(new QTabWidget(this)), m_caption(new QLineEdit(this)),
      m_hint(new QLineEdit(this)), m_afterConnect(new QCheckBox(QStringLiteral("Запуск после подключения к серверу"), this)),
      m_chooseActions(new QCheckBox(QStringLiteral("Выбор действий после запуска"), this)),
      m_invisible(new QToolButton(this)), m_icons(new QComboBox(this)), m_tree(new TQzVirtualTree(this)),
      m_addMenu(new QMenu(QStringLiteral("Добавить"), this)) {
    setObjectName(QStringLiteral("TfrmActionNodeEd"));
    setWindowTitle(QStringLiteral("Настройка сценария"));
    // Room for the title bar's whole caption and for the steps' names beside their two flags.
    resize(520, 420);
    QIcon icon;
    GetQzImagesIcon(QStringLiteral("Qz_TASKLIST"), icon);
    setWindowIcon(icon);
    // Without a node the copy keeps the values of a newly made scenario, and Apply later creates
    // the catalog node under m_parent.
    if (node) m_copy->Assign(*node);

    // "Общие"
    auto* general = new QWidget(m_tabs);
    auto* form = new QFormLayout(general);
    m_invisible->setCheckable(true);
    m_invisible->setText(QStringLiteral("Сделать модуль невидимым в Содержании"));
    m_invisible->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each entry carries its image index as text in the item data, which is what ReadData searches
    // for and Apply converts back. The first entry stands for no icon with "-1" and must stay at
    // position 0, where ReadData falls back to it for an index that is not in the list.
    m_icons->addItem(QStringLiteral("(нет)"), QStringLiteral("-1"));
    if (TQzContentsRootNode* root = parent ? parent->GetContentsRootNode() : nullptr)
        if (TContentsImageList* images = root->GetImages())
            for (int i = 0; i < images->Count(); ++i)
                m_icons->addItem(QIcon(QPixmap::fromImage(images->Image(i))), QString::number(i), QString::number(i));
    form->addRow(QStringLiteral("Заголовок:"), m_caption);
    form->addRow(QStringLiteral("Описание:"), m_hint);
    form->addRow(m_afterConnect);
    form->addRow(m_chooseActions);
    form->addRow(m_invisible);
    form->addRow(QStringLiteral("Значок:"), m_icons);
    m_tabs->addTab(general, QStringLiteral("Общие"));

    // "Параметры"
    auto* paramsPage = new QWidget(m_tabs);
    // Has to stay the second tab, because ReadData builds the parameter frame inside
    // m_tabs->widget(1).
    m_tabs->addTab(paramsPage, QStringLiteral("Параметры"));

    // "Действия"
    auto* actionsPage = new QWidget(m_tabs);
    auto* actionsLayout = new QVBoxLayout(actionsPage);
    auto* bar = new QToolBar(actionsPage);
    auto* addButton = new QToolButton(bar);
    addButton->setText(QStringLiteral("Добавить"));
    addButton->setMenu(m_addMenu);
    addButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(addButton);
    m_propsAction = bar->addAction(QStringLiteral("Свойства..."), this, [this] { EditFocusedAction(); });
    m_deleteAction = bar->addAction(QStringLiteral("Удалить"), this, [this] { DeleteSelectedActions(); });
    m_deleteAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    m_deleteAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    actionsLayout->addWidget(bar);
    actionsLayout->addWidget(m_tree, 1);
    m_tabs->addTab(actionsPage, QStringLiteral("Действия"));
    if (ConsoleInterface) ConsoleInterface->ApplyBarStyle(this);

    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Qt starts a drag after the platform's start distance (10 pixels unless the desktop says otherwise).
    m_tree->setDragEnabled(true);
    m_tree->setAcceptDrops(true);
    m_tree->setDragDropMode(QAbstractItemView::DragDrop);
    m_tree->setHeaderHidden(false);
    m_tree->Model().OnGetText = [](TCustomQzNode* n) {
        const auto* action = dynamic_cast<TCustomQzActionNode*>(n);
        return action ? action->Name() : QString();
    };
    // m_treeImages holds the registry's pictures first and the document types' after them, so a
    // step that runs a document gets the registry's item count plus the document type. With 10
    // step kinds and type 3 that is picture 13. The sum is right as long as the registry has one
    // picture for each item. Other steps are found by class name, and -1 means no picture.
    m_tree->Model().OnGetImageIndex = [](TCustomQzNode* n, bool) {
        TActionNodeServices* registry = Registry();
        if (!registry) return -1;
        if (auto* run = dynamic_cast<TQzRunConsoleAppNode*>(n))
            if (TCustomQzDocumentNode* document = run->LinkedItem()->GetLinkNode(); document && document->GetDocTypeIndex() >= 0)
                return registry->Items().Count() + document->GetDocTypeIndex();
        const TActionNodeItem* item = registry->Items().FindItem(n->ClassName());
        return item ? item->GetImageIndex() : -1;
    };
    m_tree->Model().SetFirstColumnCaption(QStringLiteral("Действие"));
    // A step the run skips (switched off, or inside a group that is) reads greyed.
    m_tree->Model().OnIsGreyed = [](const TCustomQzNode* n) {
        const auto* step = dynamic_cast<const TCustomQzActionNode*>(n);
        if (!step) return false;
        // A comment step has no switch of its own, so it can turn grey only through the group
        // around it.
        const auto* executable = dynamic_cast<const TQzActionNode*>(step);
        return (executable && !executable->Enabled()) || !step->ParentEnabled();
    };
    m_tree->SetCheckColumns({ActionFlagColumn(QStringLiteral("Выполнить"), &TQzActionNode::Enabled, &TQzActionNode::SetEnabled),
                             ActionFlagColumn(QStringLiteral("Игнор. ошибки"), &TQzActionNode::IgnoreFailure,
                                              &TQzActionNode::SetIgnoreFailure)});
    // A group switched on or off greys or clears the steps inside it too.
    connect(&m_tree->Model(), &QAbstractItemModel::dataChanged, m_tree->viewport(),
            qOverload<>(&QWidget::update));
    // A tree view stretches its last column by default, which would compete with the name column
    // for the free width. The resize modes of sections 1 and 2 can be set only after
    // SetCheckColumns has made those columns.
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_tree->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    // Rows are accepted from this tree only. The handler below casts the nodes to steps without a
    // check, which would not hold for rows dragged in from another tree.
    m_tree->OnDragOver = [this](QObject* source, TCustomQzNode*, TQzDropMode) { return source == m_tree; };
    m_tree->OnDragDrop = [this](QObject* source, TCustomQzNode* target, TQzDropMode mode, bool copy) {
        if (source != m_tree) return;
        std::vector<TCustomQzNode*> nodes;
        // selectedRows gives one index for each row, where selectedIndexes would give one for each
        // of the three columns and so name a step several times.
        for (const QModelIndex& index : m_tree->selectionModel()->selectedRows())
            if (TCustomQzNode* n = m_tree->GetQzNode(index)) nodes.push_back(n);
        DropActions(nodes, target, mode, copy);
    };
    m_tree->OnRunNode = [this](TCustomQzNode*) { EditFocusedAction(); };
    m_tree->OnFocusChanged = [this](TCustomQzNode*) { UpdateButtons(); };

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addWidget(buttons);

    // The step dialog and the question before deleting are reached through these two replaceable
    // members. Whoever sets others, as the tests do, can drive the editor without a modal window.
    OnEditAction = [](TCustomQzActionNode* action, TQzParams* params) {
        return TfrmActionNodeProperties::Execute(action, params);
    };
    OnConfirm = [](const QString& question) { return ConfirmMsg(question); };
    // Comes last because it needs what was built above: the tabs, the model's callbacks and the
    // two actions that UpdateButtons switches.
    ReadData();
}

TfrmActionNodeEd::~TfrmActionNodeEd() {
    // m_copy and m_treeImages are members and go before the base class deletes the child widgets.
    // Without this the view would still point at a destroyed tree while it is being taken down.
    m_tree->SetSourceTree(nullptr);
}

// Makes one entry for each registered step kind, category by category, with separators between
// categories but none after the last. The object name is built from both positions, so the first
// kind of the first category is act_0_0.
void TfrmActionNodeEd::BuildAddMenu() {
    TActionNodeServices* registry = Registry();
    if (!registry) return;
    QStringList categories;
    registry->GetCategoriesList(categories);
    for (int c = 0; c < categories.size(); ++c) {
        QList<TObject*> kinds;
        registry->GetItemsByCategory(categories[c], kinds);
        for (int k = 0; k < kinds.size(); ++k) {
            const auto* item = static_cast<TActionNodeItem*>(kinds[k]);
            QAction* add = m_addMenu->addAction(item->GetActionName());
            add->setObjectName(QStringLiteral("act_%1_%2").arg(c).arg(k));
            if (TCustomImageList* images = registry->GetImageList(); images && item->GetImageIndex() < images->Count())
                add->setIcon(QIcon(QPixmap::fromImage(images->Image(item->GetImageIndex()))));
            // The menu entry keeps the class of the step, which is all that AddAction needs to
            // create it.
            const TClassInfo* actionClass = &item->ActionClass();
            connect(add, &QAction::triggered, this, [this, actionClass] { AddAction(*actionClass); });
        }
        if (c + 1 < categories.size()) m_addMenu->addSeparator();
    }
}

void TfrmActionNodeEd::ReadData() {
    BuildAddMenu();
    if (TActionNodeServices* registry = Registry())
        if (TCustomImageList* images = registry->GetImageList())
            for (int i = 0; i < images->Count(); ++i) m_treeImages->Add(images->Image(i));
    // Each document type takes exactly one add call, in index order, because the picture callback
    // computes its number from the type's index. The mask colour is read from the bottom left
    // pixel, which an empty bitmap does not have, so that one is added without a mask.
    for (int i = 0; i < ConsoleDocTypes().Count(); ++i) {
        const QImage bitmap = ConsoleDocTypes().Bitmap(i);
        if (bitmap.isNull()) m_treeImages->Add(bitmap);
        else m_treeImages->AddMasked(bitmap, bitmap.pixelColor(0, bitmap.height() - 1));
    }
    m_tree->Model().SetImages(m_treeImages.get());
    m_tree->SetSourceTree(m_copy->Actions());

    m_caption->setText(m_copy->GetText());
    m_hint->setText(m_copy->Hint());
    m_afterConnect->setChecked(m_copy->GetOptions() & RunAfterConnectOption);
    m_chooseActions->setChecked(m_copy->ChooseActions());
    m_invisible->setChecked(!m_copy->Visible());
    // An image index that the combo box does not offer gives -1 here and selects the first entry,
    // so a later OK stores the scenario without an icon.
    const int icon = m_icons->findData(QString::number(m_copy->GetImageIndex()));
    m_icons->setCurrentIndex(icon < 0 ? 0 : icon);
    m_paramsFrame = TfraParamsEdit::CreateParamsFrame(m_tabs->widget(1), *m_copy->Params());
    m_tabs->setCurrentIndex(0);
    UpdateButtons();
}

// Gathers the widgets into the working copy and then assigns the copy to the catalog node. A null
// node means a new scenario: it is created under m_parent and handed back through the reference.
// Throws when there is no catalog root to create it in, before the caller's pointer is changed.
void TfrmActionNodeEd::Apply(TQzExecActionsNode*& node) {
    m_copy->SetText(m_caption->text());
    m_copy->SetParams(m_paramsFrame->Params());
    m_copy->SetVisible(!m_invisible->isChecked());
    m_copy->SetUpTime(Now());
    // The options are read first and only the run-after-connect bit is set or cleared, so the
    // other option bits survive the edit.
    const TCustomDocumentOptions options = m_copy->GetOptions();
    m_copy->SetOptions(m_afterConnect->isChecked() ? TCustomDocumentOptions(options | RunAfterConnectOption)
                                                   : TCustomDocumentOptions(options & ~RunAfterConnectOption));
    m_copy->SetChooseActions(m_chooseActions->isChecked());
    m_copy->SetHint(m_hint->text());
    bool ok = false;
    const int icon = m_icons->currentData().toString().toInt(&ok);
    m_copy->SetImageIndex(ok ? icon : -1);
    if (!node) {
        TQzContentsRootNode* root = m_parent ? m_parent->GetContentsRootNode() : nullptr;
        if (!root) throw Exception(QStringLiteral("Не найден каталог для нового сценария"));
        node = static_cast<TQzExecActionsNode*>(root->AddDocumentNode(
            m_parent == root ? nullptr : m_parent, &TQzExecActionsNode::StaticClass(), m_copy->GetText(), m_copy->Hint()));
        // The new node keeps the identity the catalog gave it.
        m_copy->SetID(node->ID());
    }
    node->Assign(*m_copy);
}

// Returns false on Cancel, with the catalog and the caller's pointer unchanged. On OK a null
// pointer comes back pointing at the new scenario.
bool TfrmActionNodeEd::Execute(TCustomQzContentNode* parent, TQzExecActionsNode*& node) {
    TfrmActionNodeEd editor(parent, node);
    SetComponentScheme(&editor);
    if (editor.exec() != QDialog::Accepted) return false;
    editor.Apply(node);
    return true;
}

int TfrmActionNodeEd::NextActID() const {
    return MaxActID(*m_copy->Actions()) + 1;
}

// Appends a step to the top level and returns it at once; its settings are asked for later, from
// the event loop. The node is added to the tree directly, so the model has to be told through
// NodeAppended before the view can focus the row.
TCustomQzActionNode* TfrmActionNodeEd::AddAction(const TClassInfo& actionClass) {
    TQzActionTree& tree = *m_copy->Actions();
    auto* action = static_cast<TCustomQzActionNode*>(tree.AddChild(nullptr, &actionClass));
    action->SetName(action->GetActionName());
    action->SetActID(NextActID());
    m_tree->Model().NodeAppended(action);
    // The zero timer lets the menu that triggered the call finish before a modal dialog opens.
    // With the editor as context object, the call is dropped if the editor is destroyed first.
    QTimer::singleShot(0, this, [this, action] {
        if (!m_copy->Actions() || TCustomQzTree::TreeFromNode(action) != m_copy->Actions()) return;
        m_tree->FocusByQzNode(action);
        if (OnEditAction && OnEditAction(action, &m_paramsFrame->Params())) {
            m_tree->viewport()->update();
            return;
        }
        // A cancelled new step is removed again. The neighbour that takes the focus has to be read
        // before the node is deleted; it is null when the step was the only one.
        TCustomQzNode* previous = action->GetPrevSibling();
        m_tree->Model().DeleteNode(action);
        m_tree->SetFocusedQzNode(previous);
        UpdateButtons();
    });
    return action;
}

// Returns true only when the hook accepted the edit. The step was changed outside the model, so
// the view is repainted by hand to show a new name.
bool TfrmActionNodeEd::EditFocusedAction() {
    auto* action = dynamic_cast<TCustomQzActionNode*>(m_tree->GetFocusedQzNode());
    if (!action || !OnEditAction || !OnEditAction(action, &m_paramsFrame->Params())) return false;
    m_tree->viewport()->update();
    return true;
}

void TfrmActionNodeEd::DeleteSelectedActions() {
    TCustomQzNode* focused = m_tree->GetFocusedQzNode();
    if (!focused || !OnConfirm || !OnConfirm(QStringLiteral("Удалить действие?"))) return;
    std::vector<TCustomQzNode*> selected;
    for (const QModelIndex& index : m_tree->selectionModel()->selectedRows())
        if (TCustomQzNode* n = m_tree->GetQzNode(index)) selected.push_back(n);
    if (selected.empty()) selected.push_back(focused);
    // Deleting a group takes its children along, so steps that lie below another selected step
    // must leave the list first, or they would be deleted a second time.
    selected = OutermostQzNodes(selected);
    bool focusedGoes = false;
    for (TCustomQzNode* n : selected) focusedGoes = focusedGoes || n == focused || TCustomQzTree::HasAsParent(focused, n);
    TCustomQzNode* next = focusedGoes ? focused->GetNextSibling() : nullptr;
    while (next && std::find(selected.begin(), selected.end(), next) != selected.end()) next = next->GetNextSibling();
    for (TCustomQzNode* n : selected) m_tree->Model().DeleteNode(n);
    m_tree->SetFocusedQzNode(next ? next : m_copy->Actions()->GetLast());
    UpdateButtons();
}

// Moves or copies the dragged steps to one place and keeps them together in the given order. The
// first is attached according to the drop mode, and each later one goes right after its
// predecessor. For A and B dropped above X, A is inserted before X and B after A, which gives A,
// B, X.
void TfrmActionNodeEd::DropActions(const std::vector<TCustomQzNode*>& nodes, TCustomQzNode* target, TQzDropMode mode,
                                   bool copy) {
    TQzActionTree& tree = *m_copy->Actions();
    TCustomQzNode* place = mode == dmNowhere ? nullptr : target;
    TQzNodeAttachMode attach = naAddChild;
    TCustomQzNode* last = nullptr;
    try {
        for (TCustomQzNode* dragged : OutermostQzNodes(nodes)) {
            if (dragged == place) continue;
            // Each following node goes right after the one placed before it.
            attach = last ? naInsertAfter : (place ? AttachModeFor(dragged, place, mode) : naAddChild);
            TCustomQzNode* anchor = last ? last : place;
            if (copy) {
                last = CopyActionInto(static_cast<const TCustomQzActionNode&>(*dragged), tree, anchor, attach);
            } else {
                tree.MoveTo(dragged, anchor, attach);
                last = dragged;
            }
        }
    } catch (const Exception& error) {
        // A place the tree refuses (a step into itself) ends the drop; what was done stays.
        qCWarning(lcScenarioEdit) << "drop refused:" << error.Message();
    }
    // The loop changed the tree without telling the model, so the model is brought in line before
    // a row is looked up for the focus. This also runs after a refused drop, since earlier steps
    // may already have moved.
    m_tree->ResyncTree();
    if (last) m_tree->FocusByQzNode(last);
    UpdateButtons();
}

void TfrmActionNodeEd::UpdateButtons() {
    const bool focused = m_tree->GetFocusedQzNode() != nullptr;
    m_propsAction->setEnabled(focused);
    m_deleteAction->setEnabled(focused);
}
