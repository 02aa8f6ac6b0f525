// The browser form: its record form view, the header above it, the overview page and Enter as Tab.

#include "formrun/MDBrowserRecordForm.h"

#include "formrun/frmMDBrowser.h"

#include "FormRunLog.h"
#include "formrun/DocFormView.h"
#include "formrun/MDGridColumns.h"

#include <corelib/ConsoleSettings.h>
#include <ctrlkit/QzDBGrid.h>
#include <ctrlkit/QzEnterTab.h>
#include <ctrlkit/QzGraphicClasses.h>
#include <dataclient/QzADOClient.h>
#include <dataset/DataSource.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int HeaderWithSubtitleHeight = 46;

// A focused widget that is hidden hands the focus on through its own cells first; a grid may
// stand over rows being read again, so it lets the focus go (its cell editor's too) before it
// moves.
void ReleaseFocus(QWidget* grid) {
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == grid || grid->isAncestorOf(focus))) focus->clearFocus();
}
const QString OverviewSheetName = QStringLiteral("tshOverview");
const QString RSOverviewCaption = QStringLiteral("Обзор");
const QString TopGridSplitterName = QStringLiteral("splTopGrid");

} // namespace

TMDBrowserRecordForm::TMDBrowserRecordForm(TfrmMDBrowser& browser, QWidget* panel)
    : m_browser(browser), m_header(new QWidget(panel)), m_headerTitle(new QLabel(m_header)),
      m_headerSubtitle(new QLabel(m_header)), m_enterTab(new TQzEnterTab(&browser)) {
    m_header->setObjectName(QStringLiteral("pnlFormViewHeader"));
    m_headerTitle->setObjectName(QStringLiteral("lblHeaderTitle"));
    m_headerSubtitle->setObjectName(QStringLiteral("lblHeaderSubtitle"));
    QFont bold = m_headerTitle->font();
    bold.setBold(true);
    m_headerTitle->setFont(bold);
    auto* headerLayout = new QVBoxLayout(m_header);
    headerLayout->setContentsMargins(6, 3, 6, 3);
    headerLayout->setSpacing(1);
    headerLayout->addWidget(m_headerTitle);
    headerLayout->addWidget(m_headerSubtitle);
    m_headerSubtitle->setVisible(false);
    m_header->setVisible(false);
}

TMDBrowserRecordForm::~TMDBrowserRecordForm() {
    QObject::disconnect(m_focusFollower);
}

void TMDBrowserRecordForm::FreeFormView() {
    TakeOverviewGrid();
    delete m_formView;
    m_formView = nullptr;
}

void TMDBrowserRecordForm::CreateFormView() {
    TakeOverviewGrid();
    delete m_formView;
    m_formView = m_browser.NewFormView(m_browser.m_pnlFormView);
    m_formView->setObjectName(QStringLiteral("DocumentFormView"));
    TMDBrowserItems* items = &m_browser.Items();
    m_formView->LookupNames = [items](const TMDColumnItem& column, const QString& shownKey, QStringList& keys,
                                      QStringList& names) {
        items->RenewLookupNames(column, QSet<QString>{shownKey});
        items->GetLookupNames(column, keys, names);
    };
    m_browser.m_pnlFormView->layout()->addWidget(m_formView);
    m_formView->SetEnterTab(m_enterTab);
    m_formView->setVisible(true);
}

void TMDBrowserRecordForm::PrepareEnterTab() {
    m_enterTab->setObjectName(QStringLiteral("FormEnterTab"));
    m_enterTab->SetActive(false);
    m_enterTab->Loaded();
    ListEnterTabGrids();
    // On while the focus is in the record form's fields (they sit in scroll boxes).
    m_focusFollower =
        QObject::connect(qApp, &QApplication::focusChanged, &m_browser, [this](QWidget*, QWidget* now) {
            bool inFields = false;
            if (m_formView && now && m_formView->isAncestorOf(now))
                for (QWidget* w = now->parentWidget(); w && w != m_formView && !inFields;
                     w = w->parentWidget())
                    inFields = qobject_cast<QScrollArea*>(w) != nullptr;
            m_enterTab->SetActive(inFields);
        });
}

void TMDBrowserRecordForm::ListEnterTabGrids() {
    for (TQzDBGrid* grid : m_browser.findChildren<TQzDBGrid*>())
        m_enterTab->AddControl(grid);
}

void TMDBrowserRecordForm::PlaceFormView() {
    // The view style chooses what the window shows: the grid with the record form below it, the
    // record form alone or the grid alone.
    m_browser.dgrMDBrowser()->setVisible(m_browser.ViewStyle != tvsFormOnly);
    m_browser.m_pnlFormView->setVisible(m_browser.ViewStyle != tvsGridOnly);
}

