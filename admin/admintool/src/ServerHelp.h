#pragma once
// "Справка" of the administration manager's dialogs: the server's help file of the
// installation's help folder at a context; without the file a box says that help is not
// installed, rather than nothing happening.

#include <QString>

inline const QString ServerHelpFile = QStringLiteral("Svr.chm");

void ShowServerHelp(int helpContext);
