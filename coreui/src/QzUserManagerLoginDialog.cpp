/*
 * Asks for a user name and password in a modal box. ShowLoginDialog builds the dialog on the
 * stack, presets the title and name, runs it, and copies both fields into the caller's strings
 * once it is accepted. The login button follows the name field throughout.
 */
#include "coreui/QzUserManagerLoginDialog.h"

#include "coreui/WindowPlacement.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfmLogin::TfmLogin(QWidget* parent)
    : QDialog(parent), m_name(new QLineEdit(DefaultLoginName, this)), m_password(new QLineEdit(this)) {
    setObjectName(QStringLiteral("fmLogin"));
    m_name->setObjectName(QStringLiteral("edName"));
    m_password->setObjectName(QStringLiteral("edPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    auto* buttons = new QDialogButtonBox(this);
    m_login = buttons->addButton(QStringLiteral("Вход"), QDialogButtonBox::AcceptRole);
    m_login->setObjectName(QStringLiteral("btLogin"));
    m_login->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Имя:"), m_name);
    form->addRow(QStringLiteral("Пароль:"), m_password);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The signal reports later edits only, so the direct call below sets the button for the name
    // already in the field. That call needs m_login, which is why the buttons are made first.
    connect(m_name, &QLineEdit::textChanged, this, &TfmLogin::UpdateLoginEnabled);
    UpdateLoginEnabled();
    // As wide as the title the program gives it, inside the screen.
    WatchWindowPlacement(this, false);
}

void TfmLogin::UpdateLoginEnabled() {
    m_login->setEnabled(!m_name->text().isEmpty());
}

bool ShowLoginDialog(const QString& caption, QString& name, QString& password) {
    TfmLogin dialog;
    dialog.setWindowTitle(caption);
    // An empty name leaves the constructor's DefaultLoginName in place. Focus then goes to the
    // first field that still needs typing.
    if (!name.isEmpty()) dialog.edName()->setText(name);
    (dialog.edName()->text().isEmpty() ? dialog.edName() : dialog.edPassword())->setFocus();
    // After a cancel both of the caller's strings keep the values they came with.
    if (dialog.exec() != QDialog::Accepted) return false;
    name = dialog.edName()->text();
    password = dialog.edPassword()->text();
    dialog.edPassword()->clear();
    return true;
}
