/*
 * A modal editor for the colour rules of a grid. Each rule is one list item: its text is the name,
 * its check box the active flag, and a map in its item data holds the rest. Selecting an item
 * makes ShowRule copy the map into the controls, and user edits go back into the map through
 * SetValue. The rule set itself changes only in Apply, which rebuilds it from the list. The last
 * list line is no rule but a line that adds one, and the index checks rely on it staying last.
 */
#include "ctrlkit/QzSetupGridColors.h"

#include "ctrlkit/QzDBGrid.h"
#include "ctrlkit/QzSetupFields.h"

#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <dataset/DataSource.h>
#include <widgets/FilterBuilderDialog.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// The keys of a rule's value map. ValuesOf, RuleOf and the controls spell the same strings
// themselves, so a renamed key has to change in all of them.
const QStringList RuleValueNames = {QStringLiteral("Color"),
                                    QStringLiteral("FontColor"),
                                    QStringLiteral("Bold_InFont"),
                                    QStringLiteral("Italic_InFont"),
                                    QStringLiteral("Underline_InFont"),
                                    QStringLiteral("StrikeOut_InFont"),
                                    QStringLiteral("DataField"),
                                    QStringLiteral("ReadOnly"),
                                    QStringLiteral("UseColor"),
                                    QStringLiteral("UseFontColor"),
                                    QStringLiteral("UseBoldInFont"),
                                    QStringLiteral("UseItalicInFont"),
                                    QStringLiteral("UseUnderlineInFont"),
                                    QStringLiteral("UseStrikeOutInFont"),
                                    QStringLiteral("FilterSource"),
                                    QStringLiteral("FilterStr")};

// When set, PickColor calls this in place of the colour dialog. It receives the current colour,
// may change it, and returns whether to accept it.
std::function<bool(QWidget*, QColor&)> TfrmQzSetupGridColors::ColorDialogHook;

namespace {

constexpr int ValuesRole = Qt::UserRole;

// A font style with its value name and use name.
struct StyleField {
    TRecordSetFontStyle Style;
    TRecordSetStyleOption Use;
    const char* Value;
    const char* UseName;
    const char* Caption;
};
// The order matches m_styles: entry i describes check box i, and the loops over the boxes count to
// the same 4.
constexpr StyleField StyleFields[4] = {
    {rfsBold, rsoUseBold, "Bold_InFont", "UseBoldInFont", "Жирный"},
    {rfsItalic, rsoUseItalic, "Italic_InFont", "UseItalicInFont", "Курсив"},
    {rfsUnderline, rsoUseUnderline, "Underline_InFont", "UseUnderlineInFont", "Подчеркнутый"},
    {rfsStrikeOut, rsoUseStrikeOut, "StrikeOut_InFont", "UseStrikeOutInFont", "Зачеркнутый"}};

QString N(const char* name) {
    return QString::fromLatin1(name);
}

// Spreads the rule's bit masks over single boolean keys, so one control can change one key. Name
// and Active are left out because the list item carries them.
QVariantMap ValuesOf(const TRecordSetStyle& rule) {
    QVariantMap v;
    v[QStringLiteral("Color")] = rule.Color;
    v[QStringLiteral("FontColor")] = rule.FontColor;
    for (const StyleField& s : StyleFields) {
        // A style has two bits: whether it is on, and whether the rule sets it at all. Bold in
        // Options but not in FontStyles gives Bold_InFont false and UseBoldInFont true, a rule
        // that turns bold off.
        v[N(s.Value)] = (rule.FontStyles & s.Style) != 0;
        v[N(s.UseName)] = (rule.Options & s.Use) != 0;
    }
    v[QStringLiteral("DataField")] = rule.DataField;
    v[QStringLiteral("ReadOnly")] = rule.ReadOnly;
    v[QStringLiteral("UseColor")] = (rule.Options & rsoUseColor) != 0;
    v[QStringLiteral("UseFontColor")] = (rule.Options & rsoUseFontColor) != 0;
    v[QStringLiteral("FilterSource")] = QVariant();
    v[QStringLiteral("FilterStr")] = rule.FilterStr;
    return v;
}

// The reverse of ValuesOf, joining the map with the item's text and check state. FilterSource is
// not read back.
TRecordSetStyle RuleOf(const QListWidgetItem& item) {
    const QVariantMap v = item.data(ValuesRole).toMap();
    TRecordSetStyle rule;
    rule.FilterStr = v.value(QStringLiteral("FilterStr")).toString();
    rule.Name = item.text();
    rule.Active = item.checkState() == Qt::Checked;
    rule.ReadOnly = v.value(QStringLiteral("ReadOnly")).toBool();
    rule.Color = TColor(v.value(QStringLiteral("Color")).toInt());
    rule.FontColor = TColor(v.value(QStringLiteral("FontColor")).toInt());
    rule.FontStyles = 0;
    for (const StyleField& s : StyleFields)
        if (v.value(N(s.Value)).toBool()) rule.FontStyles |= s.Style;
    rule.DataField = v.value(QStringLiteral("DataField")).toString();
    // Both masks start from zero and are rebuilt from the booleans, so no bit of a default rule
    // slips in.
    rule.Options = 0;
    if (v.value(QStringLiteral("UseColor")).toBool()) rule.Options |= rsoUseColor;
    if (v.value(QStringLiteral("UseFontColor")).toBool()) rule.Options |= rsoUseFontColor;
    for (const StyleField& s : StyleFields)
        if (v.value(N(s.UseName)).toBool()) rule.Options |= s.Use;
    return rule;
}

} // namespace

