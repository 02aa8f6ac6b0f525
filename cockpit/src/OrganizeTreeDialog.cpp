/*
 * Lets the user rearrange a catalog's contents in place, in the live tree and not in a copy.
 * SetContents puts a temporary root node into the contents and moves the whole top level under it,
 * so the tree shows one bold root; RestoreContents takes that node out again and saves the
 * dialog's size. In between, the buttons and drags change the contents directly, and UpdateButtons
 * follows the focused node. CanDrag and CanDrop hold the rules for moves, and DropNodes carries
 * them out.
 */
#include "OrganizeTreeDialog.h"

#include "CatalogEditTree.h"

#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <catalogui/ContentsClasses.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/GuidForms.h>
#include <corelib/IniFiles.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzClassesEx.h>
#include <coreui/QzDialogs.h>
#include <ctrlkit/UserActions.h>
#include <variant/Exceptions.h>
#include <variant/SysUtils.h>

#include <QDragMoveEvent>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

// SetContents hands this description to InsertNode to make the temporary root; the static local is
// built once, at the first call.
const TClassInfo& TQzFavRootFolderNode::StaticClass() {
    static const TClassInfo info = TClassBuilder<TQzFavRootFolderNode>(QStringLiteral("TQzFavRootFolderNode"),
                                                                       &TQzFolderNode::StaticClass())
                                       .Creatable()
                                       .Build();
    return info;
}

namespace {

constexpr int DefaultWidth = 320;
constexpr int DefaultHeight = 420;

QString LayoutFile() {
    return DeskClientSettings().GetCommonFullPath(int(TDeskValue::UserIniFile));
}

// The dialog's tree: besides the drops the dialog allows, a drag over it scrolls the rows and opens
// the folder under the mouse.
class TOrganizeTreeView : public TCatalogEditTree {
public:
    explicit TOrganizeTreeView(QWidget* parent) : TCatalogEditTree(parent) {
        setDragEnabled(true);
        setAcceptDrops(true);
        setDropIndicatorShown(false); // the tree marks the place itself
        setAutoExpandDelay(500);
        setSelectionMode(QAbstractItemView::ExtendedSelection);
    }

protected:
    void dragMoveEvent(QDragMoveEvent* event) override {
        // The QTreeView handler runs for its scrolling and its auto-expand timer. The catalog
        // tree's handler runs second, so what it sets on the event is what stands.
        QTreeView::dragMoveEvent(event);
        TCatalogEditTree::dragMoveEvent(event);
    }
};

bool IsDocument(const TCustomQzNode* node) {
    return dynamic_cast<const TCustomQzDocumentNode*>(node) != nullptr;
}

bool IsFileNode(const TCustomQzNode* node) {
    return dynamic_cast<const TQzContentsFileNode*>(node) != nullptr;
}

} // namespace

