#pragma once
// The main window of the remote server control, "Консоль Сервера приложений VORNA": the page
// "Сессии" with the server's info tree on the left (sessions at the top, their business modules
// below) and, while a node is selected, its parameters on the right ("Параметр", "Значение"), each
// under its Russian caption; behind them the text SNoItems.
//
// Menu "&Действия":
//   "&Обновить список подключений"  F5       the tree read afresh, collapsed, nothing selected
//   "Обновить конфигурацию "        Ctrl+F5  the server re-reads its stores; the status bar
//                                            says when (SConfigurationRefreshed)
//   "Отключить пользователя..."              a selected session, after a question; then refresh
//   "Выход"                         Alt+F4   closes the window
// Every command does nothing while the connection is closed (its reason stands in the status
// bar); a failed call is shown in an error box and the tree stays as it was.

#include <QMainWindow>
#include <memory>

class QAction;
class QCloseEvent;
class QLabel;
class QStackedWidget;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TServiceControlClient;

inline const QString SNoItems = QStringLiteral("Нет элементов для просмотра (F5 - Обновить)");
inline const QString SConfigurationRefreshed = QStringLiteral("Конфигурация сервера обновлена в %1");
inline const QString SDisconnectQuestion =
    QStringLiteral("Отключить пользователя \"%1\" от Сервера приложений?");
inline const QString SNotConnected = QStringLiteral("Нет связи с Сервером приложений: %1");

// The pictures of the tree: a node with children, a deeper leaf, a top-level leaf.
enum TInfoImage { iiParent = 0, iiLeaf = 1, iiSession = 2 };
// The data of a tree node: its parameters' names and values (QStringList), its picture. The
// parameter list shows the names' captions (SvrParamCaptions.h) and keeps each name as the
// data of its row (ParamNamesRole).
inline constexpr int ParamNamesRole = Qt::UserRole + 1;
inline constexpr int ParamValuesRole = Qt::UserRole + 2;
inline constexpr int ImageRole = Qt::UserRole + 3;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    // Over `client`, which outlives the window; a closed client leaves the window empty.
    explicit TfrmMain(TServiceControlClient& client, QWidget* parent = nullptr);
    ~TfrmMain() override;

    void Refresh();
    void RefreshConfiguration();
    // Asks, then disconnects the selected session and refreshes.
    void DisconnectSelected();
    // The reason the connection is closed, shown in the status bar.
    void ShowNotConnected(const QString& reason);

    QTabWidget* Pages() const { return m_pages; }
    QTreeWidget* InfoTree() const { return m_tree; }
    QTreeWidget* ParamList() const { return m_params; }
    QLabel* EmptyText() const { return m_empty; }
    // Whether the parameter list shows (a node is selected).
    bool ParamsShown() const;
    QAction* actRefresh() const { return m_refresh; }
    QAction* actRefreshConfiguration() const { return m_refreshConfiguration; }
    QAction* actDisconnect() const { return m_disconnect; }
    QAction* actExit() const { return m_exit; }

Q_SIGNALS:
    // The window was closed ("Выход", its close button).
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void SelectionChanged();
    void ShowError(const std::exception& e);

    TServiceControlClient& m_client;
    QTabWidget* m_pages;
    QTreeWidget* m_tree;
    QStackedWidget* m_right;
    QTreeWidget* m_params;
    QLabel* m_empty;
    QAction* m_refresh;
    QAction* m_refreshConfiguration;
    QAction* m_disconnect;
    QAction* m_exit;
};
