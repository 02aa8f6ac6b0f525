#pragma once
// TSocketForm: the connections window "Удаленные подключения" of the windowed server. It lists
// the clients of the server's listeners as they come and go (TConnectionListModel), the number of
// connections in its status line, and disconnects the chosen clients after a confirmation.
//
// The listeners tell their clients' comings and goings on the clients' threads; the window takes
// them over to its own thread. It must outlive the listeners it was attached to (the windowed
// server closes them first).

#include "ConnectionList.h"

#include <coreui/Forms.h>

class QStatusBar;
class QTreeView;
class TQzButton;
class TSocketListeners;

class TSocketForm : public TForm {
    Q_OBJECT
public:
    explicit TSocketForm(QWidget* parent = nullptr);

    // InitializeForm: the window lists the clients of `listeners` from now on (set before they
    // open, so that none is missed); `showHost` ("ShowHost" of "Socket Server") looks up each
    // client's computer name.
    void Attach(TSocketListeners& listeners, bool showHost);

    TConnectionListModel& Connections() { return m_model; }
    QTreeView& ConnectionList() const { return *m_list; }
    QStatusBar& UserStatus() const { return *m_status; }
    TQzButton& DisconnectButton() const { return *m_disconnect; }
    TQzButton& CloseButton() const { return *m_close; }

    void AddClient(const TRpcClientInfo& client);
    void RemoveClient(const TRpcClientInfo& client);
    // The disconnect button follows the selection; the status line counts the rows.
    void UpdateStatus();
    // Asks "Отключение клиентов может вызвать прикладные ошибки. Продолжить?"; on Да ends the
    // connection of every selected client.
    void DisconnectSelected();

private:
    TConnectionListModel m_model;
    TSocketListeners* m_listeners = nullptr;
    bool m_showHost = false;
    QTreeView* m_list;
    QStatusBar* m_status;
    TQzButton* m_disconnect;
    TQzButton* m_close;
};
