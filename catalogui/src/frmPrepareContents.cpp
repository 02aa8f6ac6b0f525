/*
 * Composes a profile's catalog, on the right, from the application catalog on the left. Execute
 * works on private copies: ReadData fills m_source and m_target, actions and drops edit m_target,
 * and WriteData copies it back after OK. Source nodes tied to the chosen ones through IsUsedByNode
 * go into an invisible folder, removed on opening and rebuilt before writing. Code that replaces
 * or clears a whole catalog first detaches the tree showing it; code that adds or moves nodes
 * directly in m_target resyncs the tree afterwards.
 */
#include "catalogui/frmPrepareContents.h"

#include "catalogui/ContentsClasses.h"
#include "catalogui/ManagerUtils.h"
#include "catalogui/fraTreeViewPageUnit.h"
#include "catalogui/frmTableNodePermissions.h"

#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <clientkit/QzGroupBox.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogs.h>

#include <QAction>
#include <QIcon>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPixmap>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_set>

namespace {

const QString DialogName = QStringLiteral("frmPrepareContents");
const QString SourceGroupCaption = QStringLiteral("Содержание приложения");
const QString TargetGroupCaption = QStringLiteral("Содержание для профиля");
constexpr int SmallIconIndex = 1;
// The source takes one third of the dialog's width.
constexpr int SourceStretch = 1;
constexpr int TargetStretch = 2;

// A snapshot of the IDs, so that testing whether a node is present needs no walk through the
// catalog. It does not follow later changes.
std::unordered_set<TGUID> NodeIDs(const TCustomQzContents& contents) {
    std::unordered_set<TGUID> ids;
    for (TCustomQzContentNode* node = contents.GetFirst(); node; node = contents.GetNext(node))
        ids.insert(node->ID());
    return ids;
}

bool IsCatalogRoot(const TCustomQzNode* node) {
    return dynamic_cast<const TQzContentsRootNode*>(node) != nullptr;
}

bool IsProtectedNode(const TCustomQzNode* node) {
    auto* content = dynamic_cast<const TCustomQzContentNode*>(node);
    return content && content->IsProtected();
}

} // namespace

