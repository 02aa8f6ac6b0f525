#include "script/ScriptError.h"

namespace {

// An exception the script raised on purpose carries its own text for the user; errors found by
// the engine say where they happened.
QString FullMessage(EScriptError::TKind kind, const QString& text, const QString& unitName, int line,
                    int column) {
    if (kind == EScriptError::TKind::Raised) return text;
    if (unitName.isEmpty())
        return QStringLiteral("Ошибка в скрипте (строка %1, позиция %2): %3").arg(line).arg(column).arg(text);
    return QStringLiteral("Ошибка в скрипте %1 (строка %2, позиция %3): %4")
        .arg(unitName)
        .arg(line)
        .arg(column)
        .arg(text);
}

}  // namespace

EScriptError::EScriptError(TKind kind, const QString& text, const QString& errorClass,
                           const QString& unitName, int line, int column)
    : Exception(FullMessage(kind, text, unitName, line, column)),
      m_kind(kind),
      m_text(text),
      m_errorClass(errorClass),
      m_unitName(unitName),
      m_line(line),
      m_column(column) {}