TfrmOrganizeTree::TfrmOrganizeTree()
    : TQzSchemeForm(nullptr), m_tree(new TOrganizeTreeView(this)), m_buttons(new TQzButtonsPanel(this)),
      m_popup(new QMenu(this)), m_imlNodes(this) {
    setObjectName(QStringLiteral("frmOrganizeTree"));
    SetCaption(QStringLiteral("Упорядочить"));
    setSizeGripEnabled(true);
    m_tree->setObjectName(QStringLiteral("VT"));
    m_popup->setObjectName(QStringLiteral("pmnTree"));
    m_popup->addAction(QStringLiteral("Развернуть все"), this, [this] { m_tree->FullExpand(); });
    m_popup->addAction(QStringLiteral("Свернуть все"), this, [this] { m_tree->FullCollapse(); });
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_popup->popup(m_tree->viewport()->mapToGlobal(at)); });

    TQzTreeModel& model = m_tree->Model();
    model.SetImages(&m_imlNodes);
    model.OnGetImageIndex = [](TCustomQzNode* node, bool opened) {
        return GetTreeContentsImageIndex(node, opened);
    };
    // The same rule as for the rename button, so editing started in the tree itself cannot get
    // round it.
    m_tree->OnEditing = [this](TCustomQzNode* node) { return !IsTopLevel(node) && !IsProtected(node); };
    m_tree->OnPaintText = [this](TCustomQzNode* node, QStyleOptionViewItem& option) {
        if (IsTopLevel(node)) option.font.setBold(true);
        if (IsProtected(node)) option.palette.setColor(QPalette::Text, Qt::gray);
    };
    m_tree->OnFocusChanged = [this](TCustomQzNode*) { UpdateButtons(); };
    // Only the tree's own rows are dropped on it.
    m_tree->OnDragOver = [this](QObject* source, TCustomQzNode* target, TQzDropMode mode) {
        // What is dragged is read from the selection on each move and again at the drop, not from
        // the drag's data.
        return source == m_tree && CanDrop(DraggedNodes(), target, mode);
    };
    m_tree->OnDragDrop = [this](QObject*, TCustomQzNode* target, TQzDropMode mode, bool copy) {
        RunShowingErrors([&] { DropNodes(DraggedNodes(), target, mode, copy); });
    };
    connect(&model, &TQzTreeModel::NodeTextEdited, this, [](TCustomQzNode* node, const QString& text) {
        if (auto* content = dynamic_cast<TCustomQzContentNode*>(node)) content->SetText(text);
    });
    // The top level stays open.
    connect(m_tree, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (!index.parent().isValid()) m_tree->expand(index);
    });

    TQzButtonItems& buttons = m_buttons->Buttons();
    // The order matters: UpdateButtons and ButtonEnabled reach these buttons by the TButton
    // values, and the handlers given to BindButtons stand in the same order. The close button
    // comes fourth, without a handler, and works by its modal result.
    for (const QString& caption :
         {QStringLiteral("Новая папка..."), QStringLiteral("Переименовать"), QStringLiteral("Удалить")})
        buttons.Add()->SetCaption(caption);
    TQzButtonItem* close = buttons.Add();
    close->SetCaption(QStringLiteral("Закрыть"));
    close->SetModalResult(mrOk);
    close->SetDefault(true);
    close->SetLeftAlignment(true);
    BindButtons(*m_buttons, {[this] { NewFolder(); }, [this] { RenameNode(); }, [this] { DeleteNode(); }});

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tree, 1);
    layout->addWidget(m_buttons);
    TMemIniFile layoutFile(LayoutFile());
    resize(layoutFile.ReadInteger(OrganizeSizeSection, QStringLiteral("Width"), DefaultWidth),
           layoutFile.ReadInteger(OrganizeSizeSection, QStringLiteral("Height"), DefaultHeight));
    UpdateButtons();
}

TfrmOrganizeTree::~TfrmOrganizeTree() {
    // Covers a dialog destroyed without done(); after done() the contents pointer is null and the
    // call returns at once.
    RestoreContents();
}

void TfrmOrganizeTree::SetContents(TCustomQzContents* contents) {
    // Contents set earlier must lose their temporary root before the dialog lets go of them; with
    // nullptr the call does just that.
    RestoreContents();
    if (!contents) return;
    m_contents = contents;
    // Asked before the temporary root goes in, as that becomes the first node. Empty contents give
    // false.
    m_applications = IsFileNode(contents->GetFirst());
    m_root = static_cast<TQzFavRootFolderNode*>(
        contents->InsertNode(nullptr, naAddChildFirst, &TQzFavRootFolderNode::StaticClass()));
    m_root->Assign(*contents->GetRootNode());
    m_root->SetVisible(true);
    // When the contents start with a file node the root is protected: nothing can be dropped on
    // it, and it offers no new folder.
    m_root->SetProtected(m_applications);
    // Each pass takes the node right after the root and adds it as the last child, so the order is
    // kept: root, A, B becomes root[A], B and then root[A, B].
    while (TCustomQzNode* next = m_root->GetNextSibling())
        contents->MoveTo(next, m_root, naAddChild);
    m_tree->SetOptionsEx(1u << voShowHidden);
    // The tree gets the contents only now, with the nodes already in their places under the root.
    m_tree->SetSourceTree(contents);
    SetCaption(Format(QStringLiteral("Упорядочить %s"), {contents->GetCaption()}));
    if (const QImage icon = QImage::fromData(contents->GetIcon(1)); !icon.isNull())
        setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    m_imlNodes.Clear();
    AddDocTypeImages(m_imlNodes, true, false);
    if (const TContentsImageList* images = contents->GetRootNode()->GetImages())
        for (int i = 0; i < images->Count(); ++i)
            m_imlNodes.Add(images->Image(i));
    m_tree->FullExpand();
    m_tree->SetFocusedQzNode(m_root);
    UpdateButtons();
}