TfrmPrepareContents::TfrmPrepareContents(QWidget* parent)
    : TQzSchemeForm(parent), m_source(std::make_unique<TQzContents>()),
      m_target(std::make_unique<TQzContents>()), m_splitter(new QSplitter(Qt::Horizontal, this)),
      m_sourceGroup(new TQzGroupBox(m_splitter)), m_targetGroup(new TQzGroupBox(m_splitter)),
      m_sourceBar(new QToolBar(m_sourceGroup)), m_targetBar(new QToolBar(m_targetGroup)),
      m_sourceTree(new TQzVirtualTree(m_sourceGroup)), m_targetFrame(new TfraTreeViewPage(m_targetGroup)),
      m_sourceMenu(new QMenu(this)), m_targetMenu(new QMenu(this)), m_buttons(new TQzButtonsPanel(this)) {
    setObjectName(DialogName);
    resize(640, 480);

    // The actions are created before anything else uses them, because the connections, bars and
    // menus below take them from m_actions by index.
    NewAction(actAddFolder, "AddFolder", QStringLiteral("Новая папка"))->setShortcut(Qt::Key_Insert);
    NewAction(actAddRootFolder, "AddRootFolder", QStringLiteral("Новая папка в корне"))
        ->setShortcut(Qt::CTRL | Qt::Key_Insert);
    NewAction(actRenameNode, "RenameNode", QStringLiteral("Переименовать"))->setShortcut(Qt::Key_F2);
    NewAction(actDelNode, "DelNode", QStringLiteral("Удалить"))->setShortcut(Qt::CTRL | Qt::Key_Delete);
    NewAction(actClearTree, "ClearTree", QStringLiteral("Очистить"));
    NewAction(actPerm, "Perm", QStringLiteral("Разрешения"));
    NewAction(actAssignFullTree, "AssignFullTree", QStringLiteral("Добавить все"));
    NewAction(actAddToTarget, "AddToTarget", QStringLiteral("Добавить"));
    connect(m_actions[actAddFolder], &QAction::triggered, this, [this] { AddFolder(); });
    connect(m_actions[actAddRootFolder], &QAction::triggered, this, [this] { AddRootFolder(); });
    connect(m_actions[actRenameNode], &QAction::triggered, this, [this] { RenameNode(); });
    connect(m_actions[actDelNode], &QAction::triggered, this, [this] { DelNode(); });
    connect(m_actions[actClearTree], &QAction::triggered, this, [this] { ClearTree(); });
    connect(m_actions[actPerm], &QAction::triggered, this, [this] { EditPermissions(); });
    connect(m_actions[actAssignFullTree], &QAction::triggered, this, [this] { AssignFullTree(); });
    connect(m_actions[actAddToTarget], &QAction::triggered, this, [this] { AddToTarget(); });

    // Left: the application catalog.
    m_sourceGroup->SetCaption(SourceGroupCaption);
    m_sourceTree->setObjectName(QStringLiteral("trvSource"));
    m_sourceTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_sourceTree->setDragEnabled(true);
    m_sourceTree->setAcceptDrops(true);
    // Here the extended options are set outright, while the target tree below adds the same flag
    // to those its frame has already set.
    m_sourceTree->SetOptionsEx(1u << voShowHidden);
    m_sourceTree->Model().SetImages(&m_targetFrame->NodeImages());
    m_sourceTree->Model().OnGetImageIndex = [](TCustomQzNode* node, bool opened) {
        return GetTreeContentsImageIndex(node, opened);
    };
    m_sourceTree->setContextMenuPolicy(Qt::CustomContextMenu);
    for (const TPrepareAction action : {actAssignFullTree, actAddToTarget}) {
        m_sourceBar->addAction(m_actions[action]);
        m_sourceMenu->addAction(m_actions[action]);
    }
    auto* sourceLayout = new QVBoxLayout(m_sourceGroup);
    sourceLayout->addWidget(m_sourceBar);
    sourceLayout->addWidget(m_sourceTree, 1);

    // Right: the role's catalog, in the catalog tree frame; it runs nothing.
    m_targetGroup->SetCaption(TargetGroupCaption);
    TQzVirtualTree* target = TargetTree();
    // With no run handler and run-on-click off, a node in the target tree can be clicked, selected
    // and dragged without opening its document.
    target->OnRunNode = nullptr;
    m_targetFrame->SetRunOnClick(false);
    target->SetOptionsEx(target->GetOptionsEx() | (1u << voShowHidden));
    target->setSelectionMode(QAbstractItemView::ExtendedSelection);
    target->setAcceptDrops(true);
    target->setFrameShape(m_sourceTree->frameShape());
    target->setPalette(m_sourceTree->palette());
    m_targetFrame->SetBarPopupMenu(m_targetMenu);
    for (const TPrepareAction action :
         {actAddFolder, actAddRootFolder, actRenameNode, actDelNode, actClearTree, actPerm}) {
        // This context and adding the actions to the group make the shortcuts work only while the
        // focus is inside the target group. Ctrl+Delete pressed in the source tree deletes
        // nothing.
        m_actions[action]->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        m_targetGroup->addAction(m_actions[action]);
        m_targetBar->addAction(m_actions[action]);
        m_targetMenu->addAction(m_actions[action]);
    }
    auto* targetLayout = new QVBoxLayout(m_targetGroup);
    targetLayout->addWidget(m_targetBar);
    targetLayout->addWidget(m_targetFrame, 1);

    m_splitter->addWidget(m_sourceGroup);
    m_splitter->addWidget(m_targetGroup);
    m_splitter->setStretchFactor(0, SourceStretch);
    m_splitter->setStretchFactor(1, TargetStretch);
    // The divisor 3 is the sum of the two stretch factors and must change with them. At the width
    // of 640 set above, the parts are 213 and 426.
    m_splitter->setSizes({width() * SourceStretch / 3, width() * TargetStretch / 3});
    m_buttons->CreateButtons({btOk, btCancel, btHelp}, btOk);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_splitter, 1);
    layout->addWidget(m_buttons);
    // Each side is at least as wide as its commands: none hides behind the bar's overflow.
    for (auto [group, bar] : {std::pair{m_sourceGroup, m_sourceBar}, std::pair{m_targetGroup, m_targetBar}}) {
        // Needs the group's layout and the filled toolbar, so it comes after both have been set
        // up.
        const QMargins margins = group->layout()->contentsMargins();
        group->setMinimumWidth(bar->sizeHint().width() + margins.left() + margins.right());
    }

    // Dragging.
    m_sourceTree->OnDragOver = [this](QObject* source, TCustomQzNode*, TQzDropMode) {
        TDragOrigin origin;
        return OriginOf(source, origin) && CanDropOnSource(origin);
    };
    m_sourceTree->OnDragDrop = [this](QObject*, TCustomQzNode*, TQzDropMode, bool) { DropOnSource(); };
    target->OnDragOver = [this](QObject* source, TCustomQzNode* node, TQzDropMode mode) {
        TDragOrigin origin;
        return OriginOf(source, origin) && CanDropOnTarget(origin, node, mode);
    };
    target->OnDragDrop = [this](QObject* source, TCustomQzNode* node, TQzDropMode mode, bool copy) {
        TDragOrigin origin;
        if (OriginOf(source, origin)) DropOnTarget(origin, node, mode, copy);
    };

    // For a scroll area the signal gives viewport coordinates, so they are mapped through the
    // viewport and not through the tree itself.
    connect(m_sourceTree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_sourceMenu->popup(m_sourceTree->viewport()->mapToGlobal(at)); });
    for (TQzVirtualTree* tree : {m_sourceTree, target}) {
        connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this] { UpdateActions(); });
        // A model reset clears the current index without a currentChanged signal, so it has to be
        // watched separately.
        connect(tree->model(), &QAbstractItemModel::modelReset, this, [this] { UpdateActions(); });
    }
    UpdateActions();
}

