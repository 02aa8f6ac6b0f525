/*
 * Asks for a caption and a folder and adds a document node to the favourites there. Prepare copies
 * the favourites into m_work under one extra node, m_top, which stands for their root, and the
 * tree shows that copy with its documents hidden. New folders and renamed ones change the copy
 * alone. When the dialog is accepted, AddNode takes the extra level out again, assigns the copy
 * back to the favourites and adds the document; on cancel the favourites stay as they were.
 * Prepare therefore has to run before the dialog is shown, and AddNode once after it.
 */
#include "AddToFavoritesDialog.h"

#include "CatalogEditTree.h"

#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzImageList.h>
#include <ctrlkit/UserActions.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The values index the images in the order the constructor gives to SetResourceNames, so both have
// to change together.
enum TFolderImage { fiClosed, fiOpened, fiFavorites };

} // namespace

TfrmAddToFavorities::TfrmAddToFavorities(QWidget* parent)
    : TQzSchemeForm(parent), m_work(std::make_unique<TQzContents>()), m_caption(new QLineEdit(this)),
      m_tree(new TCatalogEditTree(this)), m_images(new TQzImageList(this)),
      m_buttons(new TQzButtonsPanel(this)), m_folderButtons(new TQzButtonsPanel(this)) {
    setObjectName(QStringLiteral("frmAddToFavorities"));
    SetCaption(QStringLiteral("Добавить в Избранное"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(360, 380);
    m_caption->setObjectName(QStringLiteral("edtCaption"));
    m_tree->setObjectName(QStringLiteral("VT"));
    m_tree->setRootIsDecorated(true);
    m_images->SetResourceNames({QStringLiteral("Qz_FOLDERCLOSED"), QStringLiteral("Qz_FOLDEROPENED"),
                                QStringLiteral("Qz_FAVORITIES")});
    m_tree->Model().SetImages(m_images);
    // The focused folder is drawn open and the others closed, whether or not they are expanded.
    m_tree->Model().OnGetImageIndex = [this](TCustomQzNode* node, bool) {
        return node == m_tree->GetFocusedQzNode() ? fiOpened : fiClosed;
    };
    // The picture depends on the focus, so the row that lost it has to be repainted as well as the
    // one that gained it.
    m_tree->OnFocusChanged = [this](TCustomQzNode*) { m_tree->viewport()->update(); };
    // The top node stands for the root of the favourites and cannot be renamed.
    m_tree->OnEditing = [this](TCustomQzNode* node) { return node != m_top; };
    connect(&m_tree->Model(), &TQzTreeModel::NodeTextEdited, this,
            [](TCustomQzNode* node, const QString& text) {
                if (auto* folder = dynamic_cast<TCustomQzContentNode*>(node)) folder->SetText(text);
            });
    // Folders made here show among the other folders; documents never show.
    connect(&m_tree->Model(), &QAbstractItemModel::modelReset, this, [this] { HideDocuments(); });

    m_buttons->CreateButtons({btOk, btCancel}, btOk);
    m_folderButtons->Buttons().Add()->SetCaption(QStringLiteral("Новая папка..."));
    BindButtons(*m_folderButtons, {[this] { NewFolder(); }});

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Заголовок:"), this));
    layout->addWidget(m_caption);
    layout->addWidget(new QLabel(QStringLiteral("Добавить в:"), this));
    layout->addWidget(m_tree, 1);
    auto* bar = new QHBoxLayout;
    bar->addWidget(m_folderButtons);
    bar->addWidget(m_buttons, 1);
    layout->addLayout(bar);
}

TfrmAddToFavorities::~TfrmAddToFavorities() {
    // m_work is a member and is destroyed before the base class deletes the child widgets, so the
    // tree would otherwise still point at freed nodes.
    m_tree->SetSourceTree(nullptr);
}

TCustomQzDocumentNode* TfrmAddToFavorities::Execute(const QString& title, TCustomQzContents& favorites,
                                                    const TClassInfo* nodeClass, TCustomQzNode* current) {
    TfrmAddToFavorities dialog;
    dialog.Prepare(title, favorites, current);
    if (dialog.ShowModal() != mrOk) return nullptr;
    // A null nodeClass means TQzFavNode. The node returned belongs to the favourites, not to the
    // dialog, which ends here.
    return dialog.AddNode(nodeClass ? *nodeClass : TQzFavNode::StaticClass());
}

void TfrmAddToFavorities::Prepare(const QString& title, TCustomQzContents& favorites,
                                  TCustomQzNode* current) {
    m_favorites = &favorites;
    m_tree->SetSourceTree(nullptr);
    m_work->Assign(favorites);
    m_work->Clear();
    // The root's content needs a visible parent, so that the user can pick the root itself as the
    // target. Favourites with folders A and B at their root appear as m_top with A and B below it.
    m_top = static_cast<TCustomQzContentNode*>(m_work->AddChild(nullptr, &TQzFolderNode::StaticClass()));
    m_top->Assign(*favorites.GetRootNode());
    m_top->SetVisible(true);
    m_work->CopyTo(favorites.GetRootNode(), m_top, naAddChildren, true);
    m_tree->SetSourceTree(m_work.get());
    m_caption->setText(title);
    m_tree->FullCollapse();

    // The node the user stands on in the favourites, as it is in the dialog's copy.
    TCustomQzContentNode* start = nullptr;
    // A node of some other tree is ignored: its ID says nothing about a place in these favourites.
    if (auto* node = dynamic_cast<TCustomQzContentNode*>(current);
        node && node->GetParentTree() == &favorites)
        start = node == favorites.GetRootNode() ? m_top : m_work->GetRootNode()->GetNodeByID(node->ID());
    // Documents are hidden in this tree, so the focus goes to the folder that holds the document.
    if (start && !TCustomQzContents::IsFolderNode(start)) {
        TCustomQzNode* above = start->GetParent();
        start = above ? static_cast<TCustomQzContentNode*>(above) : nullptr;
    }
    // Without a start node nothing is focused here; NewFolder and AddNode take a missing focus as
    // the top folder.
    if (start) m_tree->FocusByQzNode(start);
}

// Hidden rows are state of the view that a model reset discards, so this runs again after each
// one.
void TfrmAddToFavorities::HideDocuments() {
    // Detaching the tree may reset the model too, and then there are no rows to hide.
    if (!m_tree->GetSourceTree()) return;
    for (TCustomQzNode* node = m_work->GetFirst(); node; node = m_work->GetNext(node)) {
        if (TCustomQzContents::IsFolderNode(node)) continue;
        const QModelIndex index = m_tree->NodeByQzNode(node);
        if (index.isValid()) m_tree->setRowHidden(index.row(), index.parent(), true);
    }
}

TCustomQzContentNode* TfrmAddToFavorities::FocusedFolder() const {
    return dynamic_cast<TCustomQzContentNode*>(m_tree->GetFocusedQzNode());
}

void TfrmAddToFavorities::NewFolder() {
    // Null before Prepare and again after AddNode, when there is no copy to add to.
    if (!m_top) return;
    TCustomQzContentNode* parent = FocusedFolder();
    if (!parent) parent = m_top;
    TCustomQzContentNode* folder =
        m_work->GetRootNode()->AddFolder(parent, NewFavoritesFolderText, QString());
    // The folder was added to m_work behind the model's back, so the model has to be told before
    // the tree can focus and edit its row.
    m_tree->Model().NodeAppended(folder);
    m_tree->FocusByQzNode(folder);
    m_tree->EditFocusedNode();
}

TCustomQzDocumentNode* TfrmAddToFavorities::AddNode(const TClassInfo& nodeClass) {
    if (!m_favorites || !m_top) return nullptr;
    // Read before the tree is detached below, while it still has a focused node.
    TCustomQzContentNode* chosen = FocusedFolder();
    const bool atRoot = !chosen || chosen == m_top;
    // `chosen` points into the copy and is of no use in the favourites, so the folder is
    // remembered by its ID and looked up again after Assign.
    const TGUID parentID = atRoot ? TGUID{} : chosen->ID();
    // The dialog's folders become the favourites, the top folder's content at their root.
    m_tree->SetSourceTree(nullptr);
    // The children have to move out before m_top is deleted, or they would go with it. m_top with
    // A and B becomes just A and B, so the favourites gain no extra level.
    m_work->MoveTo(m_top, nullptr, naAddChildren);
    m_work->DeleteNode(m_top);
    m_top = nullptr;
    m_favorites->Assign(*m_work);
    TQzContentsRootNode* root = m_favorites->GetRootNode();
    // A null parent stands for the root, matching the case where the top folder or nothing was
    // chosen.
    TCustomQzContentNode* parent = atRoot ? nullptr : root->GetNodeByID(parentID);
    return root->AddDocumentNode(parent, &nodeClass, m_caption->text(), QString());
}
