/*
 * Lets the user pick one node of a tree in a modal dialog, and builds on that to choose a data
 * source for a provider manager. The dialog object holds the settings and the chosen node; when
 * its form is created it passes them to the tree view, and after execution it reads the focused
 * node back. The form decides which nodes can be accepted and keeps its first button in step with
 * the focus. Nodes are handled as plain pointers into the source tree, so that tree has to outlive
 * the dialog and any use of the result.
 */
#include "catalogui/QzSelectFromTreeDlg.h"

#include "catalogui/QzVirtualTree.h"

#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/ContentsIntf.h>
#include <corelib/QzParams.h>
#include <coreui/ImgList.h>
#include <coreui/ModalResults.h>
#include <coreui/QzClassesEx.h>
#include <dataclient/QzProviders.h>

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

namespace {

constexpr int FolderClosedImage = 0;
constexpr int FolderOpenedImage = 1;
// Document type pictures start right after the folder ones, so type 0 uses picture 3. Whoever
// fills the image list has to keep this layout.
constexpr int FolderImageCount = 3; // closed, open, up

bool IsFolderLike(const TCustomQzNode* node) {
    return dynamic_cast<const TQzFolderNode*>(node) || dynamic_cast<const TQzContentsFileNode*>(node);
}

// A result of -1 means no picture: the model skips indexes outside its image list.
int NodeImage(TCustomQzNode* node, bool opened) {
    if (IsFolderLike(node)) return opened ? FolderOpenedImage : FolderClosedImage;
    if (const auto* document = dynamic_cast<const TCustomQzDocumentNode*>(node)) {
        const int type = document->GetDocTypeIndex();
        return type < 0 ? -1 : type + FolderImageCount;
    }
    return -1;
}

// A cast across to the interface, which gives nullptr both for a null node and for one that is no
// data source.
IDbSourceItem* DbSource(TCustomQzNode* node) {
    return dynamic_cast<IDbSourceItem*>(node);
}

// Nothing below `parent` (nullptr: the top level) but data sources and what leads to them: a
// childless folder or catalog root goes, and so does a node whose children all went.
void PruneEmptyBranches(TCustomQzTree& tree, TCustomQzNode* parent) {
    TCustomQzNode* child = tree.GetFirstChild(parent);
    while (child) {
        // The sibling is fetched first because the child may be deleted below.
        TCustomQzNode* next = tree.GetNextSibling(child);
        if (tree.GetFirstChild(child)) {
            PruneEmptyBranches(tree, child);
            // Asked again after the recursion, which may have removed the last child.
            if (!tree.GetFirstChild(child)) tree.DeleteNode(child);
        } else if (dynamic_cast<TQzFolderNode*>(child) || dynamic_cast<TQzContentsRootNode*>(child)) {
            tree.DeleteNode(child);
        }
        child = next;
    }
}

} // namespace

// --- TQzSelectFromTreeDlgForm ---

TQzSelectFromTreeDlgForm::TQzSelectFromTreeDlgForm(QWidget* owner)
    : TQzWinControlDlgForm(owner), m_images(std::make_unique<TCustomImageList>()) {}

// The pictures are a member and are destroyed before the base class deletes the child view, so the
// model would be left with a dangling pointer. SetImages counts rows through the source tree,
// which therefore must still exist here.
TQzSelectFromTreeDlgForm::~TQzSelectFromTreeDlgForm() {
    // The view lets go of the pictures before they go.
    if (TQzVirtualTree* tree = Tree()) tree->Model().SetImages(nullptr);
}

// The static cast relies on GetWinControlClass, which creates the control as a TQzVirtualTree.
TQzVirtualTree* TQzSelectFromTreeDlgForm::Tree() const {
    return static_cast<TQzVirtualTree*>(WinControl());
}

TQzWinControlDlgForm::TWinControlClass TQzSelectFromTreeDlgForm::GetWinControlClass() const {
    return [](QWidget* parent) -> QWidget* {
        auto* tree = new TQzVirtualTree(parent);
        tree->setObjectName(QStringLiteral("Tree"));
        return tree;
    };
}

