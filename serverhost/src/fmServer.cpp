/*
 * Builds the server's main window and keeps its widgets in step with the monitor. Refresh fills
 * the tree from m_monitor, and each tree item holds the address of its node, which
 * SelectionChanged and SelectedSession read back; tree and monitor must therefore be renewed
 * together. Menu commands pass through the handler made in AddCommand, either to a method here or
 * to m_commands. Each show refreshes the lists, and the first one also takes the screen corner,
 * which a timer then checks while the frame settles.
 */
#include "fmServer.h"

#include "SMTPObject.h"
#include "ServerWindowCommands.h"
#include "SvrStartMgr.h"
#include "frmAppSetup.h"
#include "frmImpLoad.h"

#include <coreui/QzImageList.h>
#include <coreui/WaitCursor.h>
#include <coreui/WindowPlacement.h>
#include <srvcore/SvrParamCaptions.h>

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTime>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Where a tree item keeps its node of the monitor (valid until the next Refresh).
constexpr int NodeRole = Qt::UserRole;
const QString EmptyRowsText = QStringLiteral("Нет элементов для просмотра (F5 - Обновить)");
// Room around each panel of the status bar: its frame and the bar's spacing.
constexpr int StatusPanelGap = 12;
// How long the window follows the frame the window manager gives it after it shows.
constexpr int SettleTickMs = 100;
constexpr int SettleTicks = 30;

// The image value is the index into `names`, so the order of the names must follow TSessionImage
// and a new image needs a name here.
QIcon NodeIcon(TSessionImage image) {
    static const char* const names[] = {"QZ_NETFOLDEROPENED", "QZ_PROCESS", "QZ_ONEUSER"};
    QIcon icon;
    GetQzImagesIcon(QString::fromLatin1(names[image]), icon);
    return icon;
}

} // namespace

TfmQuarvoServer::TfmQuarvoServer(IServerWindowCommands& commands, TSocketListeners* listeners,
                                 QWidget* parent)
    : QMainWindow(parent), m_commands(commands), m_listeners(listeners) {
    setWindowTitle(ServerTitle);

    QMenu* actions = menuBar()->addMenu(QStringLiteral("Действия"));
    AddCommand(actions, cmRefresh, QStringLiteral("Обновить"), QKeySequence(Qt::Key_F5));
    AddCommand(actions, cmRefreshConfiguration, QStringLiteral("Обновить конфигурацию"),
               QKeySequence(Qt::CTRL | Qt::Key_F5));
    actions->addSeparator();
    if (m_listeners)
        AddCommand(actions, cmConnections, QStringLiteral("Удаленные подключения..."),
                   QKeySequence(Qt::CTRL | Qt::Key_S));
    AddCommand(actions, cmDisconnectUser, QStringLiteral("Отключить пользователя..."));
    actions->addSeparator();
    AddCommand(actions, cmClose, QStringLiteral("Закрыть"), QKeySequence(Qt::ALT | Qt::Key_F4));
    AddCommand(actions, cmStopServer, QStringLiteral("Остановить сервер"),
               QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Backspace));
    QMenu* help = menuBar()->addMenu(QStringLiteral("&?"));
    AddCommand(help, cmAbout, QStringLiteral("О программе..."));
    help->addSeparator();
    AddCommand(help, cmApplications, QStringLiteral("Установленные приложения..."));
    AddCommand(help, cmLibraries, QStringLiteral("Загруженные библиотеки..."));

    m_tree = new QTreeWidget;
    m_tree->setHeaderHidden(true);
    m_rows = new QTreeWidget;
    m_rows->setRootIsDecorated(false);
    m_rows->setHeaderLabels({QStringLiteral("Имя"), QStringLiteral("Значение")});
    auto* emptyPanel = new QLabel(EmptyRowsText);
    emptyPanel->setAlignment(Qt::AlignCenter);
    emptyPanel->setWordWrap(true);
    m_rowStack = new QStackedWidget;
    // The empty panel must be added first: SelectionChanged reaches it as widget(0), since no
    // member keeps it.
    m_rowStack->addWidget(emptyPanel);
    m_rowStack->addWidget(m_rows);
    auto* sessions = new QSplitter;
    sessions->addWidget(m_tree);
    sessions->addWidget(m_rowStack);
    // Pane 1, the rows, takes the extra width when the window grows.
    sessions->setStretchFactor(1, 1);
    m_applications = new QListWidget;
    m_pages = new QTabWidget;
    m_pages->addTab(sessions, QStringLiteral("Сессии"));
    m_pages->addTab(m_applications, QStringLiteral("Приложения"));
    setCentralWidget(m_pages);
    for (QLabel*& panel : m_panels) {
        panel = new QLabel;
        statusBar()->addWidget(panel, 1);
    }
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &TfmQuarvoServer::SelectionChanged);

    resize(560, 380);
    // It opens in the corner (PlaceAtScreenCorner, again once its frame is known), inside the
    // screen and at the size the user left it.
    WatchWindowPlacement(this, true);
    // Only created here; showEvent starts it once the window has been placed for the first time.
    m_settle = new QTimer(this);
    m_settle->setInterval(SettleTickMs);
    connect(m_settle, &QTimer::timeout, this, &TfmQuarvoServer::SettlePlacement);
    // Called by hand because nothing has been selected yet to raise the signal: it brings up the
    // empty panel and disables the disconnect command. It needs the row stack and the menu
    // actions, so it comes after both.
    SelectionChanged();
    UpdateStatusBar();
}

