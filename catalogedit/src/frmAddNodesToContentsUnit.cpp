/*
 * Lets the user carry nodes from one catalog into another with commands or by drag and drop,
 * working on copies of both: Execute assigns the target copy back only after OK. Nodes are moved
 * between the copies, not duplicated, so an added node is gone from the source pane until Refresh
 * copies the catalogs anew. The commands that move nodes detach both views first and attach them
 * again through ShowCopies; focus and selection must therefore be read before that and set after
 * it.
 */
#include "catalogedit/frmAddNodesToContentsUnit.h"

#include <catalog/QzContentNodes.h>
#include <catalog/QzContentsRoot.h>
#include <catalogui/ContentsClasses.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzClassesEx.h>

#include <QAction>
#include <QGroupBox>
#include <QKeySequence>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr int ImportHelpContext = 502;

QAction* NewAction(QObject* owner, const char* name, const QString& caption, const QKeySequence& key = {}) {
    auto* action = new QAction(caption, owner);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(key);
    return action;
}

// The pictures of a pane: folders and document types, then the catalog's own pictures.
void FillImages(TCustomImageList& images, const TCustomQzContents& catalog) {
    // The type pictures must come first: the catalog's own ones are numbered after them, and
    // GetTreeContentsImageIndex picks from this combined list.
    images.Clear();
    AddDocTypeImages(images, true, false);
    if (const TContentsImageList* own = catalog.GetRootNode()->GetImages())
        for (int i = 0; i < own->Count(); ++i)
            images.Add(own->Image(i));
}

TQzVirtualTree* NewPane(QWidget* parent, const char* name, TCustomImageList& images) {
    auto* view = new TQzVirtualTree(parent);
    view->setObjectName(QLatin1String(name));
    view->Model().SetShowHidden(true);
    view->Model().SetImages(&images);
    view->Model().OnGetImageIndex = [](TCustomQzNode* node, bool opened) {
        return GetTreeContentsImageIndex(node, opened);
    };
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setDragEnabled(true);
    view->setDragDropMode(QAbstractItemView::DragDrop);
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    return view;
}

QWidget* Pane(QWidget* parent, const QString& title, QWidget* view) {
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(2, 2, 2, 2);
    // Adding the view to this layout makes the box its parent; SetCatalogs finds the box that way
    // to change the title.
    layout->addWidget(view);
    return box;
}

// The selected nodes of a pane, those inside another selected one left out, in selection order;
// the focused node when nothing is selected.
std::vector<TCustomQzNode*> DraggedNodes(TQzVirtualTree* view) {
    std::vector<TCustomQzNode*> nodes;
    for (const QModelIndex& index : view->selectionModel()->selectedRows())
        if (TCustomQzNode* node = view->GetQzNode(index)) nodes.push_back(node);
    if (nodes.empty())
        if (TCustomQzNode* focused = view->GetFocusedQzNode()) nodes.push_back(focused);
    // With folder F and its document D both selected, only F is kept: D travels inside it, and
    // moving D by itself would take it out of F.
    return OutermostQzNodes(nodes);
}

// False for null and for nodes that are not content nodes, so an absent target passes this test in
// CanDrop.
bool IsProtectedNode(const TCustomQzNode* node) {
    const auto* content = dynamic_cast<const TCustomQzContentNode*>(node);
    return content && content->IsProtected();
}

} // namespace

