// The browser's find-and-replace form (frmMDReplaceValues.h).

#include "formrun/frmMDReplaceValues.h"

#include "BusyCursor.h"
#include "FormRunLog.h"
#include "formrun/frmMDBrowser.h"

#include <catalog/MDColumns.h>
#include <catalog/MDTrees.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogs.h>
#include <dataclient/QzADOClient.h>
#include <variant/SysUtils.h>
#include <widgets/FilterBox.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The last enumerator is the column count, 2 as it stands, and sizes the table in the constructor,
// so a new column belongs before it.
enum TBufferColumn { bcField, bcValue, BufferColumnCount };

// The pick list's lines "description=value" (a line without "=" is both).
std::vector<std::pair<QString, QString>> PickListEntries(const QString& text) {
    std::vector<std::pair<QString, QString>> entries;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty()) continue;
        // The first "=" splits the line, so "Red=a=b" gives the description "Red" and the value
        // "a=b". Just the ends of the whole line are trimmed: spaces beside the "=" stay in the
        // parts.
        const qsizetype eq = trimmed.indexOf(u'=');
        entries.emplace_back(eq < 0 ? trimmed : trimmed.left(eq), eq < 0 ? trimmed : trimmed.mid(eq + 1));
    }
    return entries;
}

} // namespace

// The order of the last steps matters: the data set list is filled before its signal is connected,
// DataSetChanged then runs once by hand to prepare the conditions, and the browser's kept values
// go in last, because DataSetChanged empties the value table.
TfrmMDReplaceValues::TfrmMDReplaceValues(TfrmMDBrowser& browser)
    : QDialog(&browser), m_browser(browser), m_dataSets(new QComboBox(this)),
      m_filterBox(new TFilterBox(this)), m_pages(new QTabWidget(this)),
      m_buffer(new QTableWidget(0, BufferColumnCount, this)),
      m_addValue(new QPushButton(RSMDReplaceAddValue, this)), m_formulas(new QPlainTextEdit(this)),
      m_selected(new QCheckBox(QStringLiteral("Применить к выделенным записям"), this)),
      m_buttons(new TQzButtonsPanel(this)) {
    setObjectName(QStringLiteral("frmBuffer"));
    setWindowTitle(RSMDReplaceCaption);
    resize(560, 520);
    m_dataSets->setObjectName(QStringLiteral("cmbDataSets"));
    m_filterBox->setObjectName(QStringLiteral("fbxFindAndReplace"));
    m_filterBox->SetEmptyRowText(RSMDReplaceAddCondition);
    m_filterBox->SetBuilder(&m_builder);
    m_pages->setObjectName(QStringLiteral("pgcFindAndReplace"));
    m_buffer->setObjectName(QStringLiteral("mBuffer"));
    m_buffer->setHorizontalHeaderLabels({QStringLiteral("Поле"), QStringLiteral("Значение")});
    m_buffer->horizontalHeader()->setStretchLastSection(true);
    m_buffer->verticalHeader()->setVisible(false);
    m_addValue->setObjectName(QStringLiteral("btnAddValue"));
    m_addValue->setFlat(true);
    m_formulas->setObjectName(QStringLiteral("m1"));
    m_selected->setObjectName(QStringLiteral("cbGrSelected"));
    m_buttons->setObjectName(QStringLiteral("QzButtonsPanel2"));
    m_buttons->CreateButtons({btOk, btCancel, btApply, btHelp}, btOk);
    TQzButtonItem* clear = m_buttons->Buttons().Add();
    clear->SetCaption(QStringLiteral("Очистить"));
    clear->SetLeftAlignment(true);
    // Runs after the extra button is added, so that one is covered too. With the modal results at
    // 0, closing the form is left to ButtonClick, which calls accept or reject itself.
    for (int i = 0; i < m_buttons->Buttons().Count(); ++i)
        m_buttons->Buttons().Items(i)->SetModalResult(0);
    m_buttons->OnButtonClick = [this](QObject*, int index) { ButtonClick(index); };

    auto* valuesPage = new QWidget(m_pages);
    auto* valuesLayout = new QVBoxLayout(valuesPage);
    valuesLayout->addWidget(m_buffer, 1);
    valuesLayout->addWidget(m_addValue);
    m_pages->addTab(valuesPage, QStringLiteral("Значения полей"));
    m_pages->addTab(m_formulas, QStringLiteral("Формулы"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("1. Выберите набор данных:"), this));
    layout->addWidget(m_dataSets);
    layout->addWidget(new QLabel(QStringLiteral("2. Введите условия фильтрации записей:"), this));
    layout->addWidget(m_filterBox, 1);
    layout->addWidget(m_selected);
    layout->addWidget(
        new QLabel(QStringLiteral("3. Укажите необходимые действия для выполнения замены:"), this));
    layout->addWidget(m_pages, 2);
    layout->addWidget(m_buttons);

    TMDBrowserItems& items = browser.Items();
    // Items without a data set and read-only ones are left out, so a combo position is not an item
    // index. The index travels as the entry's data: if item 0 is read-only, the first entry can
    // carry 1, and ChosenItem reads that 1 back.
    for (int i = 0; i < items.Count(); ++i)
        if (TMDBrowserItem* item = items.GetItem(i); item->DataSet() && !item->GetReadOnlyValue())
            m_dataSets->addItem(item->Caption(), i);
    connect(m_dataSets, &QComboBox::currentIndexChanged, this, [this] { DataSetChanged(); });
    connect(m_addValue, &QPushButton::clicked, this, [this] { AddValue(); });
    // The condition box is merely disabled. Its conditions stay in the builder, and
    // DoReplaceValues hands over their text together with the state of this check box.
    connect(m_selected, &QCheckBox::toggled, this, [this](bool on) { m_filterBox->setEnabled(!on); });
    DataSetChanged();
    SetValues(browser.Import().ReplaceValues().Values);
}

