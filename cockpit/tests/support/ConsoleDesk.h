#pragma once
// A console desktop for the tests: a main window with an MDI area, the bars the console's
// services and window history drive (the window menu, the window bar "AppBar", the back and
// forward lists, the status and progress items, the user and profile texts), the main window's
// actions, the window history and the console services, published in the global service
// variables for the length of a test. The main window's side (session, catalog pane, dialogs)
// is a host that records what it is asked and answers what the test sets.

#include "support/TestForms.h"

#include <ConsoleHost.h>
#include <ConsoleServices.h>
#include <HistoryList.h>

#include <coreui/ActnList.h>
#include <modkit/ConsoleModules.h>
#include <modkit/QzHandlerModules.h>

#include <QHash>
#include <QMainWindow>
#include <QMdiArea>
#include <QStringList>
#include <memory>

class FakeConsoleHost : public IConsoleHost {
public:
    QStringList log;
    bool connected = false;
    bool connectionNull = true;
    QString serverName;
    QString userName;
    QString profile;
    bool contentsVisible = false;
    QString homeNodeID;
    QString homeContentsID;
    QWidget* mainForm = nullptr;
    QString openAnswer; // what the open dialog confirms; empty: cancelled
    bool settingsResult = false;
    TObject* settingsDialog = nullptr;
    bool passwordChanged = false;
    QString passwordError;
    bool disconnectFails = false;

    bool IsConnected() override { return connected; }
    bool IsConnectionNull() override { return connectionNull; }
    QString ServerDescriptionName() override { return serverName; }
    QString ActiveUserName() override { return userName; }
    QString ActiveProfileString() override { return profile; }
    void ConnectToServer(const QString& name) override { log << QStringLiteral("connect '%1'").arg(name); }
    void Disconnect() override;
    bool ChangePassword(QString& error) override;
    bool IsContentsVisible() override { return contentsVisible; }
    bool ContentsHoldsFocus() override { return false; }
    void SetContentsVisible(bool visible) override;
    void GetHomeNode(QString& nodeID, QString& contentsID) override;
    void AddToFavorites(TCustomQzNode* node) override;
    QWidget* MainForm() override { return mainForm; }
    void CloseActiveChild() override { log << QStringLiteral("close child"); }
    void ArrangeWindows(TWindowArrangement arrangement) override;
    void CloseMainForm() override { log << QStringLiteral("close main"); }
    void ShowHelpIndex() override { log << QStringLiteral("help index"); }
    bool ExecuteOpenDialog(const QString& filter, QString& location) override;
    bool ShowSettingsDialog(const std::shared_ptr<IConsoleSetupItem>& item, int pageIndex) override;
    TObject* SettingsDialog() override { return settingsDialog; }
    void EnableSettingsApply() override { log << QStringLiteral("apply on"); }
};

class ConsoleDesk {
public:
    ConsoleDesk();
    ~ConsoleDesk();
    ConsoleDesk(const ConsoleDesk&) = delete;
    ConsoleDesk& operator=(const ConsoleDesk&) = delete;

    // The main window's action of that code.
    QAction* Action(TConsoleAction code) const;
    // A ".class" module of the test forms run as MDI child.
    std::shared_ptr<IConsoleModule> RunStockForm(const QString& caption);
    // Runs the module and lists its window as the contents services do.
    int OpenStockForm(const QString& caption);
    // Captions of the links of a menu or bar, in order.
    static QStringList LinkCaptions(const TBarItemLinks& links);

    FormsScope forms;
    FakeConsoleHost host;
    QMainWindow main;
    QMdiArea* area;
    TBarManager* bars;
    TBarSubItem* windowMenu;
    TBar* appBar;
    TBarPopupMenu* backPopup;
    TBarPopupMenu* forwardPopup;
    TBarStatic* statusText;
    TBarProgress* progress;
    TBarStatic* currentUser;
    TBarStatic* currentRole;
    TActionList* actions;
    std::unique_ptr<THistoryList> history;
    std::shared_ptr<TConsoleServices> services;

private:
    std::shared_ptr<IFormHost> m_previousHost;
    // A console shut down earlier in the same process has freed every runner, the handler-module
    // runner of the stock forms among them; the desk then brings its own.
    std::unique_ptr<TQzHandlerModuleRunner> m_handlerRunner;
};