// The panes are handed references to the image lists, so the class must declare the lists before
// the views: members are built in declaration order.
TfrmAddNodesToContents::TfrmAddNodesToContents(QWidget* parent)
    : TForm(parent), m_sourceImages(this), m_targetImages(this),
      m_sourceView(NewPane(this, "SourceTreeView", m_sourceImages)),
      m_targetView(NewPane(this, "TargetTreeView", m_targetImages)),
      m_addToTarget(NewAction(this, "actAddToTarget", QStringLiteral("Добавить документ"))),
      m_addFullTree(NewAction(this, "actAddFullTree", QStringLiteral("Добавить все документы"))),
      m_refresh(NewAction(this, "actRefresh", QStringLiteral("Обновить"))),
      m_addRootFolder(NewAction(this, "actAddRootFolder", QStringLiteral("Новая папка верхнего уровня"),
                                QKeySequence(Qt::CTRL | Qt::Key_Insert))),
      m_addFolder(NewAction(this, "actAddFolder", QStringLiteral("Новая папка"), QKeySequence(Qt::Key_Insert))),
      m_rename(NewAction(this, "actRenameNode", QStringLiteral("Переименовать"), QKeySequence(Qt::Key_F2))),
      m_buttons(new TQzButtonsPanel(this)) {
    setObjectName(QStringLiteral("frmAddNodesToContents"));
    SetCaption(ImportCaption);
    SetBorderWidth(3);
    SetCenterOnScreen(true);
    SetHelpContext(ImportHelpContext);
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ImportBar"));
    for (QAction* action : {m_addToTarget, m_addFullTree, m_refresh, m_addRootFolder, m_addFolder, m_rename})
        bar->addAction(action);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(Pane(splitter, QStringLiteral("Исходное содержание"), m_sourceView));
    splitter->addWidget(Pane(splitter, QStringLiteral("Текущее содержание"), m_targetView));
    splitter->setChildrenCollapsible(false);

    // The panes' menus.
    auto* expandTarget = NewAction(this, "mniExpandTarget", QStringLiteral("Развернуть все"));
    auto* collapseTarget = NewAction(this, "mniCollapseTarget", QStringLiteral("Свернуть все"));
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    m_targetView->addActions({m_addFolder, m_addRootFolder, m_rename, separator, expandTarget, collapseTarget});
    auto* expandSource = NewAction(this, "mniExpandSource", QStringLiteral("Развернуть все"));
    auto* collapseSource = NewAction(this, "mniCollapseSource", QStringLiteral("Свернуть все"));
    m_sourceView->addActions({m_addToTarget, expandSource, collapseSource});
    // Drags start in either pane but end only in the target pane, where they bring nodes over or
    // rearrange the copy.
    m_sourceView->setAcceptDrops(false);
    m_targetView->setAcceptDrops(true);
    m_targetView->OnDragOver = [this](QObject* source, TCustomQzNode* target, TQzDropMode mode) {
        return CanDrop(source, target, mode);
    };
    m_targetView->OnDragDrop = [this](QObject* source, TCustomQzNode* target, TQzDropMode mode, bool) {
        Drop(source, target, mode);
    };
    // Captions are typed only in the target pane, and only after a folder command or "Переименовать".
    connect(&m_targetView->Model(), &TQzTreeModel::NodeTextEdited, this, [](TCustomQzNode* node, const QString& text) {
        // The new caption is stored in the node of the target copy and reaches the catalog only
        // with the Assign in Execute.
        if (auto* content = dynamic_cast<TCustomQzContentNode*>(node)) content->SetText(text);
    });

    connect(m_addToTarget, &QAction::triggered, this, [this] { AddToTarget(); });
    connect(m_addFullTree, &QAction::triggered, this, [this] { AddFullTree(); });
    connect(m_refresh, &QAction::triggered, this, [this] { Refresh(); });
    connect(m_addRootFolder, &QAction::triggered, this, [this] { AddFolder(true); });
    connect(m_addFolder, &QAction::triggered, this, [this] { AddFolder(false); });
    connect(m_rename, &QAction::triggered, this, [this] { RenameNode(); });
    connect(expandTarget, &QAction::triggered, m_targetView, [this] { m_targetView->FullExpand(); });
    connect(collapseTarget, &QAction::triggered, m_targetView, [this] { m_targetView->FullCollapse(); });
    connect(expandSource, &QAction::triggered, m_sourceView, [this] { m_sourceView->FullExpand(); });
    connect(collapseSource, &QAction::triggered, m_sourceView, [this] { m_sourceView->FullCollapse(); });
    m_sourceView->OnFocusChanged = [this](TCustomQzNode*) { UpdateActions(); };
    m_targetView->OnFocusChanged = [this](TCustomQzNode*) { UpdateActions(); };

    m_buttons->CreateButtons({btOk, btCancel, btHelp}, btOk);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bar);
    layout->addWidget(splitter, 1);
    layout->addWidget(m_buttons);
    resize(594, 433);
    UpdateActions();
}

TfrmAddNodesToContents::~TfrmAddNodesToContents() {
    // The views let go of the copies before the copies go.
    m_sourceView->SetSourceTree(nullptr);
    m_targetView->SetSourceTree(nullptr);
}