// The rows have to be read here, while the table and its cell widgets still exist; child widgets
// are deleted later, by the base class destructor.
TfrmMDReplaceValues::~TfrmMDReplaceValues() {
    // The value list stays with the browser (and its settings file).
    m_browser.Import().ReplaceValues().Values = Values();
    // The filter box is a child widget and outlives the members of this class, the builder among
    // them, so it must let go of the builder first.
    m_filterBox->SetBuilder(nullptr);
}

// Null when the combo has no current entry, which is the case when the browser offers no editable
// data set.
TMDBrowserItem* TfrmMDReplaceValues::ChosenItem() const {
    if (m_dataSets->currentIndex() < 0) return nullptr;
    return m_browser.Items().GetItem(m_dataSets->currentData().toInt());
}

// Null stands for no chosen item as well as for an item without a table node; without a node no
// value rows can be added.
TMDTableNode* TfrmMDReplaceValues::ChosenTableNode() const {
    TMDBrowserItem* item = ChosenItem();
    return item ? item->TableNode() : nullptr;
}

// A null item means the first entry. An item that is not in the list gives -1 and leaves the
// choice as it is. A real change fires DataSetChanged, which drops the conditions, value rows and
// formulas entered so far.
void TfrmMDReplaceValues::ChooseDataSet(TMDBrowserItem* item) {
    const int index = item ? m_dataSets->findData(item->Index()) : 0;
    if (index >= 0 && index != m_dataSets->currentIndex()) m_dataSets->setCurrentIndex(index);
}

// Rebuilds what depends on the chosen data set. A data set that fails to open is reported and the
// form stays usable, but the condition builder then gets no fields.
void TfrmMDReplaceValues::DataSetChanged() {
    TMDBrowserItem* item = ChosenItem();
    TQzADOClientDataSet* dataSet = item ? item->DataSet() : nullptr;
    if (dataSet && !dataSet->Active()) {
        try {
            const TBusyCursor busy;
            dataSet->Open();
        } catch (const Exception& e) {
            ErrorMsg(e.Message());
        }
    }
    m_builder.ClearItems();
    m_builder.ClearFields();
    m_builder.SetDataSet(dataSet);
    if (dataSet && dataSet->Active()) m_builder.AddDataSetFields(*dataSet);
    m_filterBox->Reload();
    // The table rows and m_values are parallel lists, joined by row number, so they are emptied
    // together. The old rows offer columns of the previous table and cannot be kept.
    m_buffer->setRowCount(0);
    m_values.clear();
    m_formulas->clear();
    m_addValue->setEnabled(ChosenTableNode() != nullptr);
}

// Gives "caption=name" strings for the columns that are visible and editable; AddValue shows the
// first part and keeps the second as the entry's data.
QStringList TfrmMDReplaceValues::FieldChoices() const {
    QStringList choices;
    const TMDTableNode* node = ChosenTableNode();
    if (!node) return choices;
    for (int i = 0; i < node->Columns()->Count(); ++i)
        if (const TMDColumnItem* column = node->Columns()->Item(i); !column->Hidden() && column->AllowEdit())
            choices << column->Caption() + u'=' + column->Name();
    return choices;
}

