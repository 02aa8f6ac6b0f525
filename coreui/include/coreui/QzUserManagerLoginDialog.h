#pragma once
// Unit QzUserManagerLoginDialog: the login dialog of the administration programs. Fields "Имя:"
// (preset "admin") and "Пароль:" (masked); "Вход" is the default button and is enabled only
// while the name is not empty; "Отмена" cancels. Shown with a name already filled in, the focus
// goes to the password.

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

inline const QString DefaultLoginName = QStringLiteral("admin");

class TfmLogin : public QDialog {
    Q_OBJECT
public:
    explicit TfmLogin(QWidget* parent = nullptr);

    QLineEdit* edName() const noexcept { return m_name; }
    QLineEdit* edPassword() const noexcept { return m_password; }
    QPushButton* btLogin() const noexcept { return m_login; }

private:
    void UpdateLoginEnabled();

    QLineEdit* m_name;
    QLineEdit* m_password;
    QPushButton* m_login;
};

// Shows the dialog with `caption`; true with the name and password entered when the user pressed
// "Вход". The password is the caller's to wipe.
bool ShowLoginDialog(const QString& caption, QString& name, QString& password);
