#pragma once
// The browser's "Найти и Заменить" form: 1. the dataset (an item that is not read-only),
// 2. the row condition (a condition builder over that dataset), 3. what to set: the value list
// (page "Значения полей": a checked entry per field, its value typed, chosen from the column's
// pick list or, for dictionary columns, picked from the dictionary) and the formula lines (page
// "Формулы", name=expression). "Применить к выделенным записям" works on the grid's selected rows
// instead of the condition. Buttons: "OK" (runs and closes), "Отмена", "Применить" (runs),
// "Справка", "Очистить" (empties the conditions, values and formulas).
//
// The value list is the browser's (kept in its settings file); the conditions and formulas live
// while the form does.

#include "formrun/MDReplaceValues.h"

#include <widgets/FilterBuilder.h>

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class TFilterBox;
class TMDBrowserItem;
class TMDTableNode;
class TQzButtonsPanel;
class TfrmMDBrowser;

inline const QString RSMDReplaceCaption = QStringLiteral("Найти и Заменить");
inline const QString RSMDReplaceAddValue = QStringLiteral("<Щелкните здесь, чтобы добавить новую замену>");
inline const QString RSMDReplaceAddCondition =
    QStringLiteral("<Щелкните здесь для добавления нового условия>");
inline const QString RSMDReplaceProgress = QStringLiteral("Замена...");

class TfrmMDReplaceValues : public QDialog {
    Q_OBJECT
public:
    // The buttons by number.
    enum TButton { rbOk, rbCancel, rbApply, rbHelp, rbClear };

    explicit TfrmMDReplaceValues(TfrmMDBrowser& browser);
    ~TfrmMDReplaceValues() override;

    QComboBox* cmbDataSets() const noexcept { return m_dataSets; }
    TFilterBuilder& ReplaceFltBld() noexcept { return m_builder; }
    TFilterBox* fbxFindAndReplace() const noexcept { return m_filterBox; }
    QTableWidget* mBuffer() const noexcept { return m_buffer; }
    QPlainTextEdit* m1() const noexcept { return m_formulas; }
    QCheckBox* cbGrSelected() const noexcept { return m_selected; }
    TQzButtonsPanel* Buttons() const noexcept { return m_buttons; }

    // The item of the chosen dataset, and choosing one (the first for nullptr).
    TMDBrowserItem* ChosenItem() const;
    void ChooseDataSet(TMDBrowserItem* item);
    // The fields the value list offers: "Caption=Name" of the table node's columns that are not
    // hidden and allow edits, in column order.
    QStringList FieldChoices() const;

    // A new entry (only for a table node's item); its row.
    int AddValue(const TMDReplaceValue& value = TMDReplaceValue());
    // The value of entry `row` picked by its column's kind (a dictionary column asks the browser).
    void PickValue(int row);
    std::vector<TMDReplaceValue> Values() const;
    void SetValues(const std::vector<TMDReplaceValue>& values);

    // A press of button `index` (TButton).
    void ButtonClick(int index);
    // Runs the replacement; false when there was nothing to do or nothing was done.
    bool DoReplaceValues();
    // Empties the conditions, the value list and the formula lines.
    void ClearAll();

private:
    void DataSetChanged();
    void SetValueEditor(int row, const QString& fieldName);
    TMDTableNode* ChosenTableNode() const;

    TfrmMDBrowser& m_browser;
    QComboBox* m_dataSets;
    TFilterBuilder m_builder;
    TFilterBox* m_filterBox;
    QTabWidget* m_pages;
    QTableWidget* m_buffer;
    QPushButton* m_addValue;
    QPlainTextEdit* m_formulas;
    QCheckBox* m_selected;
    TQzButtonsPanel* m_buttons;
    std::vector<TMDReplaceValue> m_values; // per row: the dictionary part of each entry
};