// The members m_source and m_target are destroyed before the QWidget base deletes its child trees,
// which would otherwise outlive the catalogs they point to.
TfrmPrepareContents::~TfrmPrepareContents() {
    // The trees show the working catalogs: they let go of them first.
    m_sourceTree->SetSourceTree(nullptr);
    TargetTree()->SetSourceTree(nullptr);
}

// The dialog owns the action as its parent. The object name gets a prefix: "AddFolder" becomes
// "Action_AddFolder".
QAction* TfrmPrepareContents::NewAction(TPrepareAction action, const char* name, const QString& caption) {
    auto* created = new QAction(caption, this);
    created->setObjectName(QStringLiteral("Action_") + QLatin1String(name));
    m_actions[action] = created;
    return created;
}

TQzVirtualTree* TfrmPrepareContents::TargetTree() const {
    return m_targetFrame->Tree();
}

// Returns true only after OK. On Cancel the caller's target is untouched, since up to then just
// the copies have been edited.
bool TfrmPrepareContents::Execute(TCustomQzContents* source, TCustomQzContents* target,
                                  const QString& caption, const QString& extraText) {
    TfrmPrepareContents dialog;
    dialog.SetCaption(caption);
    dialog.m_extraText = extraText;
    dialog.ReadData(*source, *target);
    if (dialog.ShowModal() != mrOk) return false;
    dialog.WriteData(*target);
    return true;
}

void TfrmPrepareContents::ReadData(const TCustomQzContents& source, const TCustomQzContents& target) {
    // Assign replaces the nodes the trees would be showing, so both are detached first; Prepare
    // attaches them again.
    m_sourceTree->SetSourceTree(nullptr);
    TargetTree()->SetSourceTree(nullptr);
    m_source->Assign(source);
    m_target->Assign(target);
    const QByteArray icon = source.GetIcon(SmallIconIndex);
    QPixmap picture;
    // A missing or unreadable icon keeps the window icon as it is.
    if (!icon.isEmpty() && picture.loadFromData(icon)) setWindowIcon(QIcon(picture));

    const TContentsImageList& images = *source.GetRootNode()->GetImages();
    std::vector<QImage> pictures;
    for (int i = 0; i < images.Count(); ++i)
        pictures.push_back(images.Image(i));
    m_targetFrame->ResetNodeImages(pictures);
    m_sourceTree->Model().SetImages(&m_targetFrame->NodeImages());
    Prepare();
}

