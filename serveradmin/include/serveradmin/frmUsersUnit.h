#pragma once
// Unit frmUsersUnit: "Пользователи", the user accounts of the application server's security
// store. The window loads the users table whole when it opens connected and after each reconnect,
// edits it in the shared profile data (dmProfile.h) and sends it back whole on save.
//
// Passwords never travel to the window: the server hands out the table without them, the user
// dialog starts with empty password fields, a blank password keeps the stored one, and a typed
// one goes to the server scrambled, where it is hashed. A new user without one is questioned by
// the dialog's OK (RSUserWithoutPassword).
//
// Changes stay in the window until "Сохранить изменения", and show as not yet on the server:
// their rows in italics, a note over the grid naming them, "(изменения не сохранены)" after the
// caption, and the save command enabled only then. Every way out asks about them: closing the
// window, closing the console and ending the session (SettleUnsavedWork) with
// "Сохранить произведенные изменения?" (Да saves, Нет drops them, Отмена stays); a session that
// was lost keeps them, and the next connect offers to save them instead of reloading over them.

#include "serveradmin/ConnectWatch.h"

#include <dataset/HookBinding.h>
#include <modkit/fmFormBase.h>

#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QLabel;
struct TQzDrawCellArgs;
class TDataSource;
class TQzDBGrid;
class TQzClientDataSet;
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
    // The users whose changes are not on the server yet, each as the note names it: "новый
    // «sidorov»", "изменен «ivanova»", "удален «smirnov»".
    QStringList PendingUsers() const;
    QLabel* PendingNote() const noexcept { return m_pendingNote; }

    // Closing the console or ending the session: the close question (DoCloseQuery).
    bool SettleUnsavedWork() override;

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
    // The marks of the pending changes (rows, note, caption, save command) as they stand now.
    void ShowPendingState();
    // The session (re)connected: the table loaded again, or, with changes the window still
    // holds, the offer to save them.
    void Connected();
    void OfferPendingAfterConnect();
    void MarkPendingRow(TQzDrawCellArgs& args) const;
    void NewUser();
    void EditUser();
    void DeleteUser();
    void Refresh();
    void ActionsChange();
    QAction* AddAction(const QString& name, const QString& text);

    std::unique_ptr<TDataSource> m_source;
    TQzDBGrid* m_grid;
    QLabel* m_pendingNote;
    TQzFormEventHandler* m_eventHandler;
    QSet<QString> m_pendingNames; // of the rows shown in italics
    std::unique_ptr<TConnectWatch> m_connectWatch;
    // The window's handler on the users' list, which outlives it.
    THookBinding<TQzClientDataSet> m_usersHooks;
};
