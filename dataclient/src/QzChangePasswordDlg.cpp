/*
 * Shows a modal dialog with the old password, the new one and its confirmation, and hands the
 * first two back to the caller. Each edit of the new password or its confirmation runs
 * UpdateButtons, which enables OK only while they match.
 */
#include "dataclient/QzChangePasswordDlg.h"

#include "PasswordEdit.h"

#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TfmChangePassord::TfmChangePassord(QWidget* parent) : TForm(parent) {
    SetCaption(QStringLiteral("Изменить пароль"));
    SetCenterOnScreen(true);
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    m_old = NewPasswordEdit(this);
    m_new = NewPasswordEdit(this);
    m_confirm = NewPasswordEdit(this);
    fields->addRow(QStringLiteral("Старый пароль:"), m_old);
    fields->addRow(QStringLiteral("Новый пароль:"), m_new);
    fields->addRow(QStringLiteral("Подтверждение:"), m_confirm);
    layout->addLayout(fields);
    m_buttons = new TQzButtonsPanel(this);
    m_buttons->setFixedHeight(39);
    m_buttons->CreateButtons({btOk, btCancel}, btOk);
    layout->addWidget(m_buttons);
    connect(m_new, &QLineEdit::textChanged, this, &TfmChangePassord::UpdateButtons);
    connect(m_confirm, &QLineEdit::textChanged, this, &TfmChangePassord::UpdateButtons);
    // Sets the first state of OK by hand, since no text has changed yet; two empty boxes match.
    UpdateButtons();
    SetActiveControl(m_old);
}

void TfmChangePassord::UpdateButtons() {
    // Item 0 stands for btOk, listed first in CreateButtons, so keep that order.
    m_buttons->Buttons().Items(0)->SetEnabled(m_new->text() == m_confirm->text());
}

bool ExecuteChangePasswordDialog(QWidget* owner, QString& oldPassword, QString& newPassword) {
    TfmChangePassord form(owner);
    // On cancel both output strings keep their old values.
    if (form.ShowModal() != mrOk) return false;
    oldPassword = form.edOldPassword()->text();
    newPassword = form.edNewPassword()->text();
    return true;
}
