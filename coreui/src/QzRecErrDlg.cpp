/*
 * Shows a record whose update failed and lets the user choose how to settle it, typing corrected
 * values if needed. Initialize copies the data fields' values into m_entries as text and decides
 * which columns exist. DisplayFieldValues then refills the table from those entries when the
 * dialog is shown, an action is picked or a switch is toggled. A user's edit goes from the cell
 * into its entry, and reaches the field only when CheckCorrect runs after the dialog closes.
 * m_filling tells the code's own cell writes from the user's. The entries point at the data set's
 * fields, so the data set must outlive their use.
 */
#include "coreui/QzRecErrDlg.h"

#include "coreui/ModalResults.h"
#include "coreui/QzDialogs.h"

#include <dataset/DataSet.h>
#include <dataset/Fields.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>

namespace {

const QString SNoRecords = QStringLiteral("<Нет записей>");

bool IsRawDataType(TFieldType type) {
    switch (type) {
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
    case TFieldType::ftBlob:
    case TFieldType::ftGraphic:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftParadoxOle:
    case TFieldType::ftDBaseOle:
    case TFieldType::ftTypedBinary:
    case TFieldType::ftCursor:
        return true;
    default:
        return false;
    }
}

// The value a corrected text stands for: an empty text clears a field that does not hold text.
Variant CorrectionValue(const TField* field, const QString& text) {
    if (text.isEmpty() && !IsTextFieldType(field->DataType())) return Variant::Null();
    // The result is still a string, even for a number field: "12" goes on as text for the field to
    // convert. An empty text in a text field stays an empty string, not Null.
    return Variant(text);
}

} // namespace

// The test for an empty value comes first, so a binary field without a value gives SNoValue rather
// than SBinary. DisplayFieldValues compares the stored texts with SNoValue, which makes it a
// marker as well as a caption.
QString ReconcileValueText(const TField* field, const Variant& value) {
    if (value.IsEmpty()) return SNoValue;
    if (IsRawDataType(field->DataType())) return SBinary;
    try {
        return VarToStr(value);
    } catch (const Exception& e) {
        // The error text takes the value's place, so one field that cannot be converted does not
        // keep the others from being shown.
        return e.Message();
    }
}

