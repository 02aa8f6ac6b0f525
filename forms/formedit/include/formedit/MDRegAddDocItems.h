#pragma once
// What the forms editor package hooks into the console while it is loaded: the three items of the
// catalog editor's add-document menu ("Форма", "Запрос", "Процедура"), and the connection hooker
// that keeps the database tables list (MDTablesList.h) and the SQL dialect of one database
// connection for the node editors, with the engine that connection runs on.
//
// The hooker reloads on every connect to the application server, and when an editor asks for
// another connection (RefreshDBTablesDataSet). A reload fetches the dialect and the engine from
// the server (GetSQLDialect, GetSQLEngine) and the list file "<connection>.xml" of the server's
// database folder; a list the server has not, or one that is refused (MDTablesList.h), gives the
// blank list. An engine the server does not name counts as SQLite, the embedded default (the
// generated statements are the same on both engines, SQLDialects.h). A disconnect leaves the list
// as it is. Main thread only.

#include <corelib/ContentsIntf.h>
#include <corelib/DBClientIntf.h>
#include <sqldb/ConnectionString.h>

#include <QString>
#include <array>
#include <memory>

class IDispatch;
class TCustomQzNode;
class TClassInfo;
class TQzClientDataSet;
class TQzConnectionBroker;

// An add-document item of the forms editor: makes nodes of `NodeClass` through the node edit
// dialog, and edits every forms-and-queries node.
class TMDAddDocMenuItem : public TCustomAddDocMenuItem {
public:
    TMDAddDocMenuItem(const QString& caption, const QImage& glyph, const TClassInfo* nodeClass);

    bool AddDocument(TCustomQzNode* parent, TCustomQzNode*& node) override;
    bool EditNode(TCustomQzNode* node) override;
    // Any forms-and-queries document node, of the six kinds.
    bool CanEditNode(TCustomQzNode* node) override;

    const TClassInfo* NodeClass() const noexcept { return m_nodeClass; }

private:
    const TClassInfo* m_nodeClass;
};

class TMDHooker : public TNoRefCountInterfacedObject, public IConnectionHooker {
public:
    TMDHooker();
    ~TMDHooker() override;

    TQzClientDataSet& DBTables() const noexcept { return *m_dbTables; }
    const QString& ConnectName() const noexcept { return m_connectName; }
    const QString& XMLFileName() const noexcept { return m_xmlFileName; }
    int SQLDialect() const noexcept { return m_sqlDialect; }
    TSqlEngine SQLEngine() const noexcept { return m_sqlEngine; }
    // The connection whose list was loaded last (the default one resolved); empty before.
    const QString& LoadedName() const noexcept { return m_loadedName; }

    // Holds the list of connection `name` (empty: the default connection of the server
    // description); reloads only for a name other than the one loaded, and only while connected.
    void Refresh(const QString& name);

    // IConnectionHooker: reloads the list (an error is shown, and connecting goes on); answers 0.
    int AppServerConnectEvent() override;
    // The list stays; answers 0.
    int AppServerDisconnectEvent() override;

private:
    void Reload();
    // The engine `server` names for connection `name`; what it cannot name is logged and left.
    void ReadSQLEngine(IDispatch& server, const QString& name);
    // The default connection: key "QzDB" of the current server description in the servers
    // file, "QzDB" without one; empty when the file cannot be read.
    QString DefaultConnectName() const;

    std::unique_ptr<TQzClientDataSet> m_dbTables;
    std::unique_ptr<TQzConnectionBroker> m_broker;
    QString m_connectName;
    QString m_xmlFileName;
    QString m_loadedName;
    int m_sqlDialect = 0;
    TSqlEngine m_sqlEngine = TSqlEngine::SQLite;
};

// The package's registrations: the items (kept per document type, only the first three made)
// and the hooker. Unregistering removes what registering added, and nothing when it did not run.
void RegisterMDAddDocItems();
void UnregisterMDAddDocItems();
// The item of a document type; nullptr for the types without one, or when not registered.
std::shared_ptr<TMDAddDocMenuItem> MDDocMenuItem(int docType);
// The hooker while registered, else nullptr.
TMDHooker* MDHooker();

// The hooker's list, dialect, engine and list file name; nullptr, 0, SQLite and empty without a
// hooker.
TQzClientDataSet* GetDBTablesDataSet();
int GetDBSQLDialect();
TSqlEngine GetDBSQLEngine();
QString GetDBTablesXMLFileName();
// The connection of the hooker's list; empty without a hooker.
QString GetDBTablesConnectName();
// The hooker's Refresh; nothing without a hooker.
void RefreshDBTablesDataSet(const QString& name);