bool TfrmAddNodesToContents::Execute(TQzVirtualTree* targetView, TCustomQzContents& target,
                                     TCustomQzContents& source, const QString& sourceName,
                                     const QString& targetName, const QString&) {
    TfrmAddNodesToContents dialog;
    dialog.SetCatalogs(&source, &target, sourceName, targetName);
    if (dialog.ShowModal() != mrOk) return false;
    // The view is detached while Assign replaces the nodes it shows, and its updates are held back
    // until the new tree is attached. Without a view only the catalog is changed.
    if (targetView) {
        targetView->BeginUpdate();
        targetView->SetSourceTree(nullptr);
    }
    target.Assign(dialog.TargetCopy());
    if (targetView) {
        targetView->SetSourceTree(&target);
        targetView->ResyncTree();
        targetView->EndUpdate();
    }
    return true;
}

void TfrmAddNodesToContents::SetCatalogs(TCustomQzContents* source, TCustomQzContents* target,
                                         const QString& sourceName, const QString& targetName) {
    m_source = source;
    m_target = target;
    if (auto* box = qobject_cast<QGroupBox*>(m_sourceView->parentWidget()); box && !sourceName.isEmpty())
        box->setTitle(sourceName);
    if (auto* box = qobject_cast<QGroupBox*>(m_targetView->parentWidget()); box && !targetName.isEmpty())
        box->setTitle(targetName);
    Refresh();
}

// Discards everything done in the dialog so far, as both copies are taken afresh from the
// catalogs. The views are detached first, since they must not hold nodes of a copy that is being
// replaced.
void TfrmAddNodesToContents::Refresh() {
    m_sourceView->SetSourceTree(nullptr);
    m_targetView->SetSourceTree(nullptr);
    if (m_source) m_sourceCopy.Assign(*m_source);
    if (m_target) m_targetCopy.Assign(*m_target);
    // The folder is dropped from the copy, and since Execute assigns the copy back, an accepted
    // import leaves the catalog without it as well.
    if (TCustomQzContentNode* hidden = m_targetCopy.GetRootNode()->GetNodeByID(HiddenImportFolder))
        m_targetCopy.DeleteNode(hidden);
    ShowCopies();
}

void TfrmAddNodesToContents::ShowCopies() {
    FillImages(m_sourceImages, m_sourceCopy);
    FillImages(m_targetImages, m_targetCopy);
    m_sourceView->SetSourceTree(&m_sourceCopy);
    m_targetView->SetSourceTree(&m_targetCopy);
    UpdateActions();
}

void TfrmAddNodesToContents::UpdateActions() {
    m_addToTarget->setEnabled(m_sourceView->GetFocusedQzNode() != nullptr);
    // The cast also yields null when nothing is focused, which disables both commands below. The
    // command for a top-level folder needs no focus and stays enabled.
    const bool folder = dynamic_cast<TQzFolderNode*>(m_targetView->GetFocusedQzNode()) != nullptr;
    m_addFolder->setEnabled(folder);
    m_rename->setEnabled(folder);
}

void TfrmAddNodesToContents::MoveIntoTarget(TCustomQzNode* node, TCustomQzNode* target, TQzNodeAttachMode mode,
                                            bool fromSource) {
    // A document's image index counts in the pictures of its own catalog. Carried over, the same
    // number could show an unrelated picture of the target, so it is reset to -1; nodes moved
    // within the target keep theirs.
    if (fromSource)
        if (auto* document = dynamic_cast<TCustomQzDocumentNode*>(node)) document->SetImageIndex(-1);
    m_targetCopy.MoveTo(node, target, mode);
}

void TfrmAddNodesToContents::AddToTarget() {
    TCustomQzNode* node = m_sourceView->GetFocusedQzNode();
    if (!node) return;
    TCustomQzNode* target = m_targetView->GetFocusedQzNode();
    TQzNodeAttachMode mode = naAddChild;
    // A focused node that cannot hold children passes the new one to its parent: with document D
    // of folder F focused, the node becomes a child of F, beside D. With no focus the target stays
    // null, which means the top level.
    if (auto* content = dynamic_cast<TCustomQzContentNode*>(target); content && !content->GetCanContainChild()) {
        target = content->GetParent();
        mode = naAddChild;
    }
    m_sourceView->SetSourceTree(nullptr);
    m_targetView->SetSourceTree(nullptr);
    MoveIntoTarget(node, target, mode, true);
    ShowCopies();
    m_targetView->FocusByQzNode(node);
}

