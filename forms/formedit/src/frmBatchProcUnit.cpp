/*
 * Lets the user edit the procedures linked to a table node, showing those of one event at a time.
 * Changes go straight into the node's link list, so closing the dialog has nothing left to save or
 * discard. The tree holds a row for each link, in list order, and hides rows whose mode differs
 * from the combo box; a row's index is therefore also its link's index, which deleting, editing
 * and moving depend on. Adding, editing and moving change the list first, then rebuild the tree
 * and restore the current row.
 */
#include "formedit/frmBatchProcUnit.h"

#include "formedit/MDNodePicker.h"
#include "formedit/frmMDBaseEdUnit.h"
#include "formedit/frmMDLinkedItemsPage.h"

#include <catalog/MDLinkedItems.h>
#include <catalog/MDTrees.h>
#include <catalogui/QzImageListEx.h>
#include <coreui/QzDialogs.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Stands in for the name of a link whose target cannot be found, so the link stays listed and can
// still be deleted or pointed elsewhere.
const QString MissingProcedure = QStringLiteral("Процедура не найдена!");

} // namespace

TfrmBatchProc::TfrmBatchProc(TfrmMDBaseEd* editor, TMDTableNode* node, QWidget* parent)
    : QDialog(parent), m_editor(editor), m_node(node), m_procType(new QComboBox(this)),
      m_tree(new TMDReorderTree(this)), m_add(new QPushButton(QStringLiteral("Добавить..."), this)),
      m_delete(new QPushButton(QStringLiteral("Удалить"), this)),
      m_props(new QPushButton(QStringLiteral("Свойства..."), this)) {
    setObjectName(QStringLiteral("frmBatchProc"));
    setWindowTitle(QStringLiteral("Процедуры учета"));
    resize(420, 300);
    m_procType->setObjectName(QStringLiteral("cmbProcType"));
    // The order matters: an entry's index is cast to TMDInsertMode and compared with each link's
    // mode. Filling the box before the signal is connected also avoids an early rebuild.
    m_procType->addItems({QStringLiteral("Учет"), QStringLiteral("Отмена учета")});
    m_tree->setObjectName(QStringLiteral("trvProcs"));
    m_tree->setColumnCount(1);
    m_tree->setHeaderHidden(true);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Событие:"), this));
    top->addWidget(m_procType, 1);
    layout->addLayout(top);
    auto* body = new QHBoxLayout;
    body->addWidget(m_tree, 1);
    auto* buttons = new QVBoxLayout;
    buttons->setObjectName(QStringLiteral("btnsProcs"));
    for (QPushButton* button : {m_add, m_delete, m_props, close})
        buttons->addWidget(button);
    buttons->addStretch(1);
    body->addLayout(buttons);
    layout->addLayout(body, 1);

    connect(m_procType, &QComboBox::currentIndexChanged, this, [this] { PrepareProcsTree(); });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { UpdateProcsButtons(); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { EditCurrent(); });
    connect(m_add, &QPushButton::clicked, this, [this] { AddProc(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { DeleteCurrent(); });
    connect(m_props, &QPushButton::clicked, this, [this] { EditCurrent(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    m_tree->OnMoveRow = [this](int from, int to) { return MoveItem(from, to); };
    PrepareProcsTree();
}

// An empty selection (-1) counts as mode 0, the first entry.
int TfrmBatchProc::GetCurProcMode() const {
    return m_procType->currentIndex() < 0 ? 0 : m_procType->currentIndex();
}

QString TfrmBatchProc::RowText(int index) const {
    const TLinkedProcItems& links = *m_node->LinkedProcs();
    if (index < 0 || index >= links.Count()) return QString();
    TCustomQzDocumentNode* target = FindMDLinkTarget(m_editor->GetTree(), *links.Item(index));
    return target ? target->GetText() : MissingProcedure;
}

void TfrmBatchProc::PrepareProcsTree() {
    m_tree->clear();
    const TLinkedProcItems& links = *m_node->LinkedProcs();
    TQzImageListEx& images = m_editor->imlSmall();
    for (int i = 0; i < links.Count(); ++i) {
        auto* row = new QTreeWidgetItem(m_tree);
        row->setText(0, RowText(i));
        if (TCustomQzDocumentNode* target = FindMDLinkTarget(m_editor->GetTree(), *links.Item(i))) {
            const int image = target->GetDocTypeIndex();
            if (image >= 0 && image < images.Count())
                row->setIcon(0, QIcon(QPixmap::fromImage(images.Image(image))));
        }
        // Rows of the other mode are hidden rather than skipped, to keep row and link indexes
        // equal. With link modes 0, 1, 0 and the second entry chosen, just row 1 shows, and it
        // still means link 1.
        row->setHidden(int(links.Item(i)->Mode()) != GetCurProcMode());
    }
    UpdateProcsButtons();
}

// A hidden row can be the tree's current item, so it is reported as -1 to keep the buttons and
// commands off links the user cannot see.
int TfrmBatchProc::CurrentLink() const {
    QTreeWidgetItem* current = m_tree->currentItem();
    if (!current || current->isHidden()) return -1;
    return m_tree->indexOfTopLevelItem(current);
}

void TfrmBatchProc::UpdateProcsButtons() {
    const bool focused = CurrentLink() >= 0;
    m_delete->setEnabled(focused);
    m_props->setEnabled(focused);
}

void TfrmBatchProc::FocusRow(int index) {
    QTreeWidgetItem* row = m_tree->topLevelItem(index);
    m_tree->setCurrentItem(row);
    if (row) row->setSelected(true);
    UpdateProcsButtons();
}

// Serves both adding (null item) and editing. The list is touched after the picker succeeds, so
// cancelling leaves no empty link behind. An edited link keeps its mode, since its row is visible
// and so already matches the combo box.
bool TfrmBatchProc::AddLinkedProc(TLinkedProcItem* item) {
    TCustomQzContents* own = m_editor->GetTree();
    if (!own) return false;
    TMDPickedNode picked;
    if (!PickMDNode(QStringLiteral("Выберите модуль"), *own, MDDocTypeBit(mdtInsert),
                    item ? item->ID() : GUID_NULL, picked))
        return false;
    if (!item) item = static_cast<TLinkedProcItem*>(m_node->LinkedProcs()->Add());
    item->SetID(picked.ID);
    item->SetMode(TMDInsertMode(GetCurProcMode()));
    return true;
}

void TfrmBatchProc::AddProc() {
    if (!AddLinkedProc(nullptr)) return;
    PrepareProcsTree();
    // Relies on the new link being last in the list; it carries the current mode, so its row is
    // visible.
    FocusRow(m_tree->topLevelItemCount() - 1);
}

void TfrmBatchProc::DeleteCurrent() {
    const int index = CurrentLink();
    if (index < 0 || index >= m_node->LinkedProcs()->Count()) return;
    if (!YesNoMsg(QStringLiteral("Удалить процедуру?"))) return;
    m_node->LinkedProcs()->Delete(index);
    // takeTopLevelItem hands ownership to the caller, hence the delete. Removing the single row
    // keeps the later rows in step with the links, which have shifted down by one as well.
    delete m_tree->takeTopLevelItem(index);
    UpdateProcsButtons();
}

void TfrmBatchProc::EditCurrent() {
    const int index = CurrentLink();
    if (index < 0 || index >= m_node->LinkedProcs()->Count()) return;
    if (!AddLinkedProc(m_node->LinkedProcs()->Item(index))) return;
    PrepareProcsTree();
    FocusRow(index);
}

// Both indexes count hidden rows too, so they can be used on the link list directly. Returns
// false, changing nothing, for an index out of range or a move onto itself.
bool TfrmBatchProc::MoveItem(int from, int to) {
    TLinkedProcItems& links = *m_node->LinkedProcs();
    if (from < 0 || to < 0 || from == to || from >= links.Count() || to >= links.Count()) return false;
    links.Item(from)->SetIndex(to);
    PrepareProcsTree();
    FocusRow(to);
    return true;
}
