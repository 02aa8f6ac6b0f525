// The browser form: its record form view, the header above it, and its answers to the view
// (IDocFormOwner).

#include "formrun/frmMDBrowser.h"

#include "FormRunLog.h"
#include "formrun/DocFormView.h"

#include <corelib/ConsoleSettings.h>
#include <ctrlkit/QzDBGrid.h>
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

// The entry name=caption of `column` in the list; nullptr when none (entries without "=" name
// nothing).
const QString* VisibleEntry(const QStringList& entries, const TMDColumnItem& column, QString& caption) {
    for (const QString& entry : entries) {
        const qsizetype equals = entry.indexOf(u'=');
        if (equals < 0) continue;
        if (entry.left(equals).trimmed().compare(column.Name(), Qt::CaseInsensitive) != 0) continue;
        caption = entry.mid(equals + 1).trimmed();
        return &entry;
    }
    return nullptr;
}

} // namespace

void TfrmMDBrowser::CreateFormView() {
    delete m_formView;
    m_formView = new TDocFormView(*m_node, this, m_pnlFormView, m_source.get());
    m_formView->setObjectName(QStringLiteral("DocumentFormView"));
    m_pnlFormView->layout()->addWidget(m_formView);
    m_formView->setVisible(true);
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
    m_formView->ReCreateFormControls(ViewStyle, height);
    if (QTabWidget* pages = m_formView->PgControl()) {
        if (HideTabs) pages->tabBar()->setVisible(false);
        connect(pages, &QTabWidget::currentChanged, this, [this, pages] { CheckTabVisible(pages); });
    }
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
    if (m_visibleColumns.isEmpty()) return true;
    QString caption;
    return column && VisibleEntry(m_visibleColumns, *column, caption) != nullptr;
}

QString TfrmMDBrowser::GetColCaption(TMDColumnItem* column) {
    if (!column) return QString();
    QString caption;
    if (VisibleEntry(m_visibleColumns, *column, caption) && !caption.isEmpty()) return caption;
    return column->Caption();
}

void TfrmMDBrowser::AddColumnEditorItem(TDataSet* dataSet, TMDColumnItem* column) {
    if (column) m_items->AddCustomEditor(dataSet, column);
}

void TfrmMDBrowser::DoDictLookup(TObject*, int index) {
    qCInfo(lcFormRun) << "dictionary button" << index << "of" << windowTitle() << "has no handler";
}

void TfrmMDBrowser::DoCustomEditor(TObject*, int index) {
    qCInfo(lcFormRun) << "custom editor button" << index << "of" << windowTitle() << "has no handler";
}

void TfrmMDBrowser::GetGraphicClassByValue(const Variant&, QString&) {
    // The caller's class stays until the picture sniffer is joined in.
}

TMDTableNode* TfrmMDBrowser::FindTableNode(const TGUID& id) const {
    if (!m_node) return nullptr;
    if (id == m_node->ID()) return m_node.get();
    return dynamic_cast<TMDTableNode*>(m_node->FindNode(id));
}

TMDViewNode* TfrmMDBrowser::FindViewNode(const TGUID& id) const {
    return m_node ? dynamic_cast<TMDViewNode*>(m_node->FindNode(id)) : nullptr;
}
