/*
 * Builds the server administration tree: one folder holding either the configuration modules of
 * the connected server or a list of servers to connect to. For an administrator's session the
 * server's two settings files are read through the broker into objects the tree owns, and
 * ApplyUpdates sends one of them back. Node identifiers are derived from a common base GUID, by
 * module type or by server name. Document types have to be registered before a node can report a
 * valid type index.
 */
#include "serveradmin/ServerAdminTree.h"

#include <corelib/BitmapResources.h>
#include <corelib/CodePages.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/IniFiles.h>
#include <corelib/QzTree.h>
#include <dataclient/QzDBClient.h>

#include <QBuffer>
#include <QLoggingCategory>
#include <QStringList>
#include <array>

Q_LOGGING_CATEGORY(lcServerAdmin, "vorna.serveradmin")

namespace {

struct TCfgModuleRow {
    const char* name;
    const char* caption;
};

// Looked up by the numeric value of the node type, so the order of the rows must follow the
// enumeration; a value past the end gives an empty string.
const std::array<TCfgModuleRow, 7> CfgModuleRows{{
    {"cmtServerName", "(подключения)"},
    {"cmtDB", "Подключения к базам данных"},
    {"cmtNumerators", "Генераторы"},
    {"cmtUsers", "Пользователи"},
    {"cmtProfiles", "Профили"},
    {"cmtDataDict", "Каталог базы данных"},
    {"cmtLockList", "Блокировки"},
}};

// Index of the first of the two document types registered below; -1 means not registered, which
// both registration functions test.
int& FirstDocType() {
    static int index = -1;
    return index;
}

// The lines of a stream read from its start.
// The server's file `name` of the Bin folder into `ini`; a file the server does not have, or
// will not give, leaves it empty.
void LoadRemoteIni(const QString& name, TCustomQzIniFile& ini) {
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    int age = 0;
    bool received = false;
    // A failed request is only logged: `received` stays false, the settings become empty and the
    // tree is still built.
    try {
        received = GetBrokerEntry()->GetStream(fdBin, name, &stream, age);
    } catch (const std::exception& e) {
        qCWarning(lcServerAdmin, "Файл сервера \"%s\" не получен: %s", qUtf8Printable(name), e.what());
    }
    // Read as a file is (its byte order mark, line breaks and code page kept for the way back),
    // then handed over as lines, so that a settings class reads its settings from them.
    ini.SetBytes(received ? stream.data() : QByteArray());
    QStringList lines;
    ini.GetStrings(lines);
    ini.SetStrings(lines);
}

} // namespace

QString CfgModuleTypeName(TQzCfgModuleNodeType type) {
    return type < CfgModuleRows.size() ? QString::fromLatin1(CfgModuleRows[type].name) : QString();
}

QString CfgModuleCaption(TQzCfgModuleNodeType type) {
    return type < CfgModuleRows.size() ? QString::fromUtf8(CfgModuleRows[type].caption) : QString();
}

TGUID CfgModuleGUID(TQzCfgModuleNodeType type) {
    TGUID id = CfgModuleBaseGUID;
    // Only the last byte varies: a type with value 3 adds 3 to it, wrapping at 256.
    id.Data4[7] = std::uint8_t(id.Data4[7] + std::uint8_t(type));
    return id;
}

TGUID ServerNameGUID(const QString& text) {
    std::uint32_t sum = 0;
    // The name's bytes are summed in code page 1251, so "AB" adds 65 + 66 = 131 to Data1. The
    // unsigned cast keeps Cyrillic letters, which lie above 127, from counting as negative where
    // char is signed.
    for (const char byte : StrToCp1251(text))
        sum += std::uint8_t(byte);
    TGUID id = CfgModuleBaseGUID;
    id.Data1 += sum;
    return id;
}

bool IsAdminConnected() {
    // The broker is asked about rights only once a connection is known to exist.
    return IsGlobalAppServerConnected() && GetBrokerEntry()->GetIsAdmin();
}

// --- Nodes ---

const TClassInfo& TServerAdminRootNode::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TServerAdminRootNode>(QStringLiteral("TServerAdminRootNode"), &TQzContentsRootNode::StaticClass())
            .Creatable()
            .Build();
    return info;
}

const TClassInfo& TQzCfgModuleNode::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TQzCfgModuleNode>(CfgModuleNodeClassName, &TQzModuleNode::StaticClass()).Creatable().Build();
    return info;
}

void TQzCfgModuleNode::SetText(const QString& text) {
    // A server node's identifier follows its name, so the node type must be set before the text,
    // as AddModule does. The comparison needs the old text and therefore comes before the base
    // call.
    if (text != GetText() && m_nodeType == cmtServerName) SetID(ServerNameGUID(text));
    TQzModuleNode::SetText(text);
}

int TQzCfgModuleNode::GetDocTypeIndex() const {
    return FirstDocType();
}

TQzIniFilesTree* TQzCfgModuleNode::GetParentTree() const {
    // Null when the node belongs to contents of another class.
    return dynamic_cast<TQzIniFilesTree*>(GetContents());
}

// --- Tree ---

const TClassInfo& TQzIniFilesTree::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TQzIniFilesTree>(QStringLiteral("TQzIniFilesTree"), &TCustomQzContents::StaticClass()).Build();
    return info;
}

