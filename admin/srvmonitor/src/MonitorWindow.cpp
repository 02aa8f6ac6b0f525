/*
 * Shows the server's info tree and sends the user's commands through the client. Refresh fetches
 * the whole tree into a local object, and AddNodes copies texts and parameters into the tree
 * items, so nothing on screen depends on that object afterwards. SelectionChanged fills the
 * parameter list from the data of the selected item without calling the server, and
 * DisconnectSelected takes the session's id from the same data. The commands return early on a
 * closed client and pass exceptions from their client calls to ShowError.
 */
#include "MonitorWindow.h"

#include "MonitorSettings.h"
#include "ServiceControlClient.h"
#include "SrvMonitorLog.h"

#include <coreui/QzDialogs.h>
#include <srvcore/SvrParamCaptions.h>
#include <srvcore/SvrTreeInfo.h>
#include <variant/ExceptionText.h>
#include <variant/Exceptions.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTime>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int StartWidth = 640;
constexpr int StartHeight = 420;

QIcon InfoIcon(TInfoImage image) {
    QStyle* style = QApplication::style();
    switch (image) {
    case iiParent:
        return style->standardIcon(QStyle::SP_DirIcon);
    case iiLeaf:
        return style->standardIcon(QStyle::SP_FileIcon);
    case iiSession:
        return style->standardIcon(QStyle::SP_ComputerIcon);
    }
    // Reached only by a value outside the enumeration, which gets an empty icon.
    return {};
}

// Adds `node` and its following siblings under `parent`, or at the top level of `tree` when
// `parent` is null. Siblings are walked by the loop and children by recursion, so the depth of the
// calls follows the depth of the tree. A null `node` adds nothing, which is how the recursion ends
// at a leaf and how an empty tree is handled.
void AddNodes(QTreeWidgetItem* parent, QTreeWidget* tree, const TSvrTreeInfoNode* node) {
    for (; node; node = node->GetNextSibling()) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, node->GetText());
        QStringList names;
        QStringList values;
        const TQzParams& params = *node->Params();
        for (int i = 0; i < params.Count(); ++i) {
            names << params[i]->Name();
            values << params[i]->AsString();
        }
        // The two lists run in parallel: the value of names[i] is values[i]. Readers of these
        // roles depend on that order.
        item->setData(0, ParamNamesRole, names);
        item->setData(0, ParamValuesRole, values);
        AddNodes(item, tree, node->GetFirstChild());
        // Chosen after the recursion because childCount() is zero until the children are added. A
        // session with two modules gets iiParent and its modules iiLeaf, while a session without
        // modules gets iiSession.
        const TInfoImage image = item->childCount() > 0 ? iiParent : parent ? iiLeaf : iiSession;
        item->setData(0, ImageRole, int(image));
        item->setIcon(0, InfoIcon(image));
    }
}

} // namespace

// The tree, the stack and its two pages are created without a parent and get one when they are
// added to the splitter or the stack, which then owns them.
TfrmMain::TfrmMain(TServiceControlClient& client, QWidget* parent)
    : QMainWindow(parent), m_client(client), m_pages(new QTabWidget(this)), m_tree(new QTreeWidget),
      m_right(new QStackedWidget), m_params(new QTreeWidget), m_empty(new QLabel(SNoItems)) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(MonitorTitle);
    m_tree->setObjectName(QStringLiteral("tvInfo"));
    m_tree->setHeaderHidden(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_params->setObjectName(QStringLiteral("lvParams"));
    m_params->setRootIsDecorated(false);
    m_params->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_params->setHeaderLabels({QStringLiteral("Параметр"), QStringLiteral("Значение")});
    m_params->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_empty->setObjectName(QStringLiteral("lbNoItems"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_right->addWidget(m_empty);
    m_right->addWidget(m_params);

    auto* splitter = new QSplitter;
    splitter->addWidget(m_tree);
    splitter->addWidget(m_right);
    // The right pane takes the extra width when the window grows.
    splitter->setStretchFactor(1, 1);
    auto* sessions = new QWidget;
    auto* fill = new QVBoxLayout(sessions);
    fill->addWidget(splitter);
    m_pages->addTab(sessions, QStringLiteral("Сессии"));
    setCentralWidget(m_pages);

    QMenu* actions = menuBar()->addMenu(QStringLiteral("&Действия"));
    m_refresh = actions->addAction(QStringLiteral("&Обновить список подключений"), this, &TfrmMain::Refresh);
    m_refresh->setShortcut(QKeySequence(Qt::Key_F5));
    m_refreshConfiguration =
        actions->addAction(QStringLiteral("Обновить конфигурацию "), this, &TfrmMain::RefreshConfiguration);
    m_refreshConfiguration->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F5));
    m_disconnect =
        actions->addAction(QStringLiteral("Отключить пользователя..."), this, &TfrmMain::DisconnectSelected);
    actions->addSeparator();
    // Goes through close(), so the menu command and the window's close button both arrive in
    // closeEvent.
    m_exit = actions->addAction(QStringLiteral("Выход"), this, &QWidget::close);
    m_exit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));

    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &TfrmMain::SelectionChanged);
    statusBar();
    resize(StartWidth, StartHeight);
    // Sets the starting state by the usual path: the empty text in front and the disconnect
    // command disabled. It uses m_params, m_right and m_disconnect, so it has to come after they
    // are set up.
    SelectionChanged();
}

