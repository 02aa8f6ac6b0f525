// The browser form: the navigator, a tree of sections on the left whose chosen node selects the
// master's rows. The target node of the table node's navigator gives the tree (rows "ID",
// "PARENTID", "NAME", optionally "SORDER"); the master takes the chosen node's "ID" in its
// parameter "pTreeID", bound as a value. A navigator whose text names a provider of sections
// ("ID", "TNAME") offers them in "Раздел" and reads the tree of the chosen one (its "pTreeID").

#include "formrun/MDBrowserNavigator.h"

#include "formrun/frmMDBrowser.h"

#include "BusyCursor.h"
#include "FormRunLog.h"
#include "FormulaScope.h"

#include <catalog/MDTrees.h>
#include <coreui/ModalResults.h>
#include <coreui/QzDialogs.h>
#include <ctrlkit/QzDBTreeList.h>
#include <dataclient/QzADOClient.h>
#include <dataset/DataSource.h>
#include <dataset/Fields.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <array>

namespace {

// Keeps the master's rows in step with the node chosen in a tree. Setup builds the datasets and
// widgets and wires two events; Open then reads the sections, where a provider of them is named,
// and the tree. A picked section and a moved tree cursor both end in trvNavChangeNode, which
// settles pending edits through AskSave, then closes the master, sets the node's key and opens it
// again. While the tree itself is read, m_navBusy silences the cursor events, and FocusedNode
// afterwards applies the node the cursor stands on.
const QString TreeIDParam = QStringLiteral("pTreeID");
// Upper bound for the drop-down's height in rows: 4 sections show 4 rows, 40 sections show 15 and
// scroll.
constexpr int MaxSectionRows = 15;

// The parameter is created, as a string input, only if the set lacks it, so choosing node after
// node reuses one parameter.
void SetTextParam(TQzParams& params, const QString& name, const QString& value) {
    TParam* param = params.FindParam(name);
    if (!param) param = params.CreateParam(TFieldType::ftString, name, TParamType::ptInput);
    param->SetAsString(value);
}

// A missing parameter and a null one both read as an empty string, so callers can compare the
// result with a key directly.
QString TextParam(const TQzParams& params, const QString& name) {
    const TParam* param = params.FindParam(name);
    return param && !param->Value().IsEmptyOrNull() ? param->AsString() : QString();
}

// The navigator's pictures ("TreeImageList"): image 1, an open folder, for an expanded or the
// focused node; image 0, a closed folder, otherwise.
class TNavTreeDelegate : public QStyledItemDelegate {
public:
    explicit TNavTreeDelegate(TQzDBTreeList* tree) : QStyledItemDelegate(tree), m_tree(tree) {
        m_images[0] = tree->style()->standardIcon(QStyle::SP_DirClosedIcon);
        m_images[1] = tree->style()->standardIcon(QStyle::SP_DirOpenIcon);
    }

    // The focus test compares whole indexes, column included, so callers pass the index of column
    // 0, where the pictures are drawn.
    int ImageIndex(const QModelIndex& index) const {
        return m_tree->isExpanded(index) || m_tree->currentIndex() == index ? 1 : 0;
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Without this flag the style would reserve no room for the icon and not paint it.
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->icon = m_images[size_t(ImageIndex(index.siblingAtColumn(0)))];
        // A view whose icon size was never set reports an invalid size; 16 by 16 is used then.
        option->decorationSize = m_tree->iconSize().isValid() ? m_tree->iconSize() : QSize(16, 16);
    }

private:
    TQzDBTreeList* m_tree;
    std::array<QIcon, 2> m_images;
};

} // namespace

TMDBrowserNavigator::TMDBrowserNavigator(TfrmMDBrowser& browser) : m_browser(browser) {}

// The tree widget belongs to its Qt parent, while the data source it reads belongs to this object,
// so the tree is detached before the source is destroyed. There is no tree if Setup found no
// target.
TMDBrowserNavigator::~TMDBrowserNavigator() {
    if (m_navTree) m_navTree->SetDataSource(nullptr);
}

// Gives -1 when there is no tree, its delegate is of another kind or the node is invalid;
// otherwise asks the delegate, so the answer matches what is painted.
int TMDBrowserNavigator::trvNavGetImageIndex(const QModelIndex& node) const {
    const auto* pictures =
        m_navTree ? dynamic_cast<const TNavTreeDelegate*>(m_navTree->itemDelegateForColumn(0)) : nullptr;
    return pictures && node.isValid() ? pictures->ImageIndex(node) : -1;
}