// The required nodes are added before the copy, so the caller's catalog receives them too.
void TfrmPrepareContents::WriteData(TCustomQzContents& target) {
    AddRequiredNodes();
    target.Assign(*m_target);
}

// The old hidden folder is removed first, so its nodes do not count as chosen by the user. Both
// steps on the catalogs run while the trees are detached, and the trees are attached only to the
// finished result.
void TfrmPrepareContents::Prepare() {
    DelHiddenNode();
    SyncronizeTrees();
    m_sourceTree->SetSourceTree(m_source.get());
    TargetTree()->SetSourceTree(m_target.get());
    UpdateActions();
}

void TfrmPrepareContents::SyncronizeTrees() {
    SvrManagerServices()->SyncronizeTrees(m_source.get(), m_target.get());
}

// --- Required nodes ---

void TfrmPrepareContents::GetRequairedNodesList(std::vector<TCustomQzContentNode*>& list) const {
    list.clear();
    // Finds source nodes that are absent from the target and for which IsUsedByNode holds with a
    // node already there. It looks one step ahead only, because the target's IDs are taken once at
    // the start. The pass compares each present node with the whole source, so its cost grows with
    // the square of the catalog.
    const std::unordered_set<TGUID> targetIDs = NodeIDs(*m_target);
    // Several present nodes can lead to the same absent one; this set keeps it from being listed
    // twice.
    std::unordered_set<const TCustomQzContentNode*> listed;
    for (TCustomQzContentNode* node = m_source->GetFirst(); node; node = m_source->GetNext(node)) {
        if (!targetIDs.contains(node->ID())) continue;
        for (TCustomQzContentNode* used = m_source->GetFirst(); used; used = m_source->GetNext(used))
            if (used != node && !targetIDs.contains(used->ID()) && !listed.contains(used) &&
                node->IsUsedByNode(used)) {
                listed.insert(used);
                list.push_back(used);
            }
    }
}

// Starts from the user's own choice, without the folder of an earlier run, so nodes no longer
// needed do not stay behind.
void TfrmPrepareContents::AddRequiredNodes() {
    DelHiddenNode();
    TCustomQzContentNode* folder = nullptr;
    std::vector<TCustomQzContentNode*> required;
    // Copied nodes can require others in turn, so the search repeats until nothing is missing. If
    // A is present and leads to B, and B to C, the first pass adds B, the second C, and the third
    // finds nothing. The loop ends only if the copies keep their source IDs, by which the next
    // pass recognises them.
    for (GetRequairedNodesList(required); !required.empty(); GetRequairedNodesList(required)) {
        // Created on first need, so a target with nothing missing gets no empty folder. The fixed
        // ID is what DelHiddenNode searches for later.
        if (!folder) {
            folder = m_target->GetRootNode()->AddFolder(nullptr, RequiredNodesFolderCaption, QString());
            folder->SetID(RequiredNodesFolderID);
            folder->SetVisible(false);
        }
        for (TCustomQzContentNode* node : required)
            m_target->CopyTo(node, folder, naAddChild, false);
    }
    // The nodes were added to m_target behind the back of the tree's model, so the view has to be
    // brought up to date.
    if (folder) TargetTree()->ResyncTree();
}

void TfrmPrepareContents::DelHiddenNode() {
    TCustomQzContentNode* folder = m_target->GetRootNode()->GetNodeByID(RequiredNodesFolderID);
    if (!folder) return;
    // While the tree shows m_target, deletion must go through its model so the view does not keep
    // a deleted node. During Prepare the tree is detached and the catalog is changed directly.
    if (TargetTree()->GetSourceTree() == m_target.get())
        TargetTree()->Model().DeleteNode(folder);
    else
        m_target->DeleteNode(folder);
}

// Callback for IterateSubtree that gives each content node a fresh ID. Without it a copy would
// share the ID of its original, and lookups by ID could not tell them apart.
void TfrmPrepareContents::GenNewNodeID(TCustomQzTree&, TCustomQzNode& node, bool&) {
    if (auto* content = dynamic_cast<TCustomQzContentNode*>(&node)) content->SetID(NewGUID());
}