TQzReconcileErrorDlg::TQzReconcileErrorDlg(QWidget* owner) : TQzDialog(owner) {
    ButtonsPanel()->SetButtonTop(-1);
    SetLeftWidth(35);
    Image()->move(3, 5);
    laText()->hide();

    QWidget* client = paClient();
    m_label1 = new QLabel(QStringLiteral("Тип корректировки:"), client);
    m_updateType = new QLabel(client);
    QFont bold = m_updateType->font();
    bold.setBold(true);
    m_updateType->setFont(bold);
    m_label3 = new QLabel(QStringLiteral("Сообщение об ошибке:"), client);

    m_errorMsg = new QPlainTextEdit(client);
    m_errorMsg->setReadOnly(true);
    // Tab passes over the message, but a click still focuses it so that its text can be selected
    // and copied.
    m_errorMsg->setFocusPolicy(Qt::ClickFocus);
    QPalette face = m_errorMsg->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    m_errorMsg->setPalette(face);
    m_label3->setBuddy(m_errorMsg);

    m_actionGroup = new QGroupBox(QStringLiteral("Урегулирование"), client);
    m_actionGroup->setMinimumWidth(151);
    // The group box takes ownership of this layout. InitReconcileActions reaches it through
    // layout(), so it has to exist before the first radio button is added.
    new QVBoxLayout(m_actionGroup);
    m_actions = new QButtonGroup(this);
    m_actions->setExclusive(true);

    m_updateData = new QTableWidget(client);
    m_updateData->verticalHeader()->hide();
    m_updateData->verticalHeader()->setMinimumSectionSize(1);
    m_updateData->verticalHeader()->setDefaultSectionSize(19);
    m_updateData->horizontalHeader()->setDefaultSectionSize(100);
    m_updateData->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_updateData->setShowGrid(true);
    m_updateData->setSelectionMode(QAbstractItemView::SingleSelection);
    m_updateData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SetColCount(4);
    SetRowCount(2);

    m_conflictsOnly = new QCheckBox(QStringLiteral("Показывать только конфликтные поля"), client);
    m_changedOnly = new QCheckBox(QStringLiteral("Показывать только изменяемые поля"), client);

    // The error on the left with the ways to settle it beside it, the record's values below, and
    // the switches of what the values show under them.
    auto* grid = new QGridLayout(client);
    grid->setContentsMargins(3, 5, 3, 3);
    auto* kind = new QHBoxLayout;
    kind->addWidget(m_label1);
    kind->addWidget(m_updateType, 1);
    grid->addLayout(kind, 0, 0);
    grid->addWidget(m_label3, 1, 0);
    grid->addWidget(m_errorMsg, 2, 0);
    // The group spans the three rows of the left column, so its buttons stand beside the type, the
    // caption and the message.
    grid->addWidget(m_actionGroup, 0, 1, 3, 1);
    grid->addWidget(m_updateData, 3, 0, 1, 2);
    auto* switches = new QHBoxLayout;
    switches->addWidget(m_conflictsOnly);
    switches->addWidget(m_changedOnly);
    switches->addStretch();
    grid->addLayout(switches, 4, 0, 1, 2);
    grid->setRowStretch(2, 1);
    grid->setRowStretch(3, 2);
    grid->setColumnStretch(0, 1);

    // The box starts at its usual size, larger where its contents need it, and may grow.
    const QSize content = grid->sizeHint();
    const int panelHeight = ButtonsPanel()->sizeHint().height();
    ButtonsPanel()->setFixedHeight(panelHeight);
    // The larger size wins in each direction. With a left width of 35, contents 400 wide need 435
    // and the box stays at 554, while contents 600 wide make it 635.
    const QSize client0(std::max(554, LeftWidth() + content.width()),
                        std::max(317, content.height() + panelHeight));
    const QSize frame = client0 + QSize(2 * BorderWidth(), 2 * BorderWidth());
    setMinimumSize(frame);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(frame);

    // An exclusive group reports a change twice, for the button going off and for the one coming
    // on. Reacting only to the second fills the table once, with the new action already in force.
    connect(m_actions, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) DisplayFieldValues(m_actionGroup);
    });
    connect(m_conflictsOnly, &QCheckBox::toggled, this, [this] { DisplayFieldValues(m_conflictsOnly); });
    connect(m_changedOnly, &QCheckBox::toggled, this, [this] { DisplayFieldValues(m_changedOnly); });
    // Qt counts data rows from 0, while this class counts the header as row 0, hence the shift by
    // one. No current cell arrives as -1 and becomes 0, which UpdateDataSelectCell refuses to
    // edit.
    connect(m_updateData, &QTableWidget::currentCellChanged, this,
            [this](int row, int col) { UpdateDataSelectCell(col, row + 1); });
    // This signal also fires for text set by code, which is why the table is filled under
    // m_filling.
    connect(m_updateData, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* item) { UpdateDataSetEditText(item); });

    // Nothing here can be used until Initialize has received a data set and enables the same four
    // controls.
    for (QWidget* control : {static_cast<QWidget*>(m_updateData), static_cast<QWidget*>(m_actionGroup),
                             static_cast<QWidget*>(m_conflictsOnly), static_cast<QWidget*>(m_changedOnly)})
        control->setEnabled(false);
}

TQzReconcileErrorDlg::~TQzReconcileErrorDlg() = default;

// A null data set only stores the arguments and leaves the controls as they are. Otherwise
// InitDataFields has to run first, because it sets m_curColumn, on which both the conflict switch
// and the list of actions depend.
void TQzReconcileErrorDlg::Initialize(TDataSet* dataSet, TUpdateKind updateKind,
                                      EReconcileError* reconcileError) {
    m_dataSet = dataSet;
    m_updateKind = updateKind;
    m_reconcileError = reconcileError;
    if (!dataSet) return;
    m_entries.clear();
    InitDataFields();
    SetCaption(QStringLiteral("Ошибка обновления - %1").arg(dataSet->Name()));
    m_updateType->setText(UpdateKindStr[std::size_t(updateKind)]);
    m_updateType->adjustSize();
    QString message;
    if (reconcileError) {
        message = reconcileError->Message();
        if (!reconcileError->Context().isEmpty()) message += QLatin1Char('\n') + reconcileError->Context();
    }
    m_errorMsg->setPlainText(message);
    // Without a conflict column the current values are all SNoValue, and a ticked switch would
    // then hide the whole record.
    m_conflictsOnly->setChecked(m_curColumn != 0);
    InitReconcileActions();
    // The height of a line of text ("SWgjp": capitals and descenders) and a margin.
    m_updateData->verticalHeader()->setDefaultSectionSize(QFontMetrics(m_updateData->font()).height() + 7);
    for (QWidget* control : {static_cast<QWidget*>(m_updateData), static_cast<QWidget*>(m_actionGroup),
                             static_cast<QWidget*>(m_conflictsOnly), static_cast<QWidget*>(m_changedOnly)})
        control->setEnabled(true);
}

