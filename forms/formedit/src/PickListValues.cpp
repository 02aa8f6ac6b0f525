/*
 * Edits a column's pick list: rows of image index, value and description, kept as text outside the
 * dialog. TPickListRows converts that text to three parallel lists and back; the form shows them
 * in a grid. The grid holds the user's edits until PostEdits copies them into the rows, so each
 * operation that changes the number of rows posts first. Execute loads the rows, runs the dialog
 * and writes the text back only after OK.
 */
#include "formedit/PickListValues.h"

#include <catalog/MDColumns.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogs.h>

#include <QComboBox>
#include <QHeaderView>
#include <QIcon>
#include <QPixmap>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The text form of "no image" in the comma-separated index list.
const QString NoImage = QStringLiteral("-1");

// Also the order of the grid's columns and their headings.
enum TPickListColumn { colImage, colValue, colDescription };

} // namespace

// Each line is description=value, split at the first equals sign; without one the whole line is
// the value. "Open=1", "Done=a=b" and "3" give the values 1, a=b and 3 with the descriptions Open,
// Done and an empty one.
void TPickListRows::SetValues(const QString& text) {
    m_values.clear();
    m_descriptions.clear();
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // One closing line break is a terminator, not a row; a further one does make an empty row.
    if (lines.endsWith(u'\n')) lines.chop(1);
    // Splitting an empty string would yield one empty line, and so a row nobody entered.
    if (lines.isEmpty()) return;
    for (const QString& line : lines.split(u'\n')) {
        const qsizetype eq = line.indexOf(u'=');
        m_descriptions << (eq < 0 ? QString() : line.left(eq));
        m_values << (eq < 0 ? line : line.mid(eq + 1));
    }
}

// The equals sign is written even without a description: 3 becomes "=3", which SetValues reads
// back as the same row.
QString TPickListRows::GetValues() const {
    QStringList lines;
    for (int i = 0; i < Count(); ++i)
        lines << m_descriptions[i] + u'=' + m_values[i];
    return lines.join(QStringLiteral("\r\n"));
}

// Blank entries turn into -1 instead of being dropped, which keeps later indexes on their rows:
// "1,,2" gives 1, -1, 2.
void TPickListRows::SetImageIndexes(const QString& text) {
    m_imageIndexes.clear();
    if (text.isEmpty()) return;
    for (const QString& entry : text.split(u','))
        m_imageIndexes << (entry.trimmed().isEmpty() ? NoImage : entry.trimmed());
}

bool TPickListRows::GetIsEmptyImageIndexes() const {
    for (const QString& entry : m_imageIndexes)
        if (entry != NoImage) return false;
    return true;
}

QString TPickListRows::GetImageIndexes() const {
    return GetIsEmptyImageIndexes() ? QString() : m_imageIndexes.join(u',');
}

// Cuts or pads the image list to the number of values: three values with "2" give 2, -1, -1.
// Insert, Set and Delete use one row number for all three lists, so this has to run after loading
// and before them.
void TPickListRows::Prepare() {
    while (m_imageIndexes.size() > m_values.size())
        m_imageIndexes.removeLast();
    while (m_imageIndexes.size() < m_values.size())
        m_imageIndexes << NoImage;
}

// A row beyond the list yields an empty string, which fails to convert and so gives -1 like any
// other unreadable entry.
int TPickListRows::ImageIndex(int row) const {
    bool ok = false;
    const int index = m_imageIndexes.value(row).toInt(&ok);
    return ok ? index : -1;
}

// A row out of range means append. The result is the row actually used.
int TPickListRows::Insert(int row) {
    if (row < 0 || row > Count()) row = Count();
    m_values.insert(row, QString());
    m_descriptions.insert(row, QString());
    m_imageIndexes.insert(row, NoImage);
    return row;
}

// The row is not checked here; the caller has to keep it below Count().
void TPickListRows::Set(int row, int imageIndex, const QString& value, const QString& description) {
    m_imageIndexes[row] = QString::number(imageIndex < 0 ? -1 : imageIndex);
    m_values[row] = value;
    m_descriptions[row] = description;
}

void TPickListRows::Delete(int row) {
    m_values.removeAt(row);
    m_descriptions.removeAt(row);
    m_imageIndexes.removeAt(row);
}

// ---------------------------------------------------------------- the form

TfrmEditPickListValues::TfrmEditPickListValues(QWidget* parent) : TQzSchemeForm(parent) {
    setObjectName(QStringLiteral("frmEditPickListValues"));
    setWindowFlag(Qt::Tool);
    m_grid = new QTableWidget(0, 3, this);
    m_grid->setObjectName(QStringLiteral("dgrValues"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("Иконка"), QStringLiteral("Значение"), QStringLiteral("Описание")});
    m_grid->horizontalHeader()->resizeSection(colImage, 56);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();

    m_buttons = new TQzButtonsPanel(this);
    m_buttons->setObjectName(QStringLiteral("ButtonsPanel"));
    m_buttons->CreateButtons({btOk, btCancel}, btOk);
    // OK and Cancel take indexes 0 and 1, so these two become 2 and 3, the numbers used in the
    // click handler and in UpdateButtons.
    for (const QString& caption : {QStringLiteral("Добавить"), QStringLiteral("Удалить")}) {
        TQzButtonItem* item = m_buttons->Buttons().Add();
        item->SetCaption(caption);
        item->SetLeftAlignment(true);
    }
    m_buttons->OnButtonClick = [this](QObject*, int index) {
        if (index == 2)
            AppendRow();
        else if (index == 3)
            DeleteCurrentRow();
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_buttons);
    SetClientSize(458, 305);
}

