#pragma once
// The chart editor ("Диаграмма"): page "Общие" with the style, the source fields, marks, stack
// and background colour (written into the wrapper at once), page "Опции" with the Gantt period,
// line width and the check rows (written when the user finishes), and the drill-down links.

#include "viewdesign/frmBaseWrapperEd.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTreeWidget;
class TColorEdit;
class TLinkedItemsPage;
class TQzChartWrapper;

class TfrmQzChartEd : public TfrmBaseWrapperEd {
    Q_OBJECT
public:
    // EInvalidCast when `wrapper` is no chart wrapper.
    TfrmQzChartEd(QWidget* owner, TCustomReportWrapper& wrapper, TQzReportNode& node, TDataSet* dataSet);

    // The control of a tag of page "Общие" (1 to 7, 13, 15) or of the rows 11, 12 and 16.
    QWidget* Control(int tag) const;
    QLabel* XLabel() const noexcept { return m_xLabel; }
    // The value widget of an option row by its caption ("Ширина", "Отображать легенду", ...).
    QWidget* OptionRow(const QString& caption) const;
    QTabWidget* Pages() const noexcept { return m_pages; }
    TLinkedItemsPage* LinksPage() const noexcept { return m_links; }

    // "Период диаграммы, дни" and "Ширина" as integers (EConvertError for other texts), the two
    // field rows and the check rows.
    void DoCheckSaveWrapper() override;

protected:
    void DoDataSetChanged() override;

private:
    TQzChartWrapper& ChartWrapper() const;
    void Changed(int tag);
    void ApplyStyleLayout();
    void AddOptionRow(const QString& caption, QWidget* editor);

    QTabWidget* m_pages;
    QComboBox *m_style, *m_x, *m_y, *m_labels, *m_marks, *m_series, *m_stack, *m_seriesIdent;
    QLabel *m_xLabel, *m_yLabel, *m_seriesLabel, *m_stackLabel, *m_seriesIdentLabel;
    TColorEdit* m_color;
    QTreeWidget* m_options;
    QComboBox *m_endValues, *m_colorValues;
    QLineEdit *m_period, *m_lineWidth;
    QComboBox *m_legend, *m_toolbar, *m_view3D, *m_checkBoxes;
    TLinkedItemsPage* m_links;
    bool m_filling = false;
};
