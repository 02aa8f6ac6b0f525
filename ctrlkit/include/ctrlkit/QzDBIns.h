#pragma once
// An inspector in which single rows can be switched off: a disabled row is read-only, drawn in
// DisabledRowColor, skipped by the keyboard and deaf to the mouse. Editors of node properties
// switch rows on and off as other properties change.
//
// Disabled rows are remembered by their names. Disabling a category row disables its rows
// without remembering the category itself, so enabling that category row later changes nothing;
// each of its rows is enabled on its own. Main thread only.

#include <coreui/Colors.h>
#include <ctrlkit/QzPropertyGrid.h>

#include <QStringList>

class TQzDBInspector : public TQzInspector {
    Q_OBJECT
public:
    explicit TQzDBInspector(QWidget* parent = nullptr);
    ~TQzDBInspector() override;

    // The text colour of disabled rows (button shadow unless set).
    TColor DisabledRowColor() const noexcept { return m_disabledRowColor; }
    void SetDisabledRowColor(TColor color);

    void DisableRow(TQzInspectorRow* row);
    void EnableRow(TQzInspectorRow* row);
    bool RowEnabled(const TQzInspectorRow* row) const;
    int GetDisabledRowCount() const { return int(m_disabledRows.size()); }
    // The row by its remembered name; nullptr outside the range or when no row has the name now.
    TQzInspectorRow* GetDisabledRow(int index) const;
    // The first enabled row shown after (before) `row`; `row` itself when there is none.
    TQzInspectorRow* GetNextEnabledRow(TQzInspectorRow* row) const;
    TQzInspectorRow* GetPriorEnabledRow(TQzInspectorRow* row) const;

    // A disabled row passes the focus on: to the next enabled row after the focused one when it
    // lies below the focused row, else to the prior enabled row before it.
    void SetFocusedRow(TQzInspectorRow* row) override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;

private:
    // The row that gets the focus instead of `row`.
    TQzInspectorRow* FocusTarget(TQzInspectorRow* row) const;
    bool RowAtEnabled(const QPoint& pos) const;

    TColor m_disabledRowColor = clBtnShadow;
    QStringList m_disabledRows;
};