void TQzReconcileErrorDlg::InitDataFields() {
    bool hasCurValues = false;
    for (int i = 0; i < m_dataSet->FieldCount(); ++i) {
        TField* field = m_dataSet->Fields(i);
        // Only fields of the fkData kind are taken; the rest get no entry and so no row.
        if (field->FieldKind() != TFieldKind::fkData) continue;
        TReconcileFieldEntry entry;
        entry.Field = field;
        // A delete has no new value and an insert no old one. The entry's text stays at its
        // initial state there, and InitUpdateData gives it no column.
        if (m_updateKind != TUpdateKind::ukDelete)
            entry.NewValue = ReconcileValueText(field, field->NewValue());
        const Variant cur = field->CurValue();
        entry.CurValue = ReconcileValueText(field, cur);
        // One field with a current value is enough to bring in the conflict column for the whole
        // table.
        hasCurValues = hasCurValues || !cur.IsEmpty();
        if (m_updateKind != TUpdateKind::ukInsert)
            entry.OldValue = ReconcileValueText(field, field->OldValue());
        m_entries.push_back(std::move(entry));
    }
    InitUpdateData(hasCurValues);
}

// Hands out the columns from left to right after the field name. Column 0 is always the name, so 0
// in m_newColumn, m_curColumn or m_oldColumn means that there is no such column. A modify with
// current values gets new 1, current 2, old 3 and four columns in all; a delete without them gets
// old 1 and two columns.
void TQzReconcileErrorDlg::InitUpdateData(bool hasCurValues) {
    // The widest layout is made first because a header can only be set on a column that exists.
    // The surplus is cut off at the end.
    SetColCount(4);
    m_newColumn = m_curColumn = m_oldColumn = 0;
    SetCell(0, 0, QStringLiteral("Имя поля"));
    const QString original = QStringLiteral("Оригинальное значение");
    int col = 1;
    if (m_updateKind == TUpdateKind::ukDelete) {
        m_oldColumn = col;
        SetCell(col, 0, original);
    } else {
        m_newColumn = col;
        SetCell(col, 0, UpdateKindStr[std::size_t(m_updateKind)] + QStringLiteral(" Значение"));
    }
    if (hasCurValues) {
        m_curColumn = ++col;
        SetCell(col, 0, QStringLiteral("Конфликтное значение"));
    }
    if (m_updateKind == TUpdateKind::ukModify) {
        m_oldColumn = ++col;
        SetCell(col, 0, original);
    }
    SetColCount(col + 1);
}

void TQzReconcileErrorDlg::InitReconcileActions() {
    std::vector<TReconcileAction> actions = {TReconcileAction::raSkip, TReconcileAction::raCancel,
                                             TReconcileAction::raCorrect};
    // Refreshing and merging need current values to work with, so they are offered only when the
    // conflict column exists.
    if (m_curColumn != 0) {
        actions.push_back(TReconcileAction::raRefresh);
        actions.push_back(TReconcileAction::raMerge);
    }
    // buttons() returns a copy of the list, so removing buttons inside the loop does not disturb
    // it. Deleting a button also takes it out of the layout.
    for (QAbstractButton* button : m_actions->buttons()) {
        m_actions->removeButton(button);
        delete button;
    }
    for (TReconcileAction action : actions) {
        auto* item = new QRadioButton(ActionStr[std::size_t(action)], m_actionGroup);
        m_actionGroup->layout()->addWidget(item);
        // The action's own number serves as the button id, which lets GetReconcileAction cast the
        // checked id straight back.
        m_actions->addButton(item, int(action));
    }
    m_actions->buttons().constFirst()->setChecked(true);
}

