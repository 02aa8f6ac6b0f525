/*
 * Shows a report's prepared pages one sheet at a time in a zoomable scroll area, and prints or
 * exports them from a toolbar. Changes of report, page, zoom or view size end in UpdateView, which
 * fixes the scale in m_pixelsPerMm, sizes the sheet by it and syncs the toolbar; painting and
 * mouse hits then use that same scale. Preview and report refer to each other, and SetReport and
 * SetPreview each complete the other side of the link. After the prepared pages change, Refresh
 * has to run so that the page number and the sheet match them.
 */
#include "reports/ReportPreview.h"

#include "ReportLog.h"

#include "reports/BandReport.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr double kMmPerInch = 25.4;
constexpr int kSheetMargin = 10; // pixels of grey around the sheet
constexpr int kSheetShadow = 3;
// Pixels of the view that a sheet shown at a fitting zoom leaves free: the grey round it, its
// shadow, and one for rounding its size up.
constexpr int kSheetRoom = 2 * kSheetMargin + kSheetShadow + 1;
// Limits in percent of the natural size; they bound the fitted zooms as well as those set through
// SetZoom.
constexpr double kMinZoom = 10;
constexpr double kMaxZoom = 800;
// These follow the two fitting entries in the zoom box, so 50 sits at index 2 and 200 at index 6.
const int kZoomSteps[] = {50, 75, 100, 150, 200};

// The export format a file name and the filter chosen for it stand for.
TfrExportFormat FormatOf(const QString& fileName, const QString& filter, QString& extension) {
    // The chosen filter decides first; the suffix of the file name counts only when no filter text
    // matches.
    for (const TfrExportFilter& f : frExportFilters())
        if (f.FilterText() == filter) {
            extension = f.Extension;
            return f.Format;
        }
    // "Report.JPEG" gives "jpeg" and then "jpg", the spelling looked up among the extensions. A
    // suffix that matches none of them ends in PDF.
    QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("htm")) suffix = QStringLiteral("html");
    if (suffix == QLatin1String("jpeg")) suffix = QStringLiteral("jpg");
    if (suffix == QLatin1String("tiff")) suffix = QStringLiteral("tif");
    for (const TfrExportFilter& f : frExportFilters())
        if (f.Extension == suffix) {
            extension = f.Extension;
            return f.Format;
        }
    extension = QStringLiteral("pdf");
    return TfrExportFormat::efPdf;
}

// A file of the report in the user's documents folder (the home folder where there is none),
// named as the report.
QString ProposedFile(const QString& title, const QString& extension) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    return QDir(folder).filePath(frReportFileName(title) + QLatin1Char('.') + extension);
}

} // namespace

