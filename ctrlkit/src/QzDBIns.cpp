/*
 * Keeps disabled inspector rows out of reach of focus, mouse and editing, and draws them in their
 * own colour. The state is m_disabledRows, a list of row names that RowEnabled consults for
 * painting, clicks and cursor moves alike. A request to focus a disabled row goes through
 * FocusTarget, which looks for an enabled row in the direction of travel. A null row counts as
 * enabled, so clicks on empty space and invalid indexes reach the base class.
 */
#include "ctrlkit/QzDBIns.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

TQzDBInspector::TQzDBInspector(QWidget* parent) : TQzInspector(parent) {}

TQzDBInspector::~TQzDBInspector() = default;

void TQzDBInspector::SetDisabledRowColor(TColor color) {
    if (color == m_disabledRowColor) return;
    m_disabledRowColor = color;
    viewport()->update();
}

void TQzDBInspector::DisableRow(TQzInspectorRow* row) {
    // Leaving early for a disabled row keeps its name from being appended twice.
    if (!row || !RowEnabled(row)) return;
    // A category only passes the disabling on: it stays focusable as a heading.
    if (!row->IsCategory()) {
        m_disabledRows.append(row->Name());
        row->SetReadOnly(true);
    }
    for (int i = 0; i < row->ChildCount(); ++i)
        DisableRow(row->Child(i));
    viewport()->update();
}

void TQzDBInspector::EnableRow(TQzInspectorRow* row) {
    if (!row || !m_disabledRows.removeOne(row->Name())) return;
    row->SetReadOnly(false);
    for (int i = 0; i < row->ChildCount(); ++i)
        EnableRow(row->Child(i));
    viewport()->update();
}

bool TQzDBInspector::RowEnabled(const TQzInspectorRow* row) const {
    return !row || !m_disabledRows.contains(row->Name());
}

TQzInspectorRow* TQzDBInspector::GetDisabledRow(int index) const {
    if (index < 0 || index >= m_disabledRows.size()) return nullptr;
    return Model().FindRow(m_disabledRows.at(index));
}

// Returns the given row itself when no enabled row follows, so the result can still be disabled
// and callers must test it again.
TQzInspectorRow* TQzDBInspector::GetNextEnabledRow(TQzInspectorRow* row) const {
    if (!row) return nullptr;
    // The rows as shown: below walks past collapsed and hidden rows.
    for (QModelIndex at = indexBelow(Model().IndexOf(row)); at.isValid(); at = indexBelow(at))
        if (TQzInspectorRow* next = Model().RowOf(at); RowEnabled(next)) return next;
    return row;
}

TQzInspectorRow* TQzDBInspector::GetPriorEnabledRow(TQzInspectorRow* row) const {
    if (!row) return nullptr;
    // Steps back through the row tree: to the preceding sibling, or from a first child to its
    // parent. A first top-level row has no parent, and that null ends the search.
    const auto prior = [this](TQzInspectorRow* from) -> TQzInspectorRow* {
        const int index = from->Index();
        TQzInspectorRow* parent = from->Parent();
        if (index == 0) return parent;
        return parent ? parent->Child(index - 1) : Model().Row(index - 1);
    };
    for (TQzInspectorRow* at = prior(row); at; at = prior(at))
        if (at->Visible() && RowEnabled(at)) return at;
    return row;
}

// The search starts at the focused row, and the requested row only gives the direction. With focus
// on row 2 and rows 3 and 4 disabled, asking for row 3 lands on 5.
TQzInspectorRow* TQzDBInspector::FocusTarget(TQzInspectorRow* row) const {
    if (!row || RowEnabled(row)) return row;
    TQzInspectorRow* focused = FocusedRow();
    if (!focused) return GetNextEnabledRow(row);
    const std::vector<TQzInspectorRow*> rows = Model().AllRows();
    const auto position = [&rows](const TQzInspectorRow* r) {
        return std::find(rows.begin(), rows.end(), r);
    };
    return position(row) > position(focused) ? GetNextEnabledRow(focused) : GetPriorEnabledRow(focused);
}

void TQzDBInspector::SetFocusedRow(TQzInspectorRow* row) {
    TQzInspectorRow* target = FocusTarget(row);
    if (target && RowEnabled(target)) TQzInspector::SetFocusedRow(target);
}

QModelIndex TQzDBInspector::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    const QModelIndex moved = TQzInspector::moveCursor(cursorAction, modifiers);
    TQzInspectorRow* row = Model().RowOf(moved);
    if (RowEnabled(row)) return moved;
    TQzInspectorRow* target = FocusTarget(row);
    // No enabled row lies that way, so the cursor stays where it is.
    if (!RowEnabled(target)) return currentIndex();
    return Model().IndexOf(target, moved.column());
}

bool TQzDBInspector::RowAtEnabled(const QPoint& pos) const {
    return RowEnabled(Model().RowOf(indexAt(pos)));
}

void TQzDBInspector::mousePressEvent(QMouseEvent* event) {
    if (!RowAtEnabled(event->position().toPoint())) {
        // Accepting the event without calling the base class means the click neither moves the
        // focus nor travels on to the parent widget.
        event->accept();
        return;
    }
    TQzInspector::mousePressEvent(event);
}

void TQzDBInspector::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!RowAtEnabled(event->position().toPoint())) {
        event->accept();
        return;
    }
    TQzInspector::mouseDoubleClickEvent(event);
}

void TQzDBInspector::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    if (RowEnabled(Model().RowOf(index))) {
        TQzInspector::drawRow(painter, option, index);
        return;
    }
    QStyleOptionViewItem disabled = option;
    const QColor color = ColorToQColor(m_disabledRowColor);
    // Both text roles are changed so that the colour also holds while the row is drawn as
    // selected.
    disabled.palette.setColor(QPalette::Text, color);
    disabled.palette.setColor(QPalette::HighlightedText, color);
    TQzInspector::drawRow(painter, disabled, index);
}