void TfrmOrganizeTree::RestoreContents() {
    if (!m_contents) return;
    // The tree lets go of the contents before the nodes move, so it shows no half-restored state
    // and keeps no row for the deleted root.
    m_tree->SetSourceTree(nullptr);
    if (m_root) {
        // The children return to the top level while the root itself stays behind, empty, for
        // DeleteNode. Deleting it first would take the user's nodes along.
        m_contents->MoveTo(m_root, nullptr, naAddChildren);
        m_contents->DeleteNode(m_root);
    }
    m_root = nullptr;
    m_contents = nullptr;
    // The destructor comes through here too, and an exception leaving it would end the program; a
    // size that cannot be saved is only logged.
    try {
        TMemIniFile layoutFile(LayoutFile());
        layoutFile.WriteInteger(OrganizeSizeSection, QStringLiteral("Width"), width());
        layoutFile.WriteInteger(OrganizeSizeSection, QStringLiteral("Height"), height());
        layoutFile.UpdateFile();
    } catch (const Exception& e) {
        qWarning("%s: %s", qUtf8Printable(objectName()), qUtf8Printable(e.Message()));
    }
}

void TfrmOrganizeTree::done(int result) {
    // The contents have their own shape back before the dialog reports its result, so the code
    // after ShowModal does not meet the temporary root.
    RestoreContents();
    TQzSchemeForm::done(result);
}

bool TfrmOrganizeTree::IsProtected(const TCustomQzNode* node) const {
    const auto* content = dynamic_cast<const TCustomQzContentNode*>(node);
    return content && content->IsProtected();
}

bool TfrmOrganizeTree::IsTopLevel(const TCustomQzNode* node) const {
    // While the dialog holds contents, the temporary root is the node this is meant for: its
    // parent is null, yet it is not the tree's own root. A null node gives false.
    return node && !node->IsRoot() && !node->GetParent();
}

bool TfrmOrganizeTree::ButtonEnabled(TButton button) const {
    return m_buttons->Buttons()[button]->Enabled();
}

void TfrmOrganizeTree::UpdateButtons() {
    TCustomQzNode* node = m_tree->GetFocusedQzNode();
    const bool below = node && !IsTopLevel(node);
    const bool empty = !m_contents || m_contents->Count() == 0;
    // A folder can be made inside a focused node that is neither a document nor protected, or at
    // the temporary root unless the contents start with a file node. So an ordinary folder enables
    // all three buttons, an unprotected document below the top only renaming and deletion, and the
    // temporary root only a new folder.
    const bool newFolder = (below && !IsDocument(node) && !IsProtected(node)) ||
                           ((empty || (node && node == m_root)) && !m_applications);
    const bool rename = below && !IsProtected(node);
    TQzButtonItems& buttons = m_buttons->Buttons();
    buttons[btnNewFolder]->SetEnabled(m_contents && newFolder);
    buttons[btnRename]->SetEnabled(rename);
    // A file node may be renamed but not deleted here.
    buttons[btnDelete]->SetEnabled(rename && !IsFileNode(node));
}

void TfrmOrganizeTree::NewFolder() {
    if (!ButtonEnabled(btnNewFolder)) return;
    auto* parent = dynamic_cast<TCustomQzContentNode*>(m_tree->GetFocusedQzNode());
    if (!parent) parent = m_root;
    // The folder is made by the catalog root that the parent belongs to; the root of the whole
    // contents stands in when the parent has none.
    TQzContentsRootNode* catalogRoot = parent->GetContentsRootNode();
    if (!catalogRoot) catalogRoot = m_contents->GetRootNode();
    TCustomQzContentNode* folder = catalogRoot->AddFolder(parent, OrganizeNewFolderText, QString());
    // The folder was added to the contents directly, so the model is told of it before its row is
    // focused and opened for editing.
    m_tree->Model().NodeAppended(folder);
    m_tree->FocusByQzNode(folder);
    UpdateButtons();
    m_tree->EditFocusedNode();
}

void TfrmOrganizeTree::RenameNode() {
    if (!ButtonEnabled(btnRename)) return;
    m_tree->EditFocusedNode();
    UpdateButtons();
}

