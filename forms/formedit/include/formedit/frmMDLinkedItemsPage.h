#pragma once
// The service page "Сервис" of the table and view node editors: the working copy's linked items
// (documents the node's window offers as pages, panels or commands) as a tree trvLinked (the
// item's picture, its caption) with the buttons btnsLinked "Добавить...", "Удалить" and
// "Свойства...". Items are edited in the linked item dialog (catalogui/frmLinkedItemProps.h) over
// the working copy and the tree of all catalogs, with placement on the form allowed; dragging a
// row onto another moves its item there.
//
// The pictures: a target with an icon of the catalog shows that icon, else the picture of its
// kind; an item that answers a console action shows the action's picture; a missing target none.

#include <QTreeWidget>
#include <QWidget>
#include <functional>

class QPushButton;
class TCustomQzContents;
class TMDLinkedItem;
class TMDProviderNode;
class TfrmMDBaseEd;

// A tree whose rows are dragged within itself only; the move is left to its owner.
class TMDReorderTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit TMDReorderTree(QWidget* parent);
    // Moves the row `from` onto the row `to`; refused (false) for the same or a missing row.
    std::function<bool(int from, int to)> OnMoveRow;

protected:
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    int DropTarget(const QPoint& position) const;
};

class TfraMDLinkedItems : public QWidget {
    Q_OBJECT
public:
    // `fullTree` answers the tree of all catalogs, built once by the editor (nullptr: none).
    TfraMDLinkedItems(TfrmMDBaseEd* editor, std::function<TCustomQzContents*()> fullTree, QWidget* parent);

    // One row per linked item of the working copy; the buttons updated.
    void Prepare();
    void UpdateLinkedButtons();
    // The dialog for `item`, or for a new item with nullptr; true when confirmed.
    bool AddLinkedItem(TMDLinkedItem* item);
    // "Удалить": asks "Удалить связанный модуль?" first.
    void DeleteCurrent();
    // "Свойства..." and a double click.
    void EditCurrent();
    // The item at `from` takes index `to` and its row stays focused; false when refused.
    bool MoveItem(int from, int to);

    TMDProviderNode* Node() const;
    TMDReorderTree* trvLinked() const { return m_tree; }
    QPushButton* btnAdd() const { return m_add; }
    QPushButton* btnDelete() const { return m_delete; }
    QPushButton* btnProps() const { return m_props; }

    // Tests answer the linked item dialog here: owner, tree and item (nullptr: a new one to
    // append on OK); true is OK.
    static std::function<bool(TMDProviderNode& owner, TCustomQzContents* tree, TMDLinkedItem* item)>
        ExecuteHook;

private:
    QIcon ItemIcon(const TMDLinkedItem& item) const;
    void SetCurrentRow(int row);

    TfrmMDBaseEd* m_editor;
    std::function<TCustomQzContents*()> m_fullTree;
    TMDReorderTree* m_tree;
    QPushButton* m_add;
    QPushButton* m_delete;
    QPushButton* m_props;
};
