#pragma once
// The expression editor of band reports: an expression typed, or put together from the lists of
// the report's data (each data source and dataset with its fields), its dictionary variables and
// the functions (the engine's own and those of the registered libraries, BandReport.h and
// ReportFunctions.h). A double click on an item inserts its reference at the cursor.
//
// The expression goes in and out without the brackets that enclose it in a memo text or a tag;
// frBracketed() adds them.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class TfrDataOwner;
class TfrVariables;

class TfrExpressionEditor : public QDialog {
    Q_OBJECT

public:
    // Lists the data of `owner` and the variables of `variables` (either may be null).
    TfrExpressionEditor(const TfrDataOwner* owner, const TfrVariables* variables, QWidget* parent = nullptr);

    QString Expression() const;
    void SetExpression(const QString& expression);
    // Inserts a text at the cursor of the expression.
    void Insert(const QString& text);

    QTreeWidget* Items() const noexcept { return m_items; }
    QPlainTextEdit* Editor() const noexcept { return m_editor; }
    // What a double click on the item inserts (empty for a heading).
    static QString ReferenceOf(const QTreeWidgetItem& item);

private:
    void Fill(const TfrDataOwner* owner, const TfrVariables* variables);
    void ShowHint(QTreeWidgetItem* item);

    QPlainTextEdit* m_editor;
    QTreeWidget* m_items;
    QLabel* m_hint;
};

// Runs the editor modally on `expression`; true with the new expression on OK.
bool frEditExpression(QWidget* parent, const TfrDataOwner* owner, const TfrVariables* variables,
                      QString& expression);
// "[expression]", as a memo text or a tag holds it.
QString frBracketed(const QString& expression);
// How an expression names a field: "Orders.AMOUNT", or Orders."Сумма" for a name that is no
// plain identifier.
QString frFieldReference(const QString& dataSet, const QString& field);