TfrmMain::~TfrmMain() = default;

// The base class handles the event first, and Closed is emitted only if the event is still
// accepted. RunSrvMonitor leaves its event loop on this signal, so without it the program would go
// on after the window is gone.
void TfrmMain::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) Q_EMIT Closed();
}

bool TfrmMain::ParamsShown() const {
    return m_right->currentWidget() == m_params;
}

void TfrmMain::ShowNotConnected(const QString& reason) {
    statusBar()->showMessage(SNotConnected.arg(reason));
}

void TfrmMain::ShowError(const std::exception& e) {
    const QString text = ExceptionText(e);
    qCWarning(lcSrvMonitor) << "Control call failed:" << text;
    ErrorMsg(text);
}

// The old tree is cleared only after the call has succeeded, so a failure leaves the items and the
// selection untouched.
void TfrmMain::Refresh() {
    if (!m_client.Connected()) return;
    TSvrTreeInfo info;
    try {
        m_client.GetServerInfo(info);
    } catch (const std::exception& e) {
        ShowError(e);
        return;
    }
    m_tree->clear();
    AddNodes(nullptr, m_tree, info.GetFirst());
    m_tree->collapseAll();
    m_tree->setCurrentItem(nullptr);
    m_tree->clearSelection();
    // Called directly so that the right pane and the disconnect command match the new tree even if
    // no selection signal was sent.
    SelectionChanged();
}

void TfrmMain::RefreshConfiguration() {
    if (!m_client.Connected()) return;
    try {
        m_client.SystemRefresh();
    } catch (const std::exception& e) {
        ShowError(e);
        return;
    }
    qCInfo(lcSrvMonitor) << "The server's configuration was reloaded";
    statusBar()->showMessage(
        SConfigurationRefreshed.arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
}

// Only a top-level item is a session, so a selected child is ignored. The checks are made here as
// well as in SelectionChanged because the method is public and can be called without the menu
// command.
void TfrmMain::DisconnectSelected() {
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    if (selected.isEmpty() || selected.first()->parent() || !m_client.Connected()) return;
    QTreeWidgetItem* session = selected.first();
    const QStringList names = session->data(0, ParamNamesRole).toStringList();
    const QStringList values = session->data(0, ParamValuesRole).toStringList();
    // The id is found by its parameter name: with names {"A", "RDMID"} and values {"x", "17"},
    // `at` is 1 and 17 is sent. A missing name, a missing value or a value that is not a number
    // ends the command before the question is asked.
    const qsizetype at = names.indexOf(QStringLiteral("RDMID"));
    if (at < 0 || at >= values.size()) return;
    bool number = false;
    const int rdmid = values[at].toInt(&number);
    if (!number) return;
    if (!ConfirmMsg(SDisconnectQuestion.arg(session->text(0)), btNo)) return;
    try {
        m_client.DisconnectUser(rdmid);
    } catch (const std::exception& e) {
        ShowError(e);
        return;
    }
    // Rebuilds the tree and deletes its items on success, so `session` must not be used after this
    // call.
    Refresh();
}

void TfrmMain::SelectionChanged() {
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    QTreeWidgetItem* node = selected.isEmpty() ? nullptr : selected.first();
    m_params->clear();
    if (node) {
        const QStringList names = node->data(0, ParamNamesRole).toStringList();
        const QStringList values = node->data(0, ParamValuesRole).toStringList();
        // The names decide the number of rows: three names with two values give a third row with
        // an empty value.
        for (qsizetype i = 0; i < names.size(); ++i) {
            auto* row = new QTreeWidgetItem(
                m_params, {SvrParamCaption(names[i]), i < values.size() ? values[i] : QString()});
            row->setData(0, ParamNamesRole, names[i]);
        }
    }
    // The cast gives both branches one pointer type, since the two pages are of different widget
    // classes.
    m_right->setCurrentWidget(node ? static_cast<QWidget*>(m_params) : m_empty);
    m_disconnect->setEnabled(node && !node->parent());
}
