// ConfigTool: the configuration editor of the site in VORNA_INSTALL_ROOT (fmSets.h says what it
// edits). Ends with 0 after OK or "Отмена", 1 when a file could not be written.

#include "fmSets.h"

#include <coreui/QtTranslations.h>
#include <coreui/ScreenlessBoxes.h>

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    InstallQtTranslations();
    QApplication::setApplicationName(QStringLiteral("ConfigTool"));
    QApplication::setApplicationDisplayName(ConfigToolTitle);
    AnswerBoxesWithoutScreen(QStringLiteral("ConfigTool"));
    return RunConfigTool();
}