// The base class call comes first because the tree is used straight after it. The two actions
// belong to both the menu and the tree: the menu shows them, while the tree makes their shortcuts
// work when it has the focus. QMenu reports its actions either way, so one handler is enough.
void TQzSelectFromTreeDlgForm::AfterConstruction() {
    TQzWinControlDlgForm::AfterConstruction();
    TQzVirtualTree* tree = Tree();
    m_popup = new QMenu(this);
    m_fullExpand = m_popup->addAction(QStringLiteral("Развернуть все"));
    m_fullExpand->setObjectName(QStringLiteral("mniFullExpand"));
    m_fullExpand->setShortcut(
        QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus)));
    m_fullCollapse = m_popup->addAction(QStringLiteral("Свернуть все"));
    m_fullCollapse->setObjectName(QStringLiteral("mniFullCollapse"));
    m_fullCollapse->setShortcut(
        QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus)));
    for (QAction* item : {m_fullExpand, m_fullCollapse}) {
        item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        tree->addAction(item);
    }
    connect(m_popup, &QMenu::triggered, this, [this](QAction* item) { MenuItemClick(item); });
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, this,
            [this, tree](const QPoint& at) { m_popup->popup(tree->viewport()->mapToGlobal(at)); });
    tree->setRootIsDecorated(true);
    tree->Model().SetImages(m_images.get());
    tree->Model().OnGetImageIndex = NodeImage;
    tree->OnFocusChanged = [this](TCustomQzNode*) { SetButtons(); };
    tree->OnRunNode = [this](TCustomQzNode* node) {
        // Running a node, by a double click or Enter for example, confirms the dialog just as OK
        // would, but only for a node that may be chosen.
        if (IsValidNode(node)) SetModalResult(mrOk);
    };
}

void TQzSelectFromTreeDlgForm::PrepareSize() {
    TQzWinControlDlgForm::PrepareSize();
    // The size limits are lifted first because resize is clamped to them.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize(640, 480);
    // Half the screen, with odd sizes rounded up: 1367 wide gives 1367 - 683 = 684.
    resize(size.width() - size.width() / 2, size.height() - size.height() / 2);
}

// Copies the pictures in order, so indexes stay the same and the form doesn't depend on the
// caller's list afterwards.
void TQzSelectFromTreeDlgForm::SetDocImages(const TCustomImageList& images) {
    m_images->Clear();
    m_images->SetSize(images.Width(), images.Height());
    for (int i = 0; i < images.Count(); ++i)
        m_images->Add(images.Image(i));
}

// File nodes are refused in every tree, folders only where the source tree is a TCustomQzContents.
bool TQzSelectFromTreeDlgForm::IsValidNode(const TCustomQzNode* node) const {
    if (!node || dynamic_cast<const TQzContentsFileNode*>(node)) return false;
    return !(dynamic_cast<const TCustomQzContents*>(Tree()->GetSourceTree()) &&
             dynamic_cast<const TQzFolderNode*>(node));
}

void TQzSelectFromTreeDlgForm::SetButtons() {
    TQzButtonItems& buttons = ButtonsPanel()->Buttons();
    if (buttons.Count() > 0) buttons[0]->SetEnabled(IsValidNode(Tree()->GetFocusedQzNode()));
}

// Actions are told apart by object name, so the captions can change freely but the names must
// match those set in AfterConstruction.
void TQzSelectFromTreeDlgForm::MenuItemClick(QAction* item) {
    if (item->objectName() == QLatin1String("mniFullExpand"))
        Tree()->FullExpand();
    else if (item->objectName() == QLatin1String("mniFullCollapse"))
        Tree()->FullCollapse();
}

// --- TQzSelectFromTreeDlg ---

TQzSelectFromTreeDlg::TQzSelectFromTreeDlg(QObject* owner) : TCustomQzModalDialog(owner) {}

TQzSelectFromTreeDlg::~TQzSelectFromTreeDlg() = default;

void TQzSelectFromTreeDlg::SetSourceTree(TCustomQzTree* tree) {
    if (tree == m_sourceTree) return;
    m_sourceTree = tree;
    // The old selection points into the previous tree. Setting the same tree again returns early
    // and keeps it.
    m_selectedNode = nullptr;
}

TQzSelectFromTreeDlgForm* TQzSelectFromTreeDlg::DialogForm() const {
    return qobject_cast<TQzSelectFromTreeDlgForm*>(Form());
}

