/*
 * Shows a scenario's actions as a tree and lets the user switch them on and off. The constructor
 * first joins the pictures of the action kinds and the document types in one list, then builds the
 * rows, each carrying a pointer to its action. A click goes from the row to the action, flips its
 * flag and redraws the box from it, so the flag is the single state. Clicks change the node at
 * once and Cancel does not take them back, so the caller passes a copy it can discard.
 */
#include "scenariorun/MacroItemsChk.h"

#include "scenariorun/ExecActnsClasses.h"

#include <catalog/QzActTree.h>
#include <corelib/ConsoleIntf.h>
#include <coreui/ImgList.h>
#include <coreui/ModalResults.h>
#include <coreui/QzImageList.h>

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int ActionRole = Qt::UserRole + 1;

TActionNodeServices* Registry() {
    // Null when the global is not set or holds another implementation; the dialog then works
    // without the kinds' pictures.
    return ActionNodeServices ? dynamic_cast<TActionNodeServices*>(ActionNodeServices->GetObjectInstance())
                              : nullptr;
}

} // namespace

TfrmMacroItemsChk::TfrmMacroItemsChk(TQzExecActionsNode& node, QWidget* parent)
    : TfrmIniForm(parent), m_node(node), m_images(std::make_unique<TCustomImageList>()) {
    setObjectName(QStringLiteral("frmMacroItemsChk"));
    SetCaption(MacroItemsChkCaption);
    SetCenterOnScreen(true);
    // Size alone is stored; the position is not, as the window is centred.
    PropsStorage().SetStoredProps({QStringLiteral("<P>.Height"), QStringLiteral("<P>.Width")});

    if (TActionNodeServices* registry = Registry()) {
        TCustomImageList* kinds = registry->GetImageList();
        for (int i = 0; i < kinds->Count(); ++i) AddBitmapToImageList(*m_images, kinds->Image(i));
    }
    // Marks where the document types' pictures begin, so it must be read between the two loops.
    // With 7 kinds, document type 2 has picture 9.
    m_kindImageCount = m_images->Count();
    const TConsoleDocTypes& types = ConsoleDocTypes();
    for (int i = 0; i < types.Count(); ++i) AddBitmapToImageList(*m_images, types.Bitmap(i));

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("Tree"));
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({QStringLiteral("Действие"), QStringLiteral("Выполнить?")});
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    connect(m_tree, &QTreeWidget::itemClicked, this, &TfrmMacroItemsChk::ClickRow);

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    m_ok->setDefault(true);
    m_cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(m_ok, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tree);
    layout->addWidget(buttons);
    resize(420, 360);

    // Needs the tree, the joined pictures and the kind count, so it comes after all of them.
    AddRows(nullptr, node.Actions()->GetFirst());
    m_tree->expandAll();
    // A scenario without a text keeps the general caption set above.
    if (!node.GetText().isEmpty()) SetCaption(node.GetText());
    Constructed();
}

TfrmMacroItemsChk::~TfrmMacroItemsChk() = default;

void TfrmMacroItemsChk::AddRows(QTreeWidgetItem* parent, TCustomQzActionNode* first) {
    const TQzActionTree& tree = *m_node.Actions();
    // The loop covers one level and the recursion the levels below; a null first action, as under
    // a leaf, adds nothing.
    for (TCustomQzActionNode* action = first; action; action = tree.GetNextSibling(action)) {
        auto* row = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        // The check box only shows the flag: the click handler toggles it.
        row->setFlags(row->flags() & ~Qt::ItemIsUserCheckable);
        row->setText(0, action->Name());
        // The row does not own the action, so the node must outlive the dialog.
        row->setData(0, ActionRole, QVariant::fromValue(static_cast<void*>(action)));
        const int image = ImageIndexOf(*action);
        if (image >= 0) row->setIcon(0, QIcon(QPixmap::fromImage(m_images->Image(image))));
        ShowChecked(row);
        AddRows(row, tree.GetFirstChild(action));
    }
}

TCustomQzActionNode* TfrmMacroItemsChk::ActionOf(const QTreeWidgetItem* row) const {
    // The cast names the very type that AddRows stored; a void pointer must come back as the type
    // it was made from.
    return row ? static_cast<TCustomQzActionNode*>(row->data(0, ActionRole).value<void*>()) : nullptr;
}

int TfrmMacroItemsChk::ImageIndexOf(const TCustomQzActionNode& action) const {
    // A linked document's type takes precedence. Without a link, or with a negative type index,
    // the kind's own picture is used.
    if (const auto* run = dynamic_cast<const TQzRunConsoleAppNode*>(&action))
        if (TCustomQzDocumentNode* linked = run->LinkedItem()->GetLinkNode())
            if (const int type = linked->GetDocTypeIndex(); type >= 0) return m_kindImageCount + type;
    TActionNodeServices* registry = Registry();
    const TActionNodeItem* item = registry ? registry->Items().FindItem(action.ClassName()) : nullptr;
    return item ? item->GetImageIndex() : -1;
}

void TfrmMacroItemsChk::ShowChecked(QTreeWidgetItem* row) const {
    // Other actions get no check state, and so their rows show no box.
    if (const auto* executable = dynamic_cast<const TQzActionNode*>(ActionOf(row)))
        row->setCheckState(1, executable->Enabled() ? Qt::Checked : Qt::Unchecked);
}

void TfrmMacroItemsChk::ClickRow(QTreeWidgetItem* row, int column) {
    auto* executable = dynamic_cast<TQzActionNode*>(ActionOf(row));
    if (column != 1 || !executable) return;
    // Just this action changes. Rows below keep their ticks, although a run skips everything under
    // a disabled action.
    executable->SetEnabled(!executable->Enabled());
    ShowChecked(row);
}