// Appends a row and returns its number, or -1 when the chosen item has no table node. The stored
// value is pushed right after the table row, because the handlers and Values index m_values by
// row.
int TfrmMDReplaceValues::AddValue(const TMDReplaceValue& value) {
    if (!ChosenTableNode()) return -1;
    const int row = m_buffer->rowCount();
    m_buffer->insertRow(row);
    m_values.push_back(value);
    auto* field = new QComboBox(m_buffer);
    field->setObjectName(QStringLiteral("cmbField%1").arg(row));
    // The field cell holds two things: this item with its check mark and, set on top of it below,
    // the combo with the field names.
    auto* check = new QTableWidgetItem;
    check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    check->setCheckState(value.Checked ? Qt::Checked : Qt::Unchecked);
    m_buffer->setItem(row, bcField, check);
    for (const QString& choice : FieldChoices())
        field->addItem(choice.section(u'=', 0, 0), choice.section(u'=', 1));
    // The field name is matched without regard to case. An unknown or empty name gives -1, so the
    // combo shows no choice and SetValueEditor falls back to a plain input line.
    field->setCurrentIndex(field->findData(value.Field, Qt::UserRole, Qt::MatchFixedString));
    m_buffer->setCellWidget(row, bcField, field);
    SetValueEditor(row, field->currentData().toString());
    if (QWidget* editor = m_buffer->cellWidget(row, bcValue)) {
        // A stored value that is no longer in the pick list gives -1, which max turns into 0, the
        // first entry.
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            combo->setCurrentIndex(std::max(0, combo->findData(value.Value)));
        else if (auto* line = editor->findChild<QLineEdit*>())
            line->setText(value.FromDictionary ? value.DisplayText : value.Value);
        else if (auto* date = qobject_cast<QDateEdit*>(editor))
            date->setDate(QDate::fromString(value.Value, Qt::ISODate));
    }
    // Connected after the stored field and value are in place; earlier, the first setCurrentIndex
    // would have wiped the value. The row is looked up by its combo when the signal comes, not
    // captured as a number.
    connect(field, &QComboBox::currentIndexChanged, this, [this, field] {
        for (int r = 0; r < m_buffer->rowCount(); ++r)
            if (m_buffer->cellWidget(r, bcField) == field) {
                // A new field starts with an empty, typed value.
                m_values[size_t(r)] = TMDReplaceValue{};
                SetValueEditor(r, field->currentData().toString());
            }
    });
    return row;
}

// Creates the editor that suits the column's edit control and puts it in the value cell;
// setCellWidget deletes the editor that was there. Without a column, for example when no field is
// chosen, the row gets a plain input line.
void TfrmMDReplaceValues::SetValueEditor(int row, const QString& fieldName) {
    const TMDTableNode* node = ChosenTableNode();
    TMDColumnItem* column = node && !fieldName.isEmpty() ? node->Columns()->ItemByName(fieldName) : nullptr;
    QWidget* editor = nullptr;
    switch (column ? column->EditControl() : ectInput) {
    case ectPickList: {
        auto* combo = new QComboBox(m_buffer);
        if (TMDBrowserItems* items = &m_browser.Items())
            for (const auto& [description, value] : PickListEntries(items->GetColPickList(column)))
                combo->addItem(description, value);
        editor = combo;
        break;
    }
    case ectCalendar: {
        auto* date = new QDateEdit(QDate::currentDate(), m_buffer);
        date->setCalendarPopup(true);
        editor = date;
        break;
    }
    default: {
        // The line sits in a wrapper widget so that a button can stand beside it. Other methods
        // therefore reach it with findChild, not by casting the cell widget.
        editor = new QWidget(m_buffer);
        auto* box = new QHBoxLayout(editor);
        box->setContentsMargins(0, 0, 0, 0);
        auto* line = new QLineEdit(editor);
        box->addWidget(line);
        if (column && column->EditControl() == ectCalculator) {
            // Numbers as the fields read them: with the decimal separator of the format settings,
            // whatever the program's locale.
            auto* numbers = new QDoubleValidator(line);
            numbers->setLocale(FormatSettings().DecimalSeparator == QLatin1Char(',') ? QLocale(QLocale::Russian)
                                                                                     : QLocale::c());
            line->setValidator(numbers);
        }
        if (column && column->EditControl() == ectDictList) {
            auto* pick = new QToolButton(editor);
            pick->setText(QStringLiteral("..."));
            pick->setObjectName(QStringLiteral("btnPick"));
            box->addWidget(pick);
            connect(pick, &QToolButton::clicked, this, [this, editor] {
                for (int r = 0; r < m_buffer->rowCount(); ++r)
                    if (m_buffer->cellWidget(r, bcValue) == editor) PickValue(r);
            });
        }
        // A typed value is no dictionary pick any more.
        connect(line, &QLineEdit::textEdited, this, [this, editor] {
            for (int r = 0; r < m_buffer->rowCount(); ++r)
                if (m_buffer->cellWidget(r, bcValue) == editor) m_values[size_t(r)].FromDictionary = false;
        });
        break;
    }
    }
    m_buffer->setCellWidget(row, bcValue, editor);
}

