// The browser form: its record form view, the header above it, and its answers to the view
// (IDocFormOwner).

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

void TfrmMDBrowser::CreateFormView() {
    TakeOverviewGrid();
    delete m_formView;
    m_formView = NewFormView(m_pnlFormView);
    m_formView->setObjectName(QStringLiteral("DocumentFormView"));
    TMDBrowserItems* items = m_items.get();
    m_formView->LookupNames = [items](const TMDColumnItem& column, const QString& shownKey, QStringList& keys,
                                      QStringList& names) {
        items->RenewLookupNames(column, QSet<QString>{shownKey});
        items->GetLookupNames(column, keys, names);
    };
    m_pnlFormView->layout()->addWidget(m_formView);
    m_formView->SetEnterTab(m_enterTab);
    m_formView->setVisible(true);
}

void TfrmMDBrowser::PrepareEnterTab() {
    m_enterTab->setObjectName(QStringLiteral("FormEnterTab"));
    m_enterTab->SetActive(false);
    m_enterTab->Loaded();
    ListEnterTabGrids();
    // On while the focus is in the record form's fields (they sit in scroll boxes).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        bool inFields = false;
        if (m_formView && now && m_formView->isAncestorOf(now))
            for (QWidget* w = now->parentWidget(); w && w != m_formView && !inFields; w = w->parentWidget())
                inFields = qobject_cast<QScrollArea*>(w) != nullptr;
        m_enterTab->SetActive(inFields);
    });
}

void TfrmMDBrowser::ListEnterTabGrids() {
    for (TQzDBGrid* grid : findChildren<TQzDBGrid*>())
        m_enterTab->AddControl(grid);
}

TDocFormView* TfrmMDBrowser::NewFormView(QWidget* parent) {
    return new TDocFormView(*m_node, this, parent, m_source.get());
}

void TfrmMDBrowser::PlaceFormView() {
    // The view style chooses what the window shows: the grid with the record form below it, the
    // record form alone or the grid alone.
    m_grid->setVisible(ViewStyle != tvsFormOnly);
    m_pnlFormView->setVisible(ViewStyle != tvsGridOnly);
}

void TfrmMDBrowser::ReCreateFormView() {
    if (!m_formView) return;
    int height = 0;
    DropLinkedSheets();
    // The grid takes the focus unless the user works elsewhere in the window (the navigator's
    // tree, whose choice reopens the master and so rebuilds the form).
    const QWidget* focus = QApplication::focusWidget();
    const bool focusGrid =
        !focus || focus == m_grid || !isAncestorOf(focus) || m_formView->isAncestorOf(focus);
    // The master's grid leaves the old pages before they go.
    TakeOverviewGrid();
    m_formView->ReCreateFormControls(ViewStyle, height);
    if ((ViewStyle == tvsNormal || ViewStyle == tvsGridOnly) && HasOverviewPage()) MergeOverview(focusGrid);
    if (QTabWidget* pages = m_formView->PgControl()) {
        if (HideTabs && pages->count() == 1) pages->tabBar()->setVisible(false);
        connect(pages, &QTabWidget::currentChanged, this, [this, pages] { CheckTabVisible(pages); });
    }
    if (m_linksProcessed) RecreateFormLinkedItems();
    ListEnterTabGrids();
    PrepareNavPages();
    m_items->SetReadOnly(m_master->ReadOnly());
    CheckDisableGridEdit();
    if (!m_node->ScriptFile().isEmpty())
        m_items->ScriptHandler().DoFormViewCreate(Variant::FromObject(static_cast<TObject*>(this)));
    m_formViewRecreated = true;
    m_formView->RefreshValues();
}

void TfrmMDBrowser::TakeOverviewGrid() {
    if (!m_grid || m_grid->parentWidget() == m_splitter) return;
    ReleaseFocus(m_grid);
    m_splitter->insertWidget(0, m_grid);
    m_grid->setVisible(ViewStyle != tvsFormOnly);
}