// The sheet on its grey ground; tells the preview where the mouse is.
class TfrPreview::Sheet : public QWidget {
public:
    explicit Sheet(TfrPreview& preview) : QWidget(&preview), m_preview(preview) {
        // Without tracking, Qt sends move events only while a button is held, and hovering would
        // not change the cursor.
        setMouseTracking(true);
        // Qt no longer erases the background for this widget, so paintEvent has to cover the whole
        // rectangle itself; its first fillRect does so even when there is no page.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Dark));
        const TfrPreparedPage* page = m_preview.ShownPage();
        if (!page) return;
        const double px = m_preview.PixelsPerMm();
        const QRectF paper(kSheetMargin, kSheetMargin, page->Width * px, page->Height * px);
        painter.fillRect(paper.translated(kSheetShadow, kSheetShadow), palette().color(QPalette::Shadow));
        painter.fillRect(paper, Qt::white);
        // With the origin moved to the paper's corner first, the clip and frDrawPage both work in
        // paper coordinates. The clip keeps objects that stick out past the edge off the grey
        // ground.
        painter.translate(kSheetMargin, kSheetMargin);
        painter.setClipRect(QRectF(0, 0, paper.width(), paper.height()));
        frDrawPage(painter, *page, px);
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        // Starting from the arrow on each move restores it once the mouse leaves an object or the
        // handler leaves the cursor alone.
        Qt::CursorShape cursor = Qt::ArrowCursor;
        TfrReport* report = m_preview.Report();
        if (const TfrPreparedObject* object = m_preview.ObjectAt(event->position().toPoint());
            object && report && report->OnMouseOverObject)
            report->OnMouseOverObject(*object, cursor);
        if (cursor != this->cursor().shape()) setCursor(cursor);
        QWidget::mouseMoveEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override {
        TfrReport* report = m_preview.Report();
        if (event->button() == Qt::LeftButton && report && report->OnObjectClick)
            if (const TfrPreparedObject* object = m_preview.ObjectAt(event->position().toPoint())) {
                const TfrPreparedObject clicked = *object; // the handler may build the report again
                report->OnObjectClick(clicked);
                // The click ends here; the base class would ignore it and so pass it on to the
                // parent widget.
                return;
            }
        QWidget::mousePressEvent(event);
    }

private:
    TfrPreview& m_preview;
};

TfrPreview::TfrPreview(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tools = new QToolBar(this);
    m_first = m_tools->addAction(QStringLiteral("|<"), this, &TfrPreview::First);
    m_first->setToolTip(QStringLiteral("Первая страница"));
    m_prior = m_tools->addAction(QStringLiteral("<"), this, &TfrPreview::Prior);
    m_prior->setToolTip(QStringLiteral("Предыдущая страница"));
    m_pageBox = new QSpinBox(m_tools);
    m_pageBox->setToolTip(QStringLiteral("Номер страницы"));
    m_tools->addWidget(m_pageBox);
    m_pageCount = new QLabel(m_tools);
    m_tools->addWidget(m_pageCount);
    m_next = m_tools->addAction(QStringLiteral(">"), this, &TfrPreview::Next);
    m_next->setToolTip(QStringLiteral("Следующая страница"));
    m_last = m_tools->addAction(QStringLiteral(">|"), this, &TfrPreview::Last);
    m_last->setToolTip(QStringLiteral("Последняя страница"));
    m_tools->addSeparator();
    m_zoomBox = new QComboBox(m_tools);
    m_zoomBox->setToolTip(QStringLiteral("Масштаб"));
    m_zoomBox->addItem(QStringLiteral("По ширине"));
    m_zoomBox->addItem(QStringLiteral("Страница целиком"));
    for (int step : kZoomSteps)
        m_zoomBox->addItem(QStringLiteral("%1%").arg(step), step);
    m_tools->addWidget(m_zoomBox);
    m_tools->addSeparator();
    m_print = m_tools->addAction(QStringLiteral("Печать..."), this, [this] { Print(); });
    m_save = m_tools->addAction(QStringLiteral("Сохранить..."), this, [this] { SaveToFile(); });
    layout->addWidget(m_tools);
    m_scroll = new QScrollArea(this);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_sheet = new Sheet(*this);
    m_scroll->setWidget(m_sheet);
    // The filter watches the viewport, whose size changes drive the fit in eventFilter. It is
    // installed after m_sheet exists because UpdateView resizes the sheet.
    m_scroll->viewport()->installEventFilter(this);
    layout->addWidget(m_scroll, 1);
    setFocusPolicy(Qt::StrongFocus);

    // The box counts pages from 1, while m_page counts from 0.
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int value) { SetCurrentPage(value - 1); });
    // Qt sends activated only for a choice made by the user, so setCurrentIndex in UpdateActions
    // does not lead back here.
    connect(m_zoomBox, &QComboBox::activated, this, [this](int index) {
        if (index == 0)
            SetZoomMode(TfrZoomMode::zmPageWidth);
        else if (index == 1)
            SetZoomMode(TfrZoomMode::zmWholePage);
        else
            SetZoom(m_zoomBox->itemData(index).toDouble());
    });
    UpdateActions();
}

TfrPreview::~TfrPreview() = default;

TfrReport* TfrPreview::Report() const {
    return m_report.ToObjectAs<TfrReport>();
}

void TfrPreview::SetReport(TfrReport* report) {
    // The link is stored before SetPreview runs, which then finds Report() already equal to itself
    // and does not call back. Otherwise the view would be updated and PageChanged sent twice.
    m_report = Variant::FromObject(report);
    if (report && report->Preview() != this) report->SetPreview(this);
    m_page = PageCount() > 0 ? 0 : -1;
    UpdateView();
    Q_EMIT PageChanged(m_page);
}

void TfrPreview::Refresh() {
    const int count = PageCount();
    // A reader at index 6 of a report rebuilt with 4 pages lands on index 3. From -1 the clamp
    // leads to 0 once there are pages.
    m_page = count == 0 ? -1 : std::clamp(m_page, 0, count - 1);
    UpdateView();
    Q_EMIT PageChanged(m_page);
}

int TfrPreview::PageCount() const {
    const TfrReport* report = Report();
    return report ? report->PreparedPages().Count() : 0;
}

