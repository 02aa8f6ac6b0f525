#pragma once
// The floating field list ("Поля") of the spreadsheet-report editor: the view's datasets and its
// parameters, each with its fields, dragged into the template as references in plain text. One
// list at most; the unit holds it through a guarded pointer, and its editor closes it.

#include <QListWidget>
#include <QWidget>
#include <functional>

class QTreeWidget;
class QTreeWidgetItem;
class TProviders;
class TQzParams;
class TxlReport;

// The list's entries, dragged as plain text.
class TFieldDragList : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;
    // The text a drag of the selected entry carries; empty when there is nothing to drag.
    std::function<QString()> DragText;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPoint m_pressed;
    bool m_armed = false;
};

// A tool window on top of all windows, without an owner; its layout stretches the source picker
// and the list to its width and the list down to its bottom.
class TfrmXLReportInsp : public QWidget {
    Q_OBJECT
public:
    TfrmXLReportInsp();
    ~TfrmXLReportInsp() override;

    // The sources from the providers, "Параметры отчета" last when there are parameters; the
    // first chosen.
    void ShowFor(const TProviders& providers, const TxlReport& report, const TQzParams* params);
    QTreeWidget* Sources() const noexcept { return m_sources; }
    QListWidget* Fields() const noexcept { return m_fields; }
    // The source chosen and the list filled for it.
    void ChooseSource(QTreeWidgetItem* source);
    // "=<alias>_<field>" for a dataset, "=XLRParams_<name>" for a parameter entry and
    // "=XLRParams_<name>_Caption" for a caption entry; empty without a source or an entry.
    QString DragText() const;

private:
    const TxlReport* m_report = nullptr;
    const TQzParams* m_params = nullptr;
    QTreeWidget* m_sources;
    TFieldDragList* m_fields;
};

// Creates the list on first use and shows it for these providers, report and parameters.
void ShowXLReportInspector(const TProviders& providers, const TxlReport& report, const TQzParams* params);
// Frees the list when there is one.
void CloseXLReportInspector();
// The list while it exists, else nullptr.
TfrmXLReportInsp* XLReportInspector();