void TfrmMDBrowser::MergeOverview(bool focusGrid) {
    if (!m_formView) return;
    if (TopGrid && ViewStyle != tvsGridOnly) {
        // The grid stays above the record form: a third of the window's height at first; later
        // rebuilds keep the height the user gave it.
        if (m_splitter->objectName() != TopGridSplitterName) {
            m_splitter->setObjectName(TopGridSplitterName);
            const int total = m_splitter->height() > 0 ? m_splitter->height() : height();
            m_splitter->setSizes({total / 3, total - total / 3});
        }
    } else {
        QTabWidget* pages = m_formView->CheckPgControl();
        auto* sheet = new QWidget;
        sheet->setObjectName(OverviewSheetName);
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(3, 3, 3, 3);
        const QString caption = m_node->GetStrProp(tsString8).trimmed();
        pages->insertTab(0, sheet, caption.isEmpty() ? RSOverviewCaption : caption);
        ReleaseFocus(m_grid);
        layout->addWidget(m_grid);
        m_grid->setVisible(true);
        pages->setCurrentIndex(0);
        // The window is the record form's pages now, the grid among them.
        m_pnlFormView->setVisible(true);
    }
    CheckDisableGridEdit();
    if (!focusGrid) return;
    // The grid becomes the active control once the rows it shows are in place: a rebuild after
    // reopening runs while the master still finishes its opening.
    QTimer::singleShot(0, m_grid, [grid = m_grid] {
        if (grid->isVisible()) grid->setFocus();
    });
}

QString TfrmMDBrowser::GetFormViewFileName() const {
    // A plain file name in the user's folder: the valid form of the provider name.
    return QDir(DeskClientSettings().GetUserAppDataPath())
        .filePath(QStringLiteral("DocViewForms/") + (m_node ? m_node->GetValidProviderName() : QString()) +
                  QStringLiteral(".dfm"));
}

void TfrmMDBrowser::CheckTabVisible(QTabWidget* pageControl) {
    if (m_inTabCheck || !pageControl) return;
    m_inTabCheck = true;
    const auto reset = qScopeGuard([this] { m_inTabCheck = false; });
    if (pageControl->currentIndex() >= 0)
        m_headerTitle->setText(pageControl->tabText(pageControl->currentIndex()));
}

void TfrmMDBrowser::DoDictLookup(TObject* sender, int index) {
    m_dicts->DoDictLookup(sender, index);
}

void TfrmMDBrowser::DoCustomEditor(TObject* sender, int index) {
    m_dicts->DoCustomEditor(sender, index);
}

void TfrmMDBrowser::SetAdditionalCaption(const QString& caption) {
    if (m_node && (m_node->TableOptions() & tnoShowHeader)) {
        if (!m_headerSubtitle->isVisible()) {
            m_header->setMinimumHeight(HeaderWithSubtitleHeight);
            m_headerSubtitle->setVisible(true);
        }
        m_headerSubtitle->setText(caption);
        return;
    }
    setWindowTitle(caption.isEmpty() ? ModuleCaption : caption + u'-' + ModuleCaption);
}

bool TfrmMDBrowser::CheckVisCond(TMDColumnItem* column) {
    return column && ::CheckVisCond(m_visibleColumns, *column);
}

QString TfrmMDBrowser::GetColCaption(TMDColumnItem* column) {
    return column ? ::GetColCaption(m_visibleColumns, *column) : QString();
}

void TfrmMDBrowser::AddColumnEditorItem(TDataSet* dataSet, TMDColumnItem* column) {
    if (column) m_items->AddCustomEditor(dataSet, column);
}

void TfrmMDBrowser::GetGraphicClassByValue(const Variant& value, QString& graphicClass) {
    ::GetGraphicClassByValue(value, graphicClass);
}

TMDTableNode* TfrmMDBrowser::FindTableNode(const TGUID& id) const {
    if (m_node && id == m_node->ID()) return m_node.get();
    return ::FindTableNode(m_node.get(), id);
}

TMDViewNode* TfrmMDBrowser::FindViewNode(const TGUID& id) const {
    return ::FindViewNode(m_node.get(), id);
}
