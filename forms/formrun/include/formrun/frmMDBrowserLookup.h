#pragma once
// The dictionary window of the browser form ("frmLookup", caption "Справочник"): the rows of a
// lookup column's dictionary in a grid, to pick one into the current row (OK, a double click,
// Ctrl+Enter) or, in add mode, to add rows from ("Добавить", a double click, Enter; "Добавить
// все" adds every row). Above the grid: an extra filter over one text column ("Поле:",
// "Дополнительный фильтр:") that keeps the dictionary's own filter and takes the typed text
// literally; for a dictionary in query mode the query panel (the conditions over the
// dictionary's columns, sent to the server as structured conditions, and their named sets in
// "filters.ini"); the group buttons.
//
// The window is a speed form laid out on the browser: the browser fills it for each opening
// (MDBrowserDicts.h, CallLookupDictByField) and runs it modally. What a pick or an addition does
// to the browser's rows is the browser's: the window calls OnSelect, OnAddRecord and OnAddAll.

#include <clientkit/SpeedForm.h>
#include <widgets/FilterBuilder.h>

#include <QString>
#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class QToolButton;
class TDataSource;
class TFilterBox;
class TMDTableNode;
class TQzADOClientDataSet;
class TQzButtonsPanel;
class TQzDBGrid;

inline const QString RSLookupCaption = QStringLiteral("Справочник");

class TfrmMDBrowserLookup : public TSpeedForm {
    Q_OBJECT
public:
    // The buttons by number.
    enum TLookupButton { lbOk, lbCancel, lbAdd, lbAddAll, lbHelp };

    explicit TfrmMDBrowserLookup(QWidget* parent = nullptr);
    ~TfrmMDBrowserLookup() override;

    TQzDBGrid* grLookup() const noexcept { return m_grid; }
    TDataSource& dsLookup() const noexcept { return *m_source; }
    TQzButtonsPanel* ButtonsPanel() const noexcept { return m_buttons; }
    QComboBox* edtFields() const noexcept { return m_fields; }
    QLineEdit* edtFilter() const noexcept { return m_filter; }
    QWidget* pDictQuery() const noexcept { return m_queryPanel; }
    TFilterBox* FltBox() const noexcept { return m_filterBox; }
    TFilterBuilder& FltBld() noexcept { return m_builder; }
    QComboBox* edFltSelect() const noexcept { return m_fltSelect; }
    QToolButton* sbGroup() const noexcept { return m_group; }

    // The dictionary's rows (the data source's dataset as the forms' client dataset).
    TQzADOClientDataSet* LookupDataSet() const;
    void SetLookupDataSet(TQzADOClientDataSet* dataSet);

    // What a double click and Enter do (TLookupDblClickMode); the filter the dictionary had
    // before the extra filter.
    int DblClickMode = 0;
    QString BaseFilter;

    // The browser's answers: a pick closes with OK (OnSelect is asked first: false keeps the
    // window); one row added; every row added.
    std::function<void()> OnAddRecord;
    std::function<void()> OnAddAll;

    // "Поле:" refilled with the grid's visible text columns (field name, caption); the first
    // chosen.
    void FillFields();
    // "Добавить" and "Добавить все" shown in add mode; the default button by the mode.
    void UpdateButtons();
    // The query panel for a dictionary in query mode (its table node; nullptr: a view, whose
    // conditions are not built here); hidden otherwise.
    void ShowQueryPanel(bool show, const TMDTableNode* node, const QString& providerName);
    bool QueryPanelShown() const noexcept { return m_queryShown; }

    // The form's handlers (also the tests' way in).
    void grLookupDblClick();
    // Enter: with Ctrl alone, OK; else in add mode as a double click. True when taken.
    bool grLookupKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void ButtonsPanelButtonClick(int index);
    void edtFilterChange();
    void edtFilterButtonClick();
    void edtFieldsChange();
    void sbClearClick();
    void sbLoadDictClick();
    void sbSaveAsClick();
    void edFltSelectCloseUp(const QString& name);
    void sbGroupClick();
    void SpeedButton1Click();
    void SpeedButton2Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    void ReloadSavedNames(const QString& choose);

    TQzDBGrid* m_grid;
    std::unique_ptr<TDataSource> m_source;
    TQzButtonsPanel* m_buttons;
    QComboBox* m_fields;
    QLineEdit* m_filter;
    QWidget* m_queryPanel;
    TFilterBox* m_filterBox;
    TFilterBuilder m_builder;
    QComboBox* m_fltSelect;
    QToolButton* m_group;
    QToolButton* m_expand;
    QToolButton* m_collapse;
    std::unique_ptr<TMDTableNode> m_queryNode;
    QString m_queryProvider;
    bool m_queryShown = false;
    bool m_clearing = false;
};
