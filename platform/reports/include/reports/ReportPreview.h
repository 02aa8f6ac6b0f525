#pragma once
// The preview of a built band report: one sheet at a time in a scrolling area, with page
// navigation, zoom, printing and saving in the export formats (ReportExports.h).
//
// The mouse over a built object asks the report's OnMouseOverObject for the cursor, and a left
// click on one calls its OnObjectClick (drill-down tags). The window keeps its vertical scroll
// position when resized.
//
// Questions go through replaceable handlers (a program routes them to its dialog service; tests
// answer them): OnPrintDialog chooses the printer and what to print, OnAskFileName the file and
// format to save to, OnError shows what failed. By default they are the platform's print and
// file dialogs and a message box.

#include "reports/ReportExports.h"
#include "reports/ReportPrinting.h"

#include <variant/Variant.h>

#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QPrinter;
class QScrollArea;
class QSpinBox;
class QToolBar;
class TfrReport;

class TfrPreview : public QWidget {
    Q_OBJECT

public:
    explicit TfrPreview(QWidget* parent = nullptr);
    ~TfrPreview() override;

    // The report whose built sheets are shown (not owned; forgotten when it goes); nullptr
    // shows nothing. Showing starts at the first sheet.
    TfrReport* Report() const;
    void SetReport(TfrReport* report);
    // Shows the sheets anew after the report was built again.
    void Refresh();

    int PageCount() const;
    int CurrentPage() const noexcept { return m_page; } // from 0; -1 without sheets
    void SetCurrentPage(int page);
    void First() { SetCurrentPage(0); }
    void Prior() { SetCurrentPage(m_page - 1); }
    void Next() { SetCurrentPage(m_page + 1); }
    void Last() { SetCurrentPage(PageCount() - 1); }

    // The zoom box's "По ширине" (zmPageWidth: the sheet's width fills the view, a vertical
    // scroll bar reaches the rest), "Страница целиком" (zmWholePage: the whole sheet in the view)
    // and its percentages (zmPercent, scroll bars as the sheet needs them). Fitting modes follow
    // the view's size.
    enum class TfrZoomMode : std::uint8_t { zmPercent, zmPageWidth, zmWholePage };
    TfrZoomMode ZoomMode() const noexcept { return m_zoomMode; }
    void SetZoomMode(TfrZoomMode mode);
    // Percent of the sheet's natural size at the screen's resolution (10..800).
    double Zoom() const;
    void SetZoom(double percent);

    // The built object under a point of the sheet's area (the canvas, Canvas()); nullptr when
    // none.
    const TfrPreparedObject* ObjectAt(const QPoint& canvasPoint) const;
    QWidget* Canvas() const;

    // Asks what to print and prints it; false when the dialog was cancelled.
    bool Print();
    // Asks for a file and format and saves the sheets; false when cancelled.
    bool SaveToFile();

    std::function<bool(QPrinter& printer, TfrPrintOptions& options)> OnPrintDialog;
    std::function<QString(const QString& filters, QString& selectedFilter)> OnAskFileName;
    // An error of printing or saving (by default a message box "ОШИБКА").
    std::function<void(const QString& message)> OnError;
    // Export options of SaveToFile (the title is the report's).
    TfrExportOptions ExportOptions;

Q_SIGNALS:
    void PageChanged(int page);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Sheet;
    const TfrPreparedPage* ShownPage() const;
    double PixelsPerMm() const;
    double NaturalPixelsPerMm() const;
    // The scale at which the shown sheet fits the view as the zoom mode asks.
    double FittingPixelsPerMm(const TfrPreparedPage& page) const;
    void UpdateView();
    void UpdateActions();
    void ShowError(const QString& context, const QString& message);

    Variant m_report; // guarded
    int m_page = -1;
    TfrZoomMode m_zoomMode = TfrZoomMode::zmPageWidth;
    double m_zoom = 100;
    double m_pixelsPerMm = 0; // the scale the shown sheet is sized, painted and hit at
    QToolBar* m_tools;
    QSpinBox* m_pageBox;
    QLabel* m_pageCount;
    QComboBox* m_zoomBox;
    QScrollArea* m_scroll;
    Sheet* m_sheet;
    QAction* m_first;
    QAction* m_prior;
    QAction* m_next;
    QAction* m_last;
    QAction* m_print;
    QAction* m_save;
};