TQzDialogFormClass TQzSelectFromTreeDlg::GetDialogClass() const {
    return &QzCreateDialogForm<TQzSelectFromTreeDlgForm>;
}

// The order matters: the tree needs its source before nodes can be expanded or found, and focusing
// comes last so that its scrolling applies to the expanded rows. The selected node serves here as
// the initial focus.
TQzBaseDialog* TQzSelectFromTreeDlg::DoCreateDialog(QObject* owner) {
    TQzBaseDialog* form = TCustomQzModalDialog::DoCreateDialog(owner);
    auto* dialog = qobject_cast<TQzSelectFromTreeDlgForm*>(form);
    if (!dialog) return form;
    if (m_addDocImages) AddDocTypeImages(dialog->Images(), true, false);
    TQzVirtualTree* tree = dialog->Tree();
    // Set on the model directly, so a later SetOptionsEx on the view would replace it with its own
    // voShowHidden flag.
    tree->Model().SetShowHidden(m_showHidden);
    tree->SetSourceTree(m_sourceTree);
    tree->ResyncTree();
    if (m_fullExpand) tree->FullExpand();
    if (m_selectedNode) tree->FocusByQzNode(m_selectedNode);
    return form;
}

void TQzSelectFromTreeDlg::DoExecute(int& modalResult, QObject* owner) {
    TCustomQzModalDialog::DoExecute(modalResult, owner);
    const TQzSelectFromTreeDlgForm* dialog = DialogForm();
    // Anything but OK clears the selection, including one that was set beforehand as the initial
    // focus.
    m_selectedNode = modalResult == mrOk && dialog ? dialog->Tree()->GetFocusedQzNode() : nullptr;
}

// --- data-source selection ---

bool SelectProviderManagerSourceEx(const QString& caption, TQzProviderManager& manager,
                                   QString& sourceCaption, bool& flag, TGUID& nodeID) {
    const std::shared_ptr<ContentsIntf::IContents> contents = ContentsInterface;
    if (!contents) return false;
    TCustomQzContents* built = nullptr;
    contents->BuildContents(built);
    // Takes ownership of the built tree. It is declared before the dialog, so it is destroyed
    // after it, and the chosen node stays valid to the end of the function.
    const std::unique_ptr<TCustomQzContents> tree(built);
    if (!tree) return false;

    // Removes childless nodes that can't serve as a source. Parents are visited before their
    // children, so a folder emptied by this loop is still there afterwards and is left to
    // PruneEmptyBranches.
    for (TCustomQzNode* node = tree->GetFirst(); node;) {
        TCustomQzNode* next = tree->GetNext(node);
        IDbSourceItem* source = DbSource(node);
        if (!(source && source->GetUseAsSource()) && !tree->GetFirstChild(node)) tree->DeleteNode(node);
        node = next;
    }
    PruneEmptyBranches(*tree, nullptr);

    TQzSelectFromTreeDlg dialog;
    dialog.SetCaption(caption);
    dialog.SetSourceTree(tree.get());
    dialog.SetShowHidden(true);
    if (dialog.Execute() != mrOk) return false;

    TCustomQzNode* chosen = dialog.SelectedNode();
    IDbSourceItem* source = DbSource(chosen);
    if (!source) return true;
    const QString nodeCaption = source->GetText();
    sourceCaption = nodeCaption;
    flag = false;
    manager.Providers().Clear();
    manager.SetParams(source->GetDbSrcParams());
    if (const auto* content = dynamic_cast<const TCustomQzContentNode*>(chosen)) nodeID = content->ID();
    TProviderItem* item = manager.Providers().Add();
    item->SetProviderName(source->GetValidProviderName());
    item->SetName(nodeCaption);
    item->SetBusinessModule(source->GetBusinessModule());
    item->SetEnabled(source->GetUseAsSource());
    item->SetParams(source->GetDbSrcParams());
    TQzParams* params = item->Params();
    // Gives each parameter its own name as its group name.
    for (int i = 0; params && i < params->Count(); ++i)
        params->Items(i)->SetGroupName(params->Items(i)->Name());
    return true;
}

bool SelectProviderManagerSource(const QString& caption, TQzProviderManager& manager, QString& sourceCaption,
                                 bool& flag) {
    TGUID nodeID;
    return SelectProviderManagerSourceEx(caption, manager, sourceCaption, flag, nodeID);
}
