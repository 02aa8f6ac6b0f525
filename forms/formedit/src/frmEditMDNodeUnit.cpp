/*
 * Runs the properties dialog for a catalog node, either adding a new one or editing an existing
 * one. The user works on a scratch node, m_editNode, through an editor widget chosen by document
 * type; the catalog node, m_node, is written on OK or Apply. Both entry points construct the
 * dialog, call Prepare to load the scratch node and build the editor, show it modally and then
 * call WriteData. While a node is being added m_node stays null, and the catalog gets its child
 * after OK, so cancelling leaves nothing to remove.
 */
#include "formedit/frmEditMDNodeUnit.h"

#include "FormEditLog.h"
#include "formedit/frmMDBaseEdUnit.h"
#include "formedit/frmMDExtViewEdUnit.h"
#include "formedit/frmMDTableEdUnit.h"
#include "formedit/frmMDViewEdUnit.h"

#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <catalogui/QzImageListEx.h>
#include <clientkit/QzScheme.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzImageList.h>
#include <dataclient/QzDBClient.h>
#include <formrun/MDNodeRunner.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Position of btApply in the list passed to CreateButtons, counted from 0; reordering that list
// means changing this too.
constexpr int ApplyButton = 2;
// Also the fallback when the icon box holds no number.
constexpr int DefaultIcon = -1;
const QString CaptionFormat = QStringLiteral("%1 - Свойства");
const QString NewNodeText = QStringLiteral("Новый модуль");

// What the dialog adding a node of `type` is titled by: the kind the user chose to add, so that a
// new form and a new procedure are told apart (their node is "Новый модуль" alike).
QString NewNodeTitle(TMDDocType type) {
    switch (type) {
    case mdtTable:
        return QStringLiteral("Новая форма");
    case mdtView:
        return QStringLiteral("Новый запрос");
    case mdtInsert:
        return QStringLiteral("Новая процедура");
    default:
        return NewNodeText;
    }
}

// Returns null for a null class or one that does not make a document node. Ownership is released
// after the cast succeeds, so an object of the wrong kind is still destroyed by `made`.
std::unique_ptr<TCustomMDDocumentNode> NewNode(const TClassInfo* nodeClass) {
    if (!nodeClass) return nullptr;
    std::unique_ptr<TObject> made = nodeClass->Create();
    auto* node = dynamic_cast<TCustomMDDocumentNode*>(made.get());
    if (!node) return nullptr;
    made.release();
    return std::unique_ptr<TCustomMDDocumentNode>(node);
}

// Reports the missing connection itself, so callers just give up quietly.
bool Connected() {
    if (IsGlobalAppServerConnected()) return true;
    ErrorMsg(RSNoAppServerConnection);
    return false;
}

} // namespace

// Returns the new catalog node, or null if the parent or connection is missing, the class does not
// fit, or the user cancels.
TCustomMDDocumentNode* TfrmEditMDNode::Add(TCustomQzNode* parent, const TClassInfo* nodeClass) {
    if (!parent || !Connected()) return nullptr;
    auto* contents = dynamic_cast<TCustomQzContents*>(parent->GetParentTree());
    std::unique_ptr<TCustomMDDocumentNode> editNode = NewNode(nodeClass);
    if (!contents || !editNode) return nullptr;
    TfrmEditMDNode dialog(contents, nullptr, std::move(editNode));
    dialog.Prepare();
    // There is no catalog node to apply to until OK creates one.
    dialog.m_buttons->Buttons().Items(ApplyButton)->SetEnabled(false);
    if (dialog.ShowModal() != mrOk) return nullptr;
    // A root parent is passed as null, which is how a top-level child is requested here. m_node
    // must be set before WriteData, which otherwise stops short of copying the scratch node.
    dialog.m_node = dynamic_cast<TCustomMDDocumentNode*>(
        contents->AddChild(parent->IsRoot() ? nullptr : parent, nodeClass));
    dialog.WriteData();
    return dialog.m_node;
}

