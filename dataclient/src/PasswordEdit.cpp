/*
 * Builds a password line edit whose mask is given by character code, 42 for "*".
 */
#include "PasswordEdit.h"

QLineEdit* NewPasswordEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    return edit;
}