void TMDBrowserNavigator::Setup() {
    m_nav = std::make_unique<TQzADOClientDataSet>();
    m_navSource = std::make_unique<TDataSource>(m_nav.get());
    m_treeList = std::make_unique<TQzADOClientDataSet>();
    m_nav->SetName(QStringLiteral("cdsNav"));
    m_treeList->SetName(QStringLiteral("cdsTreeList"));
    for (TQzADOClientDataSet* rows : {m_nav.get(), m_treeList.get()}) {
        rows->SetRemoteServer(&m_browser.ConnectionBroker());
        rows->SetReadOnly(true);
    }
    const TMDTableNavigator* navigator = m_browser.GetTableNode()->Navigator();
    auto* target = navigator ? dynamic_cast<TMDProviderNode*>(navigator->GetNode()) : nullptr;
    // Only a provider node can supply tree rows. With any other target, or none, Setup stops here:
    // the datasets exist but no widget does.
    m_navPresent = target != nullptr;
    if (!m_navPresent) return;
    m_nav->SetProviderName(target->GetValidProviderName());
    TQzParams params;
    params.Assign(*target->Params());
    m_nav->SetParams(params);
    const QString listProvider = navigator->Text().trimmed();
    m_treeList->SetProviderName(listProvider);
    // The sort is chosen at each opening, because the rows of one section may have "SORDER" and
    // those of another not. Sorting by parent first keeps siblings together, with "SORDER"
    // ordering them within their parent.
    m_nav->AfterOpen = [](TDataSet& dataSet) {
        auto& rows = static_cast<TQzADOClientDataSet&>(dataSet);
        rows.SetSort(rows.FindField(QStringLiteral("SORDER")) ? QStringLiteral("PARENTID,SORDER")
                                                              : QStringLiteral("PARENTID"));
    };

    m_navPane = new QWidget(m_browser.m_workArea);
    m_navPane->setObjectName(QStringLiteral("pnlNavigator"));
    auto* paneLayout = new QVBoxLayout(m_navPane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    m_navBar = new QWidget(m_navPane);
    m_navBar->setObjectName(QStringLiteral("NavBar"));
    auto* barLayout = new QHBoxLayout(m_navBar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->addWidget(new QLabel(QStringLiteral("Раздел"), m_navBar));
    m_navSections = new QComboBox(m_navBar);
    m_navSections->setObjectName(QStringLiteral("mbtTreeList"));
    m_navSections->setToolTip(QStringLiteral("Список разделов навигатора"));
    barLayout->addWidget(m_navSections, 1);
    m_navTree = new TQzDBTreeList(m_navPane);
    m_navTree->setObjectName(QStringLiteral("trvNav"));
    m_navTree->setHeaderHidden(true);
    m_navTree->SetKeyFieldName(QStringLiteral("ID"));
    m_navTree->SetParentFieldName(QStringLiteral("PARENTID"));
    TQzDBGridColumn name;
    name.FieldName = QStringLiteral("NAME");
    name.Caption = QStringLiteral("Наименование");
    m_navTree->Columns().Add(name);
    m_navTree->SetEditingEnabled(false);
    m_navTree->setItemDelegateForColumn(0, new TNavTreeDelegate(m_navTree));
    m_navTree->SetDataSource(m_navSource.get());
    paneLayout->addWidget(m_navBar);
    paneLayout->addWidget(m_navTree, 1);
    m_navBar->setVisible(!listProvider.isEmpty());

    // The tree stands left of the grid and the record form, with a splitter between them.
    auto* navSplitter = new QSplitter(Qt::Horizontal, m_browser.m_workArea);
    navSplitter->setObjectName(QStringLiteral("NavSplitter"));
    navSplitter->setChildrenCollapsible(false);
    // The browser's own splitter leaves the layout before it moves into the new one, which then
    // takes its place in the work area.
    m_browser.m_workArea->layout()->removeWidget(m_browser.m_splitter);
    navSplitter->addWidget(m_navPane);
    navSplitter->addWidget(m_browser.m_splitter);
    // Index 1 is the browser's splitter, so extra width goes to the grid and the form while the
    // tree keeps its own.
    navSplitter->setStretchFactor(1, 1);
    m_browser.m_workArea->layout()->addWidget(navSplitter);

    // The chosen tree node: the dataset's cursor follows the tree.
    m_navSource->OnDataChange = [this](TDataSource&, TField* field) {
        // Events that name a field are not cursor moves and are skipped, as are those raised while
        // the tree is being read. Repeated events for the same row pass here and are stopped by
        // the key comparison in trvNavChangeNode.
        if (field || m_navBusy || !m_nav->Active() || m_nav->IsEmpty()) return;
        if (const TField* id = m_nav->FindField(QStringLiteral("ID"))) trvNavChangeNode(id->AsString());
    };
    // The signal comes only from the user's choice, not from setCurrentIndex, and also when the
    // current entry is picked again, which rereads that section's tree.
    QObject::connect(m_navSections, &QComboBox::activated, &m_browser, [this](int index) {
        mbtTreeListKeyValueChange(m_navSections->itemData(index).toString());
    });
}

// Needs the widgets, so it may run only after Setup has found a target. With sections the tree is
// opened by mbtTreeListKeyValueChange, otherwise by OpenTree.
void TMDBrowserNavigator::Open() {
    m_nav->Close();
    if (!m_treeList->ProviderName().isEmpty()) {
        m_treeList->Close();
        m_treeList->Open();
        const QSignalBlocker quiet(m_navSections);
        m_navSections->clear();
        const TField* id = m_treeList->FindField(QStringLiteral("ID"));
        const TField* caption = m_treeList->FindField(QStringLiteral("TNAME"));
        // A list lacking either field adds no entries, since both are tested before each row is
        // read.
        for (m_treeList->First(); id && caption && !m_treeList->Eof(); m_treeList->Next())
            m_navSections->addItem(caption->AsString(), id->AsString());
        m_navSections->setMaxVisibleItems(std::min(m_navSections->count(), MaxSectionRows));
        // The section chosen earlier survives a reopening; the first one in the list is taken only
        // when none was chosen yet.
        QString key = m_navKey;
        if (key.isEmpty() && m_navSections->count() > 0) key = m_navSections->itemData(0).toString();
        m_navSections->setCurrentIndex(m_navSections->findData(key));
        mbtTreeListKeyValueChange(key);
        return;
    }
    OpenTree();
}

void TMDBrowserNavigator::OpenTree() {
    {
        const TBusyCursor busy(Qt::BusyCursor);
        // Opening moves the cursor and would read the master from within it; the flag ends with
        // this block, so FocusedNode below reads the master once.
        const TFlagScope quiet(m_navBusy, true);
        m_nav->Open();
    }
    FocusedNode();
    m_navTree->collapseAll();
    m_navTree->ApplyBestFit(0);
}

void TMDBrowserNavigator::FocusedNode() {
    if (!m_nav->Active() || m_nav->IsEmpty()) return;
    if (const TField* id = m_nav->FindField(QStringLiteral("ID"))) trvNavChangeNode(id->AsString());
}

// False means the caller must leave everything as it is: the user wanted to save and SaveData did
// not succeed. Declining drops the changes and lets the caller go on.
bool TMDBrowserNavigator::AskSave() {
    if (!m_browser.cdsMDBrowser().Active() || !m_browser.Saving().HasPendingChanges()) return true;
    if (YesNoMsg(RSMDBrowserSaveChanges, btYes)) return m_browser.Saving().SaveData();
    // The changes go when the master closes.
    m_browser.Saving().DropChanges();
    return true;
}

void TMDBrowserNavigator::mbtTreeListKeyValueChange(const QString& key) {
    if (!AskSave()) return;
    m_browser.Items().DisableControls(false);
    // Runs on every way out from here, after the busy flag of the try block is cleared, so
    // FocusedNode can open the master for the new tree. If the tree failed to open or is empty,
    // FocusedNode does nothing and the master stays closed.
    const auto done = qScopeGuard([this] {
        FocusedNode();
        m_navTree->collapseAll();
        m_navTree->ApplyBestFit(0);
        m_browser.Items().EnableControls(false);
        m_browser.Saving().CheckGridColumns();
    });
    const TBusyCursor busy(Qt::BusyCursor);
    try {
        const TFlagScope quiet(m_navBusy, true);
        // The master closes before the tree does, so rows of the old section never stand beside
        // the new tree.
        m_browser.cdsMDBrowser().Close();
        m_nav->Close();
        // Stored before the opening is tried, so after a failure the next Open asks for the same
        // section.
        m_navKey = key;
        SetTextParam(m_nav->Params(), TreeIDParam, m_navKey);
        m_nav->Open();
    } catch (const Exception& e) {
        qCWarning(lcFormRun) << "navigator section of" << m_browser.windowTitle()
                             << "not read:" << e.Message();
        ErrorMsg(RSMDBrowserOpenError + e.Message());
    }
}

void TMDBrowserNavigator::trvNavChangeNode(const QString& key) {
    if (!m_navPresent || !m_nav->Active() || m_nav->IsEmpty()) return;
    // With the master open on "7", another event for node "7" ends here without a reread or a
    // question about saving. A master closed by a failed opening does not match, so choosing the
    // same node tries again.
    if (m_browser.cdsMDBrowser().Active() && TextParam(m_browser.cdsMDBrowser().Params(), TreeIDParam) == key)
        return;
    if (!AskSave()) return;
    m_browser.Items().DisableControls(false);
    const auto enable = qScopeGuard([this] {
        m_browser.Items().EnableControls(false);
        m_browser.Saving().CheckGridColumns();
    });
    try {
        m_browser.cdsMDBrowser().Close();
        // Set while the master is closed, so that the opening below reads with the new key.
        SetTextParam(m_browser.cdsMDBrowser().Params(), TreeIDParam, key);
        const TBusyCursor busy(Qt::BusyCursor);
        m_browser.cdsMDBrowser().Open();
    } catch (const Exception& e) {
        qCWarning(lcFormRun) << "rows of the navigator node of" << m_browser.windowTitle()
                             << "not read:" << e.Message();
        ErrorMsg(RSMDBrowserOpenError + e.Message());
    }
}
