#pragma once
// The editors of the inspector's value column, one kind per row kind (QzPropertyGrid.h).

#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <vector>

class QToolButton;
class TQzInspector;

// A line edit followed by buttons (the edit buttons of a button row, the calendar of a date
// row, the memo dialog of a memo row).
class TQzInspectorButtonEdit : public QWidget {
    Q_OBJECT
public:
    TQzInspectorButtonEdit(QWidget* parent, const std::vector<QImage>& glyphs);

    QLineEdit* Edit() const { return m_edit; }
    QToolButton* Button(int index) const { return m_buttons.at(size_t(index)); }
    // The whole text; the line shows a text of several lines on one line.
    QString Text() const;
    void SetText(const QString& text);

Q_SIGNALS:
    void ButtonClicked(int index);

private:
    QLineEdit* m_edit;
    std::vector<QToolButton*> m_buttons;
    QString m_multiLine; // the text of a memo row while the line shows it flattened
    bool m_isMultiLine = false;
};

class TQzInspectorDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TQzInspectorDelegate(TQzInspector* inspector);

    // The editor open now, nullptr when none.
    QWidget* OpenEditor() const { return m_open; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    QWidget* CreateButtonEdit(QWidget* parent, const QModelIndex& index) const;

    TQzInspector* m_inspector;
    mutable QPointer<QWidget> m_open;
};
