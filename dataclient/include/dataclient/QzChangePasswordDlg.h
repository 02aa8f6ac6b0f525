#pragma once
// Unit QzChangePasswordDlg: the small form that reads the old and the new password of the
// session's user. OK is enabled exactly while the new password equals its confirmation (compared
// case-sensitively; two empty fields are equal).

#include <coreui/Forms.h>

class QLineEdit;
class TQzButtonsPanel;

class TfmChangePassord : public TForm {
    Q_OBJECT
public:
    explicit TfmChangePassord(QWidget* parent = nullptr);

    QLineEdit* edOldPassword() const { return m_old; }
    QLineEdit* edNewPassword() const { return m_new; }
    QLineEdit* edConfirm() const { return m_confirm; }
    TQzButtonsPanel* DlgButtons() const { return m_buttons; }

    // OK's state from the two new-password fields.
    void UpdateButtons();

private:
    QLineEdit* m_old;
    QLineEdit* m_new;
    QLineEdit* m_confirm;
    TQzButtonsPanel* m_buttons;
};

// True, with both texts, when the form ends with OK.
bool ExecuteChangePasswordDialog(QWidget* owner, QString& oldPassword, QString& newPassword);
