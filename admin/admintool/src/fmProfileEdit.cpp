/*
 * Builds a small modal form for the name and hint of one entry and runs it for a caller.
 * ShowProfileDialog copies the caller's values into the fields, waits for the answer and copies
 * back only the two editable ones. The OK button follows the name field through its textChanged
 * signal.
 */
#include "fmProfileEdit.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfmProfileDialog::TfmProfileDialog(QWidget* parent)
    : TQzSchemeForm(parent), m_name(new QLineEdit(this)), m_hint(new QLineEdit(this)), m_id(new QLineEdit(this)) {
    setObjectName(QStringLiteral("fmProfileDialog"));
    m_name->setObjectName(QStringLiteral("edName"));
    m_hint->setObjectName(QStringLiteral("edHint"));
    m_id->setObjectName(QStringLiteral("edID"));
    m_id->setReadOnly(true);
    SetHelpContext(ProfileDialogHelpContext);
    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_ok->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    QPushButton* help = buttons->addButton(QStringLiteral("Справка"), QDialogButtonBox::HelpRole);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Код:"), m_name);
    form->addRow(QStringLiteral("Примечание:"), m_hint);
    form->addRow(QStringLiteral("ID:"), m_id);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this,
            [] { ShowServerHelp(ProfileDialogHelpContext); });
    // Also called once by hand after the connect: a new line edit is already empty, so setting an
    // empty name later sends no textChanged and OK would stay enabled.
    const auto nameChanged = [this] { m_ok->setEnabled(!m_name->text().isEmpty()); };
    connect(m_name, &QLineEdit::textChanged, this, nameChanged);
    nameChanged();
}

bool ShowProfileDialog(TProfileDialogValues& values) {
    TfmProfileDialog dialog;
    dialog.setWindowTitle(values.Caption);
    dialog.edName()->setText(values.Name);
    dialog.edHint()->setText(values.Hint);
    dialog.edID()->setText(values.ID);
    // On any answer but OK the values stay as they came in, so the caller has nothing to restore.
    // The ID is not read back, since its field is read-only.
    if (dialog.exec() != QDialog::Accepted) return false;
    values.Name = dialog.edName()->text();
    values.Hint = dialog.edHint()->text();
    return true;
}
