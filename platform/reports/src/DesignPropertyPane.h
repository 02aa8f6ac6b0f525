#pragma once
// The inspector of the band-report designer: the properties of what is selected (an object, a
// band, or the page with the report's title and copies), one row each, name and value. A value
// typed or picked is set at once; a value the object refuses is shown under the list and the
// row shows the old value again. Rows with an editor have a button ("...") in the third column.

#include "DesignPropertyRows.h"

#include "reports/ReportObjects.h"

#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QTableWidget;
class TfrDesigner;

class TfrDesignPropertyPane : public QWidget {
    Q_OBJECT

public:
    explicit TfrDesignPropertyPane(TfrDesigner& designer, QWidget* parent = nullptr);

    // Shows the properties of the designer's selection anew.
    void Inspect();
    // Shows the values of the rows again (after the design changed elsewhere).
    void Refresh() { ShowValues(); }

    QStringList PropertyNames() const;
    // The value as the row shows it; empty for a property the selection does not have.
    QString Value(const QString& name) const;
    // Types a value into the row, as a user does; false (the reason in ErrorText) when refused.
    bool SetValue(const QString& name, const QString& text);
    // Runs the editor of a row with a button; false when the row has none.
    bool RunEditor(const QString& name);
    QString ErrorText() const;

    QTableWidget* Table() const noexcept { return m_table; }

private:
    using Target = TfrInspectedProperties;
    Target MakeTarget();
    Target ObjectTarget(TfrView& object);
    void AddExpressionEditors(Target& target);
    int RowOf(const QString& name) const;
    void Apply(int row);
    void ShowValues();
    void KeepNamesAndValuesWhole();

    TfrDesigner& m_designer;
    Target m_target;
    bool m_filling = false;
    QTableWidget* m_table;
    QLabel* m_error;
};

// A property value as the inspector shows it (numbers with a full stop).
QString frPropertyText(const Variant& value);
