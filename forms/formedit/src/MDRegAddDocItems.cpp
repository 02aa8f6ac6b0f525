/*
 * Puts the document types into the "add document" menu and keeps a dataset of the database's
 * tables in step with the application server connection. One static registration owns the menu
 * items and the connection hooker; the free functions at the end read from it and return null,
 * zero, SQLite or an empty string while nothing is registered. A connect event, or a refresh under
 * a new connection name, makes the hooker reload the SQL dialect, the engine and the table list
 * through its own broker.
 */
#include "formedit/MDRegAddDocItems.h"

#include "FormEditLog.h"
#include "formedit/MDTablesList.h"
#include "formedit/frmEditMDNodeUnit.h"

#include <catalog/MDTrees.h>
#include <corelib/ConsoleIntf.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/IniFiles.h>
#include <coreui/QzDialogs.h>
#include <dataclient/QzClientDataSet.h>
#include <dataclient/QzDBClient.h>
#include <dataset/DataPacket.h>
#include <rpc/Dispatch.h>
#include <rpc/MemberCall.h>
#include <srvcore/SessionContract.h>
#include <variant/ExceptionText.h>

#include <QBuffer>
#include <QFileInfo>
#include <QScopeGuard>

namespace {

// Arrays of this size are indexed by document type, which holds only while mdtExternalView is the
// last enumerator.
constexpr int MDDocTypeCount = mdtExternalView + 1;
// The types with an item of their own, in menu order.
constexpr TMDDocType MenuDocTypes[] = {mdtTable, mdtView, mdtInsert};
// Indexed by TMDDocType, so the order has to follow the enumeration.
const char* const DocTypeNames[MDDocTypeCount] = {"mdtTable",  "mdtView",   "mdtInsert",
                                                  "mdtExtProc", "mdtAssign", "mdtExternalView"};
const QString SystemModule = QStringLiteral("MD_SYSTEM");
const QString DefaultConnectKey = QStringLiteral("QzDB");

// A set `hooker` also serves as the mark that registration has been done.
struct TRegistration {
    std::array<std::shared_ptr<TMDAddDocMenuItem>, MDDocTypeCount> items;
    std::unique_ptr<TMDHooker> hooker;
};

// Built on the first call, so it does not depend on the order in which statics of different files
// are initialised.
TRegistration& Registration() {
    static TRegistration registration;
    return registration;
}

} // namespace

// TMDAddDocMenuItem -------------------------------------------------------------------------------

TMDAddDocMenuItem::TMDAddDocMenuItem(const QString& caption, const QImage& glyph, const TClassInfo* nodeClass)
    : TCustomAddDocMenuItem(caption, QString(), glyph), m_nodeClass(nodeClass) {}

bool TMDAddDocMenuItem::AddDocument(TCustomQzNode* parent, TCustomQzNode*& node) {
    node = TfrmEditMDNode::Add(parent, m_nodeClass);
    return node != nullptr;
}

bool TMDAddDocMenuItem::EditNode(TCustomQzNode* node) {
    return TfrmEditMDNode::Edit(node);
}

bool TMDAddDocMenuItem::CanEditNode(TCustomQzNode* node) {
    return dynamic_cast<TCustomMDDocumentNode*>(node) != nullptr;
}

// TMDHooker ---------------------------------------------------------------------------------------

TMDHooker::TMDHooker()
    : m_dbTables(std::make_unique<TQzClientDataSet>()), m_broker(std::make_unique<TQzConnectionBroker>()) {}

TMDHooker::~TMDHooker() = default;

// An empty name stands for the default connection, which Reload resolves. Asking again for the
// current name does not reload the list, and without a server connection the call changes nothing.
void TMDHooker::Refresh(const QString& name) {
    if (!IsGlobalAppServerConnected()) return;
    m_xmlFileName = name.isEmpty() ? QString() : name + QStringLiteral(".xml");
    if (m_connectName == name) return;
    m_connectName = name;
    AppServerConnectEvent();
}

