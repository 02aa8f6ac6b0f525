#pragma once
// The spreadsheet-report editor ("Excel"): the template, start sheet, multi-sheet source and the
// template's macro names (kept, never run) on page "Общие"; the report's data sources, one per
// dataset of the view's providers and in their order, with alias and range on page
// "Источники". Only .xlsx templates are filled: the picker offers them, refuses a .xls file,
// and a .xls template the view already names is shown with a line that says it is not filled.
// It works on a report of its own and writes it into the wrapper only when the
// user finishes; the field list it opens closes with it.

#include "viewdesign/frmBaseWrapperEd.h"

#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class TxlDataSource;
class TxlReport;

class TfrmXLReportEd : public TfrmBaseWrapperEd {
    Q_OBJECT
public:
    // EInvalidCast when `wrapper` is no spreadsheet-report wrapper.
    TfrmXLReportEd(QWidget* owner, TCustomReportWrapper& wrapper, TQzReportNode& node, TDataSet* dataSet);
    ~TfrmXLReportEd() override;

    TxlReport& Report() const noexcept { return *m_report; }
    QTabWidget* Pages() const noexcept { return m_pages; }
    QLineEdit* Template() const noexcept { return m_template; }
    // Shown while the template is a .xls file.
    QLabel* TemplateNote() const noexcept { return m_templateNote; }
    QLineEdit* StartSheet() const noexcept { return m_startSheet; }
    QLineEdit* MultisheetAlias() const noexcept { return m_multiAlias; }
    QLineEdit* MultisheetField() const noexcept { return m_multiField; }
    QLineEdit* MacroBefore() const noexcept { return m_macroBefore; }
    QLineEdit* MacroAfter() const noexcept { return m_macroAfter; }
    QTreeWidget* Sources() const noexcept { return m_sources; }
    QWidget* SourcePanel() const noexcept { return m_sourcePanel; }
    QLineEdit* Alias() const noexcept { return m_alias; }
    QLineEdit* Range() const noexcept { return m_range; }
    TxlDataSource* CurrentSource() const noexcept { return m_current; }

    // The fields from the report; the dataset tree from the providers, and the report's data
    // sources made to match it (a source per dataset, in tree order); the first dataset chosen.
    void RefreshParams();
    // The page's fields into the report (the template by its short name, macro names trimmed).
    void SaveParams();
    // The data source of `dataSet` becomes the one shown (none: the panel hides).
    void SetDetailDS(TDataSet* dataSet);
    // Copies the given report's settings into the editor's own.
    void SetxlReport(const TxlReport& report);
    // The first button: a template chosen by the user among the .xlsx files; a .xls file is
    // refused with a warning and the template stays.
    void ChooseTemplate();
    // The second button: the template opened with the desktop's program for it, and the field
    // list shown.
    void EditTemplate();
    void DoCheckSaveWrapper() override;

private:
    TxlReport* Wrapped() const;

    std::unique_ptr<TxlReport> m_report;
    TxlDataSource* m_current = nullptr;
    QTabWidget* m_pages;
    QLineEdit *m_template, *m_startSheet, *m_multiAlias, *m_multiField, *m_macroBefore, *m_macroAfter;
    QLabel* m_templateNote;
    QPushButton *m_chooseTemplate, *m_editTemplate;
    QTreeWidget* m_sources;
    QWidget* m_sourcePanel;
    QLineEdit *m_alias, *m_range;
    bool m_filling = false;
};