void TfrmOrganizeTree::DeleteNode() {
    if (!ButtonEnabled(btnDelete)) return;
    auto* node = dynamic_cast<TCustomQzContentNode*>(m_tree->GetFocusedQzNode());
    if (!node || !YesNoMsg(Format(QStringLiteral("Delete \"%s\"?"), {node->GetText()}), btNo)) return;
    m_tree->BeginUpdate();
    // The focus leaves the node before it is deleted. The parent exists, because the delete button
    // is disabled for a top-level node.
    m_tree->SetFocusedQzNode(node->GetParent());
    m_tree->Model().DeleteNode(node);
    m_tree->EndUpdate();
    UpdateButtons();
}

std::vector<TCustomQzNode*> TfrmOrganizeTree::DraggedNodes() const {
    std::vector<TCustomQzNode*> nodes;
    for (const QModelIndex& index : m_tree->selectionModel()->selectedRows())
        if (TCustomQzNode* node = m_tree->GetQzNode(index)) nodes.push_back(node);
    // The selection may come in the order of the clicks, so it is sorted by place in the tree: C
    // clicked before A still gives A, C.
    if (m_contents)
        std::sort(nodes.begin(), nodes.end(), [this](const TCustomQzNode* a, const TCustomQzNode* b) {
            return m_contents->AbsoluteIndex(a) < m_contents->AbsoluteIndex(b);
        });
    return nodes;
}

bool TfrmOrganizeTree::CanDrag(const std::vector<TCustomQzNode*>& nodes) const {
    // One protected node or catalog root in the selection refuses the whole drag. The test for an
    // empty list is needed because none_of is true for it.
    return m_contents && !nodes.empty() &&
           std::none_of(nodes.begin(), nodes.end(), [this](TCustomQzNode* node) {
               return dynamic_cast<TQzContentsRootNode*>(node) || IsProtected(node);
           });
}

bool TfrmOrganizeTree::CanDrop(const std::vector<TCustomQzNode*>& nodes, TCustomQzNode* target,
                               TQzDropMode mode) const {
    if (!CanDrag(nodes) || !target || target->GetParentTree() != m_contents || IsProtected(target))
        return false;
    // A node never goes into itself or below itself.
    for (TCustomQzNode* node : nodes)
        if (node == target || TCustomQzTree::HasAsParent(target, node)) return false;
    if (mode == dmNowhere) return false;
    if (mode == dmOnNode) return !IsDocument(target);
    // Above or below a row the node becomes its sibling. Beside the temporary root it would land
    // outside the part the dialog shows as the catalog, so that is refused, as is a place beside a
    // file node.
    return !IsTopLevel(target) && !IsFileNode(target);
}

void TfrmOrganizeTree::DropNodes(const std::vector<TCustomQzNode*>& nodes, TCustomQzNode* target,
                                 TQzDropMode mode, bool copy) {
    if (!CanDrop(nodes, target, mode)) return;
    const TQzNodeAttachMode attach = DropAttachMode(mode);
    TCustomQzNode* place = target;
    TCustomQzNode* last = nullptr;
    for (TCustomQzNode* node : OutermostQzNodes(nodes)) {
        if (copy) {
            last = m_contents->CopyTo(node, place, attach, true);
            m_contents->IterateSubtree(last, [](TCustomQzTree&, TCustomQzNode& made, bool&) {
                // Every content node in the copied subtree gets an ID of its own, so no copy
                // shares one with its source.
                if (auto* content = dynamic_cast<TCustomQzContentNode*>(&made)) content->SetID(CreateGUID());
            });
        } else {
            m_contents->MoveTo(node, place, attach);
            last = node;
        }
        // Nodes dropped below a row keep their order.
        if (attach == naInsertAfter) place = last;
    }
    // The nodes moved in the contents and not through the model, so the rows are brought in step
    // before one is focused.
    m_tree->ResyncTree();
    if (!copy && last) m_tree->FocusByQzNode(last);
    UpdateButtons();
}

void ExecuteOrganizeTree(TCustomQzContents* contents) {
    // The dialog is local, so even if ShowModal throws, its destructor gives the contents their
    // shape back.
    TfrmOrganizeTree dialog;
    dialog.SetContents(contents);
    dialog.ShowModal();
}