void TfrPreview::SetCurrentPage(int page) {
    const int count = PageCount();
    if (count == 0) return;
    page = std::clamp(page, 0, count - 1);
    // A request past the end while the last page is shown clamps to the same index, so the scroll
    // position stays and no signal is sent.
    if (page == m_page) return;
    m_page = page;
    UpdateView();
    m_scroll->verticalScrollBar()->setValue(0);
    Q_EMIT PageChanged(m_page);
}

const TfrPreparedPage* TfrPreview::ShownPage() const {
    const TfrReport* report = Report();
    // The index is checked against the current count because the report can be rebuilt with fewer
    // pages before Refresh runs. The result points into the report's own pages, so fetch it anew
    // for each use.
    if (!report || m_page < 0 || m_page >= report->PreparedPages().Count()) return nullptr;
    return &report->PreparedPages().Page(m_page);
}

void TfrPreview::SetZoomMode(TfrZoomMode mode) {
    m_zoomMode = mode;
    UpdateView();
}

double TfrPreview::Zoom() const {
    // Worked back from the scale in use, so it also gives the percentage of a fitted sheet: at 96
    // dpi, 5.67 pixels per mm is about 150%.
    return PixelsPerMm() * kMmPerInch / logicalDpiX() * 100;
}

double TfrPreview::NaturalPixelsPerMm() const {
    return logicalDpiX() / kMmPerInch;
}

void TfrPreview::SetZoom(double percent) {
    m_zoom = std::clamp(percent, kMinZoom, kMaxZoom);
    m_zoomMode = TfrZoomMode::zmPercent;
    UpdateView();
}

double TfrPreview::PixelsPerMm() const {
    // Until UpdateView has set a positive scale, the percentage zoom stands in for it.
    return m_pixelsPerMm > 0 ? m_pixelsPerMm : NaturalPixelsPerMm() * m_zoom / 100;
}

// For a view of 824 x 624 pixels, 24 are reserved each way, leaving 800 x 600. A 210 x 297 mm
// sheet then fits the width at 800 / 210 = 3.81 pixels per mm, and the whole page at 600 / 297 =
// 2.02. At 3.81 it would be about 1131 pixels high, so fitting the width also has to allow for a
// vertical scroll bar.
double TfrPreview::FittingPixelsPerMm(const TfrPreparedPage& page) const {
    // The view as it is without scroll bars: the size the scroll area has now, even before it
    // has laid out its viewport.
    const QSize view = m_scroll->maximumViewportSize();
    const double width = view.width() - kSheetRoom;
    const double height = view.height() - kSheetRoom;
    double fit = width / page.Width;
    if (m_zoomMode == TfrZoomMode::zmWholePage) {
        fit = std::min(fit, height / page.Height);
    } else if (page.Height * fit > height) {
        // A sheet taller than the view gets a vertical scroll bar, which takes its width from
        // the view unless the style lays it over the view.
        const QScrollBar* bar = m_scroll->verticalScrollBar();
        if (!style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar))
            fit = (width - bar->sizeHint().width()) / page.Width;
    }
    const double natural = NaturalPixelsPerMm();
    // A view smaller than the reserved room makes the fit negative, and the clamp turns that into
    // the minimum zoom. At 96 dpi the limits are about 0.38 and 30.2 pixels per mm.
    return std::clamp(fit, natural * kMinZoom / 100, natural * kMaxZoom / 100);
}

const TfrPreparedObject* TfrPreview::ObjectAt(const QPoint& canvasPoint) const {
    const TfrPreparedPage* page = ShownPage();
    if (!page) return nullptr;
    const double px = PixelsPerMm();
    // Undoes the margin and the scale used in painting: at 5 pixels per mm, canvas x 60 becomes
    // (60 - 10) / 5 = 10 mm. Points on the grey to the left of or above the paper come out
    // negative.
    return page->ObjectAt(
        QPointF((canvasPoint.x() - kSheetMargin) / px, (canvasPoint.y() - kSheetMargin) / px));
}

QWidget* TfrPreview::Canvas() const {
    return m_sheet;
}