// The row must already exist in m_rows, since the cells are filled from it.
void TfrmEditPickListValues::AddGridRow(int row) {
    m_grid->insertRow(row);
    auto* image = new QComboBox(m_grid);
    image->addItem(QStringLiteral("нет"), -1);
    for (int i = 0; i < m_images.size(); ++i)
        image->addItem(QIcon(QPixmap::fromImage(m_images[i])), QString::number(i), i);
    const int index = image->findData(m_rows.ImageIndex(row));
    // An index without a matching image selects the first item, "no image": with two images, 5 is
    // not found and shows item 0.
    image->setCurrentIndex(index < 0 ? 0 : index);
    m_grid->setCellWidget(row, colImage, image);
    m_grid->setItem(row, colValue, new QTableWidgetItem(m_rows.Value(row)));
    m_grid->setItem(row, colDescription, new QTableWidgetItem(m_rows.Description(row)));
}

// Rebuilds the grid from the rows, so values, image indexes and images have to be set before it.
void TfrmEditPickListValues::Prepare() {
    m_rows.Prepare();
    m_grid->setRowCount(0);
    for (int row = 0; row < m_rows.Count(); ++row)
        AddGridRow(row);
    UpdateButtons();
}

// Copies the grid into the rows by position, which is right only while both have the same order;
// hence callers run it before adding or deleting.
void TfrmEditPickListValues::PostEdits() {
    for (int row = 0; row < m_rows.Count() && row < m_grid->rowCount(); ++row) {
        auto* image = qobject_cast<QComboBox*>(m_grid->cellWidget(row, colImage));
        const auto text = [this, row](int column) {
            const QTableWidgetItem* item = m_grid->item(row, column);
            return item ? item->text() : QString();
        };
        m_rows.Set(row, image ? image->currentData().toInt() : -1, text(colValue), text(colDescription));
    }
}

void TfrmEditPickListValues::AppendRow() {
    PostEdits();
    const int row = m_rows.Insert(-1);
    AddGridRow(row);
    m_grid->setCurrentCell(row, colValue);
    UpdateButtons();
}

void TfrmEditPickListValues::DeleteCurrentRow() {
    // currentRow is -1 when nothing is selected.
    const int row = m_grid->currentRow();
    if (row < 0 || row >= m_rows.Count()) return;
    PostEdits();
    m_rows.Delete(row);
    m_grid->removeRow(row);
    UpdateButtons();
}

void TfrmEditPickListValues::UpdateButtons() {
    m_buttons->Buttons().Items(3)->SetEnabled(m_rows.Count() > 0);
}

// An equals sign in a description would move the split on the next load: description "a=b" with
// value 1 is stored as "a=b=1" and comes back as "a" and "b=1".
int TfrmEditPickListValues::RowWithEqualsInDescription() const {
    for (int row = 0; row < m_rows.Count(); ++row)
        if (m_rows.Description(row).contains(u'=')) return row;
    return -1;
}

// Returning without the base call keeps the dialog open. The modal result is reset too, and the
// cursor goes to the offending description.
void TfrmEditPickListValues::done(int result) {
    if (result == mrOk) {
        PostEdits();
        const int row = RowWithEqualsInDescription();
        if (row >= 0) {
            SetModalResult(mrNone);
            ErrorMsg(QStringLiteral("Описание значения не может содержать знак \"=\"."));
            m_grid->setCurrentCell(row, colDescription);
            return;
        }
    }
    TQzSchemeForm::done(result);
}

// `imageIndexes` and `values` carry the texts in and out, and keep their old contents when the
// dialog is cancelled.
bool TfrmEditPickListValues::Execute(const QString& caption, const QList<QImage>& images, QString& imageIndexes,
                                     QString& values) {
    TfrmEditPickListValues form;
    form.SetCaption(caption);
    form.Rows().SetValues(values);
    form.Rows().SetImageIndexes(imageIndexes);
    form.SetImages(images);
    form.Prepare();
    if (form.ShowModal() != mrOk) return false;
    form.PostEdits();
    values = form.Rows().GetValues();
    imageIndexes = form.Rows().GetImageIndexes();
    return true;
}

bool TfrmEditPickListValues::Execute(const QString& caption, const QList<QImage>& images, TMDColumnItem& column) {
    QString values = column.GetStrProp(csPickList);
    QString imageIndexes = column.ImageIndexes();
    if (!Execute(caption, images, imageIndexes, values)) return false;
    column.SetStrProp(csPickList, values);
    column.SetImageIndexes(imageIndexes);
    return true;
}
