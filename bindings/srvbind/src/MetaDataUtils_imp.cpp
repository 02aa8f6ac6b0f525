// Import unit of the SQL field macros.

#include "ImportUnits.h"

#include <corelib/StringLists.h>
#include <dataset/DataSet.h>
#include <srvcore/MetaDataUtils.h>

namespace {

TDataSet* DataSetArg(const TScriptArgs& a) {
    return ArgObjectOrNil<TDataSet>(a, 0, QStringLiteral("TDataSet"));
}

QChar SeparatorArg(const TScriptArgs& a, int index) {
    if (!HasArg(a, index)) return u'.';
    const QString text = a[index].ToString();
    return text.isEmpty() ? QChar() : text.at(0);
}

// Adds the lines to a string-list target, or hands them back in the variable.
void AddLines(TScriptArgs& a, int index, const TStringList& lines) {
    if (a[index].IsObject()) {
        auto& target = ScriptObjectArg<TStrings>(a[index], QStringLiteral("TStrings"));
        for (const QString& line : lines.ToStringList())
            target.Add(line);
        return;
    }
    SetLinesArg(a, index, LinesArg(a, index) + lines.ToStringList());
}

} // namespace

void Register_MetaDataUtils_imp(TBindingUnit& u) {
    // MDParseDataSetSQL (dataset, SQL lines, result lines, keep blanks = false, date format = '',
    // time format = '', separator = '.').
    u.Proc(
        QStringLiteral("MDParseDataSetSQL"),
        [](TScriptArgs& a) {
            const TStringList source(LinesArg(a, 1));
            TStringList target;
            MDParseDataSetSQL(DataSetArg(a), source, target, ArgBool(a, 3, false), ArgText(a, 4),
                              ArgText(a, 5), SeparatorArg(a, 6));
            AddLines(a, 2, target);
            return Variant();
        },
        3, 7);
    // MDParseDataSetSQLStr (dataset, SQL text, keep blanks = false, date format = '', time
    // format = '', separator = '.').
    u.Proc(
        QStringLiteral("MDParseDataSetSQLStr"),
        [](TScriptArgs& a) {
            return Text(MDParseDataSetSQLStr(DataSetArg(a), a[1].ToString(), ArgBool(a, 2, false),
                                             ArgText(a, 3), ArgText(a, 4), SeparatorArg(a, 5)));
        },
        2, 6);
    u.Proc(
        QStringLiteral("MDParseDataSetSQLDef"),
        [](TScriptArgs& a) {
            const TStringList source(LinesArg(a, 1));
            TStringList target;
            MDParseDataSetSQLDef(DataSetArg(a), source, target);
            AddLines(a, 2, target);
            return Variant();
        },
        3, 3);
    u.Proc(
        QStringLiteral("MDParseDataSetSQLStrDef"),
        [](TScriptArgs& a) { return Text(MDParseDataSetSQLStrDef(DataSetArg(a), a[1].ToString())); }, 2, 2);
}