void TfrmAddNodesToContents::AddFullTree() {
    m_sourceView->SetSourceTree(nullptr);
    m_targetView->SetSourceTree(nullptr);
    // Each move takes the first top-level node out of the source copy, so the next call returns
    // its successor: A, B and C go one by one, and the loop ends when the copy is empty.
    while (TCustomQzNode* node = m_sourceCopy.GetFirstChild(nullptr))
        m_targetCopy.MoveTo(node, nullptr, naAddChild);
    ShowCopies();
}

void TfrmAddNodesToContents::AddFolder(bool atRoot) {
    TCustomQzNode* parent = atRoot ? nullptr : m_targetView->GetFocusedQzNode();
    // After this check parent is null, for the top level, or a TQzFolderNode; the cast below
    // relies on it.
    if (!atRoot && !dynamic_cast<TQzFolderNode*>(parent)) return;
    TCustomQzContentNode* folder = m_targetCopy.GetRootNode()->AddFolder(
        static_cast<TCustomQzContentNode*>(parent), NewFolderText, QString());
    // The folder was added to the copy directly, so the view must resync before it can find and
    // focus it.
    m_targetView->ResyncTree();
    m_targetView->FocusByQzNode(folder);
    m_targetView->EditFocusedNode();
}

void TfrmAddNodesToContents::RenameNode() {
    if (dynamic_cast<TQzFolderNode*>(m_targetView->GetFocusedQzNode())) m_targetView->EditFocusedNode();
}

bool TfrmAddNodesToContents::CanDrop(QObject* source, TCustomQzNode* target, TQzDropMode mode) const {
    auto* view = qobject_cast<TQzVirtualTree*>(source);
    // A drag from any other widget ends here, as the cast then gives null or a different view.
    if (view != m_sourceView && view != m_targetView) return false;
    TCustomQzNode* dragged = view->GetFocusedQzNode();
    if (!dragged || dynamic_cast<TQzContentsRootNode*>(dragged) || IsProtectedNode(dragged)) return false;
    // A node cannot land in its own subtree: folder F is refused on a subfolder of F.
    if (target && TCustomQzTree::HasAsParent(target, dragged)) return false;
    // Beside a node, the target must be neither protected nor a TQzContentsFileNode. On a node, it
    // must not be a document, protected or the dragged node itself. A drop on empty space has no
    // target to check.
    switch (mode) {
    case dmAbove:
    case dmBelow:
        return !IsProtectedNode(target) && !dynamic_cast<TQzContentsFileNode*>(target);
    case dmOnNode:
        return target != dragged && !dynamic_cast<TCustomQzDocumentNode*>(target) && !IsProtectedNode(target);
    case dmNowhere:
        return true;
    }
    return false;
}

void TfrmAddNodesToContents::Drop(QObject* source, TCustomQzNode* target, TQzDropMode mode) {
    auto* view = qobject_cast<TQzVirtualTree*>(source);
    if (!CanDrop(source, target, mode)) return;
    const bool fromSource = view == m_sourceView;
    // CanDrop has ruled out a null view. The nodes must be collected now, because detaching the
    // views below loses the selection.
    const std::vector<TCustomQzNode*> nodes = DraggedNodes(view);
    m_sourceView->SetSourceTree(nullptr);
    m_targetView->SetSourceTree(nullptr);
    TCustomQzNode* place = target;
    TQzNodeAttachMode attach = DropAttachMode(mode);
    for (TCustomQzNode* node : nodes) {
        // A node never goes inside itself: such a node of a selection stays where it is.
        if (place && (place == node || TCustomQzTree::HasAsParent(place, node))) continue;
        MoveIntoTarget(node, place, attach, fromSource);
        // The next node follows the one just moved, keeping the selection's order.
        if (attach == naInsertBefore || attach == naInsertAfter) {
            // Dropping A, B, C before X puts A before X, then B after A and C after B: A B C X.
            // Dropping them after X gives X A B C, where inserting each one after X would give X C
            // B A. For a drop onto a node the place stays the same.
            place = node;
            attach = naInsertAfter;
        }
    }
    ShowCopies();
    m_targetView->clearSelection();
    // Each moved row is added to the selection explicitly, so several can be marked at once; the
    // focus ends on the last one.
    for (TCustomQzNode* node : nodes) {
        m_targetView->FocusByQzNode(node);
        m_targetView->selectionModel()->select(m_targetView->NodeByQzNode(node),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}
