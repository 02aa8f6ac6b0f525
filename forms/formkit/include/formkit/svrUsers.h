#pragma once
// Unit svrUsers: "Пользователи", the users of the application server, from which one is picked
// into a field of the calling form ("_MDBrowserCurField_", an object held through a guard).
// Opened by "TfrmSvrUsers.class" modules, mostly from a column's custom editor.
//
// The users come, at every connect of the session, from the server's security store (GetSecurityData, users):
// an administrator's session gets the store's table, any other session only the users' IDs, names and hints,
// which is all the picker shows. An answer that is not a table of users leaves the list empty and says why.
// "OK" or a double click: the field's dataset is put in edit and the field takes the chosen user's name
// (nothing is posted), and the window closes.
//
// The forms runner's journal dialogs have a list of users of the same name (MDJournalDialogs.h);
// this one lives in the namespace of its unit.

#include <modkit/fmFormBase.h>
#include <variant/TObject.h>

#include <QString>
#include <memory>

class QTableWidget;
class TClientDataSet;
class TField;
class TQzButtonsPanel;
class TSessionWatch;

inline const QString SvrUsersClassName = QStringLiteral("TfrmSvrUsers");
inline const QString RSSvrUsersNotRead = QStringLiteral("Список пользователей не получен.\n%1");

namespace svrUsers {

class TfrmSvrUsers : public TfmConsoleFormBase {
    Q_OBJECT
public:
    explicit TfrmSvrUsers(const std::shared_ptr<IConsoleModule>& module = nullptr);
    ~TfrmSvrUsers() override;

    // Reads the run parameters and the users (the module's form does so when it is made).
    void Setup(const TQzParams& runParams);
    // Reads the users from the server; false when none could be read (the reason shown).
    bool LoadUsers();
    // The chosen user's name into the field; false without a field or a chosen user.
    bool Pick();

    TField* Field() const;
    TClientDataSet& cdsUsers() const noexcept { return *m_users; }
    QTableWidget* grUsers() const noexcept { return m_grid; }
    TQzButtonsPanel* ButtonsPanel() const noexcept { return m_buttons; }

protected:
    // The user's property scheme is laid over the grid every time the window shows.
    void DoShow() override;

private:
    void ButtonClick(int index);

    QTableWidget* m_grid;
    TQzButtonsPanel* m_buttons;
    std::unique_ptr<TClientDataSet> m_users;
    std::shared_ptr<TObjectGuard> m_field;
    std::unique_ptr<TSessionWatch> m_watch;
};

} // namespace svrUsers
