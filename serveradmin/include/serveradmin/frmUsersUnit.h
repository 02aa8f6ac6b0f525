#pragma once
// Unit frmUsersUnit: "Пользователи", the user accounts of the application server's security
// store. The window loads the users table whole when it opens connected and after each reconnect,
// edits it in the shared profile data (dmProfile.h) and sends it back whole on save.
//
// Passwords never travel to the window: the server hands out the table without them, the user
// dialog starts with empty password fields, a blank password keeps the stored one, and a typed
// one goes to the server scrambled, where it is hashed.

#include "serveradmin/ConnectWatch.h"

#include <modkit/fmFormBase.h>

#include <functional>
#include <memory>

class QAction;
class TDataSource;
class TQzDBGrid;
class TQzFormEventHandler;
struct TUserParams;
struct TGUID;

class TfrmUsers : public TfmConsoleFormBase {
    Q_OBJECT
public:
    explicit TfrmUsers(const std::shared_ptr<IConsoleModule>& module = nullptr);
    ~TfrmUsers() override;

    // The users table from the server, with no pending changes (after the connection check).
    void RefreshUsers();
    // The table to the server when it has pending changes; false when not connected or refused.
    bool SaveUsers();
    bool HasChanges() const;

    // The dialog record into the current row (inserting: with `userID`), posted.
    void EditPost(const TUserParams& params, const TGUID& userID);

    static bool IsAdmin(const TGUID& userID);
    static bool IsAdmin(const QString& userID);
    // The current row of the users table.
    static bool IsAdmin();

    TQzDBGrid* Grid() const noexcept { return m_grid; }
    TQzFormEventHandler* EventHandler() const noexcept { return m_eventHandler; }
    QAction* Action(const QString& name) const;

    // The user dialog the window shows; tests answer it in its place (true: OK).
    std::function<bool(TUserParams& params, bool isAdmin)> ShowDialog;

protected:
    bool DoCloseQuery() override;

private:
    void NewUser();
    void EditUser();
    void DeleteUser();
    void Refresh();
    void ActionsChange();
    QAction* AddAction(const QString& name, const QString& text);

    std::unique_ptr<TDataSource> m_source;
    TQzDBGrid* m_grid;
    TQzFormEventHandler* m_eventHandler;
    std::unique_ptr<TConnectWatch> m_connectWatch;
};