// Exceptions of Reload end here: they are logged and shown, and the connection event still returns
// 0.
int TMDHooker::AppServerConnectEvent() {
    try {
        Reload();
    } catch (const std::exception& e) {
        qCWarning(lcFormEdit, "Список таблиц БД не загружен: %s", e.what());
        ErrorMsg(ExceptionText(e));
    }
    return 0;
}

// The loaded list, dialect and engine stay in place, so the getters go on answering from the last
// load.
int TMDHooker::AppServerDisconnectEvent() {
    return 0;
}

QString TMDHooker::DefaultConnectName() const {
    try {
        // The section is the server's name. When the key is absent the connection name is QzDB,
        // the same text as the key.
        TMemIniFile servers(DeskClientSettings().GetCommonFullPath(int(TDeskValue::AppServersIniFile)));
        return servers.ReadString(GetGlobalAppServerName(), DefaultConnectKey, DefaultConnectKey);
    } catch (const std::exception& e) {
        qCWarning(lcFormEdit, "Подключение к БД по умолчанию не прочитано: %s", e.what());
        return QString();
    }
}

// On a failed call or an unknown engine name m_sqlEngine keeps the SQLite value that Reload has
// just set.
void TMDHooker::ReadSQLEngine(IDispatch& server, const QString& name) {
    QString answer;
    try {
        answer = CallMemberOf<QzSession::GetSQLEngine>(server, TDispArg(Variant(name))).ToString();
    } catch (const std::exception& e) {
        qCWarning(lcFormEdit, "Ядро базы данных %s не получено: %s", qUtf8Printable(name), e.what());
        return;
    }
    if (const std::optional<TSqlEngine> engine = SqlEngineNamed(answer))
        m_sqlEngine = *engine;
    else
        qCInfo(lcFormEdit, "Сервер не назвал ядро базы данных %s; запросы строятся как для SQLite",
               qUtf8Printable(name));
}

void TMDHooker::Reload() {
    // The list is an administrator's: the server refuses it to everybody else, who edits no
    // documents either.
    if (!GetBrokerEntry()->GetIsAdmin()) {
        if (m_dbTables->Active()) m_dbTables->Close();
        m_dbTables->SetDataPacket(BlankDBTablesPacket());
        return;
    }
    m_broker->SetBusinessModule(SystemModule);
    m_broker->SetConnected(true);
    // Disconnects on every way out below, early returns and exceptions included. The inner catch
    // is needed because an exception leaving the guard's destructor would terminate the program.
    const auto disconnect = qScopeGuard([this] {
        try {
            m_broker->SetConnected(false);
        } catch (const std::exception& e) {
            qCWarning(lcFormEdit, "Отключение модуля %s: %s", qUtf8Printable(SystemModule), e.what());
        }
    });
    if (m_dbTables->Active()) m_dbTables->Close();
    const QString name = m_connectName.isEmpty() ? DefaultConnectName() : m_connectName;
    m_xmlFileName = name + QStringLiteral(".xml");
    // The name in effect, default resolved; m_connectName stays empty when the default was asked
    // for.
    m_loadedName = name;

    // Reset before the server is asked, so that the answers for a previous connection do not
    // outlive it.
    m_sqlDialect = 0;
    m_sqlEngine = TSqlEngine::SQLite;
    const Variant server = m_broker->GetAppServer();
    if (auto dispatch = server.IsEmptyOrNull() ? nullptr : server.ToInterface<IDispatch>()) {
        // Unlike the engine query, a failure here is not caught: it leaves Reload with the list
        // closed and is reported by AppServerConnectEvent.
        m_sqlDialect = CallMemberOf<QzSession::GetSQLDialect>(*dispatch, TDispArg(Variant(name))).ToInt();
        ReadSQLEngine(*dispatch, name);
    }

    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    int age = 0;
    bool fetched = false;
    // A failed fetch is only logged and then handled like an empty answer, with a blank list.
    try {
        fetched = m_broker->GetStream(fdDatabase, m_xmlFileName, &stream, age);
    } catch (const std::exception& e) {
        qCInfo(lcFormEdit, "Список таблиц %s не получен: %s", qUtf8Printable(m_xmlFileName), e.what());
    }
    if (!fetched || stream.data().isEmpty()) {
        m_dbTables->SetDataPacket(BlankDBTablesPacket());
        return;
    }
    QString error;
    // On failure LoadDBTablesList has already put the blank list into the dataset, so only the
    // message is left to do.
    if (!LoadDBTablesList(stream.data(), *m_dbTables, error)) {
        qCWarning(lcFormEdit, "%s: %s", qUtf8Printable(m_xmlFileName), qUtf8Printable(error));
        ErrorMsg(QStringLiteral("Список таблиц \"%1\" не прочитан: %2")
                     .arg(QFileInfo(m_xmlFileName).fileName(), error));
    }
}