TfrmQzSetupGridColors::TfrmQzSetupGridColors(QWidget* parent) : TForm(parent) {
    setObjectName(QStringLiteral("frmQzSetupGridColors"));
    SetCaption(QStringLiteral("Выделение цветом"));
    SetBorderWidth(3);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lbRules"));
    m_add = new QPushButton(QStringLiteral("Добавить"), this);
    m_delete = new QPushButton(QStringLiteral("Удалить"), this);
    m_up = new QPushButton(QStringLiteral("Выше"), this);
    m_down = new QPushButton(QStringLiteral("Ниже"), this);
    auto* listButtons = new QVBoxLayout;
    for (QPushButton* b : {m_add, m_delete, m_up, m_down})
        listButtons->addWidget(b);
    listButtons->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(m_list, 1);
    top->addLayout(listButtons);

    m_name = new QLineEdit(this);
    m_condition = new QLineEdit(this);
    m_setup = new QPushButton(QStringLiteral("Настройка..."), this);
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Название:"), this), 0, 0);
    fields->addWidget(m_name, 0, 1, 1, 2);
    fields->addWidget(new QLabel(QStringLiteral("Условие:"), this), 1, 0);
    fields->addWidget(m_condition, 1, 1);
    fields->addWidget(m_setup, 1, 2);

    auto* font = new QGroupBox(QStringLiteral(" Шрифт "), this);
    auto* fontLayout = new QHBoxLayout(font);
    for (int i = 0; i < 4; ++i) {
        m_styles[i] = new QCheckBox(QString::fromUtf8(StyleFields[i].Caption), font);
        // The third, partial state means the rule leaves this style as it is.
        m_styles[i]->setTristate(true);
        fontLayout->addWidget(m_styles[i]);
    }
    m_useColor = new QCheckBox(QStringLiteral("Цвет фона:"), this);
    m_color = new QPushButton(this);
    m_useFontColor = new QCheckBox(QStringLiteral("Цвет шрифта:"), this);
    m_fontColor = new QPushButton(this);
    auto* colors = new QHBoxLayout;
    colors->addWidget(m_useColor);
    colors->addWidget(m_color);
    colors->addSpacing(12);
    colors->addWidget(m_useFontColor);
    colors->addWidget(m_fontColor);
    colors->addStretch();

    auto* apply = new QGroupBox(QStringLiteral(" Применить "), this);
    apply->setObjectName(QStringLiteral("rgApply"));
    m_allColumns = new QRadioButton(QStringLiteral("Ко всем колонкам"), apply);
    m_selectedColumns = new QRadioButton(QStringLiteral("К выбранным"), apply);
    m_columns = new QPushButton(QStringLiteral("Выберите колонки..."), apply);
    auto* applyLayout = new QHBoxLayout(apply);
    applyLayout->addWidget(m_allColumns);
    applyLayout->addWidget(m_selectedColumns);
    applyLayout->addWidget(m_columns);
    applyLayout->addStretch();

    m_buttons = new TQzButtonsPanel(this);
    m_buttons->CreateButtons({btOk, btCancel, btApply}, btOk);
    // Item 2 is Apply. Without a modal result it stores the rules and the form stays open.
    m_buttons->Buttons().Items(2)->SetModalResult(mrNone);
    m_buttons->setFixedHeight(36);
    // OK (0) and Apply (2) both store the rules. Cancel (1) does not, but neither does it take
    // back what an earlier Apply stored.
    m_buttons->OnButtonClick = [this](QObject*, int index) {
        if (index == 0 || index == 2) Apply();
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 0);
    layout->addLayout(top, 1);
    layout->addLayout(fields);
    layout->addWidget(font);
    layout->addLayout(colors);
    layout->addWidget(apply);
    layout->addWidget(m_buttons);
    SetClientSize(460, 420);

    // Kept as the last line at all times. It can be clicked but not selected, and RuleCount()
    // leaves it out.
    m_addLine = new QListWidgetItem(RSAddRuleLine, m_list);
    m_addLine->setFlags(Qt::ItemIsEnabled);

    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (item == m_addLine) AddRule();
    });
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { ShowRule(); });
    connect(m_add, &QPushButton::clicked, this, &TfrmQzSetupGridColors::AddRule);
    connect(m_delete, &QPushButton::clicked, this, &TfrmQzSetupGridColors::DeleteRule);
    connect(m_up, &QPushButton::clicked, this, [this] { MoveRule(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { MoveRule(1); });
    // textEdited fires for typing only, so the setText() calls in ShowRule do not write back into
    // the rule.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (QListWidgetItem* item = RuleItem(SelectedRule())) item->setText(text);
    });
    connect(m_condition, &QLineEdit::textEdited, this,
            [this](const QString& text) { SetValue(QStringLiteral("FilterStr"), text); });
    connect(m_setup, &QPushButton::clicked, this, &TfrmQzSetupGridColors::SetupCondition);
    for (int i = 0; i < 4; ++i) {
        // Checked stores value and use as true, unchecked stores false and true, partial stores
        // false for both. ShowRule turns the pairs back into the same three states.
        connect(m_styles[i], &QCheckBox::clicked, this, [this, i] {
            const Qt::CheckState state = m_styles[i]->checkState();
            SetValue(N(StyleFields[i].Value), state == Qt::Checked);
            SetValue(N(StyleFields[i].UseName), state != Qt::PartiallyChecked);
        });
    }
    connect(m_useColor, &QCheckBox::clicked, this, [this](bool on) {
        SetValue(QStringLiteral("UseColor"), on);
        UpdateControlsState();
    });
    connect(m_useFontColor, &QCheckBox::clicked, this, [this](bool on) {
        SetValue(QStringLiteral("UseFontColor"), on);
        UpdateControlsState();
    });
    connect(m_color, &QPushButton::clicked, this, [this] { PickColor(QStringLiteral("Color"), m_color); });
    connect(m_fontColor, &QPushButton::clicked, this,
            [this] { PickColor(QStringLiteral("FontColor"), m_fontColor); });
    // An empty DataField is what makes a rule apply to all columns.
    connect(m_allColumns, &QRadioButton::clicked, this, [this] {
        SetValue(QStringLiteral("DataField"), QString());
        UpdateControlsState();
    });
    // Nothing is stored yet; this only enables the column button. DataField changes once
    // SelectColumns is confirmed.
    connect(m_selectedColumns, &QRadioButton::clicked, this, [this] { UpdateControlsState(); });
    connect(m_columns, &QPushButton::clicked, this, &TfrmQzSetupGridColors::SelectColumns);
    UpdateControlsState();
}

