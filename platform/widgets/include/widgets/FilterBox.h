#pragma once
// The editor of a condition builder's conditions: one row per condition (connector, field,
// comparison, value, second value, "ignore case"), and a last row with a prompt that adds a
// condition when clicked. Delete (or the row's context menu) removes the current condition.
// Every edit goes to the builder at once; a change the builder reports from elsewhere (loading
// a saved filter, clearing) rebuilds the rows.
//
// The columns are as wide as their captions and the choices they offer, so that the box (and a
// window laid out round it) opens with every caption whole.
//
// With a value picker set, the value editor of each row has a pick button ("Выбрать значение",
// also F4 in the editor): the picker answers whether it took the pick over, having changed the
// condition when a value was chosen; a pick it leaves alone puts the focus into the editor, where
// the value is typed.

#include "widgets/FilterBuilder.h"

#include <QString>
#include <QWidget>
#include <functional>

class QTableWidget;

class TFilterBox : public QWidget {
    Q_OBJECT
public:
    enum TColumn {
        fbcConnector,
        fbcField,
        fbcTemplate,
        fbcValue,
        fbcValue2,
        fbcIgnoreCase,
        FilterBoxColumnCount
    };

    explicit TFilterBox(QWidget* parent = nullptr);
    ~TFilterBox() override;

    // The builder edited: not owned, it must outlive the box or be replaced first. The box takes
    // the builder's OnChange while it edits it.
    TFilterBuilder* Builder() const noexcept { return m_builder; }
    void SetBuilder(TFilterBuilder* builder);
    // The prompt of the last row.
    QString EmptyRowText() const { return m_emptyRowText; }
    void SetEmptyRowText(const QString& text);

    // Rebuilds the rows from the builder.
    void Reload();
    void AddCondition();
    void RemoveCondition(int index);
    // Removes every condition.
    void ClearConditions();

    using TValuePicker = std::function<bool(int index, TFilterCondition& condition)>;
    const TValuePicker& ValuePicker() const noexcept { return m_valuePicker; }
    // Rebuilds the rows, with or without the pick buttons.
    void SetValuePicker(TValuePicker picker);
    // The pick of the value of condition `index` (its pick button).
    void PickValue(int index);

    QTableWidget* Table() const noexcept { return m_table; }

    // As wide as its columns: each as wide as its caption and the widest choice it offers (the
    // builder's fields, the comparisons), the values a word or two.
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillRow(int row);
    void FitColumns();
    void FillTemplates(int row);
    void UpdateItem(int row, const std::function<void(TFilterCondition&)>& change);
    void CellClicked(int row, int column);

    TFilterBuilder* m_builder = nullptr;
    QTableWidget* m_table;
    QString m_emptyRowText;
    bool m_updating = false;
    TValuePicker m_valuePicker;
    int m_columnsWidth = 0; // of every column, each as FitColumns made it
};
