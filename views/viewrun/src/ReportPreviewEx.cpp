/*
 * Connects the report preview to the console's own dialogs. The constructor sets two handlers: one
 * asks for the file name when a report is saved, the other shows errors.
 */
#include "viewrun/frmEndUserRepBase.h"

#include <coreui/QzDialogs.h>
#include <coreui/QzFileDialogs.h>
#include <reports/BandReport.h>

#include <QRegularExpression>
#include <algorithm>

namespace {

// "Файл PDF (*.pdf)" as the prompts' "caption|masks" pair.
QString PromptFilterPair(const QString& filter) {
    static const QRegularExpression masks(QStringLiteral("\\\\(([^)]*)\\\\)"));
    const QRegularExpressionMatch match = masks.match(filter);
    return filter + u'|' + (match.hasMatch() ? match.captured(1).split(u' ', Qt::SkipEmptyParts).join(u';')
                                             : QStringLiteral("*.*"));
}

} // namespace

TfrPreviewEx::TfrPreviewEx(QWidget* parent) : TfrPreview(parent) {
    OnAskFileName = [this](const QString& filters, QString& selected) {
        const QStringList list = filters.split(QStringLiteral(";;"));
        QStringList pairs;
        for (const QString& filter : list)
            pairs << PromptFilterPair(filter);
        TQzFilePrompt prompt;
        prompt.Title = QStringLiteral("Сохранить отчет");
        prompt.Filter = pairs.join(u'|');
        const TfrReport* report = Report();
        prompt.FileName = frReportFileName(report ? report->Title : QString());
        // The prompt counts filters from 1 and the list from 0. An unknown selection gives -1 + 1
        // = 0, raised to 1, the first filter.
        prompt.FilterIndex = std::max<int>(1, int(list.indexOf(selected)) + 1);
        // An empty name tells the preview that the user cancelled; the selected filter is then
        // left unchanged.
        if (!QzFileDialogs().PromptSave(prompt, this)) return QString();
        // Passes the chosen filter back to the caller; an index outside the list keeps the former
        // one.
        selected = list.value(prompt.FilterIndex - 1, selected);
        return prompt.FileName;
    };
    OnError = [](const QString& message) { ErrorMsg(message); };
}
