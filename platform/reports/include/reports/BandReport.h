#pragma once
// The band report: its design (pages, bands, objects, variable dictionary), its layout file, and
// building it from data into sheets (PrepareReport) that go to PDF, a preview or a printer.
//
// Expressions. Each "[...]" of a memo text or a tag is evaluated by the script engine
// (TDCScripter, language "DelphiScript"). Names the script language does not know itself
// (FormatFloat, Copy, Date, ...) are looked up ignoring case, in this order:
//   SUM(e [, Band]) AVG MIN MAX       aggregates of e over the records of a data band printed
//   COUNT([Band])                     since the aggregate's own band was last printed: a group
//                                     footer totals its group, a page footer its sheet, the
//                                     summary the whole report. The band is the data band the
//                                     group belongs to (group bands), else the page's first
//                                     master band, unless named.
//   Total, [Params List]              a variable of the dictionary (ReportVariables.h); a bracket
//                                     that is a variable's name as a whole may hold blanks
//   Page, TotalPages                  the sheet's number from 1 and the number of sheets
//   Line                              the number of the record within its data band, from 1
//   ReportTitle                       the report's Title
//   Orders.Amount, Orders['Сумма'],   a field of the current record of a data source or dataset
//   Orders."Сумма"                    (ReportDataSets.h); the last form is the second's shorthand
//   NumberToStr(...)                  functions of the registered libraries (ReportFunctions.h)
// and then whatever the process's script host offers.
//
// An expression that fails puts "#Ошибка: <message>" in place of its value, adds one entry per
// object and expression to Errors(), and the build goes on.

#include "reports/PreparedReport.h"
#include "reports/ReportDataSets.h"
#include "reports/ReportErrors.h"
#include "reports/ReportPage.h"
#include "reports/ReportVariables.h"

#include <variant/TObject.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TfrPreview;

enum class TfrReportType { rtSimple = 0, rtMultiple = 1 };

class TfrReport : public TObject {
public:
    TfrReport();
    ~TfrReport() override;
    TfrReport(const TfrReport&) = delete;
    TfrReport& operator=(const TfrReport&) = delete;
    QString ClassName() const override { return QStringLiteral("TfrReport"); }

    // Design.
    QString Title;
    int DefaultCopies = 1; // 1..999
    // The report's type as its caller set it (a view's "_ReportType_"): simple or multiple. The
    // sheets are built alike for both; it is not part of the layout file, and Clear keeps it.
    TfrReportType ReportType = TfrReportType::rtSimple;
    TfrVariables& Variables() noexcept { return m_variables; }
    const TfrVariables& Variables() const noexcept { return m_variables; }
    // Pages in order; a page stays where it is in memory while others come and go.
    int PageCount() const noexcept { return int(m_pages.size()); }
    TfrPage& Page(int index) const { return *m_pages.at(std::size_t(index)); }
    TfrPage& AddPage(TfrPageType type = TfrPageType::ptReport, const QString& name = QString());
    void DeletePage(int index);
    // The first object of that name on any page, nullptr when none.
    TfrView* FindObject(const QString& name) const;
    // Forgets the design (pages, variables, title) and the built sheets.
    void Clear();

    // The layout file (ReportLayout.h). Loading replaces the whole design; a layout that cannot
    // be read raises ELayoutError and leaves the design as it was.
    void LoadFromBytes(QByteArrayView bytes);
    QByteArray SaveToBytes() const;
    void LoadFromStream(QIODevice& device);
    void SaveToStream(QIODevice& device) const;
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName) const;

    // Where data bands, expressions and the controls of dialog pages find their data (not owned;
    // none: no data).
    TfrDataOwner* DataOwner() const noexcept { return m_dataOwner; }
    void SetDataOwner(TfrDataOwner* owner);

    // Builds the sheets from the datasets' records. False, with the reason in Errors(), when
    // nothing could be built (no report page); failing expressions do not stop the build.
    bool PrepareReport();
    const TfrPreparedReport& PreparedPages() const noexcept { return m_prepared; }
    const std::vector<TfrReportError>& Errors() const noexcept { return m_errors; }
    // Errors() as texts, one line each.
    QStringList ErrorTexts() const;
    // Called after each finished sheet with the number of sheets so far.
    std::function<void(int sheets)> OnProgress;

    // The built sheets as a PDF file titled with the report's Title.
    void ExportToPdf(const QString& fileName) const;

    // Showing and printing the built sheets.
    // The preview that shows this report (not owned; it forgets the report when either goes).
    TfrPreview* Preview() const;
    void SetPreview(TfrPreview* preview);
    // Shows the built sheets in the preview; EReportError without one.
    void ShowPreparedReport();
    // Prints the built sheets on the default printer: `pages` as "1,3-5" (empty: all), `copies`
    // of them, collated or not. EReportError when there is no printer or the list is wrong.
    void PrintPreparedReport(const QString& pages, int copies, bool collate);
    // A click on a built object in the preview, and the mouse over one (the handler may choose
    // the cursor; an arrow otherwise).
    std::function<void(const TfrPreparedObject& object)> OnObjectClick;
    std::function<void(const TfrPreparedObject& object, Qt::CursorShape& cursor)> OnMouseOverObject;

private:
    void AttachControls();

    std::vector<std::unique_ptr<TfrPage>> m_pages;
    TfrVariables m_variables;
    TfrDataOwner* m_dataOwner = nullptr;
    TfrPreparedReport m_prepared;
    std::vector<TfrReportError> m_errors;
    Variant m_preview; // guarded: reads nullptr once the preview is gone
};
