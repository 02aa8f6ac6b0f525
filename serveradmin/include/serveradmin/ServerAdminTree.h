#pragma once
// Unit ServerAdminTree: the small tree of the page "Сервер Приложений". Connected as an
// administrator it shows the configuration modules of the connected server under a folder named
// " <server description> "; otherwise the server descriptions of this computer (the sections of
// "appserver.ini") under "Подключения", or "Подключения (admin)" while connected as another user,
// and running one of them connects to that server.
//
//   type  name             caption                       window
//   0     cmtServerName    the server description        none: running it connects
//   1     cmtDB            "Подключения к базам данных"   TfrmFrames with the database list
//   2     cmtNumerators    "Генераторы"                  TfrmNumerators
//   3     cmtUsers         "Пользователи"                TfrmUsers
//   4     cmtProfiles      "Профили"                     TfrmProfiles
//   5     cmtDataDict      "Каталог базы данных"         TfrmXMLTables
//   6     cmtLockList      "Блокировки"                  TfrmLockList
//
// Node GUIDs stay the same across rebuilds: a module node's is the base GUID below with its last
// byte increased by the type; a server description's is the base GUID with Data1 increased by the
// sum of the code page 1251 bytes of its name (names with the same sum share a GUID).
//
// The tree keeps in memory the server's two configuration files, "ServerHost.INI" and
// "DBConnect.INI", as the server hands them to an administrator (every secret blanked); a file
// written back keeps each secret left blank as the server has it.

#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <catalogui/frDBIni.h>
#include <srvcore/SvrIni.h>

#include <memory>

inline constexpr TGUID CSServerAdminTreeGUID = TGUID::Parse("{C726A84C-39D2-41B3-8203-732EF5087BDE}");
inline constexpr TGUID CfgModuleBaseGUID = TGUID::Parse("{7625AF26-5548-4961-8FC9-6A332B380B40}");

inline const QString ConnectionsFolderCaption = QStringLiteral("Подключения");
inline const QString ConnectionsAdminFolderCaption = QStringLiteral("Подключения (admin)");
inline const QString ServerIniName = QStringLiteral("ServerHost.INI");
inline const QString DBIniName = QStringLiteral("DBConnect.INI");
inline const QString CfgModuleNodeClassName = QStringLiteral("TQzCfgModuleNode");

enum TQzCfgModuleNodeType : std::uint8_t {
    cmtServerName,
    cmtDB,
    cmtNumerators,
    cmtUsers,
    cmtProfiles,
    cmtDataDict,
    cmtLockList
};

// The enumeration name ("cmtUsers") and the caption of a type; empty for a value out of range.
QString CfgModuleTypeName(TQzCfgModuleNodeType type);
QString CfgModuleCaption(TQzCfgModuleNodeType type);
// The fixed GUID of a module node of type 1 to 6.
TGUID CfgModuleGUID(TQzCfgModuleNodeType type);
// The GUID of a server description's node named `text`.
TGUID ServerNameGUID(const QString& text);

class TQzIniFilesTree;

class TServerAdminRootNode : public TQzContentsRootNode {
    VORNA_PERSISTENT(TServerAdminRootNode)

    bool IsProtected() const override { return true; }
};

class TQzCfgModuleNode : public TQzModuleNode {
    VORNA_PERSISTENT(TQzCfgModuleNode)

    TQzCfgModuleNodeType GetNodeType() const noexcept { return m_nodeType; }
    void SetNodeType(TQzCfgModuleNodeType type) { m_nodeType = type; }

    // A server description's node takes the GUID of its new text.
    void SetText(const QString& text) override;
    // The first of the two document types of the library, for every node.
    int GetDocTypeIndex() const override;
    TQzIniFilesTree* GetParentTree() const;

private:
    TQzCfgModuleNodeType m_nodeType = cmtServerName;
};

class TQzIniFilesTree : public TCustomQzContents {
    VORNA_PERSISTENT(TQzIniFilesTree)

    // Builds itself at once.
    TQzIniFilesTree();
    ~TQzIniFilesTree() override;

    const TClassInfo& GetRootNodeClass() const override;

    // The folder "Подключения" at the top, then RefreshRemoteServers with Remote = connected as
    // an administrator.
    void Build();
    // The folder's children anew (see the top of this file). Remote: the two files read from the
    // server first; a file the server does not have leaves its ini object empty.
    void RefreshRemoteServers(bool remote);
    // A new node of `type` under the folder.
    TQzCfgModuleNode* AddModule(TQzCfgModuleNodeType type);
    // Sends one of the two ini objects back to the server; any other object is ignored. False,
    // with the server's reason in `error`, when the server refused the file.
    bool ApplyUpdates(TCustomQzIniFile* ini, QString* error = nullptr);

    TQzFolderNode* FolderNode() const noexcept { return m_folderNode; }
    TServerHostIni& ServerIni() const noexcept { return *m_serverIni; }
    TQzDBIniFile& DBIni() const noexcept { return *m_dbIni; }

private:
    TQzFolderNode* m_folderNode = nullptr;
    std::unique_ptr<TServerHostIni> m_serverIni;
    std::unique_ptr<TQzDBIniFile> m_dbIni;
};

// Whether the session is connected with administrator rights.
bool IsAdminConnected();

// The two document types "TQzCfgModuleNode" and the node classes; undone by the second.
void RegisterServerAdminDocTypes();
void UnRegisterServerAdminDocTypes();
