#pragma once
// The setup wizard's log: Qt's logging category "vorna.installer". Package files left out of the
// list and failures the wizard goes on after are written here with their reason.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcInstaller)