// Registration ------------------------------------------------------------------------------------

void RegisterMDAddDocItems() {
    TRegistration& registration = Registration();
    // A second call must not add the menu items again or replace a hooker that is still hooked in.
    if (registration.hooker) return;
    const std::shared_ptr<IAddDocMenuItems>& items = AddDocMenuItems();
    TConsoleDocTypes& types = ConsoleDocTypes();
    for (TMDDocType type : MenuDocTypes) {
        const int index = types.IndexOf(QLatin1String(DocTypeNames[type]));
        auto item = std::make_shared<TMDAddDocMenuItem>(cMDTypeCaptions.value(type),
                                                        index >= 0 ? types.Bitmap(index) : QImage(),
                                                        GetClassByMDDocType(type));
        registration.items[type] = item;
        if (items) items->Add(item);
    }
    registration.hooker = std::make_unique<TMDHooker>();
    // The hook list gets a bare pointer while the registration keeps ownership, hence the order in
    // UnregisterMDAddDocItems: unhook first, then destroy.
    AddConnectionHookerInterface(registration.hooker.get());
}

void UnregisterMDAddDocItems() {
    TRegistration& registration = Registration();
    const std::shared_ptr<IAddDocMenuItems>& items = AddDocMenuItems();
    for (std::shared_ptr<TMDAddDocMenuItem>& item : registration.items) {
        if (item && items) items->Remove(item);
        item.reset();
    }
    if (registration.hooker) {
        RemoveConnectionHookerInterface(registration.hooker.get());
        registration.hooker.reset();
    }
}

// Null for a number out of range and also for a type without a menu item, such as mdtAssign.
std::shared_ptr<TMDAddDocMenuItem> MDDocMenuItem(int docType) {
    if (docType < 0 || docType >= MDDocTypeCount) return nullptr;
    return Registration().items[docType];
}

TMDHooker* MDHooker() {
    return Registration().hooker.get();
}

// The dataset belongs to the hooker, so the pointer is dead after UnregisterMDAddDocItems.
TQzClientDataSet* GetDBTablesDataSet() {
    return MDHooker() ? &MDHooker()->DBTables() : nullptr;
}

int GetDBSQLDialect() {
    return MDHooker() ? MDHooker()->SQLDialect() : 0;
}

TSqlEngine GetDBSQLEngine() {
    return MDHooker() ? MDHooker()->SQLEngine() : TSqlEngine::SQLite;
}

QString GetDBTablesXMLFileName() {
    return MDHooker() ? MDHooker()->XMLFileName() : QString();
}

QString GetDBTablesConnectName() {
    return MDHooker() ? MDHooker()->LoadedName() : QString();
}

void RefreshDBTablesDataSet(const QString& name) {
    if (TMDHooker* hooker = MDHooker()) hooker->Refresh(name);
}