// --- Actions ---

void TfrmPrepareContents::UpdateActions() {
    // Adding a subfolder and renaming need a focused folder, and permissions need a table. The
    // actions for a root folder and for the full tree depend on no node and are not touched here.
    TCustomQzNode* focused = TargetTree()->GetFocusedQzNode();
    const bool folder = dynamic_cast<TQzFolderNode*>(focused) != nullptr;
    m_actions[actAddFolder]->setEnabled(folder);
    m_actions[actRenameNode]->setEnabled(folder);
    m_actions[actDelNode]->setEnabled(focused != nullptr);
    m_actions[actClearTree]->setEnabled(m_target->GetFirst() != nullptr);
    m_actions[actPerm]->setEnabled(dynamic_cast<TMDTableNode*>(focused) != nullptr);
    m_actions[actAddToTarget]->setEnabled(m_sourceTree->GetFocusedQzNode() != nullptr);
}

void TfrmPrepareContents::AddFolder() {
    m_targetFrame->DoAddFolder(false);
    UpdateActions();
}

void TfrmPrepareContents::AddRootFolder() {
    m_targetFrame->DoAddFolder(true);
    UpdateActions();
}

void TfrmPrepareContents::RenameNode() {
    m_targetFrame->DoNodeRename();
}

// Deletes the focused node, not the whole selection. DropOnSource uses it too, so dragging a node
// back to the left has the same effect as the command.
void TfrmPrepareContents::DelNode() {
    TCustomQzNode* focused = TargetTree()->GetFocusedQzNode();
    if (!focused) return;
    TargetTree()->Model().DeleteNode(focused);
    UpdateActions();
}

void TfrmPrepareContents::ClearTree() {
    if (!YesNoMsg(RSClearContentsQuestion)) return;
    // Detached while the nodes are destroyed, so the view holds no pointers to them.
    TargetTree()->SetSourceTree(nullptr);
    m_target->Clear();
    TargetTree()->SetSourceTree(m_target.get());
    UpdateActions();
}

void TfrmPrepareContents::EditPermissions() {
    // The dialog writes into the node of the target copy itself.
    TfrmTableNodePermissions::Execute(dynamic_cast<TMDTableNode*>(TargetTree()->GetFocusedQzNode()));
}

// Replaces whatever the target held with a copy of the whole source; nothing is merged.
void TfrmPrepareContents::AssignFullTree() {
    TargetTree()->SetSourceTree(nullptr);
    m_target->Assign(*m_source);
    TargetTree()->SetSourceTree(m_target.get());
    UpdateActions();
}

void TfrmPrepareContents::AddToTarget() {
    TCustomQzNode* node = m_sourceTree->GetFocusedQzNode();
    if (!node) return;
    auto* place = dynamic_cast<TCustomQzContentNode*>(TargetTree()->GetFocusedQzNode());
    // A document that cannot hold children passes the new node on to its own parent, so the copy
    // lands beside it. A null place means the root.
    if (place && dynamic_cast<TCustomQzDocumentNode*>(place) && !place->GetCanContainChild())
        place = dynamic_cast<TCustomQzContentNode*>(place->GetParent());
    m_target->CopyTo(node, place, naAddChild, true);
    ShowTarget(place);
    if (place) TargetTree()->SetExpandedNode(place, true);
}

// The resync comes first, because a node just placed in m_target must be known to the view before
// it can take the focus.
void TfrmPrepareContents::ShowTarget(TCustomQzNode* focus) {
    TargetTree()->ResyncTree();
    if (focus) TargetTree()->FocusByQzNode(focus);
    UpdateActions();
}

// --- Dragging ---

TQzVirtualTree* TfrmPrepareContents::TreeOf(TDragOrigin origin) const {
    return origin == doSourceTree ? m_sourceTree : TargetTree();
}

// Sets origin only when it returns true; callers must not read it otherwise.
bool TfrmPrepareContents::OriginOf(QObject* source, TDragOrigin& origin) const {
    if (source == m_sourceTree) {
        origin = doSourceTree;
        return true;
    }
    if (source == TargetTree()) {
        origin = doTargetTree;
        return true;
    }
    return false;
}

