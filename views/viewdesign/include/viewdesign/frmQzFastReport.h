#pragma once
// The band report's kind editor "Отчет" on the view wizard's last page: "Настройка отчета..."
// opens the band-report designer over the view's own datasets and parameters.
//
// Where the layout lives: in the view's wrapper (TQzFastReportWrapper), or, when the view's
// parameters hold "_FRFUse_", in the server's reports folder as "<braced node GUID>.frf", read
// with the broker's GetStream and written with PutStream at every save. The server takes report
// layouts from administrators only; a refused or failed save leaves the design open and modified.

#include "viewdesign/frmBaseWrapperEd.h"

#include <QByteArray>
#include <QString>
#include <memory>

class QLabel;
class QPushButton;
class TfrDataOwner;
class TfrDesigner;

class TfrmQzFastReport : public TfrmBaseWrapperEd {
    Q_OBJECT
public:
    // The wrapper must be a TQzFastReportWrapper (EInvalidCast otherwise).
    TfrmQzFastReport(QWidget* owner, TCustomReportWrapper& wrapper, TQzReportNode& node);
    ~TfrmQzFastReport() override;

    static QString EditorCaption() { return QStringLiteral("Отчет"); }

    // "<braced node GUID>.frf" when the view's parameters hold "_FRFUse_", else empty (the layout
    // is the wrapper's). Made from the node's identity only.
    QString LayoutName() const;
    // The layout as it is stored now: the server's file (the wrapper's data while the server has
    // no such file, as the view window shows it; empty when the server fails to deliver it) or
    // the wrapper's data. A server file larger than the view window reads raises: the designer
    // says the layout was not read.
    QByteArray StoredLayout() const;

    // Loads the layout, opens the datasets, puts the view's parameters into the dictionary and
    // runs the designer modally; true when it ended with OK (and so saved).
    bool DesignReport();
    // Stores the layout where it lives; raises EReportError when the server does not take it.
    void SaveReport(const QByteArray& layout);

    // The datasets the designer offers: those of the provider manager.
    TfrDataOwner& ReportData() const noexcept { return *m_reportData; }
    QPushButton* DesignButton() const noexcept { return m_design; }

private:
    void ShowPlace();
    void PrepareDesigner(TfrDesigner& designer);

    std::unique_ptr<TfrDataOwner> m_reportData;
    QLabel* m_place;
    QPushButton* m_design;
};
