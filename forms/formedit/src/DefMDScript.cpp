/*
 * Builds the starter event-handler script for a catalog node and can write it to disk. One list of
 * text pieces, chosen by node kind, feeds both the full text and the list of procedure names, so
 * the two agree. Writing asks before replacing a file and throws when the file cannot be written.
 */
#include "formedit/DefMDScript.h"

#include <corelib/Filer.h>
#include <coreui/QzDialogs.h>

#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

const QString Body = QStringLiteral("begin\r\n  //write code here\r\nend;\r\n");

// Returns text pieces, not whole procedures: each head line is one entry and its body follows as
// another. For mdtInsert the result holds OnParamsInitialized alone.
QStringList Entries(TMDDocType kind) {
    QStringList lines;
    auto procedure = [&lines](std::initializer_list<const char*> head) {
        for (const char* line : head)
            lines << QLatin1String(line);
        lines << Body;
    };
    if (kind == mdtTable || kind == mdtView) {
        procedure({"procedure OnBeforeActionExecute(Sender: TQzFormEventHandler; Action: TConsoleAction; var "
                   "AllowDefaultExecute: boolean);"});
        procedure({"procedure OnAfterActionExecute(Sender: TQzFormEventHandler; Action: TConsoleAction);"});
        procedure({"procedure OnGridInitialized(Sender: TQzDBGrid);"});
    }
    if (kind == mdtTable) {
        procedure({"procedure OnFormViewCreate(Sender: TCustomForm);"});
        procedure({"procedure OnGetAdditionalCaption(var ACaption: string);"});
        procedure({"procedure OnCallLookupDict(Sender: TField; LookupDataSet: TDataSet;",
                   "  var DblClickMode: TLookupDblClickMode; var AllowDefaultExecute: Boolean);"});
        procedure({"procedure OnValidateLookupDict(Sender: TField; LookupDataSet: TDataSet;",
                   "  DblClickMode: TLookupDblClickMode; var Accept: Boolean);"});
    }
    procedure({"procedure OnParamsInitialized(Params: TQzParams; DispValues: TStrings);"});
    if (kind != mdtInsert) {
        procedure({"procedure OnCreate(Sender: TCustomForm);"});
        procedure({"procedure OnDestroy;"});
    }
    return lines;
}

} // namespace

QString DefMDScriptText(TMDDocType kind) {
    QString text;
    // Body already ends in a line break, so the one added here leaves an empty line between
    // procedures.
    for (const QString& entry : Entries(kind))
        text += entry + QStringLiteral("\r\n");
    return text;
}

QStringList DefMDScriptProcedures(TMDDocType kind) {
    // Matches only at the start of an entry: bodies start with begin and continuation lines with
    // spaces, so neither yields a name.
    static const QRegularExpression head(QStringLiteral("^procedure (\\w+)"));
    QStringList names;
    for (const QString& entry : Entries(kind))
        if (const QRegularExpressionMatch match = head.match(entry); match.hasMatch()) names << match.captured(1);
    return names;
}

bool CreateDefMDScriptFile(const QString& fileName, TMDDocType kind) {
    const QString shown = QFileInfo(fileName).fileName();
    if (QFileInfo::exists(fileName) &&
        !YesNoMsgFmt(QStringLiteral("Файл \"%s\" будет заменен.\r\nПродолжить?"), {Variant(shown)}))
        return false;
    // QSaveFile replaces the target only on commit, so a failed write leaves the old file as it
    // was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(DefMDScriptText(kind).toLatin1()) < 0 || !file.commit())
        throw EFCreateError(
            QStringLiteral("Не удается создать файл \"%1\": %2").arg(shown, file.errorString()));
    return true;
}
