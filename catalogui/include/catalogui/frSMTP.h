#pragma once
// The mail account of the application server (section "SMTP" of a TServerHostIni) and its
// connection test. The stored password is never put back into the page: its field stays empty
// (saying that a password is kept), and only a newly typed password replaces the stored one.

#include "catalogui/FrameBaseForm.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TServerHostIni;

class TfmSMTP : public TFrameBaseForm {
    Q_OBJECT
public:
    TfmSMTP(QWidget* parent, TCustomQzIniFile* settings);

    void Initialize(TCustomQzIniFile* settings) override;
    void Update(TCustomQzIniFile* settings, QStringList* list) override;
    // "Проверка соединения": tests the values shown (with the stored password while no new one is
    // typed); shows the outcome in a message box.
    void CheckConnection();

    QLineEdit* Host() const { return m_host; }
    QSpinBox* Port() const { return m_port; }
    QLineEdit* FromAddress() const { return m_from; }
    QLineEdit* ToAddress() const { return m_to; }
    QCheckBox* Authentication() const { return m_authentication; }
    QLineEdit* UserID() const { return m_userID; }
    QLineEdit* Password() const { return m_password; }
    QPushButton* CheckButton() const { return m_check; }

private:
    void UpdateAuthentication();

    QLineEdit* m_host;
    QSpinBox* m_port;
    QLineEdit* m_from;
    QLineEdit* m_to;
    QCheckBox* m_authentication;
    QLabel* m_userLabel;
    QLineEdit* m_userID;
    QLabel* m_passwordLabel;
    QLineEdit* m_password;
    QPushButton* m_check;
    TServerHostIni* m_settings = nullptr; // the stored password, for the test only
};
