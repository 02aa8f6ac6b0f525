#pragma once
// Unit QzSetupGridColors: the dialog "Выделение цветом" in which the user edits the colour rules
// of a grid (or of a rule set without a grid, over given fields).
//
// While the dialog runs each rule is an item of the rule list: its caption is the rule's name,
// its check mark the active flag, and it carries the named values RuleValueNames lists. The rule
// set is rebuilt from the list on OK and on "Применить".

#include <coreui/Forms.h>
#include <widgets/FilterBuilder.h>
#include "ctrlkit/GridColors.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class TDataSet;
class TQzButtonsPanel;
class TQzDBGrid;

// The named values of a rule item, in their order.
extern const QStringList RuleValueNames;
// The prompt of the list's last item, which adds a rule when clicked.
inline const QString RSAddRuleLine = QStringLiteral("<Щелкните здесь для добавления нового условия>");

class TfrmQzSetupGridColors : public TForm {
    Q_OBJECT
public:
    explicit TfrmQzSetupGridColors(QWidget* parent = nullptr);
    ~TfrmQzSetupGridColors() override;

    // Rules edited for a live grid (its own rule set when `rules` is nullptr). False without a
    // grid, without a rule set, without a dataset (the grid's, else the rule set's) or when
    // cancelled.
    static bool Execute(TQzDBGrid* grid, TGridColors* rules);
    // Rules edited without a grid; the condition builder offers the given fields.
    static bool Execute(TGridColors* rules, const std::vector<TFilterField>& fields);

    // What the colour pickers ask; replaced by tests.
    static std::function<bool(QWidget* parent, QColor& color)> ColorDialogHook;

    void FillListBox(const TGridColors& rules);
    void SaveGridProperties(TGridColors& rules) const;
    // The rule items (the add line not counted).
    int RuleCount() const;
    // The selected rule, -1 for none.
    int SelectedRule() const;
    void SelectRule(int index);
    void AddRule();
    void DeleteRule();
    void MoveRule(int delta);
    // The named values of a rule item.
    QVariantMap RuleValues(int index) const;

    TFilterBuilder& Builder() noexcept { return m_builder; }
    QListWidget* lbRules() const noexcept { return m_list; }
    QLineEdit* edName() const noexcept { return m_name; }
    QLineEdit* edCondition() const noexcept { return m_condition; }
    QPushButton* btSetup() const noexcept { return m_setup; }
    QCheckBox* StyleBox(int index) const { return m_styles[index]; } // bold, italic, underline, strike-out
    QCheckBox* cbColor() const noexcept { return m_useColor; }
    QCheckBox* cbFontColor() const noexcept { return m_useFontColor; }
    QPushButton* btColor() const noexcept { return m_color; }
    QPushButton* btFontColor() const noexcept { return m_fontColor; }
    QRadioButton* rbAllColumns() const noexcept { return m_allColumns; }
    QRadioButton* rbSelectedColumns() const noexcept { return m_selectedColumns; }
    QPushButton* btColumns() const noexcept { return m_columns; }
    QPushButton* btAdd() const noexcept { return m_add; }
    QPushButton* btDelete() const noexcept { return m_delete; }
    QPushButton* btUp() const noexcept { return m_up; }
    QPushButton* btDown() const noexcept { return m_down; }
    TQzButtonsPanel* ButtonsPanel() const noexcept { return m_buttons; }

    // "Выберите колонки...": the column picker over the dataset's fields, else the builder's.
    void SelectColumns();
    // "Настройка...": the condition built anew in the builder's dialog.
    void SetupCondition();

private:
    QListWidgetItem* RuleItem(int index) const;
    void SetValue(const QString& name, const QVariant& value);
    void ShowRule();
    void UpdateControlsState();
    void PickColor(const QString& name, QPushButton* button);
    void ShowColor(QPushButton* button, TColor color);
    void Apply();
    int RunModal();

    TFilterBuilder m_builder;
    TGridColors* m_rules = nullptr;
    TQzDBGrid* m_grid = nullptr;
    std::shared_ptr<TObjectGuard> m_dataSet;
    bool m_showing = false;
    QListWidget* m_list;
    QListWidgetItem* m_addLine;
    QLineEdit* m_name;
    QLineEdit* m_condition;
    QPushButton* m_setup;
    QCheckBox* m_styles[4];
    QCheckBox* m_useColor;
    QCheckBox* m_useFontColor;
    QPushButton* m_color;
    QPushButton* m_fontColor;
    QRadioButton* m_allColumns;
    QRadioButton* m_selectedColumns;
    QPushButton* m_columns;
    QPushButton* m_add;
    QPushButton* m_delete;
    QPushButton* m_up;
    QPushButton* m_down;
    TQzButtonsPanel* m_buttons;
};