// Judges the drag by its focused node alone; DropOnTarget tests the other selected nodes one by
// one. A drop into the dragged node's own subtree is refused, as it would make the node its own
// ancestor.
bool TfrmPrepareContents::CanDropOnTarget(TDragOrigin origin, TCustomQzNode* target, TQzDropMode mode) const {
    TCustomQzNode* dragged = TreeOf(origin)->GetFocusedQzNode();
    if (!dragged || IsCatalogRoot(dragged) || IsProtectedNode(dragged) ||
        TCustomQzTree::HasAsParent(target, dragged))
        return false;
    switch (mode) {
    case dmAbove:
    case dmBelow:
        // Beside a document is allowed, but dropping onto one is not: in the next case the target
        // must be something other than a document.
        return target && !IsProtectedNode(target) && !dynamic_cast<TQzContentsFileNode*>(target);
    case dmOnNode:
        return target && target != dragged && !dynamic_cast<TCustomQzDocumentNode*>(target) &&
               !IsProtectedNode(target);
    case dmNowhere:
        // From the left tree to the root; inside the right tree a drop nowhere does nothing.
        return origin == doSourceTree;
    }
    return false;
}

std::vector<TCustomQzNode*> TfrmPrepareContents::DraggedNodes(TDragOrigin origin) const {
    TQzVirtualTree* tree = TreeOf(origin);
    std::vector<TCustomQzNode*> nodes;
    for (const QModelIndex& index : tree->selectionModel()->selectedIndexes())
        if (TCustomQzNode* node = tree->GetQzNode(index)) nodes.push_back(node);
    // With an empty selection the focused node stands in for it.
    if (nodes.empty())
        if (TCustomQzNode* focused = tree->GetFocusedQzNode()) nodes.push_back(focused);
    TCustomQzTree* source = tree->GetSourceTree();
    // selectedIndexes promises no order, so the nodes are sorted by their place in the tree;
    // DropOnTarget then places them in that sequence.
    std::sort(nodes.begin(), nodes.end(), [source](const TCustomQzNode* a, const TCustomQzNode* b) {
        return source->AbsoluteIndex(a) < source->AbsoluteIndex(b);
    });
    return OutermostQzNodes(std::move(nodes));
}

void TfrmPrepareContents::DropOnTarget(TDragOrigin origin, TCustomQzNode* target, TQzDropMode mode,
                                       bool copy) {
    if (!CanDropOnTarget(origin, target, mode)) return;
    const TQzNodeAttachMode attach = DropAttachMode(mode);
    // Moves along when inserting after: with A and B dropped below T, A goes after T and B after
    // A, giving T, A, B. A fixed anchor would give T, B, A. Inserting before T needs no move,
    // since A then B already gives A, B, T.
    TCustomQzNode* anchor = target; // nullptr: the root
    TCustomQzNode* first = nullptr;
    for (TCustomQzNode* node : DraggedNodes(origin)) {
        // A node never goes inside or beside itself.
        if (node == target || TCustomQzTree::HasAsParent(target, node)) continue;
        TCustomQzNode* placed = node;
        // An explicit copy gets new IDs. A plain drag within the target moves the node, and one
        // from the source copies it without generating IDs, because a source node's presence in
        // the target is tested by ID.
        if (copy) {
            placed = m_target->CopyTo(node, anchor, attach, true);
            m_target->IterateSubtree(placed, GenNewNodeID, true);
        } else if (origin == doTargetTree) {
            m_target->MoveTo(node, anchor, attach);
        } else {
            placed = m_target->CopyTo(node, anchor, attach, true);
        }
        // Nodes dropped below T keep their order.
        if (attach == naInsertAfter) anchor = placed;
        if (!first) first = placed;
    }
    // After a drop on empty space there is no target node, so the first placed node gets the
    // focus.
    ShowTarget(target ? target : first);
}

// The source accepts only nodes dragged out of the target, and such a drop means removal, not a
// copy into the source.
bool TfrmPrepareContents::CanDropOnSource(TDragOrigin origin) const {
    return origin == doTargetTree && TargetTree()->GetFocusedQzNode();
}

void TfrmPrepareContents::DropOnSource() {
    DelNode();
}