void TfrPreview::UpdateView() {
    const TfrPreparedPage* page = ShownPage();
    // The sheet is painted and hit at the scale its size was made for.
    m_pixelsPerMm = page && m_zoomMode != TfrZoomMode::zmPercent ? FittingPixelsPerMm(*page)
                                                                 : NaturalPixelsPerMm() * m_zoom / 100;
    if (page) {
        // Resizing can show or hide a scroll bar, which resizes the viewport and enters UpdateView
        // again through eventFilter. The fit is measured without the bars, so the nested call
        // arrives at the same size and the chain ends. Sizes are rounded up so that no part of the
        // paper is cut off: 424.2 pixels become 425, plus 23 for margins and shadow.
        m_sheet->resize(int(std::ceil(page->Width * m_pixelsPerMm)) + 2 * kSheetMargin + kSheetShadow,
                        int(std::ceil(page->Height * m_pixelsPerMm)) + 2 * kSheetMargin + kSheetShadow);
    } else {
        m_sheet->resize(0, 0);
    }
    m_sheet->update();
    UpdateActions();
}

void TfrPreview::UpdateActions() {
    const int count = PageCount();
    m_first->setEnabled(m_page > 0);
    m_prior->setEnabled(m_page > 0);
    // The test for m_page >= 0 matters because -1 + 1 < count would hold for any report that has
    // pages.
    m_next->setEnabled(m_page >= 0 && m_page + 1 < count);
    m_last->setEnabled(m_page >= 0 && m_page + 1 < count);
    m_print->setEnabled(count > 0);
    m_save->setEnabled(count > 0);
    // Without the blocker, setRange and setValue would emit valueChanged and call SetCurrentPage
    // in the middle of this update.
    const QSignalBlocker blocker(m_pageBox);
    // The range comes before the value, since the box forces a value into its current range. With
    // no pages, both the range and the value are 0.
    m_pageBox->setRange(count > 0 ? 1 : 0, count);
    m_pageBox->setValue(m_page + 1);
    m_pageBox->setEnabled(count > 1);
    m_pageCount->setText(QStringLiteral(" из %1 ").arg(count));
    const QSignalBlocker zoomBlocker(m_zoomBox);
    // Indexes 0 and 1 are the fitting entries added first in the constructor. Percent entries are
    // found by their integer data, so a zoom of 150.0 selects the entry holding 150, at index 5.
    if (m_zoomMode == TfrZoomMode::zmPageWidth)
        m_zoomBox->setCurrentIndex(0);
    else if (m_zoomMode == TfrZoomMode::zmWholePage)
        m_zoomBox->setCurrentIndex(1);
    else if (const int index = m_zoomBox->findData(int(std::lround(m_zoom))); index >= 0)
        m_zoomBox->setCurrentIndex(index);
}

void TfrPreview::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_PageDown:
        Next();
        break;
    case Qt::Key_PageUp:
        Prior();
        break;
    case Qt::Key_Home:
        // Plain Home and End go to the base class, which leaves them to the parent; they change
        // the page only together with Ctrl.
        if (event->modifiers() & Qt::ControlModifier)
            First();
        else
            QWidget::keyPressEvent(event);
        break;
    case Qt::Key_End:
        if (event->modifiers() & Qt::ControlModifier)
            Last();
        else
            QWidget::keyPressEvent(event);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

bool TfrPreview::eventFilter(QObject* watched, QEvent* event) {
    // The view's size is known once the scroll area has laid it out, also when the window
    // first shows: the sheet then grows or shrinks with it, and the reader stays where he was.
    if (watched == m_scroll->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        QScrollBar* bar = m_scroll->verticalScrollBar();
        // The relative position is taken before UpdateView changes the scroll range. A value of
        // 300 out of 600 is 0.5, and if the maximum becomes 900 the bar is set to 450.
        const double at = bar->maximum() > 0 ? double(bar->value()) / bar->maximum() : 0.0;
        UpdateView();
        if (at > 0) bar->setValue(int(std::lround(at * bar->maximum())));
    }
    // The base class returns false here, so the viewport still handles the event itself.
    return QWidget::eventFilter(watched, event);
}

