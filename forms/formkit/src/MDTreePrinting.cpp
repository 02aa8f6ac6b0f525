// The tree browser's printing: the rows in the tree's order, each indented by its level, under
// the form's caption (and the section's name with sections).

#include "formkit/frmMDTreeBrowser.h"

#include <ctrlkit/QzDBTreeList.h>
#include <dataclient/QzADOClient.h>
#include <dataset/Fields.h>

#include <QComboBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>

namespace {

// Pictures are not printed: a placeholder stands for them.
QString CellText(TDataSet& data, int record, const TQzDBGridColumn& column) {
    // A column whose field is missing from the data prints as an empty cell, so the row keeps its
    // number of cells.
    const TField* field = data.FindField(column.FieldName);
    if (!field) return QString();
    if (column.Kind == gckGraphic || field->DataType() == TFieldType::ftGraphic ||
        field->DataType() == TFieldType::ftBlob)
        return QStringLiteral("[рисунок]");
    const Variant value = data.FieldValueAt(record, field);
    if (value.IsEmptyOrNull()) return QString();
    // Values and Descriptions are paired by index. With values "0" and "1" but only the
    // description "No", a 0 prints as "No" and a 1 falls through to its own text.
    for (qsizetype i = 0; i < column.Values.size(); ++i)
        if (column.Values[i] == value.ToString() && i < column.Descriptions.size())
            return column.Descriptions[i];
    return value.ToString();
}

} // namespace

// Builds the whole page as one HTML string from the visible columns and the controller's
// parent-child rows. Captions, title and cell texts are escaped, so a "<" in the data prints as a
// character and does not break the table.
QString TfrmMDTreeBrowser::TreeHtml() const {
    QString title = windowTitle();
    // The two-argument arg() replaces both places in one pass, so a percent sign in the window
    // title is not taken for a placeholder.
    if (m_sections && m_sections->currentIndex() >= 0)
        title = QStringLiteral("%1: %2").arg(windowTitle(), m_sections->currentText());
    const std::vector<int> shown = m_tree->Columns().VisibleColumns();
    TDataSet& data = cdsMDBrowser();
    QString html =
        QStringLiteral("<html><body><h3>%1</h3><table border=\"1\" cellspacing=\"0\" cellpadding=\"2\"><tr>")
            .arg(title.toHtmlEscaped());
    for (int c : shown)
        html += QStringLiteral("<th>%1</th>").arg(m_tree->Columns().Column(c).Caption.toHtmlEscaped());
    html += QStringLiteral("</tr>");
    // Goes depth first: a row is written, then its children one level deeper, before its next
    // sibling. It is a std::function because the lambda has to call itself by name.
    const std::function<void(int, int)> rows = [&](int parent, int level) {
        for (int row : m_controller->ChildrenOf(parent)) {
            html += QStringLiteral("<tr>");
            bool first = true;
            for (int c : shown) {
                const QString text = CellText(data, row, m_tree->Columns().Column(c)).toHtmlEscaped();
                // Only the first shown column is indented: 4 pixels at level 0, 36 at level 2. The
                // text is filled in last, so that a "%1" inside the data is left as it is.
                html += first ? QStringLiteral("<td style=\"padding-left:%1px\">%2</td>")
                                    .arg(4 + 16 * level)
                                    .arg(text)
                              : QStringLiteral("<td>%1</td>").arg(text);
                first = false;
            }
            html += QStringLiteral("</tr>");
            rows(row, level + 1);
        }
    };
    // The parent -1 stands for the top of the tree.
    rows(-1, 0);
    html += QStringLiteral("</table></body></html>");
    return html;
}

// Prints through a local QTextDocument that has to live until the dialog is finished. Both dialogs
// run modally with exec(), so the document outlasts them.
void TfrmMDTreeBrowser::PrintTree(bool preview) {
    cdsMDBrowser().CheckBrowseMode();
    // TreeHtml reads the rows from the controller, so the controller has to catch up with the data
    // first; otherwise the printed order could be that of earlier records.
    m_controller->RebuildIfChanged();
    QTextDocument document;
    document.setHtml(TreeHtml());
    QPrinter printer;
    printer.setDocName(windowTitle());
    if (preview) {
        QPrintPreviewDialog dialog(&printer, this);
        dialog.setWindowTitle(windowTitle());
        // The preview can ask for painting more than once, for instance after a change of page
        // setup, so the document is laid out anew on the printer it passes in.
        connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
                [&document](QPrinter* target) { document.print(target); });
        dialog.exec();
        return;
    }
    QPrintDialog dialog(&printer, this);
    // Cancelling the dialog prints nothing.
    if (dialog.exec() == QDialog::Accepted) document.print(&printer);
}
