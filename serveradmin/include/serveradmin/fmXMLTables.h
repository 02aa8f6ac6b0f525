#pragma once
// Unit fmXMLTables: "Каталог базы данных", the data dictionary of one database connection of the
// server (DataDictionary.h). The window reads the dictionary file of the chosen connection (or the
// one the server names) from the server's database folder, lets the administrator edit tables and
// fields, import a data-modelling tool's export and synchronise with the database, and writes the
// file back whole when he saves. The changes count as saved only once the server took the file; a
// refused write keeps them and says why.

#include "serveradmin/ConnectWatch.h"

#include <dataset/HookBinding.h>
#include <modkit/fmFormBase.h>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QTabWidget;
class TDataSet;
class TDataSource;
class TQzClientDataSet;
class TQzDBGrid;
class TQzFormEventHandler;
class TQzProgressForm;

inline const QString SystemModuleName = QStringLiteral("MD_SYSTEM");
inline const QString SNeedsConnection = QStringLiteral("Эта операция требует подключения к серверу");

class TfrmXMLTables : public TfmConsoleFormBase {
    Q_OBJECT
public:
    explicit TfrmXMLTables(const std::shared_ptr<IConsoleModule>& module = nullptr);
    ~TfrmXMLTables() override;

    // The file of the current name from the server's database folder; an empty dictionary when
    // the server has none. The caption becomes the file name.
    void LoadXML();
    // Asks "Записать "%s" на сервер?" and writes the dictionary; true when there was nothing to
    // write, the user said No, or the server took the file.
    bool SaveXML();
    // The import with the open prompt.
    void ImportFromERWin();
    // The import of a chosen file.
    void ImportFromFile(const QString& fileName);
    // Synchronisation with the database by the table-listing method ("GetTableNames",
    // "GetORATableNames"), after the user agreed.
    void ImportFromDB(const QString& methodName);
    // The key field's pick list: the current table's field names in NUM order.
    void RefreshKeyFieldPickList();
    // Another connection chosen in the combo (its text).
    void btDBListChange();

    const QString& FileName() const noexcept { return m_fileName; }
    const QString& ConnectionName() const noexcept { return m_connectionName; }
    TQzClientDataSet* cdsTables() const noexcept { return m_tables.get(); }
    TDataSet* cdsFields() const;
    QComboBox* DBList() const noexcept { return m_dbList; }
    QComboBox* KeyField() const noexcept { return m_keyField; }
    QTabWidget* Pages() const noexcept { return m_pages; }
    TQzFormEventHandler* EventHandler() const noexcept { return m_eventHandler; }
    QAction* ImportAction() const noexcept { return m_import; }
    QAction* SyncODBCAction() const noexcept { return m_syncODBC; }
    QAction* SyncORACLEAction() const noexcept { return m_syncORACLE; }

protected:
    // Pending changes are offered for saving; a refused write keeps the window open.
    bool DoCloseQuery() override;

private:
    // The connection's data: the dictionary file's name from the server, the connection list.
    void ConnectionOpened();
    // The synchronisation offers the engine of the chosen connection by its name ("SQLite",
    // "PostgreSQL"), as the server reads it; the Oracle listing only where the engine is Oracle.
    void UpdateSyncCommands();
    // The server's answer of MD_GetDBTablesXMLName; false when the call failed.
    bool AskDictionaryName(QString& name);
    // The nested fields dataset of the moment under the grid, the handler and the field events.
    void BindFieldsDataSet();
    void ShowCurrentTable();
    void SetTableValue(const char* field, const Variant& value);
    // The key field picked or typed: one of the table's fields, else refused with a message.
    void CommitKeyField();
    void BeforeAction(TConsoleAction action, bool& allowDefault);

    QString m_fileName;
    QString m_connectionName;
    std::unique_ptr<TQzClientDataSet> m_tables;
    THookBinding<TQzClientDataSet> m_tablesHooks;
    std::unique_ptr<TDataSource> m_tablesSource;
    std::unique_ptr<TDataSource> m_fieldsSource;
    TQzDBGrid* m_tablesGrid;
    TQzDBGrid* m_fieldsGrid;
    QTabWidget* m_pages;
    QComboBox* m_keyField;
    QCheckBox* m_useGuidKey;
    QCheckBox* m_usePartitions;
    QCheckBox* m_usePermissions;
    QCheckBox* m_usePosting;
    QLineEdit* m_name;
    QLineEdit* m_descr;
    QComboBox* m_dbList;
    QAction* m_import;
    QAction* m_syncODBC;
    QAction* m_syncORACLE;
    TQzFormEventHandler* m_eventHandler;
    TQzProgressForm* m_progress;
    std::unique_ptr<TConnectWatch> m_connectWatch;
    int m_filling = 0; // the property controls are being filled from the dataset
};
