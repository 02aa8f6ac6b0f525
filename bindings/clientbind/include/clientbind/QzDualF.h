#pragma once
// The dialog with two lists of components (form "ComponentsDualListForm"): each list box shows
// its components by name; the user drags entries from one to the other and confirms with OK.
//
// Dragging moves the selected entries of the source list box, taken from the last to the first
// and appended to the target; a list box takes a drop only from the other one.

#include <QDialog>
#include <QList>
#include <QListWidget>

class QLabel;
class QObject;
class QPushButton;

// A list box of the dialog: multi-select, a drag source and a drop target of its partner only.
class TDualListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TDualListBox(QWidget* parent = nullptr);
    void SetPartner(TDualListBox* partner) { m_partner = partner; }
    bool AcceptsDropFrom(const QObject* source) const { return source && source == m_partner; }
    // Moves the selected entries of `source` to the end of this list box, last first.
    void TakeSelectedFrom(TDualListBox& source);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    TDualListBox* m_partner = nullptr;
};

class TComponentsDualListForm : public QDialog {
    Q_OBJECT
public:
    explicit TComponentsDualListForm(QWidget* parent = nullptr);

    // Fills the list boxes from the lists, shows the dialog modally and, on OK, rebuilds both
    // lists from the list boxes in their new order; true on OK.
    bool Execute(QList<QObject*>& left, QList<QObject*>& right);

    QLabel* LeftCaption() const { return m_leftCaption; }
    QLabel* RightCaption() const { return m_rightCaption; }
    TDualListBox* LeftList() const { return m_leftList; }
    TDualListBox* RightList() const { return m_rightList; }

private:
    static void Fill(TDualListBox& box, const QList<QObject*>& components);
    static QList<QObject*> Components(const TDualListBox& box);

    QLabel* m_leftCaption;
    QLabel* m_rightCaption;
    TDualListBox* m_leftList;
    TDualListBox* m_rightList;
};
