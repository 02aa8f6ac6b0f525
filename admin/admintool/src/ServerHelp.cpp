/*
 * Looks for the server's help file in the help folder, ignoring case, and opens it at the given
 * context or tells the user that it is missing.
 */
#include "ServerHelp.h"

#include "AdminToolLog.h"

#include <corelib/ConsoleSettings.h>
#include <coreui/Forms.h>
#include <coreui/QzDialogs.h>

#include <QDir>

void ShowServerHelp(int helpContext) {
    const QString folder = DeskClientSettings().GetPaths(fdHelp);
    QString file;
    // QDir takes an empty path as the current directory, so without this test an unset folder
    // would search there.
    if (!folder.isEmpty())
        for (const QString& entry : QDir(folder).entryList(QDir::Files))
            if (entry.compare(ServerHelpFile, Qt::CaseInsensitive) == 0) file = QDir(folder).filePath(entry);
    if (file.isEmpty()) {
        qCInfo(lcAdminTool) << "No help file" << ServerHelpFile << "in" << folder;
        InfoMsg(QStringLiteral("Справка не установлена: файл справки %1 не найден в папке справки.").arg(ServerHelpFile));
        return;
    }
    ApplicationHelpCommand(file, HELP_CONTEXT, helpContext);
}
