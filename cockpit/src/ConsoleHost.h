#pragma once
// What the console services ask of the console's main window: the session, the catalog pane,
// the MDI desktop, help, and the dialogs that other parts of the console own. The main window
// implements it; tests give one of their own.

#include <QString>
#include <memory>

class IConsoleSetupItem;
class QWidget;
class TCustomQzNode;
class TObject;

enum TWindowArrangement { waTileHorizontal, waTileVertical, waCascade };

class IConsoleHost {
public:
    virtual ~IConsoleHost() = default;

    // --- Session ---
    // A session is open (the connection is neither Empty nor Null).
    virtual bool IsConnected() = 0;
    // The connection value is Null (after a failed connect it may be Empty instead).
    virtual bool IsConnectionNull() = 0;
    // The server description the session was opened with; empty when none.
    virtual QString ServerDescriptionName() = 0;
    virtual QString ActiveUserName() = 0;
    virtual QString ActiveProfileString() = 0;
    // The main window's connect (an empty name lets the user choose).
    virtual void ConnectToServer(const QString& name) = 0;
    // Closes the session and shows the offline status; failures reach the caller.
    virtual void Disconnect() = 0;
    // The user changes the password: true when changed, else `error` holds the server's last
    // error (empty when the user cancelled).
    virtual bool ChangePassword(QString& error) = 0;

    // --- Catalog pane ---
    virtual bool IsContentsVisible() = 0;
    // The pane stands beside the work area (docked or floating) and holds the focus: the user
    // works in it, not in the active document window.
    virtual bool ContentsHoldsFocus() = 0;
    virtual void SetContentsVisible(bool visible) = 0;
    // The home node's identifiers from the pane's options (node, catalog).
    virtual void GetHomeNode(QString& nodeID, QString& contentsID) = 0;
    // The add-to-favourites dialog for `node`, or for the active window when it is nullptr.
    virtual void AddToFavorites(TCustomQzNode* node) = 0;

    // --- Desktop ---
    virtual QWidget* MainForm() = 0;
    virtual void CloseActiveChild() = 0;
    virtual void ArrangeWindows(TWindowArrangement arrangement) = 0;
    virtual void CloseMainForm() = 0;
    // The help index of the console's help.
    virtual void ShowHelpIndex() = 0;

    // --- Dialogs ---
    // The open dialog with the runners' file filter: true and `location` replaced on OK.
    virtual bool ExecuteOpenDialog(const QString& filter, QString& location) = 0;
    // The settings dialog at `pageIndex` of `item` (nullptr: its first page): true on OK.
    virtual bool ShowSettingsDialog(const std::shared_ptr<IConsoleSetupItem>& item, int pageIndex) = 0;
    // The settings dialog while it is open, else nullptr.
    virtual TObject* SettingsDialog() = 0;
    // A settings page changed: the open dialog's Apply button becomes enabled.
    virtual void EnableSettingsApply() = 0;
};
