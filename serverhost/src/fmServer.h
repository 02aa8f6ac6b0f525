#pragma once
// TfmQuarvoServer: the main window of the windowed server, "Сервер приложений VORNA". It starts
// hidden in the bottom-right corner of the screen and shows the sessions (a tree of sessions and
// their business modules, the parameters of the chosen node beside it), the catalogs the server
// serves, and a status bar: start time, mail status, initialisation, number of users. Its menu:
//
//   Действия: Обновить (F5), Обновить конфигурацию (Ctrl+F5), -, Удаленные подключения...
//             (Ctrl+S; only when the server has its own listeners), Отключить пользователя...,
//             -, Закрыть (Alt+F4), Остановить сервер (Ctrl+Alt+Backspace)
//   &?:       О программе..., -, Установленные приложения..., Загруженные библиотеки...
//
// It first opens in the bottom-right corner of its screen, wholly inside it. Closing the window
// does not end the server by itself (IServerWindowCommands::MinimizeApplication decides).

#include "ServerMonitor.h"

#include <QMainWindow>
#include <QRect>

class QAction;
class QLabel;
class QListWidget;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class IServerWindowCommands;
class TSocketListeners;

// What the status bar says after "Обновить конфигурацию" (the time it was done).
inline const QString ConfigurationRefreshedText = QStringLiteral("Конфигурация сервера обновлена в %1");
inline const QString ConfigurationNotRefreshedText =
    QStringLiteral("Конфигурация сервера не обновлена: причина записана в журнал сервера");

class TfmQuarvoServer : public QMainWindow {
    Q_OBJECT
public:
    // `listeners`: the server's own listeners, nullptr when it has none (then the connections
    // command is left out).
    TfmQuarvoServer(IServerWindowCommands& commands, TSocketListeners* listeners, QWidget* parent = nullptr);

    enum TCommand {
        cmRefresh,
        cmRefreshConfiguration,
        cmConnections,
        cmDisconnectUser,
        cmClose,
        cmStopServer,
        cmAbout,
        cmApplications,
        cmLibraries
    };
    // The menu command; nullptr for one the menu does not have.
    QAction* Action(TCommand command) const;

    // Refresh: the session tree, the catalogs and the status bar anew from the shared object.
    void Refresh();
    // The stores and the listened ports read anew, then the status bar.
    void RefreshConfiguration();
    // The selected session disconnected, then Refresh.
    void DisconnectUser();
    // Modal forms shown and freed.
    void ShowApplications();
    void ShowLibraries();
    void UpdateStatusBar();

    QTabWidget& Pages() const { return *m_pages; }
    QTreeWidget& SessionTree() const { return *m_tree; }
    QTreeWidget& RowList() const { return *m_rows; }
    // The row list while a node is selected, else the panel behind it.
    bool RowListShown() const;
    QListWidget& Applications() const { return *m_applications; }
    QString StatusText(int panel) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QAction* AddCommand(QMenu* menu, TCommand command, const QString& caption, const QKeySequence& key = {});
    void FillTree(QTreeWidgetItem* parent, const TSessionNode& node, bool topLevel);
    void SelectionChanged();
    const TSessionNode* SelectedSession() const;
    // The window, whole, in the bottom right corner of its screen's available area; no larger
    // than that area.
    void PlaceAtScreenCorner();
    // Takes the corner again while the window system settles the window after it shows: its
    // frame (title bar, borders) is known only once the window manager has framed it.
    void SettlePlacement();

    IServerWindowCommands& m_commands;
    TSocketListeners* m_listeners;
    TServerMonitor m_monitor;
    std::vector<std::pair<TCommand, QAction*>> m_actions;
    QTabWidget* m_pages;
    QTreeWidget* m_tree;
    QStackedWidget* m_rowStack;
    QTreeWidget* m_rows;
    QListWidget* m_applications;
    std::array<QLabel*, 4> m_panels{};
    bool m_placed = false;
    QTimer* m_settle = nullptr;
    int m_settleTicks = 0;
    QRect m_placedFrame; // the frame when the corner was last taken
};
