/*
 * Edits the server's mail settings and can try a connection with the values on screen, before they
 * are saved. Initialize copies the SMTP section into the controls and Update copies it back; both
 * ignore settings that are not a TServerHostIni. The stored password is never put into its field:
 * a placeholder says that one is kept, and an empty field means it stays unchanged.
 * CheckConnection follows the same rule, falling back on the settings that Initialize remembered.
 */
#include "catalogui/frSMTP.h"

#include "catalogui/SMTPCheck.h"

#include <coreui/QzDialogs.h>
#include <coreui/WaitCursor.h>
#include <srvcore/SvrIni.h>
#include <variant/ExceptionText.h>

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>

namespace {

constexpr int DefaultSMTPPort = 25;
const QString RSPasswordKept = QStringLiteral("(пароль сохранен)");
const QString RSConnected = QStringLiteral("Подключение прошло успешно!");

} // namespace

TfmSMTP::TfmSMTP(QWidget* parent, TCustomQzIniFile* settings) : TFrameBaseForm(parent) {
    auto* form = new QFormLayout(this);
    m_host = new QLineEdit(this);
    form->addRow(QStringLiteral("Почтовый сервер:"), m_host);
    m_port = new QSpinBox(this);
    // A spin box stops at 99 by default, so the range has to be widened for real port numbers.
    m_port->setRange(1, 65535);
    m_port->setValue(DefaultSMTPPort);
    form->addRow(QStringLiteral("Порт №:"), m_port);
    m_from = new QLineEdit(this);
    form->addRow(QStringLiteral("Отправитель:"), m_from);
    m_to = new QLineEdit(this);
    form->addRow(QStringLiteral("Получатель:"), m_to);
    m_authentication = new QCheckBox(QStringLiteral("Использовать аутентификацию"), this);
    form->addRow(m_authentication);
    m_userLabel = new QLabel(QStringLiteral("Учетная запись:"), this);
    m_userID = new QLineEdit(this);
    form->addRow(m_userLabel, m_userID);
    m_passwordLabel = new QLabel(QStringLiteral("Пароль:"), this);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(m_passwordLabel, m_password);
    m_check = new QPushButton(QStringLiteral("Проверка соединения"), this);
    form->addRow(m_check);

    // The pointer is captured by value, so each field reports itself as the control that changed.
    for (QLineEdit* edit : {m_host, m_from, m_to, m_userID, m_password})
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { DoChange(edit); });
    connect(m_port, &QSpinBox::valueChanged, this, [this] { DoChange(m_port); });
    connect(m_authentication, &QCheckBox::toggled, this, [this] {
        UpdateAuthentication();
        DoChange(m_authentication);
    });
    connect(m_check, &QPushButton::clicked, this, &TfmSMTP::CheckConnection);
    // Needed even though Initialize does the same: that call returns early when the settings are
    // of another type.
    UpdateAuthentication();
    Initialize(settings);
}

void TfmSMTP::UpdateAuthentication() {
    const bool on = m_authentication->isChecked();
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_userLabel, m_userID, m_passwordLabel, m_password}) {
        control->setEnabled(on);
        QPalette colours = control->palette();
        // The colour comes from the application's palette, not the control's own, which an earlier
        // call has already altered; otherwise the normal background could not be restored.
        colours.setColor(QPalette::Base,
                         QApplication::palette().color(on ? QPalette::Base : QPalette::Button));
        control->setPalette(colours);
    }
}

void TfmSMTP::Initialize(TCustomQzIniFile* settings) {
    auto* ini = dynamic_cast<TServerHostIni*>(settings);
    if (!ini) return;
    // Stands before the first setter because the setters emit the change signals connected to
    // DoChange; it lasts until the method returns.
    TFilling filling(*this);
    m_settings = ini;
    m_host->setText(ini->SMTP.Host);
    // A rejected port is shown as 25. Left to the spin box, a stored 0 would be clamped to 1.
    m_port->setValue(IsPortNumber(ini->SMTP.Port) ? ini->SMTP.Port : DefaultSMTPPort);
    m_userID->setText(ini->SMTP.UserID);
    m_password->clear();
    m_password->setPlaceholderText(ini->SMTP.UserPassword.isEmpty() ? QString() : RSPasswordKept);
    m_from->setText(ini->SMTP.FromAddress);
    m_to->setText(ini->SMTP.ToAddress);
    m_authentication->setChecked(ini->SMTP.Authentication);
    // The toggled signal comes only when the state really changes, so the fields are brought into
    // line here in either case.
    UpdateAuthentication();
}

void TfmSMTP::Update(TCustomQzIniFile* settings, QStringList*) {
    auto* ini = dynamic_cast<TServerHostIni*>(settings);
    if (!ini) return;
    ini->SMTP.Host = m_host->text();
    ini->SMTP.Port = m_port->value();
    ini->SMTP.UserID = m_userID->text();
    // An empty field leaves the stored password alone, so saving other changes does not wipe it.
    if (!m_password->text().isEmpty()) ini->SMTP.UserPassword = m_password->text();
    ini->SMTP.FromAddress = m_from->text();
    ini->SMTP.ToAddress = m_to->text();
    ini->SMTP.Authentication = m_authentication->isChecked();
}

void TfmSMTP::CheckConnection() {
    TSMTPAccount account{m_host->text(), m_port->value(), {}, {}};
    if (m_authentication->isChecked()) {
        account.UserID = m_userID->text();
        // Typed text wins. With an empty field the stored password is used, if there are settings
        // to take it from.
        account.Password =
            !m_password->text().isEmpty() || !m_settings ? m_password->text() : m_settings->SMTP.UserPassword;
    }
    try {
        // Declared inside the try block, so unwinding restores the cursor before the error message
        // opens.
        TWaitCursor wait;
        CheckSMTPConnection(account);
    } catch (const std::exception& e) {
        ErrorMsg(ExceptionText(e));
        return;
    }
    InfoMsg(RSConnected);
}
