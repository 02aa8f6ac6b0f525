#pragma once
// The dictionary pane of the band-report designer: the report's variables by category (the
// view's parameters among them, as the host put them in) and the data the report may use, each
// data source and dataset with its fields.
//
// A variable's value is edited in its row (a text is an expression, ReportVariables.h); the
// buttons add a variable or a category and delete the chosen variable. A double click on a
// variable or a field with a memo selected adds its reference to the memo's text.

#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;
class TfrDesigner;

class TfrDesignDictionary : public QWidget {
    Q_OBJECT

public:
    explicit TfrDesignDictionary(TfrDesigner& designer, QWidget* parent = nullptr);

    // Fills the lists anew from the report and the data owner.
    void Refresh();

    QTreeWidget* Tree() const noexcept { return m_tree; }
    // The tree item of a variable, a category (its name without the leading blank), a data
    // source or dataset, or a field ("Orders.AMOUNT"); nullptr when none.
    QTreeWidgetItem* Find(const QString& name) const;

    // The commands of the buttons.
    void AddVariable();
    void AddCategory();
    void DeleteVariable();
    // What a double click does to an item.
    void UseItem(QTreeWidgetItem* item);

private:
    void Renamed(QTreeWidgetItem* item, int column);

    TfrDesigner& m_designer;
    QTreeWidget* m_tree;
    QTreeWidgetItem* m_variables = nullptr;
    QTreeWidgetItem* m_data = nullptr;
    bool m_filling = false;
};