TfrmQzSetupGridColors::~TfrmQzSetupGridColors() = default;

// --- the rule list ---

int TfrmQzSetupGridColors::RuleCount() const {
    // Leaves out the add line: three list lines mean two rules.
    return m_list->count() - 1;
}

int TfrmQzSetupGridColors::SelectedRule() const {
    const int row = m_list->currentRow();
    // Gives -1 both when nothing is current and when the add line is, so callers need a single
    // test.
    return row >= 0 && row < RuleCount() ? row : -1;
}

void TfrmQzSetupGridColors::SelectRule(int index) {
    m_list->setCurrentRow(index >= 0 && index < RuleCount() ? index : -1);
}

QListWidgetItem* TfrmQzSetupGridColors::RuleItem(int index) const {
    return index >= 0 && index < RuleCount() ? m_list->item(index) : nullptr;
}

QVariantMap TfrmQzSetupGridColors::RuleValues(int index) const {
    const QListWidgetItem* item = RuleItem(index);
    return item ? item->data(ValuesRole).toMap() : QVariantMap();
}

void TfrmQzSetupGridColors::SetValue(const QString& name, const QVariant& value) {
    QListWidgetItem* item = RuleItem(SelectedRule());
    // While m_showing is set the controls are being filled from the rule, so a write then would
    // only echo it.
    if (!item || m_showing) return;
    // toMap() returns a copy, so the changed map has to be put back into the item.
    QVariantMap values = item->data(ValuesRole).toMap();
    values[name] = value;
    item->setData(ValuesRole, values);
}