QAction* TfmQuarvoServer::AddCommand(QMenu* menu, TCommand command, const QString& caption,
                                     const QKeySequence& key) {
    QAction* action = menu->addAction(caption);
    action->setShortcut(key);
    m_actions.emplace_back(command, action);
    // `command` is captured by value, since the handler runs long after AddCommand has returned.
    connect(action, &QAction::triggered, this, [this, command] {
        switch (command) {
        case cmRefresh:
            Refresh();
            break;
        case cmRefreshConfiguration:
            RefreshConfiguration();
            break;
        case cmConnections:
            m_commands.ShowConnections();
            break;
        case cmDisconnectUser:
            DisconnectUser();
            break;
        case cmClose:
            // The same call as in closeEvent, so the menu command and the window's close button
            // have one effect.
            m_commands.MinimizeApplication();
            break;
        case cmStopServer:
            m_commands.Terminate();
            break;
        case cmAbout:
            m_commands.ShowAbout();
            break;
        case cmApplications:
            ShowApplications();
            break;
        case cmLibraries:
            ShowLibraries();
            break;
        }
    });
    return action;
}

QAction* TfmQuarvoServer::Action(TCommand command) const {
    for (const auto& [which, action] : m_actions)
        if (which == command) return action;
    return nullptr;
}

// Works on the outer frame, not the client area. With an area of 1920x1040 at (0, 0), a window of
// 700x380 and margins of 16x39, the frame is 716x419; its bottom right goes to (1919, 1039), which
// puts its top left at (1204, 621).
void TfmQuarvoServer::PlaceAtScreenCorner() {
    const QRect area = AvailableScreenArea(this);
    if (!area.isValid() || isMaximized()) return;
    // At least as large as its contents ask (the status texts widen it), at most the area.
    const QSize margins = frameGeometry().size() - size();
    const QSize wanted = size().expandedTo(minimumSizeHint()).expandedTo(minimumSize());
    // The minimum size is applied once more after the bound, because Qt does not let a window go
    // below it and the frame must be reckoned from the size the window really gets.
    const QSize fitted = wanted.boundedTo(area.size() - margins).expandedTo(minimumSize());
    if (fitted != size()) resize(fitted);
    QRect frame = FitIntoArea(QRect(frameGeometry().topLeft(), fitted + margins), area);
    frame.moveBottomRight(area.bottomRight());
    move(frame.topLeft());
    // Read back after the move, so that SettlePlacement compares later frames with what the window
    // reported and not with what was asked for.
    m_placedFrame = frameGeometry();
}

void TfmQuarvoServer::SettlePlacement() {
    // Hiding or maximizing the window ends the watch at once. Otherwise ticks 1 to 30 check the
    // frame and tick 31 stops the timer, about three seconds after the start.
    if (!isVisible() || isMaximized() || ++m_settleTicks > SettleTicks) {
        m_settle->stop();
        return;
    }
    if (frameGeometry() != m_placedFrame) PlaceAtScreenCorner();
}

void TfmQuarvoServer::Refresh() {
    const TWaitCursor busy;
    m_tree->setUpdatesEnabled(false);
    // The tree is emptied before the monitor refreshes, because its items point at nodes that the
    // refresh replaces. Clearing the selection first lets SelectionChanged run while those nodes
    // still exist.
    m_tree->clearSelection();
    m_tree->clear();
    m_monitor.Refresh();
    for (const TSessionNode& session : m_monitor.Sessions())
        FillTree(nullptr, session, true);
    m_tree->setUpdatesEnabled(true);
    m_applications->clear();
    m_applications->addItems(m_monitor.Applications());
    // The new tree has no selection, so this empties the row list and disables the disconnect
    // command.
    SelectionChanged();
    UpdateStatusBar();
}