bool TfrmEditMDNode::Edit(TCustomQzNode* node) {
    auto* document = dynamic_cast<TCustomMDDocumentNode*>(node);
    if (!document || !Connected()) return false;
    auto* contents = dynamic_cast<TCustomQzContents*>(document->GetParentTree());
    // The scratch node is made from the class registered for the document's type, so that Assign
    // works between nodes of the same kind.
    std::unique_ptr<TCustomMDDocumentNode> editNode = NewNode(GetClassByMDDocType(document->GetMDDocType()));
    if (!editNode) return false;
    TfrmEditMDNode dialog(contents, document, std::move(editNode));
    dialog.Prepare();
    if (dialog.ShowModal() != mrOk) return false;
    dialog.WriteData();
    return true;
}

TfrmEditMDNode::TfrmEditMDNode(TCustomQzContents* contents, TCustomMDDocumentNode* node,
                               std::unique_ptr<TCustomMDDocumentNode> editNode)
    : m_contents(contents), m_node(node), m_editNode(std::move(editNode)),
      m_custImages(new TQzImageListEx(this)), m_buttons(new TQzButtonsPanel(this)),
      m_hidden(new QToolButton(this)), m_icon(new QComboBox(this)) {
    setObjectName(QStringLiteral("frmEditMDNode"));
    SetHelpFile(QStringLiteral("MD.chm"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Room for the columns page's list beside an inspector whose captions show whole; within the
    // screen.
    resize(760, 560);

    m_buttons->CreateButtons({btOk, btCancel, btApply, btHelp}, btOk);
    m_buttons->OnButtonClick = [this](QObject*, int index) {
        // Applying checks what OK checks: nothing reaches the catalog node that OK would refuse.
        if (index == ApplyButton && m_node && m_editor && m_editor->CloseQuery()) WriteData();
    };
    m_hidden->setObjectName(QStringLiteral("chbHiddenDoc"));
    m_hidden->setCheckable(true);
    m_hidden->setAutoRaise(true);
    m_hidden->setToolTip(QStringLiteral("Сделать модуль невидимым в Содержании"));
    m_hidden->setText(QStringLiteral("Скрыть"));
    m_icon->setObjectName(QStringLiteral("edIcon"));
    m_icon->setEditable(true);
    m_icon->setToolTip(QStringLiteral("Иконка для модуля"));
    m_icon->addItem(QString::number(DefaultIcon), DefaultIcon);
    m_icon->setCurrentText(QString::number(DefaultIcon));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    auto* bar = new QHBoxLayout;
    bar->addWidget(m_hidden);
    bar->addWidget(m_icon);
    bar->addWidget(m_buttons, 1);
    layout->addLayout(bar);
}

// The editor holds a raw pointer to m_editNode. Left to Qt's parent cleanup, it would be destroyed
// after the members, outliving the scratch node, so it is deleted here first.
TfrmEditMDNode::~TfrmEditMDNode() {
    delete m_editor;
    m_editor = nullptr;
}

// Must run once between construction and ShowModal: m_editor is null before it. The scratch node
// is filled first because the title and the editor's ReadData depend on its contents.
void TfrmEditMDNode::Prepare() {
    if (m_node)
        m_editNode->Assign(*m_node);
    else
        m_editNode->SetText(NewNodeText);
    const TMDDocType type = m_editNode->GetMDDocType();
    if (type == mdtTable)
        m_editor = new TfrmMDTableEd(this, m_contents, m_editNode.get(), m_node);
    else if (type == mdtView || type == mdtInsert)
        m_editor = new TfrmMDViewEd(this, m_contents, m_editNode.get(), m_node);
    else if (type == mdtExternalView)
        m_editor = new TfrmMDExtViewEd(this, m_contents, m_editNode.get(), m_node);
    else
        m_editor = new TfrmMDBaseEd(this, m_contents, m_editNode.get(), m_node);
    setWindowTitle(CaptionFormat.arg(m_node ? m_editNode->GetText() : NewNodeTitle(type)));
    const QString imageName = MDDocTypeImageName(type);
    if (!imageName.isEmpty()) {
        QIcon icon;
        GetQzImagesIcon(imageName, icon);
        setWindowIcon(icon);
    }
    // Goes above the button bar and takes the spare height; the cast holds because the constructor
    // installs a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_editor, 1);
    try {
        SetComponentScheme(m_editor);
    } catch (const std::exception& e) {
        // A scheme that fails to apply is logged and the dialog opens regardless.
        qCWarning(lcFormEdit, "Схема свойств редактора не применена: %s", e.what());
    }
    FillIcons();
    m_editor->ReadData();
    // Set after FillIcons has rebuilt the list, so the box ends up showing the node's own index.
    m_icon->setCurrentText(QString::number(m_editNode->GetImageIndex()));
}

// Image 0 is the picture of the document type, or a 16x16 placeholder if there is none, so the
// list is never empty and Image(0) below is valid. The images of the contents root are added after
// it.
void TfrmEditMDNode::FillIcons() {
    m_custImages->Clear();
    const QString imageName = MDDocTypeImageName(m_editNode->GetMDDocType());
    QImage own;
    if (!imageName.isEmpty()) GetQzImagesBitmap(imageName, own);
    if (own.isNull())
        m_custImages->Add(QImage(16, 16, QImage::Format_ARGB32_Premultiplied));
    else
        m_custImages->AddMasked(own, own.pixelColor(0, own.height() - 1));
    if (m_contents)
        if (TQzContentsRootNode* root = m_contents->GetRootNode()) {
            const TContentsImageList& images = *root->GetImages();
            for (int i = 0; i < images.Count(); ++i)
                m_custImages->InsertBitmap(-1, images.Image(i));
        }
    // Keeps entry 0, the default icon, and drops the rest so that refilling does not duplicate
    // them. Entry 0 borrows image 0's picture; image i then becomes entry i + 1. Three images in
    // the contents root give five entries: -1, 0, 1, 2, 3.
    while (m_icon->count() > 1)
        m_icon->removeItem(1);
    m_icon->setItemIcon(0, QIcon(QPixmap::fromImage(m_custImages->Image(0))));
    for (int i = 0; i < m_custImages->Count(); ++i)
        m_icon->addItem(QIcon(QPixmap::fromImage(m_custImages->Image(i))), QString::number(i), i);
}

// Reads the text rather than the selected entry because the box is editable: " 5 " gives 5, while
// "abc" or an empty box gives -1.
int TfrmEditMDNode::IconIndex() const {
    bool ok = false;
    const int index = m_icon->currentText().trimmed().toInt(&ok);
    return ok ? index : DefaultIcon;
}

// The order matters: the editor writes out its fields first, then the scratch node is copied to
// the catalog node, and the icon is set last so that the box's value stands over whatever Assign
// brought across.
void TfrmEditMDNode::WriteData() {
    if (m_editor) m_editor->WriteData();
    if (!m_node) return;
    m_node->Assign(*m_editNode);
    m_node->SetImageIndex(IconIndex());
}

// Enter pressed inside a list or table, or in a cell editor nested in one, is consumed here
// instead of reaching the base form. The walk up the parents is what catches the nested case: the
// focus is then on the cell's widget, not on the view.
void TfrmEditMDNode::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        for (QWidget* widget = focusWidget(); widget && widget != this; widget = widget->parentWidget())
            if (qobject_cast<QAbstractItemView*>(widget)) {
                event->accept();
                return;
            }
    TfrmIniForm::keyPressEvent(event);
}

// The editor's check applies when closing with OK; cancelling skips it, so unfinished input does
// not hold the user in the dialog.
bool TfrmEditMDNode::CloseQuery() {
    if (ModalResult() == mrOk && m_editor && !m_editor->CloseQuery()) return false;
    return TfrmIniForm::CloseQuery();
}
