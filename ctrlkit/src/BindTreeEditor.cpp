/*
 * Edits one tree cell in place with a combo box laid over the tree's viewport. PrepareEdit must
 * come first: it stores the tree, node and column, builds a fresh hidden combo and loads it from
 * the object behind the node. SetBounds then places the combo over the column, and BeginEdit shows
 * and focuses it. EndEdit writes the text back to the object (a parameter's group name or a text
 * node's text), while CancelEdit just hides the combo. The event filter on the combo turns plain
 * Enter, Up and Down into a commit followed by a move to the neighbouring row.
 */
#include "ctrlkit/BindTreeEditor.h"

#include "ctrlkit/ParamsTreeModel.h"

#include <corelib/QzParams.h>
#include <corelib/QzTree.h>
#include <corelib/StringLists.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeView>

TPropertyEditLink::TPropertyEditLink() = default;

// The names are copied once, so parameters added to the list later do not show up in the choices.
TPropertyEditLink::TPropertyEditLink(const TParams& params) {
    for (int i = 0; i < params.Count(); ++i)
        m_pickList << params.Items(i)->Name();
}

TPropertyEditLink::TPropertyEditLink(const QStringList& strings) : m_pickList(strings) {}

std::unique_ptr<TPropertyEditLink> TPropertyEditLink::FromCommaText(const QString& commaText) {
    return std::make_unique<TPropertyEditLink>(CommaTextItems(commaText));
}

TPropertyEditLink::~TPropertyEditLink() {
    DropCombo();
}

void TPropertyEditLink::DropCombo() {
    if (!m_combo) return;
    // The filter goes first so that events raised while the combo is being destroyed do not reach
    // eventFilter.
    m_combo->removeEventFilter(this);
    delete m_combo;
}

QString TPropertyEditLink::GetEditText() const {
    // A drop-down list answers its selected item (empty without one), an editable combo its text.
    return m_combo ? m_combo->currentText() : m_text;
}

void TPropertyEditLink::SetEditText(const QString& text) {
    // Kept even without a combo, because GetEditText then answers from it.
    m_text = text;
    if (!m_combo) return;
    // The whole text must match, case included. With the choices "A" and "B", the text "b" gives
    // index -1, which clears the selection, and GetEditText then answers an empty string.
    if (m_style == TEditLinkStyle::csDropDownList)
        m_combo->setCurrentIndex(m_combo->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    else
        m_combo->setEditText(text);
}

void TPropertyEditLink::SetStyle(TEditLinkStyle style) {
    m_style = style;
    ApplyStyle();
}

void TPropertyEditLink::ApplyStyle() {
    if (m_combo) m_combo->setEditable(m_style == TEditLinkStyle::csDropDown);
}

bool TPropertyEditLink::PrepareEdit(QTreeView* tree, const QModelIndex& node, int column) {
    m_tree = tree;
    m_node = node;
    m_column = column;
    DropCombo();
    // A child of the viewport, so the combo's geometry is in the same coordinates as the header
    // positions used by SetBounds.
    m_combo = new QComboBox(tree->viewport());
    m_combo->setFrame(false);
    m_combo->hide();
    m_combo->installEventFilter(this);
    QString text;
    TObject* object = NodeObject(node);
    if (const auto* param = dynamic_cast<TQzParam*>(object))
        text = param->GroupName();
    else if (const auto* textNode = dynamic_cast<TQzTextNode*>(object))
        text = textNode->GetText();
    // The style is set before the text because setEditText has no effect on a combo that is not
    // editable.
    ApplyStyle();
    m_combo->addItems(m_pickList);
    SetEditText(text);
    return true;
}

bool TPropertyEditLink::BeginEdit() {
    if (!m_combo) return false;
    m_combo->show();
    m_combo->setFocus();
    return true;
}

bool TPropertyEditLink::CancelEdit() {
    if (m_combo) m_combo->hide();
    return true;
}

bool TPropertyEditLink::EndEdit() {
    if (!m_combo) return true;
    // A drop-down list without a selection gives its (empty) text, as the combo shows it.
    const QString text = m_combo->currentText();
    TObject* object = m_node.isValid() ? NodeObject(m_node) : nullptr;
    bool changed = false;
    if (auto* param = dynamic_cast<TQzParam*>(object)) {
        // An empty text is written even when the group name already reads as empty; any other text
        // is written only if it differs.
        if (text != param->GroupName() || text.isEmpty()) {
            param->SetGroupName(text);
            changed = true;
        }
    } else if (auto* textNode = dynamic_cast<TQzTextNode*>(object)) {
        if (text != textNode->GetText()) {
            textNode->SetText(text);
            changed = true;
        }
    }
    m_text = text;
    m_combo->hide();
    // The cell is repainted only after a real write, but the focus returns to the tree in either
    // case, so the keyboard keeps working there.
    if (m_tree) {
        if (changed) m_tree->viewport()->update(m_tree->visualRect(m_node));
        m_tree->setFocus();
    }
    return true;
}

QRect TPropertyEditLink::GetBounds() const {
    return m_combo ? m_combo->geometry() : QRect();
}

void TPropertyEditLink::ProcessMessage(QEvent* event) {
    if (m_combo) QApplication::sendEvent(m_combo, event);
}

void TPropertyEditLink::SetBounds(const QRect& rect) {
    if (!m_combo || !m_tree) return;
    // Only the top and bottom of the rectangle are used; left edge and width follow the header
    // section. QRect corners are inclusive, hence the -1: a section at 100 with size 80 spans 100
    // to 179.
    const QHeaderView* header = m_tree->header();
    const int left = header->sectionViewportPosition(m_column);
    m_combo->setGeometry(
        QRect(QPoint(left, rect.top()), QPoint(left + header->sectionSize(m_column) - 1, rect.bottom())));
}

bool TPropertyEditLink::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || watched != m_combo) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad modifier is not tested, so Enter on the numeric keypad counts as plain.
    const bool plain = !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    const bool forward =
        key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Down;
    const bool backward = key->key() == Qt::Key_Up;
    // While the drop-down is open the keys belong to its list, so they are passed on and move the
    // choice there instead of leaving the cell.
    if (!plain || !(forward || backward) || m_combo->view()->isVisible() || !m_tree) return false;
    // Node and tree are copied before EndEdit, which changes the object and the focus; the
    // persistent index keeps following its row if the model moves it.
    const QPersistentModelIndex node = m_node;
    QTreeView* tree = m_tree;
    EndEdit();
    const QModelIndex next = forward ? tree->indexBelow(node) : tree->indexAbove(node);
    if (next.isValid()) {
        tree->setCurrentIndex(next);
        tree->selectionModel()->select(next, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // The key is consumed even on the first or last row, where there is no neighbour; otherwise
    // the combo would also act on it and change its own choice.
    return true;
}
