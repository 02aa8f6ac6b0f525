/*
 * Confines file names to one folder and reads run parameters so that a missing or unsuitable value
 * never reaches the caller. RunParamInt builds on RunParamText, so both treat a missing, empty or
 * object value alike.
 */
#include "OfficeFiles.h"

#include <clientkit/QzFormEventHandler.h>
#include <corelib/FileNames.h>
#include <coreui/QzFileDialogs.h>

#include <QDir>
#include <QFileInfo>

QString ConfinedOfficeFile(const QString& folder, const QString& name) {
    const QString trimmed = name.trimmed();
    if (IsPlainTypedFileName(trimmed)) return ConfinedFilePath(folder, trimmed);
    const QFileInfo given(trimmed);
    if (!given.isAbsolute()) return QString();
    // Canonical paths have links and dots resolved, so two spellings of one folder compare equal.
    // A folder that does not exist gives an empty string; without the isEmpty test two missing
    // folders would match.
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    const QString givenFolder = QFileInfo(given.path()).canonicalFilePath();
    if (realFolder.isEmpty() || givenFolder != realFolder) return QString();
    return ConfinedFilePath(folder, given.fileName());
}

QString ReportsFolder() {
    return DeskFolders::GetReportsDir();
}

QString OutputFolder() {
    return QzDocumentsFolder();
}

QString RunParamText(const TQzParams& params, const QString& name) {
    const TQzParam* param = params.FindParam(name);
    return param && !param->Value().IsEmptyOrNull() && !param->Value().IsObject() ? param->AsString()
                                                                                  : QString();
}

int RunParamInt(const TQzParams& params, const QString& name, int fallback) {
    bool ok = false;
    // Text such as "12a" or "" does not convert and gives `fallback`; " 12 " gives 12.
    const int value = RunParamText(params, name).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

TObject* RunParamObject(const TQzParams& params, const QString& name) {
    const TQzParam* param = params.FindParam(name);
    return param && param->Value().IsObject() ? param->Value().ToObject() : nullptr;
}
