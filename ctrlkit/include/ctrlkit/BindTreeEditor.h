#pragma once
// Unit BindTreeEditor: the in-place editor of the second column of a binding tree, where the
// parameters of a linked document are bound to source names. It edits the node's object
// (NodeObjectRole, ParamsTreeModel.h): for a parameter the binding kept in its GroupName, for a
// text node of a tree its text.
//
// The tree's owner drives it as the tree library drives an edit link: PrepareEdit on the node
// and column, SetBounds, BeginEdit; EndEdit or CancelEdit when editing ends. The combo box it
// shows offers the pick list; Enter and the Down arrow end the edit and move to the next visible
// node, the Up arrow to the previous one (with neither Shift, Ctrl nor Alt held and the list
// closed; the key is consumed).

#include <dataset/Params.h>

#include <QComboBox>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStringList>
#include <memory>

class QTreeView;

enum class TEditLinkStyle { csDropDown, csDropDownList };

class TPropertyEditLink : public QObject {
    Q_OBJECT
public:
    TPropertyEditLink();
    // The pick list holds the parameters' names.
    explicit TPropertyEditLink(const TParams& params);
    explicit TPropertyEditLink(const QStringList& strings);
    // The pick list from comma text (CommaTextItems, StringLists.h).
    static std::unique_ptr<TPropertyEditLink> FromCommaText(const QString& commaText);
    ~TPropertyEditLink() override;

    const QStringList& PickList() const noexcept { return m_pickList; }
    // The combo box of the current edit; nullptr before the first PrepareEdit.
    QComboBox* Combo() const { return m_combo; }

    // Without a combo the stored text; with a drop-down list and a selected item that item;
    // otherwise the combo's text.
    QString GetEditText() const;
    // Stores the text; a drop-down list selects the item equal to it (none when absent),
    // an editable combo shows it.
    void SetEditText(const QString& text);
    // An editable drop-down (the default) or a drop-down list.
    void SetStyle(TEditLinkStyle style);

    // The edit-link operations, in the tree library's order.
    bool BeginEdit();
    bool CancelEdit();
    // Stores the combo's text into the node's object and repaints the node.
    bool EndEdit();
    QRect GetBounds() const;
    // Remembers tree, node and column and makes a new (hidden) combo showing the node's text.
    bool PrepareEdit(QTreeView* tree, const QModelIndex& node, int column);
    void ProcessMessage(QEvent* event);
    // The rectangle's top and bottom, the edited column's left and right.
    void SetBounds(const QRect& rect);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyStyle();
    void DropCombo();

    QStringList m_pickList;
    QPointer<QComboBox> m_combo;
    QPointer<QTreeView> m_tree;
    QPersistentModelIndex m_node;
    int m_column = -1;
    QString m_text;
    TEditLinkStyle m_style = TEditLinkStyle::csDropDown;
};
