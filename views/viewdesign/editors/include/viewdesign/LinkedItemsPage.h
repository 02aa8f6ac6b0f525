#pragma once
// The drill-down links of a chart or organisation-chart view (page "Сервис"): one row per linked
// item with the picture of its document's type, "Добавить...", "Удалить" and "Свойства...", and
// reordering by dragging a row onto another.

#include <QWidget>
#include <memory>

class QListWidget;
class QPushButton;
class TCustomLinkedItems;
class TCustomQzContents;
class TQzReportNode;

class TLinkedItemsPage : public QWidget {
    Q_OBJECT
public:
    TLinkedItemsPage(QWidget* parent, TCustomLinkedItems& items, TQzReportNode& node);
    ~TLinkedItemsPage() override;

    QListWidget* List() const noexcept { return m_list; }
    QPushButton* AddButton() const noexcept { return m_add; }
    QPushButton* DeleteButton() const noexcept { return m_delete; }
    QPushButton* PropertiesButton() const noexcept { return m_props; }

    // The rows anew from the items.
    void Refresh();
    // "Добавить...": a new item, kept whatever the dialog answers.
    void AddItem();
    // "Удалить" after the question, on the focused row.
    void DeleteFocused();
    // "Свойства..." on the focused row.
    void EditFocused();
    // The item of row `from` takes the index of row `to`; the moved row is focused.
    void MoveItem(int from, int to);

private:
    void UpdateButtons();
    TCustomQzContents* FullTree();

    TCustomLinkedItems* m_items;
    TQzReportNode* m_node;
    QListWidget* m_list;
    QPushButton *m_add, *m_delete, *m_props;
    bool m_treeBuilt = false;
    std::unique_ptr<TCustomQzContents> m_fullTree;
};
