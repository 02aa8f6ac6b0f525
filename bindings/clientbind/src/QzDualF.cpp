/*
 * Lets the user sort a set of components into two lists by dragging entries between them. The
 * dialog makes both lists and names each the partner of the other; a drop then moves the partner's
 * selected entries over. Execute fills the lists, runs the dialog and reads them back if it was
 * accepted. Entries carry guarded pointers, so the result comes from the objects, not from the
 * names shown.
 */
#include "clientbind/QzDualF.h"

#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The component an entry stands for; it may be destroyed while the dialog runs.
constexpr int kComponentRole = Qt::UserRole + 1;

} // namespace

TDualListBox::TDualListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

// Rows are walked from the last to the first because takeItem shifts the rows below the taken one.
// With rows 1 and 3 selected, 3 goes first and 1 keeps its number. Ownership of each item passes
// from the source to this list.
void TDualListBox::TakeSelectedFrom(TDualListBox& source) {
    for (int row = source.count() - 1; row >= 0; --row) {
        if (!source.item(row)->isSelected()) continue;
        QListWidgetItem* taken = source.takeItem(row);
        taken->setSelected(false);
        addItem(taken);
    }
}

void TDualListBox::dragEnterEvent(QDragEnterEvent* event) {
    if (AcceptsDropFrom(event->source()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Qt asks again while the drag moves, so the same test is repeated here.
void TDualListBox::dragMoveEvent(QDragMoveEvent* event) {
    if (AcceptsDropFrom(event->source()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TDualListBox::dropEvent(QDropEvent* event) {
    if (!AcceptsDropFrom(event->source())) {
        event->ignore();
        return;
    }
    // Uses the partner's selection, not the dragged data, so the check above must let only the
    // partner through.
    TakeSelectedFrom(*m_partner);
    // The move is done here: the source must not remove anything itself.
    event->setDropAction(Qt::CopyAction);
    // Plain accept keeps the copy action just set; acceptProposedAction would put the proposed one
    // back, and after a move the source view removes its selected rows.
    event->accept();
}

TComponentsDualListForm::TComponentsDualListForm(QWidget* parent)
    : QDialog(parent), m_leftCaption(new QLabel(this)), m_rightCaption(new QLabel(this)),
      m_leftList(new TDualListBox(this)), m_rightList(new TDualListBox(this)) {
    setObjectName(QStringLiteral("ComponentsDualListForm"));
    m_leftCaption->setObjectName(QStringLiteral("LeftCaption"));
    m_rightCaption->setObjectName(QStringLiteral("RightCaption"));
    m_leftList->setObjectName(QStringLiteral("LeftList"));
    m_rightList->setObjectName(QStringLiteral("RightList"));
    m_leftList->SetPartner(m_rightList);
    m_rightList->SetPartner(m_leftList);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* lists = new QGridLayout;
    lists->addWidget(m_leftCaption, 0, 0);
    lists->addWidget(m_rightCaption, 0, 1);
    lists->addWidget(m_leftList, 1, 0);
    lists->addWidget(m_rightList, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addWidget(buttons);
    resize(420, 300);
}

void TComponentsDualListForm::Fill(TDualListBox& box, const QList<QObject*>& components) {
    box.clear();
    for (QObject* component : components) {
        if (!component) continue;
        // Given the box as parent, the item appends itself.
        auto* item = new QListWidgetItem(component->objectName(), &box);
        item->setData(kComponentRole, QVariant::fromValue(QPointer<QObject>(component)));
    }
}

QList<QObject*> TComponentsDualListForm::Components(const TDualListBox& box) {
    QList<QObject*> components;
    for (int row = 0; row < box.count(); ++row)
        if (QObject* component = box.item(row)->data(kComponentRole).value<QPointer<QObject>>())
            components << component;
    return components;
}

// Both lists are input and output; on Cancel they stay untouched. Null components and those
// destroyed meanwhile are missing from the result.
bool TComponentsDualListForm::Execute(QList<QObject*>& left, QList<QObject*>& right) {
    Fill(*m_leftList, left);
    Fill(*m_rightList, right);
    if (exec() != QDialog::Accepted) return false;
    left = Components(*m_leftList);
    right = Components(*m_rightList);
    return true;
}
