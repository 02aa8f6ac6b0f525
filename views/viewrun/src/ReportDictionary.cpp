// View parameters in the dictionaries of the band report and of the spreadsheet report.

#include "viewrun/UserRepClasses.h"
#include "viewrun/XLReport.h"

#include <corelib/QzParams.h>
#include <reports/BandReport.h>

namespace {

// Adding and removing find the category by this exact text, leading blank included.
const QString cParamsCategory = QStringLiteral(" Параметры представления");

bool IsInterface(const Variant& value) {
    return value.VarType() == varUnknown || value.VarType() == varDispatch;
}

// A text as a string literal of the report language: in single quotes, inner quotes doubled.
QString ReportLiteral(const QString& text) {
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

// Display values are "Name=Caption" lines, matched without regard to case. The first line with a
// non-empty caption wins; "City=" alone is passed over, and the parameter's own text is used.
QString ParamCaption(const TQzParam& param, const QStringList& displayValues) {
    const QString prefix = param.Name() + QLatin1Char('=');
    for (const QString& line : displayValues)
        if (line.startsWith(prefix, Qt::CaseInsensitive) && line.size() > prefix.size()) return line.mid(prefix.size());
    return param.AsString();
}

QString ParamsListLine(const TQzParam& param, const QString& caption) {
    return QStringLiteral("%1: %2\n").arg(param.DisplayName(), caption);
}

} // namespace

void AddParamsToReportDict(TfrReport& report, const TQzParams& params, const QStringList& displayValues) {
    TfrVariables& variables = report.Variables();
    QString list;
    // The category is set before its variables because RemoveParamsFromReportDict deletes the run
    // of names that follows it.
    variables.Set(cParamsCategory, Variant(QString()));
    for (int i = 0; i < params.Count(); ++i) {
        const TQzParam& param = *params.Items(i);
        const Variant& value = param.Value();
        if (IsInterface(value)) continue;
        // Strings go in as quoted literals, O'Neil as 'O''Neil'; other types keep their value and
        // type.
        variables.Set(param.Name(), value.IsString() ? Variant(ReportLiteral(value.ToString())) : value);
        const QString caption = ParamCaption(param, displayValues);
        variables.Set(param.Name() + QStringLiteral("_Caption"), Variant(ReportLiteral(caption)));
        list += ParamsListLine(param, caption);
    }
    if (list.endsWith(QLatin1Char('\n'))) list.chop(1);
    variables.Set(QStringLiteral("Params List"), Variant(ReportLiteral(list)));
}

void RemoveParamsFromReportDict(TfrReport& report) {
    TfrVariables& variables = report.Variables();
    const int at = variables.IndexOf(cParamsCategory);
    if (at < 0) return;
    // Each deletion moves the next variable to the same index, so the index stays put until the
    // next category, an empty name or the end.
    variables.Delete(at);
    while (at < variables.Count() && !variables.Name(at).isEmpty() && !variables.IsCategory(at)) variables.Delete(at);
}

void AddParamsToXLReport(TxlReport& report, const TQzParams& params, const QStringList& displayValues) {
    report.Params().clear();
    QString list = QStringLiteral("'");
    for (int i = 0; i < params.Count(); ++i) {
        const TQzParam& param = *params.Items(i);
        const Variant& value = param.Value();
        if (IsInterface(value)) continue;
        // Strings are passed as they are here, without the quoting of the band report.
        report.AddParam(param.Name(), value.IsString() ? Variant(value.ToString()) : value);
        // A hidden parameter keeps its value for the report but gets no caption and no line in the
        // list.
        if (param.Options() & poHidden) continue;
        const QString caption = ParamCaption(param, displayValues);
        report.AddParam(param.Name() + QStringLiteral("_Caption"), Variant(caption));
        list += ParamsListLine(param, caption);
    }
    // Drops the last line break. With no line added, the character dropped is the opening quote,
    // and the list is empty.
    list.chop(1);
    report.AddParam(QStringLiteral("ParamsList"), Variant(list));
}
