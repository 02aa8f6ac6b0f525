#include "messenger/MessengerTree.h"

#include "messenger/MessengerClasses.h"

#include <corelib/BitmapResources.h>
#include <corelib/ConsoleIntf.h>

namespace {

int& OnlineDocType() {
    static int index = -1;
    return index;
}

const QString OnlineTypeName = QStringLiteral("msgUserOnline");
const QString OfflineTypeName = QStringLiteral("msgUserOffLine");

} // namespace

const TClassInfo& TMSGUserNode::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TMSGUserNode>(QStringLiteral("TMSGUserNode"), &TCustomQzDocumentNode::StaticClass())
            .Creatable()
            .Build();
    return info;
}

int TMSGUserNode::GetDocTypeIndex() const {
    const int online = MsgUserOnlineDocType();
    if (online < 0) return -1;
    return Online ? online : online + 1;
}

QString TMSGUserNode::GetTreeCaption() const {
    QString caption = Hint().isEmpty() ? GetText() : Hint();
    if (UnreadCount > 0) caption += QStringLiteral(" (%1)").arg(UnreadCount);
    return caption;
}

const TClassInfo& TMSGUsersTree::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TMSGUsersTree>(QStringLiteral("TMSGUsersTree"), &TQzContents::StaticClass()).Build();
    return info;
}

TQzFolderNode* TMSGUsersTree::GetUsersGroup() {
    if (auto* folder = dynamic_cast<TQzFolderNode*>(GetFirst())) return folder;
    auto* folder = static_cast<TQzFolderNode*>(AddChild(nullptr, &TQzFolderNode::StaticClass()));
    folder->SetText(UsersFolderCaption);
    return folder;
}

TMSGUserNode* TMSGUsersTree::AddUser(const IUserData& user) {
    auto* node = static_cast<TMSGUserNode*>(AddChild(GetUsersGroup(), &TMSGUserNode::StaticClass()));
    node->SetText(user.GetUserName());
    node->SetID(user.GetUserID());
    node->SetHint(user.GetUserHint());
    node->SetModuleName(UserModuleName(user.GetUserID()));
    return node;
}

void TMSGUsersTree::RecreateTree() {
    Clear();
    GetUsersGroup();
    if (!MessengerManager) return;
    for (IUserIteratorPtr it = MessengerManager().CreateUsersIterator(); !it->IsDone(); it->Next())
        AddUser(*it->GetCurrentItem());
}

TMSGUserNode* TMSGUsersTree::GetUserNodeByID(const TGUID& id) const {
    const TCustomQzNode* group = GetFirst();
    if (!group) return nullptr;
    for (TCustomQzNode* node = group->GetFirstChild(); node; node = node->GetNextSibling())
        if (auto* user = dynamic_cast<TMSGUserNode*>(node); user && user->ID() == id) return user;
    return nullptr;
}

QString UserModuleName(const TGUID& id) {
    return GUIDToString(id) + MessengerExt;
}

void RegisterMessengerDocTypes() {
    if (OnlineDocType() >= 0) return;
    RegisterNodeClass(TMSGUserNode::StaticClass());
    OnlineDocType() = ConsoleDocTypes().Add(OnlineTypeName, FindBitmapResource(QStringLiteral("Qz_ICQ_ONLINE")));
    ConsoleDocTypes().Add(OfflineTypeName, FindBitmapResource(QStringLiteral("Qz_ICQ_OFFLINE")));
}

void UnRegisterMessengerDocTypes() {
    if (OnlineDocType() < 0) return;
    // The two entries go, the later first, unless something else took their places meanwhile.
    TConsoleDocTypes& types = ConsoleDocTypes();
    for (const QString& name : {OfflineTypeName, OnlineTypeName})
        if (const int index = types.IndexOf(name); index >= 0) types.Delete(index);
    UnregisterNodeClass(TMSGUserNode::StaticClass());
    OnlineDocType() = -1;
}

int MsgUserOnlineDocType() {
    return OnlineDocType();
}
