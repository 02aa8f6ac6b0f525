// The browser form: its record form view, the header above it, and its answers to the view
// (IDocFormOwner).

#include "formrun/frmMDBrowser.h"

#include "FormRunLog.h"
#include "formrun/DocFormView.h"
#include "formrun/MDGridColumns.h"

#include <corelib/ConsoleSettings.h>
#include <ctrlkit/QzDBGrid.h>
#include <ctrlkit/QzGraphicClasses.h>
#include <dataclient/QzADOClient.h>
#include <dataset/DataSource.h>

#include <QDir>
#include <QLabel>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int HeaderWithSubtitleHeight = 46;

} // namespace

void TfrmMDBrowser::CreateFormView() {
    delete m_formView;
    m_formView = NewFormView(m_pnlFormView);
    m_formView->setObjectName(QStringLiteral("DocumentFormView"));
    m_pnlFormView->layout()->addWidget(m_formView);
    m_formView->setVisible(true);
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
    m_formView->ReCreateFormControls(ViewStyle, height);
    if (QTabWidget* pages = m_formView->PgControl()) {
        if (HideTabs) pages->tabBar()->setVisible(false);
        connect(pages, &QTabWidget::currentChanged, this, [this, pages] { CheckTabVisible(pages); });
    }
    if (m_linksProcessed) RecreateFormLinkedItems();
    PrepareNavPages();
    m_items->SetReadOnly(m_master->ReadOnly());
    CheckDisableGridEdit();
    if (!m_node->ScriptFile().isEmpty())
        m_items->ScriptHandler().DoFormViewCreate(Variant::FromObject(static_cast<TObject*>(this)));
    m_formViewRecreated = true;
    m_formView->RefreshValues();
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