void TMDBrowserRecordForm::ReCreateFormView() {
    if (!m_formView) return;
    int height = 0;
    m_browser.LinkedPages().DropLinkedSheets();
    // The grid takes the focus unless the user works elsewhere in the window (the navigator's
    // tree, whose choice reopens the master and so rebuilds the form).
    const QWidget* focus = QApplication::focusWidget();
    const bool focusGrid = !focus || focus == m_browser.dgrMDBrowser() || !m_browser.isAncestorOf(focus) ||
                           m_formView->isAncestorOf(focus);
    // The master's grid leaves the old pages before they go.
    TakeOverviewGrid();
    m_formView->ReCreateFormControls(m_browser.ViewStyle, height);
    if ((m_browser.ViewStyle == tvsNormal || m_browser.ViewStyle == tvsGridOnly) &&
        m_browser.HasOverviewPage())
        MergeOverview(focusGrid);
    if (QTabWidget* pages = m_formView->PgControl()) {
        if (m_browser.HideTabs && pages->count() == 1) pages->tabBar()->setVisible(false);
        QObject::connect(pages, &QTabWidget::currentChanged, &m_browser,
                         [this, pages] { CheckTabVisible(pages); });
    }
    if (m_browser.m_linksProcessed) m_browser.LinkedPages().RecreateFormLinkedItems();
    ListEnterTabGrids();
    m_browser.LinkedPages().PrepareNavPages();
    m_browser.Items().SetReadOnly(m_browser.cdsMDBrowser().ReadOnly());
    m_browser.Saving().CheckDisableGridEdit();
    if (!m_browser.GetTableNode()->ScriptFile().isEmpty())
        m_browser.Items().ScriptHandler().DoFormViewCreate(
            Variant::FromObject(static_cast<TObject*>(&m_browser)));
    m_formViewRecreated = true;
    m_formView->RefreshValues();
}

void TMDBrowserRecordForm::TakeOverviewGrid() {
    TQzDBGrid* grid = m_browser.dgrMDBrowser();
    if (!grid || grid->parentWidget() == m_browser.m_splitter) return;
    ReleaseFocus(grid);
    m_browser.m_splitter->insertWidget(0, grid);
    grid->setVisible(m_browser.ViewStyle != tvsFormOnly);
}

void TMDBrowserRecordForm::MergeOverview(bool focusGrid) {
    if (!m_formView) return;
    TQzDBGrid* grid = m_browser.dgrMDBrowser();
    if (m_browser.TopGrid && m_browser.ViewStyle != tvsGridOnly) {
        // The grid stays above the record form: a third of the window's height at first; later
        // rebuilds keep the height the user gave it.
        if (m_browser.m_splitter->objectName() != TopGridSplitterName) {
            m_browser.m_splitter->setObjectName(TopGridSplitterName);
            const int total =
                m_browser.m_splitter->height() > 0 ? m_browser.m_splitter->height() : m_browser.height();
            m_browser.m_splitter->setSizes({total / 3, total - total / 3});
        }
    } else {
        QTabWidget* pages = m_formView->CheckPgControl();
        auto* sheet = new QWidget;
        sheet->setObjectName(OverviewSheetName);
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(3, 3, 3, 3);
        const QString caption = m_browser.GetTableNode()->GetStrProp(tsString8).trimmed();
        pages->insertTab(0, sheet, caption.isEmpty() ? RSOverviewCaption : caption);
        ReleaseFocus(grid);
        layout->addWidget(grid);
        grid->setVisible(true);
        pages->setCurrentIndex(0);
        // The window is the record form's pages now, the grid among them.
        m_browser.m_pnlFormView->setVisible(true);
    }
    m_browser.Saving().CheckDisableGridEdit();
    if (!focusGrid) return;
    // The grid becomes the active control once the rows it shows are in place: a rebuild after
    // reopening runs while the master still finishes its opening.
    QTimer::singleShot(0, grid, [grid] {
        if (grid->isVisible()) grid->setFocus();
    });
}

QString TMDBrowserRecordForm::GetFormViewFileName() const {
    // A plain file name in the user's folder: the valid form of the provider name.
    return QDir(DeskClientSettings().GetUserAppDataPath())
        .filePath(QStringLiteral("DocViewForms/") +
                  (m_browser.GetTableNode() ? m_browser.GetTableNode()->GetValidProviderName() : QString()) +
                  QStringLiteral(".dfm"));
}

void TMDBrowserRecordForm::CheckTabVisible(QTabWidget* pageControl) {
    if (m_inTabCheck || !pageControl) return;
    m_inTabCheck = true;
    const auto reset = qScopeGuard([this] { m_inTabCheck = false; });
    if (pageControl->currentIndex() >= 0)
        m_headerTitle->setText(pageControl->tabText(pageControl->currentIndex()));
}

void TMDBrowserRecordForm::SetAdditionalCaption(const QString& caption) {
    if (m_browser.GetTableNode() && (m_browser.GetTableNode()->TableOptions() & tnoShowHeader)) {
        if (!m_headerSubtitle->isVisible()) {
            m_header->setMinimumHeight(HeaderWithSubtitleHeight);
            m_headerSubtitle->setVisible(true);
        }
        m_headerSubtitle->setText(caption);
        return;
    }
    m_browser.setWindowTitle(caption.isEmpty() ? m_browser.ModuleCaption
                                               : caption + u'-' + m_browser.ModuleCaption);
}
