/*
 * Reads what the site lets movies do and enforces it on the names a movie's script uses. The
 * policy is read from the ini once per call of FromConsoleIni; the host keeps its own copy and
 * checks each name the engine passes to it against the list.
 */
#include "flashview/FlashScriptPolicy.h"

#include "FlashViewLog.h"

#include <clientkit/ClientIni.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/IniFiles.h>
#include <coreui/QzDialogs.h>
#include <variant/Exceptions.h>

#include <QFileInfo>

TFlashScriptPolicy TFlashScriptPolicy::FromConsoleIni() {
    TFlashScriptPolicy policy;
    const QString file = DeskClientSettings().GetBinPath() + ClientIniFileName;
    if (!QFileInfo(file).isFile()) return policy;
    TMemIniFile ini(file);
    policy.allowScript = ini.ReadBool(FlashViewSection, QStringLiteral("AllowScript"), false);
    // Blank entries are dropped and spaces trimmed: "ShowMessage, ,Beep" gives two routines.
    for (const QString& name : ini.ReadString(FlashViewSection, QStringLiteral("ScriptRoutines"), QString())
                                   .split(u',', Qt::SkipEmptyParts))
        if (const QString routine = name.trimmed(); !routine.isEmpty()) policy.routines << routine;
    return policy;
}

bool TFlashScriptPolicy::AllowsRoutine(const QString& name) const {
    return routines.contains(name, Qt::CaseInsensitive);
}

bool TFlashScriptHost::GetName(const QString& name, TScriptAccess, TScriptArgs&, Variant&) {
    // False means "not handled here", which sends the lookup on; throwing instead is what ends it
    // for other names.
    if (m_policy.AllowsRoutine(name)) return false; // on to the bindings
    qCWarning(lcFlashView, "A movie's script asked for \"%s\", which the site does not allow", qUtf8Printable(name));
    throw Exception(QStringLiteral("Сценарию ролика недоступно имя \"%1\"").arg(name));
}

// Assignment has no exception for allowed routines: the list permits reading and calling, not
// setting.
bool TFlashScriptHost::SetName(const QString& name, const Variant&) {
    qCWarning(lcFlashView, "A movie's script tried to assign \"%s\"", qUtf8Printable(name));
    throw Exception(QStringLiteral("Сценарию ролика недоступно имя \"%1\"").arg(name));
}

void TFlashScriptHost::ShowMessage(const QString& text) {
    InfoMsg(text);
}