void TfrmQzSetupGridColors::FillListBox(const TGridColors& rules) {
    // takeItem() hands the item to the caller, hence the delete. The loop ends when only the add
    // line is left.
    while (RuleCount() > 0)
        delete m_list->takeItem(0);
    m_list->setCurrentRow(-1);
    for (int i = 0; i < rules.Count(); ++i) {
        const TRecordSetStyle& rule = rules.Rule(i);
        auto* item = new QListWidgetItem(rule.Name);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(rule.Active ? Qt::Checked : Qt::Unchecked);
        item->setData(ValuesRole, ValuesOf(rule));
        // Inserting at RuleCount() puts the item just above the add line: with two rules that is
        // row 2, and the add line moves to row 3.
        m_list->insertItem(RuleCount(), item);
    }
    m_list->setCurrentRow(-1);
    // If the current row was -1 already, no change signal comes, so the controls are reset
    // explicitly.
    ShowRule();
}

void TfrmQzSetupGridColors::SaveGridProperties(TGridColors& rules) const {
    // The set is rebuilt from scratch, which also carries over deletions and the new order.
    rules.Clear();
    for (int i = 0; i < RuleCount(); ++i)
        rules.Add(RuleOf(*m_list->item(i)));
}

void TfrmQzSetupGridColors::AddRule() {
    TRecordSetStyle rule;
    auto* item = new QListWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setData(ValuesRole, ValuesOf(rule));
    m_list->insertItem(RuleCount(), item);
    // The count already includes the new item, so the first rule in an empty list becomes
    // Untitled1.
    item->setText(QStringLiteral("Untitled%1").arg(RuleCount()));
    item->setCheckState(Qt::Checked);
    // Comes after the text is set, because making the item current runs ShowRule, which copies the
    // name into its edit.
    m_list->setCurrentItem(item);
    m_list->setFocus();
}

void TfrmQzSetupGridColors::DeleteRule() {
    const int index = SelectedRule();
    if (index < 0) return;
    delete m_list->takeItem(index);
    // Stays at the same position or falls back to the last rule. Deleting index 2 of three rules
    // selects min(2, 1) = 1; deleting the only one gives -1, which clears the selection.
    SelectRule(std::min(index, RuleCount() - 1));
}