void TQzReconcileErrorDlg::DisplayFieldValues(QObject*) {
    // While the dialog is hidden nothing is filled; showEvent does it once the table has a real
    // width to share out.
    if (!isVisible()) return;
    const TReconcileAction a = GetReconcileAction();
    const bool conflictsOnly = m_conflictsOnly->isChecked();
    const bool changedOnly = m_changedOnly->isChecked();
    m_filling = true;
    // Dropping the rows first also drops their items, so no entry number from the last filling
    // survives. The placeholder then sits in row 1, where the first entry that passes the switches
    // overwrites it; if none passes, it stays.
    m_updateData->setRowCount(0);
    SetRowCount(2);
    SetCell(0, 1, SNoRecords);
    int row = 1;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const TReconcileFieldEntry& entry = m_entries[i];
        if ((conflictsOnly && entry.CurValue == SNoValue) || (changedOnly && entry.NewValue == SNoValue))
            continue;
        SetRowCount(row + 1);
        SetCell(0, row, entry.Field->DisplayName());
        if (m_newColumn != 0) {
            QString shown;
            // Earlier corrections come back when the user returns to raCorrect, since they live in
            // the entry and not in the cell. Cancel and refresh show no new value, and the other
            // actions show the one first read.
            if (a == TReconcileAction::raCorrect)
                shown = entry.Edited ? entry.EditValue : entry.NewValue;
            else if (a == TReconcileAction::raCancel || a == TReconcileAction::raRefresh)
                shown = SNoValue;
            else
                shown = entry.NewValue;
            SetCell(m_newColumn, row, shown);
            // Hidden entries make row and entry numbers differ, so the cell carries its entry's
            // number plus one. If entry 0 is filtered out, the first row shows entry 1 and stores
            // 2. A cell without data reads as 0, meaning no entry.
            m_updateData->item(row - 1, m_newColumn)->setData(Qt::UserRole, qulonglong(i + 1));
        }
        if (m_curColumn != 0) SetCell(m_curColumn, row, entry.CurValue);
        if (m_oldColumn != 0) {
            // Under merge and refresh the current value, where there is one, appears in place of
            // the original.
            const bool server = (a == TReconcileAction::raMerge || a == TReconcileAction::raRefresh) &&
                                entry.CurValue != SNoValue;
            SetCell(m_oldColumn, row, server ? entry.CurValue : entry.OldValue);
        }
        ++row;
    }
    m_filling = false;
    m_updateData->setCurrentCell(0, 1);
    AdjustColumnWidths();
    // The chosen action decides whether the cell may be edited, so the triggers are set here
    // whether or not setCurrentCell reported a change.
    UpdateDataSelectCell(m_updateData->currentColumn(), m_updateData->currentRow() + 1);
}

// The name column keeps its width and the others share the rest equally. With a viewport of 550, a
// name column of 100 and four columns, (550 - 100) / 3 gives 150, and each is set to 149. The
// early return keeps the divisor above zero.
void TQzReconcileErrorDlg::AdjustColumnWidths() {
    const int count = m_updateData->columnCount();
    if (count < 2) return;
    const int w = (m_updateData->viewport()->width() - m_updateData->columnWidth(0)) / (count - 1);
    for (int col = 1; col < count; ++col)
        m_updateData->setColumnWidth(col, w - 1);
}

TReconcileAction TQzReconcileErrorDlg::GetReconcileAction() const {
    const int id = m_actions->checkedId();
    // checkedId gives -1 when no button is checked, as before the actions have been set up.
    return id < 0 ? TReconcileAction::raSkip : TReconcileAction(id);
}

std::vector<TReconcileAction> TQzReconcileErrorDlg::ReconcileActions() const {
    std::vector<TReconcileAction> actions;
    for (QAbstractButton* button : m_actions->buttons())
        actions.push_back(TReconcileAction(m_actions->id(button)));
    return actions;
}

// Corrections stay in the entries when the user moves on to another action, so this test keeps
// them from being written unless raCorrect is the final choice.
void TQzReconcileErrorDlg::CheckCorrect() {
    if (GetReconcileAction() == TReconcileAction::raCorrect) SetFieldValues(m_dataSet);
}

