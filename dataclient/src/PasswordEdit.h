#pragma once
// The password fields of the login forms: masked with "*" and without a context menu (nothing to
// copy out of them).

#include <QLineEdit>

QLineEdit* NewPasswordEdit(QWidget* parent);