bool TfrPreview::Print() {
    TfrReport* report = Report();
    // False covers nothing to print, a cancelled dialog and a failed print alike; ShowError is
    // called only for the failure.
    if (!report || report->PreparedPages().Count() == 0) return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(report->Title);
    printer.setCreator(QStringLiteral("VORNA"));
    TfrPrintOptions options;
    options.Copies = report->DefaultCopies;
    // A handler replaces the Qt dialog completely and fills in the printer and options itself; its
    // false means cancelled.
    if (OnPrintDialog) {
        if (!OnPrintDialog(printer, options)) return false;
    } else {
        // Set before the dialog is created so that it opens with the report's default number of
        // copies.
        printer.setCopyCount(options.Copies);
        // Without a printer the dialog offers only printing to a PDF file: the report's own file
        // in the documents folder.
        if (QPrinterInfo::availablePrinterNames().isEmpty())
            printer.setOutputFileName(ProposedFile(report->Title, QStringLiteral("pdf")));
        QPrintDialog dialog(&printer, this);
        dialog.setWindowTitle(QStringLiteral("Печать"));
        dialog.setMinMax(1, report->PreparedPages().Count());
        dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                          QAbstractPrintDialog::PrintCollateCopies);
        if (dialog.exec() != QDialog::Accepted) return false;
        // Pages 2 to 5 become "2-5"; for other choices Pages keeps its default.
        if (printer.printRange() == QPrinter::PageRange)
            options.Pages = QStringLiteral("%1-%2").arg(printer.fromPage()).arg(printer.toPage());
        options.Copies = printer.copyCount();
        options.Collate = printer.collateCopies();
    }
    // Only EReportError is turned into a message; other exceptions pass through to the caller.
    try {
        frPrintReport(report->PreparedPages(), printer, options);
    } catch (const EReportError& error) {
        ShowError(QStringLiteral("Печать отчета"), error.Message());
        return false;
    }
    return true;
}

bool TfrPreview::SaveToFile() {
    TfrReport* report = Report();
    if (!report || report->PreparedPages().Count() == 0) return false;
    QStringList filters;
    for (const TfrExportFilter& f : frExportFilters())
        filters << f.FilterText();
    // frExportFilters() has to supply at least one entry, because the first one is the preselected
    // filter and gives the proposed extension.
    QString selected = filters.front();
    QString fileName;
    if (OnAskFileName)
        fileName = OnAskFileName(filters.join(QLatin1String(";;")), selected);
    else
        fileName = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить отчет"),
                                                ProposedFile(report->Title, frExportFilters().front().Extension),
                                                filters.join(QLatin1String(";;")), &selected);
    if (fileName.isEmpty()) return false;
    QString extension;
    const TfrExportFormat format = FormatOf(fileName, selected, extension);
    // A name typed without a suffix gets the one that goes with the format, so "Sales" saved as
    // PDF becomes "Sales.pdf".
    if (QFileInfo(fileName).suffix().isEmpty()) fileName += QLatin1Char('.') + extension;
    // Works on a copy, so the report's title does not stay behind in the preview's ExportOptions.
    TfrExportOptions options = ExportOptions;
    options.Title = report->Title;
    try {
        frExportReport(report->PreparedPages(), format, fileName, options);
    } catch (const EReportError& error) {
        ShowError(QStringLiteral("Сохранение отчета"), error.Message());
        return false;
    }
    return true;
}

void TfrPreview::ShowError(const QString& context, const QString& message) {
    const TfrReport* report = Report();
    qCWarning(lcReports).noquote() << context << (report ? report->Title : QString()) << ":" << message;
    // The warning is logged in either case; a handler replaces only the message box.
    if (OnError)
        OnError(message);
    else
        QMessageBox::critical(this, QStringLiteral("ОШИБКА"), message);
}

// ---- the report's side -------------------------------------------------------------------------

TfrPreview* TfrReport::Preview() const {
    return m_preview.ToObjectAs<TfrPreview>();
}

void TfrReport::SetPreview(TfrPreview* preview) {
    // Stored before SetReport is called, which then sees that Preview() already matches and does
    // not call back. A null preview only clears this side.
    m_preview = Variant::FromQObject(preview);
    if (preview && preview->Report() != this) preview->SetReport(this);
}

void TfrReport::ShowPreparedReport() {
    TfrPreview* preview = Preview();
    if (!preview) throw EReportError(QStringLiteral("У отчета нет окна просмотра"));
    // SetReport starts at the first page, while Refresh keeps the reader's page as far as the new
    // count allows.
    if (preview->Report() != this)
        preview->SetReport(this);
    else
        preview->Refresh();
    preview->show();
}

void TfrReport::PrintPreparedReport(const QString& pages, int copies, bool collate) {
    QPrinter printer(QPrinter::HighResolution);
    // Without a printer Qt offers its PDF writer, which has no file to write to here.
    if (!printer.isValid() || printer.outputFormat() != QPrinter::NativeFormat)
        throw EReportError(QStringLiteral("Принтер не найден"));
    // No dialog and no catch here: unlike TfrPreview::Print, errors reach the caller as
    // exceptions.
    frPrintReport(m_prepared, printer, TfrPrintOptions{pages, copies, collate});
}