void TQzReconcileErrorDlg::SetFieldValues(TDataSet* dataSet) {
    if (!dataSet) return;
    // Fields the user did not touch are not assigned, so their new values remain as they were.
    for (const TReconcileFieldEntry& entry : m_entries)
        if (entry.Edited) entry.Field->SetNewValue(CorrectionValue(entry.Field, entry.EditValue));
}

int TQzReconcileErrorDlg::ColCount() const {
    return m_updateData->columnCount();
}

int TQzReconcileErrorDlg::RowCount() const {
    return m_updateData->rowCount() + 1;
}

QString TQzReconcileErrorDlg::Cells(int col, int row) const {
    const QTableWidgetItem* item =
        row == 0 ? m_updateData->horizontalHeaderItem(col) : m_updateData->item(row - 1, col);
    // A cell that was never filled has no item and reads as an empty string.
    return item ? item->text() : QString();
}

void TQzReconcileErrorDlg::showEvent(QShowEvent* event) {
    TQzDialog::showEvent(event);
    DisplayFieldValues(this);
}

// Edit triggers belong to the table as a whole, so they are switched each time the current cell
// moves. Editing opens only in the new value column, and only under raCorrect.
void TQzReconcileErrorDlg::UpdateDataSelectCell(int col, int row) {
    const bool editing = row > 0 && m_newColumn != 0 && col == m_newColumn &&
                         GetReconcileAction() == TReconcileAction::raCorrect;
    m_updateData->setEditTriggers(editing
                                      ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                            QAbstractItemView::AnyKeyPressed
                                      : QAbstractItemView::NoEditTriggers);
}

void TQzReconcileErrorDlg::UpdateDataSetEditText(QTableWidgetItem* item) {
    if (m_filling) return;
    const qulonglong index = item->data(Qt::UserRole).toULongLong();
    // Zero marks a cell not tied to an entry, such as one in the placeholder row.
    if (index == 0 || index > m_entries.size()) return;
    TReconcileFieldEntry& entry = m_entries[index - 1];
    const QString text = item->text();
    try {
        const Variant value = CorrectionValue(entry.Field, text);
        // The converted result is not kept; the call is made for the exception it may throw on
        // unfit text. A Null, which clears the field, skips this check.
        if (!value.IsNull()) entry.Field->ConvertValue(value);
    } catch (const Exception& e) {
        // The cell goes back to the last accepted text. Without the flag, setText would raise
        // itemChanged and enter this method again.
        m_filling = true;
        item->setText(entry.Edited ? entry.EditValue : entry.NewValue);
        m_filling = false;
        ::ErrorMsg(e.Message());
        return;
    }
    entry.EditValue = text;
    entry.Edited = true;
}

// Row 0 is the header and row 1 the table's first row. An existing item is reused, which keeps its
// flags and its stored entry number.
void TQzReconcileErrorDlg::SetCell(int col, int row, const QString& text) {
    if (row == 0) {
        if (QTableWidgetItem* item = m_updateData->horizontalHeaderItem(col))
            item->setText(text);
        else
            m_updateData->setHorizontalHeaderItem(col, new QTableWidgetItem(text));
        return;
    }
    if (QTableWidgetItem* item = m_updateData->item(row - 1, col)) {
        item->setText(text);
        return;
    }
    auto* item = new QTableWidgetItem(text);
    if (col == 0) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    m_updateData->setItem(row - 1, col, item);
}

void TQzReconcileErrorDlg::SetColCount(int count) {
    m_updateData->setColumnCount(count);
}

// The count includes the header, so SetRowCount(2) leaves one data row.
void TQzReconcileErrorDlg::SetRowCount(int count) {
    m_updateData->setRowCount(count - 1);
}

// Closing the dialog in any way but OK gives raAbort and writes nothing to the fields. The action
// and the corrections are taken while form still owns the dialog.
TReconcileAction HandleReconcileError(TDataSet* dataSet, TUpdateKind updateKind,
                                      EReconcileError* reconcileError) {
    std::unique_ptr<TQzBaseDialog> form(QzCreateDialogForm<TQzReconcileErrorDlg>(nullptr));
    auto* dialog = static_cast<TQzReconcileErrorDlg*>(form.get());
    dialog->Initialize(dataSet, updateKind, reconcileError);
    if (dialog->ShowModal() != mrOk) return TReconcileAction::raAbort;
    const TReconcileAction action = dialog->GetReconcileAction();
    dialog->CheckCorrect();
    return action;
}