// Adds the node and then, recursively, its children. Only the call from Refresh passes topLevel as
// true, which lets NodeImage tell a session from what lies beneath it.
void TfmQuarvoServer::FillTree(QTreeWidgetItem* parent, const TSessionNode& node, bool topLevel) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    item->setText(0, node.Text);
    item->setIcon(0, NodeIcon(TServerMonitor::NodeImage(topLevel, !node.Children.empty())));
    // The address is kept as an integer because QVariant has no ready type for this pointer; both
    // readers must cast it back to the same const TSessionNode*.
    item->setData(0, NodeRole, QVariant::fromValue(quintptr(&node)));
    for (const TSessionNode& child : node.Children)
        FillTree(item, child, false);
}

void TfmQuarvoServer::SelectionChanged() {
    m_rows->clear();
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    const QTreeWidgetItem* item = selected.isEmpty() ? nullptr : selected.first();
    if (item) {
        const auto* node = reinterpret_cast<const TSessionNode*>(item->data(0, NodeRole).value<quintptr>());
        for (const auto& [name, value] : node->Params)
            new QTreeWidgetItem(m_rows, {SvrParamCaption(name), value});
    }
    m_rowStack->setCurrentWidget(item ? static_cast<QWidget*>(m_rows) : m_rowStack->widget(0));
    if (QAction* disconnect = Action(cmDisconnectUser)) disconnect->setEnabled(SelectedSession() != nullptr);
}

// An item with a parent is not a session, so choosing a module gives nullptr and leaves nothing to
// disconnect.
const TSessionNode* TfmQuarvoServer::SelectedSession() const {
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    if (selected.isEmpty() || selected.first()->parent()) return nullptr;
    return reinterpret_cast<const TSessionNode*>(selected.first()->data(0, NodeRole).value<quintptr>());
}

bool TfmQuarvoServer::RowListShown() const {
    return m_rowStack->currentWidget() == m_rows;
}

void TfmQuarvoServer::RefreshConfiguration() {
    bool done = false;
    {
        // The inner scope ends the wait cursor before the result is shown.
        const TWaitCursor busy;
        done = TServerMonitor::RefreshConfiguration(m_listeners);
    }
    UpdateStatusBar();
    // Shown without a timeout, so the message stays over the panels until it is cleared or another
    // one replaces it.
    statusBar()->showMessage(done ? ConfigurationRefreshedText.arg(QTime::currentTime().toString(u"HH:mm:ss"))
                                  : ConfigurationNotRefreshedText);
}

void TfmQuarvoServer::DisconnectUser() {
    const TSessionNode* session = SelectedSession();
    // Tested here too, since the method is public and can be called while the menu command is
    // disabled.
    if (!session) return;
    TServerMonitor::DisconnectUser(*session);
    // `session` points into the monitor's nodes and must not be used after this call.
    Refresh();
}

void TfmQuarvoServer::ShowApplications() {
    TfrmAppSetup form(this);
    form.ShowModal();
}

void TfmQuarvoServer::ShowLibraries() {
    TfrmImpLoad form(this);
    form.ShowModal();
}

// Panels whose texts need 120, 90, 150 and 80 pixels give 440, plus four gaps of 12: a minimum
// width of 488. The sum starts from zero on each call, so shorter texts lower the minimum again.
void TfmQuarvoServer::UpdateStatusBar() {
    const std::array<QString, 4> texts = m_monitor.StatusTexts(MailStatus());
    int needed = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        m_panels[i]->setText(texts[i]);
        // The status bar squeezes its panels: each keeps the width of its whole text, and the
        // window widens to show them all (it stays inside its screen when placed).
        m_panels[i]->setMinimumWidth(m_panels[i]->sizeHint().width());
        needed += m_panels[i]->minimumWidth() + StatusPanelGap;
    }
    setMinimumWidth(needed);
}

QString TfmQuarvoServer::StatusText(int panel) const {
    // The checked at() throws std::out_of_range for a panel outside 0 to 3; a negative number
    // becomes a huge index and throws as well.
    return m_panels.at(size_t(panel))->text();
}

void TfmQuarvoServer::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps Qt from closing the window, so what happens to it is left to
    // MinimizeApplication.
    event->ignore();
    m_commands.MinimizeApplication();
}

void TfmQuarvoServer::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // First the lists and the status texts, which decide how wide the window must be.
    Refresh();
    // Later shows skip this block, so the window is not pulled back to the corner each time it
    // reappears.
    if (!m_placed) {
        m_placed = true;
        PlaceAtScreenCorner();
        // The window manager frames the window after it shows, and tells its frame later still:
        // the corner is taken again whenever the frame changed meanwhile, so that no edge of the
        // frame leaves the screen.
        m_settleTicks = 0;
        m_settle->start();
    }
}