void TfrmQzSetupGridColors::MoveRule(int delta) {
    const int index = SelectedRule();
    const int target = index + delta;
    // The test on index is needed by itself: with nothing selected, -1 + 1 gives target 0, which
    // would look valid. The upper limit keeps rules above the add line.
    if (index < 0 || target < 0 || target >= RuleCount()) return;
    // The item is moved whole, so its name, check state and value map go with it.
    QListWidgetItem* item = m_list->takeItem(index);
    m_list->insertItem(target, item);
    m_list->setCurrentItem(item);
}

// --- the selected rule ---

void TfrmQzSetupGridColors::ShowColor(QPushButton* button, TColor color) {
    const QColor shown = ColorToQColor(color);
    button->setStyleSheet(QStringLiteral("background-color: %1").arg(shown.name()));
    // PickColor starts from this property, so the button keeps the exact TColor and not just the
    // colour in its style sheet.
    button->setProperty("Color", color);
}

void TfrmQzSetupGridColors::ShowRule() {
    m_showing = true;
    const QListWidgetItem* item = RuleItem(SelectedRule());
    // With no rule selected the controls show the values of a default rule and an empty name.
    const QVariantMap v = item ? item->data(ValuesRole).toMap() : ValuesOf(TRecordSetStyle());
    m_name->setText(item ? item->text() : QString());
    m_condition->setText(v.value(QStringLiteral("FilterStr")).toString());
    for (int i = 0; i < 4; ++i) {
        const bool use = v.value(N(StyleFields[i].UseName)).toBool();
        const bool on = v.value(N(StyleFields[i].Value)).toBool();
        // The use flag comes first: when it is false the box is partial, whatever the style value
        // says.
        m_styles[i]->setCheckState(!use ? Qt::PartiallyChecked : on ? Qt::Checked : Qt::Unchecked);
    }
    m_useColor->setChecked(v.value(QStringLiteral("UseColor")).toBool());
    m_useFontColor->setChecked(v.value(QStringLiteral("UseFontColor")).toBool());
    ShowColor(m_color, TColor(v.value(QStringLiteral("Color")).toInt()));
    ShowColor(m_fontColor, TColor(v.value(QStringLiteral("FontColor")).toInt()));
    const bool selected = !v.value(QStringLiteral("DataField")).toString().isEmpty();
    m_selectedColumns->setChecked(selected);
    m_allColumns->setChecked(!selected);
    m_showing = false;
    // Has to follow the filling, since it reads the check boxes and radio buttons just set.
    UpdateControlsState();
}

void TfrmQzSetupGridColors::UpdateControlsState() {
    const int index = SelectedRule();
    // A read-only rule locks its fields and the delete button. It can still be moved, and its
    // check box in the list still works.
    const bool editable = index >= 0 && !RuleValues(index).value(QStringLiteral("ReadOnly")).toBool();
    for (QWidget* w : std::initializer_list<QWidget*>{m_name, m_condition, m_setup, m_styles[0], m_styles[1],
                                                      m_styles[2], m_styles[3], m_useColor, m_useFontColor,
                                                      m_allColumns, m_selectedColumns, m_delete})
        w->setEnabled(editable);
    // The next three need their own switch on as well: columns only for "selected", each colour
    // only when its use box is ticked.
    m_columns->setEnabled(editable && m_selectedColumns->isChecked());
    m_color->setEnabled(editable && m_useColor->isChecked());
    m_fontColor->setEnabled(editable && m_useFontColor->isChecked());
    m_up->setEnabled(index > 0);
    m_down->setEnabled(index >= 0 && index < RuleCount() - 1);
}

