#pragma once
// The browser window's record form: the current row's form view, its header and overview page, Enter as Tab.
//
// The node's view style chooses what the window shows: the grid with the record form below it,
// the record form alone or the grid alone. The master's grid joins the form as its first page
// "Обзор" (the node's overview caption when it has one), or stays above it with TopGrid. The
// header above the form names the node ("tnoShowHeader") and shows the additional caption.

#include <QMetaObject>
#include <QString>

class QLabel;
class QTabWidget;
class QWidget;
class TDocFormView;
class TfrmMDBrowser;
class TQzEnterTab;

class TMDBrowserRecordForm {
public:
    // The header in `panel` (the form view's place) and the Enter as Tab component of the window.
    TMDBrowserRecordForm(TfrmMDBrowser& browser, QWidget* panel);
    ~TMDBrowserRecordForm();
    TMDBrowserRecordForm(const TMDBrowserRecordForm&) = delete;
    TMDBrowserRecordForm& operator=(const TMDBrowserRecordForm&) = delete;

    TDocFormView* View() const noexcept { return m_formView; }
    // Enter moves from field to field of the record form ("FormEnterTab"); it is on while the
    // focus is in the record form's fields, and grids and memos keep their own Enter.
    TQzEnterTab* FormEnterTab() const noexcept { return m_enterTab; }
    QLabel* HeaderTitle() const noexcept { return m_headerTitle; }
    QLabel* HeaderSubtitle() const noexcept { return m_headerSubtitle; }
    QWidget* HeaderPanel() const noexcept { return m_header; }
    // Whether the form's controls were built for the rows (the additional caption waits for it).
    bool Recreated() const noexcept { return m_formViewRecreated; }

    // The form view made anew (the window's NewFormView) in the panel.
    void CreateFormView();
    // Grid and form placed by the view style.
    void PlaceFormView();
    // The form's controls built again for the master's fields, the overview merged, the linked
    // pages placed.
    void ReCreateFormView();
    // The master's grid back in its splitter and the form view freed (the window going).
    void FreeFormView();
    // The user's stored form view of the node: <AppData>/DocViewForms/<provider>.dfm.
    QString GetFormViewFileName() const;
    // The header's title follows the current page of `pageControl`.
    void CheckTabVisible(QTabWidget* pageControl);
    // The header's subtitle, else the window's title ("caption-module caption").
    void SetAdditionalCaption(const QString& caption);
    // Enter as Tab follows the focus: on in the record form's fields only.
    void PrepareEnterTab();
    void ListEnterTabGrids();

private:
    // The master's grid merged into the record form; it takes the focus with `focusGrid`.
    void MergeOverview(bool focusGrid);
    // The master's grid taken back out (before the form's pages are rebuilt or freed).
    void TakeOverviewGrid();

    TfrmMDBrowser& m_browser;
    QWidget* m_header;
    QLabel* m_headerTitle;
    QLabel* m_headerSubtitle;
    TQzEnterTab* m_enterTab;
    TDocFormView* m_formView = nullptr;
    QMetaObject::Connection m_focusFollower;
    bool m_formViewRecreated = false;
    bool m_inTabCheck = false;
};
