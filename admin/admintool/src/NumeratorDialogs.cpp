/*
 * Builds the two modal entry forms, for counters and for number series, and moves values in and
 * out of them. ShowCounterDialog and ShowNumeratorDialog fill a dialog with Read, run it, and call
 * Write only after acceptance, so a cancel leaves the caller's structure untouched. Both
 * constructors pass their form to FinishEntryDialog, which adds the buttons and ties OK to the
 * code field. Nothing is stored here: the edited values go back to the caller.
 */
#include "NumeratorDialogs.h"

#include "fmProfileEdit.h"

#include <coreui/Forms.h>
#include <srvcore/CounterRules.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Counter types run from 0 to CounterKinds - 1, and the type box gets one entry for each.
constexpr int CounterKinds = 3;
constexpr int MaxIncrement = 10000;

// OK, Отмена and Справка under `form`; OK enabled while `code` is not empty.
QPushButton* FinishEntryDialog(QDialog& dialog, QFormLayout* form, QLineEdit* code) {
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    // Help is wired through the button's own click and does not close the dialog; both forms ask
    // for context 0.
    QPushButton* help = buttons->addButton(QStringLiteral("Справка"), QDialogButtonBox::HelpRole);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(help, &QPushButton::clicked, &dialog, [] { ShowServerHelp(0); });
    const auto codeChanged = [ok, code] { ok->setEnabled(!code->text().isEmpty()); };
    QObject::connect(code, &QLineEdit::textChanged, &dialog, codeChanged);
    // Setting an empty code into an empty field emits no textChanged, so this first call is what
    // leaves OK disabled for a new entry. When Read puts in an existing code, the signal enables
    // it.
    codeChanged();
    return ok;
}

// The limit holds for setText as well as for typing: Qt cuts a longer text to CounterCodeSize
// characters when Read fills the field.
QLineEdit* CodeEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(CounterCodeSize);
    return edit;
}

} // namespace

// The fields are created in the order the class declares them, and Qt's default Tab order follows
// creation. Reordering the declarations would therefore change how Tab moves through the form,
// even with the rows below left alone.
TsfmCounterEntry::TsfmCounterEntry(QWidget* parent)
    : QDialog(parent), edCode(CodeEdit(this)), cbType(new QComboBox(this)), edName(new QLineEdit(this)),
      edInitialValue(new QLineEdit(this)), seIncrement(new QSpinBox(this)), edCurrentValue(new QLineEdit(this)),
      edResetCondition(new QLineEdit(this)), cbSystem(new QCheckBox(QStringLiteral("Системный"), this)) {
    setObjectName(QStringLiteral("sfmCounter"));
    setWindowTitle(QStringLiteral("Счетчик"));
    // The type number is kept as item data, so Read and Write go by the number and not by the
    // position in the list.
    for (int kind = 0; kind < CounterKinds; ++kind)
        cbType->addItem(CounterTypeEditorText(kind), kind);
    seIncrement->setRange(1, MaxIncrement);
    // Hidden, but still in use: Read stores the flag in it and Write takes it back, so editing an
    // entry keeps its System value.
    cbSystem->setVisible(false);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Код:"), edCode);
    form->addRow(QStringLiteral("Тип:"), cbType);
    form->addRow(QStringLiteral("Наименование:"), edName);
    form->addRow(QStringLiteral("Начальное значение:"), edInitialValue);
    form->addRow(QStringLiteral("Инкремент:"), seIncrement);
    form->addRow(QStringLiteral("текущее значение:"), edCurrentValue);
    form->addRow(QStringLiteral("Условия сброса:"), edResetCondition);
    form->addRow(cbSystem);
    btOk = FinishEntryDialog(*this, form, edCode);
}

void TsfmCounterEntry::Read(const TCounterValues& values) {
    edCode->setText(values.Code);
    // findData gives -1 for a type not in the list, and max turns that into 0. A type of 7 would
    // thus be shown as the first kind and come back as 0 on OK.
    cbType->setCurrentIndex(std::max(0, cbType->findData(values.Type)));
    edName->setText(values.Name);
    edInitialValue->setText(values.InitialValue);
    // The spin box clamps to its range: 0 becomes 1 and 20000 becomes 10000, and Write then
    // returns the clamped number.
    seIncrement->setValue(values.Increment);
    edCurrentValue->setText(values.CurrentValue);
    edResetCondition->setText(values.ResetCondition);
    cbSystem->setChecked(values.System);
}

// Replaces each field of the structure, so nothing of its former content remains; call it only for
// an accepted dialog.
void TsfmCounterEntry::Write(TCounterValues& values) const {
    values.Code = edCode->text();
    values.Type = cbType->currentData().toInt();
    values.Name = edName->text();
    values.InitialValue = edInitialValue->text();
    values.Increment = seIncrement->value();
    values.CurrentValue = edCurrentValue->text();
    values.ResetCondition = edResetCondition->text();
    values.System = cbSystem->isChecked();
}

TsfmNumeratorEntry::TsfmNumeratorEntry(QWidget* parent)
    : QDialog(parent), edCode(CodeEdit(this)), edName(new QLineEdit(this)), edFormat(new QLineEdit(this)),
      cbSystem(new QCheckBox(QStringLiteral("Системный"), this)) {
    setObjectName(QStringLiteral("sfmNumerator"));
    setWindowTitle(QStringLiteral("Серия номеров"));
    // As in the counter form, the hidden box only carries the System flag from Read to Write.
    cbSystem->setVisible(false);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Код:"), edCode);
    form->addRow(QStringLiteral("Наименование:"), edName);
    form->addRow(QStringLiteral("Формат:"), edFormat);
    form->addRow(cbSystem);
    btOk = FinishEntryDialog(*this, form, edCode);
}

void TsfmNumeratorEntry::Read(const TNumeratorValues& values) {
    edCode->setText(values.Code);
    edName->setText(values.Name);
    edFormat->setText(values.Format);
    cbSystem->setChecked(values.System);
}

void TsfmNumeratorEntry::Write(TNumeratorValues& values) const {
    values.Code = edCode->text();
    values.Name = edName->text();
    values.Format = edFormat->text();
    values.System = cbSystem->isChecked();
}

bool ShowCounterDialog(TCounterValues& values) {
    TsfmCounterEntry dialog;
    dialog.Read(values);
    // Anything but acceptance, such as Esc or closing the window, counts as a cancel and skips
    // Write.
    if (dialog.exec() != QDialog::Accepted) return false;
    dialog.Write(values);
    return true;
}

bool ShowNumeratorDialog(TNumeratorValues& values) {
    TsfmNumeratorEntry dialog;
    dialog.Read(values);
    if (dialog.exec() != QDialog::Accepted) return false;
    dialog.Write(values);
    return true;
}