void TfrmQzSetupGridColors::PickColor(const QString& name, QPushButton* button) {
    QColor color = ColorToQColor(TColor(button->property("Color").toInt()));
    bool ok = false;
    if (ColorDialogHook) {
        ok = ColorDialogHook(this, color);
    } else {
        color = QColorDialog::getColor(color, this);
        // A cancelled QColorDialog returns an invalid colour, which counts as no choice.
        ok = color.isValid();
    }
    if (!ok) return;
    SetValue(name, QColorToColor(color));
    ShowColor(button, QColorToColor(color));
}

void TfrmQzSetupGridColors::SetupCondition() {
    // The builder starts without the conditions of an earlier run, and its result replaces the
    // whole condition text.
    m_builder.ClearItems();
    if (!ExecuteFilterBuilderDialog(m_builder, QStringLiteral("Условие"), this)) return;
    m_condition->setText(m_builder.FilterText());
    // setText() does not emit textEdited, so the new condition has to be stored by hand.
    SetValue(QStringLiteral("FilterStr"), m_condition->text());
}

void TfrmQzSetupGridColors::SelectColumns() {
    TfrmQzSelectFields picker(this);
    const QString current = RuleValues(SelectedRule()).value(QStringLiteral("DataField")).toString();
    // Only the Execute overload that takes a grid sets m_dataSet. Without a data set the list
    // comes from the filter builder's fields.
    if (auto* ds = static_cast<TDataSet*>(m_dataSet ? m_dataSet->object.load() : nullptr))
        picker.LoadFields(*ds, current);
    else
        picker.LoadPSCFields(m_builder.Fields(), current);
    if (picker.ShowModal() == mrOk) SetValue(QStringLiteral("DataField"), picker.SelectFields());
    // Ticking all columns returns an empty list, the same as "all columns", so the radio button
    // switches back. Cancelling with no columns stored ends here too.
    if (RuleValues(SelectedRule()).value(QStringLiteral("DataField")).toString().isEmpty())
        m_allColumns->setChecked(true);
    UpdateControlsState();
    m_allColumns->parentWidget()->setFocus();
}

void TfrmQzSetupGridColors::Apply() {
    if (!m_rules) return;
    SaveGridProperties(*m_rules);
    // Repaints the grid so its cells pick up the new rules. There is no grid when the form was
    // opened with a field list.
    if (m_grid) m_grid->viewport()->update();
}

int TfrmQzSetupGridColors::RunModal() {
    // Starts on the first rule; with an empty list, index 0 is out of range and nothing is
    // selected.
    SelectRule(0);
    return ShowModal();
}

// Uses the given rules or, when null, the grid's own, and takes the data set from the grid first,
// then from the rules. Without a grid, rules or data set it returns false and shows no form. True
// means OK was pressed, so Apply followed by Cancel returns false although the rules have changed.
bool TfrmQzSetupGridColors::Execute(TQzDBGrid* grid, TGridColors* rules) {
    if (!grid) return false;
    TGridColors* set = rules ? rules : grid->PSCGridColors();
    if (!set) return false;
    TDataSet* ds = grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
    if (!ds) ds = set->DataSet();
    if (!ds) return false;
    TfrmQzSetupGridColors form(grid->window());
    form.m_rules = set;
    form.m_grid = grid;
    form.m_dataSet = ds->Guard();
    // The builder needs the data set and its fields before the form runs, because SetupCondition
    // offers conditions on them.
    form.m_builder.SetDataSet(ds);
    form.m_builder.AddDataSetFields(*ds);
    form.FillListBox(*set);
    return form.RunModal() == mrOk;
}

// For rules without a grid: the given fields serve both the condition builder and the column
// picker.
bool TfrmQzSetupGridColors::Execute(TGridColors* rules, const std::vector<TFilterField>& fields) {
    if (!rules) return false;
    TfrmQzSetupGridColors form;
    form.m_rules = rules;
    // Assigning the whole field after adding it carries over its other members too, such as Use,
    // which LoadPSCFields tests.
    for (const TFilterField& field : fields)
        form.m_builder.AddField(field.FieldName, field.DisplayLabel, field.DataType) = field;
    form.FillListBox(*rules);
    return form.RunModal() == mrOk;
}