// Asks the browser for a dictionary record and stores it in the row. The value stays in m_values
// while the line shows the display text, for example "15" kept and "Main store" shown.
void TfrmMDReplaceValues::PickValue(int row) {
    TMDBrowserItem* item = ChosenItem();
    const TMDTableNode* node = ChosenTableNode();
    auto* field = qobject_cast<QComboBox*>(m_buffer->cellWidget(row, bcField));
    if (!item || !node || !field) return;
    TMDColumnItem* column = node->Columns()->ItemByName(field->currentData().toString());
    if (!column || column->EditControl() != ectDictList) return;
    // Works on a copy, so a cancelled pick or one with an empty value leaves the row unchanged.
    TMDReplaceValue value = m_values[size_t(row)];
    if (!m_browser.Import().PickReplaceDictionaryValue(*item, *column, value) || value.Value.isEmpty())
        return;
    value.FromDictionary = true;
    m_values[size_t(row)] = value;
    if (auto* line = m_buffer->cellWidget(row, bcValue)->findChild<QLineEdit*>())
        line->setText(value.DisplayText);
}

// Builds the list from the stored values overlaid with what the widgets show now. Starting from
// m_values carries over the dictionary mark and the picked value, which no widget holds.
std::vector<TMDReplaceValue> TfrmMDReplaceValues::Values() const {
    std::vector<TMDReplaceValue> values;
    for (int row = 0; row < m_buffer->rowCount(); ++row) {
        TMDReplaceValue value = m_values[size_t(row)];
        value.Checked = m_buffer->item(row, bcField)->checkState() == Qt::Checked;
        auto* field = qobject_cast<QComboBox*>(m_buffer->cellWidget(row, bcField));
        value.Field = field ? field->currentData().toString() : QString();
        QWidget* editor = m_buffer->cellWidget(row, bcValue);
        // The date editor is tested before the search for a line, because a QDateEdit has a line
        // edit of its own inside. A dictionary row is skipped in the last branch: its line shows
        // the display text, which must not replace the value.
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            value.Value = combo->currentData().toString();
            value.DisplayText = combo->currentText();
        } else if (auto* date = qobject_cast<QDateEdit*>(editor)) {
            value.Value = date->date().toString(Qt::ISODate);
        } else if (auto* line = editor ? editor->findChild<QLineEdit*>() : nullptr;
                   line && !value.FromDictionary) {
            value.Value = line->text();
        }
        values.push_back(value);
    }
    return values;
}

// Replaces the rows instead of adding to them. Without a table node AddValue refuses every value
// and the table stays empty.
void TfrmMDReplaceValues::SetValues(const std::vector<TMDReplaceValue>& values) {
    m_buffer->setRowCount(0);
    m_values.clear();
    for (const TMDReplaceValue& value : values)
        AddValue(value);
}

// OK and Apply run the same replacement; OK closes the form afterwards whatever the result, Apply
// keeps it open.
void TfrmMDReplaceValues::ButtonClick(int index) {
    switch (index) {
    case rbOk:
        DoReplaceValues();
        accept();
        break;
    case rbCancel:
        reject();
        break;
    case rbApply:
        DoReplaceValues();
        break;
    case rbClear:
        ClearAll();
        break;
    default:
        break;
    }
}

// Returns true when the browser reports the replacement as done. No data set, nothing to replace,
// an abort and an error all give false.
bool TfrmMDReplaceValues::DoReplaceValues() {
    TMDBrowserItem* item = ChosenItem();
    TMDReplaceValues& buffer = m_browser.Import().ReplaceValues();
    // The input goes into the browser's shared buffer before the emptiness test, since the test
    // and the replacement both work on that buffer. An empty formula editor still gives a list of
    // one empty line.
    buffer.Values = Values();
    buffer.Formulas = m_formulas->toPlainText().split(u'\n');
    if (!item || buffer.IsEmpty()) return false;
    bool done = false;
    try {
        done = m_browser.Import().ReplaceItemValues(*item, afmFromBuffer, RSMDReplaceProgress,
                                                    m_builder.FilterText(), m_selected->isChecked());
    } catch (const EAbort&) {
        // An abort ends quietly; other exceptions are logged and shown.
        return false;
    } catch (const Exception& e) {
        qCWarning(lcFormRun) << "replace in" << item->Caption() << "failed:" << e.Message();
        ErrorMsg(e.Message());
        return false;
    }
    // Cleared on success alone, so after a failure the input is still there for another try with
    // Apply.
    if (done) ClearAll();
    return done;
}

// Removes the conditions but keeps the builder's fields and the chosen data set, so new input can
// start at once; DataSetChanged, by contrast, rebuilds the fields too.
void TfrmMDReplaceValues::ClearAll() {
    m_builder.ClearItems();
    m_filterBox->Reload();
    m_buffer->setRowCount(0);
    m_values.clear();
    m_formulas->clear();
}