// Both settings objects must exist before Build, which may load the server's files into them.
TQzIniFilesTree::TQzIniFilesTree()
    : m_serverIni(std::make_unique<TServerHostIni>()), m_dbIni(std::make_unique<TQzDBIniFile>()) {
    SetID(CSServerAdminTreeGUID);
    Build();
}

TQzIniFilesTree::~TQzIniFilesTree() = default;

const TClassInfo& TQzIniFilesTree::GetRootNodeClass() const {
    return TServerAdminRootNode::StaticClass();
}

void TQzIniFilesTree::Build() {
    Clear();
    // The folder comes first because RefreshRemoteServers clears and fills it through
    // m_folderNode.
    m_folderNode = static_cast<TQzFolderNode*>(AddChild(nullptr, &TQzFolderNode::StaticClass()));
    m_folderNode->SetText(ConnectionsFolderCaption);
    RefreshRemoteServers(IsAdminConnected());
}

void TQzIniFilesTree::RefreshRemoteServers(bool remote) {
    DeleteChildren(m_folderNode);
    if (remote) {
        LoadRemoteIni(ServerIniName, *m_serverIni);
        LoadRemoteIni(DBIniName, *m_dbIni);
        m_folderNode->SetText(QStringLiteral(" %1 ").arg(GetGlobalAppServerName()));
        // cmtServerName is left out: that type serves the list of servers in the other branch.
        for (auto type : {cmtDB, cmtNumerators, cmtUsers, cmtProfiles, cmtDataDict, cmtLockList})
            AddModule(type);
        return;
    }
    // A connected session without administrator rights also gets the list of servers, under its
    // own folder caption.
    m_folderNode->SetText(IsGlobalAppServerConnected() ? ConnectionsAdminFolderCaption : ConnectionsFolderCaption);
    TMemIniFile servers(DeskClientSettings().GetCommonFullPath(int(TDeskValue::AppServersIniFile)));
    QStringList sections;
    servers.ReadSections(sections);
    // Each section name of the servers file becomes a node; SetText replaces the caption AddModule
    // gave and recomputes the identifier from the name.
    for (const QString& section : sections)
        AddModule(cmtServerName)->SetText(section);
}

TQzCfgModuleNode* TQzIniFilesTree::AddModule(TQzCfgModuleNodeType type) {
    auto* node = static_cast<TQzCfgModuleNode*>(AddChild(m_folderNode, &TQzCfgModuleNode::StaticClass()));
    node->SetNodeType(type);
    node->SetModuleName(CfgModuleTypeName(type));
    node->SetText(CfgModuleCaption(type));
    // A server node already has an identifier from SetText; the other types get a fixed one.
    if (type != cmtServerName) node->SetID(CfgModuleGUID(type));
    return node;
}

// The object's address decides which server file it stands for. Any other object, null included,
// sends nothing and counts as success; false means the server refused the file.
bool TQzIniFilesTree::ApplyUpdates(TCustomQzIniFile* ini, QString* error) {
    QString name;
    if (ini == m_serverIni.get())
        name = ServerIniName;
    else if (ini == m_dbIni.get())
        name = DBIniName;
    else
        return true;
    ini->UpdateFile();
    // The file goes back as it came, changed only where the page changed it.
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    stream.write(ini->Bytes());
    // Writing leaves the position at the end, so the stream is rewound before it is handed over.
    stream.seek(0);
    TIntrConnectionBroker* broker = GetBrokerEntry();
    if (broker->PutStream(fdBin, name, &stream)) return true;
    // The caller may pass no `error`; otherwise the server's own reason is preferred to the
    // general message.
    if (error) {
        const QString reason = broker->GetLastServerError();
        *error = reason.isEmpty() ? QStringLiteral("Сервер не принял файл \"%1\"").arg(name) : reason;
    }
    return false;
}

// --- Document types ---

void RegisterServerAdminDocTypes() {
    if (FirstDocType() >= 0) return;
    RegisterNodeClasses({&TServerAdminRootNode::StaticClass(), &TQzCfgModuleNode::StaticClass()});
    // Two entries share one name and differ in bitmap. Only the first index is kept, and the
    // removal expects the second right after it.
    FirstDocType() = ConsoleDocTypes().Add(CfgModuleNodeClassName, FindBitmapResource(QStringLiteral("Qz_NORMALVIEW")));
    ConsoleDocTypes().Add(CfgModuleNodeClassName, FindBitmapResource(QStringLiteral("Qz_SERVERCONNECT")));
}

void UnRegisterServerAdminDocTypes() {
    if (FirstDocType() < 0) return;
    // Both entries go, the later first, unless something else took their places meanwhile.
    TConsoleDocTypes& types = ConsoleDocTypes();
    // With entries at 5 and 6, deleting 5 first would shift the other down to 5 and make index 6
    // stale.
    for (int index : {FirstDocType() + 1, FirstDocType()})
        if (index < types.Count() && types.Name(index) == CfgModuleNodeClassName) types.Delete(index);
    UnregisterNodeClasses({&TServerAdminRootNode::StaticClass(), &TQzCfgModuleNode::StaticClass()});
    FirstDocType() = -1;
}
