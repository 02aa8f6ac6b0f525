#pragma once
// Unit MessengerTree: the users of the messenger as an in-memory catalog tree: a folder
// "Пользователи" holding one TMSGUserNode per known user. A user node is its user (IUserData):
// its caption is the login name, its hint the display name, its ID the user's GUID, and its module
// name "{GUID}.messenger" routes it to the messenger's runner (MsgRunner.h). It shows the
// document type "msgUserOnline" or, right after it, "msgUserOffLine" (RegisterMessengerDocTypes).

#include "messenger/MessengerIntf.h"

#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>

inline const QString MessengerExt = QStringLiteral(".messenger");
inline const QString UsersFolderCaption = QStringLiteral("Пользователи");

class TMSGUserNode : public TCustomQzDocumentNode, public virtual IUserData {
    VORNA_PERSISTENT(TMSGUserNode)

    int UnreadCount = 0;
    bool Online = false;

    // IUserData
    QString GetUserHint() const override { return Hint(); }
    TGUID GetUserID() const override { return ID(); }
    QString GetUserName() const override { return GetText(); }

    // msgUserOnline's index when online, the next one otherwise.
    int GetDocTypeIndex() const override;
    // The display name (the login name without one), with " (n)" for n unread messages.
    QString GetTreeCaption() const;
};

class TMSGUsersTree : public TQzContents {
    VORNA_PERSISTENT(TMSGUsersTree)

    using TQzContents::TQzContents;

    const QString& GetServerName() const noexcept { return m_serverName; }
    void SetServerName(const QString& name) { m_serverName = name; }

    // The first node when it is a folder, else a new folder "Пользователи" at the root.
    TQzFolderNode* GetUsersGroup();
    // A new node of `user` in the users folder, offline.
    TMSGUserNode* AddUser(const IUserData& user);
    // The tree anew: every known user of the manager, in the manager's order.
    void RecreateTree();
    // The first user node of that GUID; nullptr when none.
    TMSGUserNode* GetUserNodeByID(const TGUID& id) const;

private:
    QString m_serverName;
};

// The module name of a user's chat: "{GUID}.messenger".
QString UserModuleName(const TGUID& id);

// The two document types and the node class; undone by UnRegisterMessengerDocTypes.
void RegisterMessengerDocTypes();
void UnRegisterMessengerDocTypes();
// The index of "msgUserOnline" in ConsoleDocTypes (-1 until registered).
int MsgUserOnlineDocType();
