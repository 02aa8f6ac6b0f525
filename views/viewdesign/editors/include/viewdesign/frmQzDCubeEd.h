#pragma once
// The pivot-table editor ("Сводная таблица"): the design dataset's fields not yet placed, the
// placement inspector with the categories rows, columns, page and data (one row per field item),
// and the properties of the focused field. Every change goes into the wrapper's field items at
// once. Field items stored hidden have no category here: they are left as they are, and their
// field names are not offered again.

#include "viewdesign/frmBaseWrapperEd.h"

#include <pivotlib/QzDCubeFieldItems.h>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TQzDCubeWrapper;

class TfrmQzDCubeEd : public TfrmBaseWrapperEd {
    Q_OBJECT
public:
    // EInvalidCast when `wrapper` is no pivot wrapper.
    TfrmQzDCubeEd(QWidget* owner, TCustomReportWrapper& wrapper, TQzReportNode& node, TDataSet* dataSet);

    // The widgets, for the wizard's keyboard order and for tests.
    QListWidget* AvailableFields() const noexcept { return m_available; }
    QTreeWidget* Inspector() const noexcept { return m_inspector; }
    QGroupBox* FieldProperties() const noexcept { return m_props; }
    QToolButton* AddButton() const noexcept { return m_add; }
    QToolButton* AddAllButton() const noexcept { return m_addAll; }
    QToolButton* RemoveButton() const noexcept { return m_remove; }
    QToolButton* RemoveAllButton() const noexcept { return m_removeAll; }
    QToolButton* CalculatedButton() const noexcept { return m_calculated; }
    // The property control of tag 1 to 7.
    QWidget* PropertyControl(int tag) const;

    // The category row of an orientation (nullptr for foHidden) and the item of a field row.
    QTreeWidgetItem* CategoryRow(TQzDCubeFieldOrientation orientation) const;
    static TQzDCubeFieldItem* RowItem(const QTreeWidgetItem* row);

    // ">", ">>", the calculated-field button, "<" and "<<".
    void AddSelected();
    void AddAll();
    void AddCalculated();
    void RemoveFocused();
    void RemoveAll();
    // A field of the dataset placed under the category of `target` (a category or field row;
    // nullptr: the focused row); nothing for a name the dataset lacks. The new row, or nullptr.
    QTreeWidgetItem* AddField(const QString& fieldName, QTreeWidgetItem* target);
    // A field row freed with its item; the name goes back to the list unless calculated.
    void RemoveRow(QTreeWidgetItem* row);
    // A field row moved onto `target`: a category row makes it that category's last row, a field
    // row puts it before that row, nullptr (below all rows) makes it the last data row. False
    // when refused (a category row dragged, a calculated field anywhere but among the data).
    bool MoveRow(QTreeWidgetItem* row, QTreeWidgetItem* target);

protected:
    void DoDataSetChanged() override;

private:
    TQzDCubeWrapper& PivotWrapper() const;
    TQzDCubeFieldItems& Items() const;
    QTreeWidgetItem* AddRow(TQzDCubeFieldItem& item);
    void ReturnToList(const QString& fieldName);
    void UpdateButtons();
    void FillProperties();
    void PropertyChanged(int tag);
    void UpdateFormulaEnabled();
    void UpdateRankOnEnabled();
    static TQzDCubeFieldOrientation RowOrientation(const QTreeWidgetItem* row);

    QListWidget* m_available;
    QTreeWidget* m_inspector;
    QToolButton *m_add, *m_addAll, *m_remove, *m_removeAll, *m_calculated;
    QGroupBox* m_props;
    QLineEdit* m_fieldName;
    QComboBox* m_totals;
    QComboBox* m_aggregate;
    QLineEdit* m_format;
    QComboBox* m_rank;
    QComboBox* m_rankOn;
    QLineEdit* m_formula;
    bool m_filling = false;
};
