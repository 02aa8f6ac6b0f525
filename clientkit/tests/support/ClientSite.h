#pragma once
// Fixtures of the client components' tests: a real SQLite file published by a provider to client
// datasets, a session connected to a stand-in server on a loopback port (the handler runs its
// server operations only while connected), a control bound to a data source, an answering
// file-prompt service and a folder of the test's own for the user's application data.

#include <dataset/ClientDataSet.h>
#include <dataset/DataSource.h>
#include <dataset/Provider.h>
#include <dataset/ProviderAppServer.h>
#include <sqldb/ADODataSet.h>
#include <sqldb/SqlConnection.h>

#include <coreui/QzFileDialogs.h>
#include <widgets/DataControls.h>

#include "support/ModalDriver.h" // WhenModal

#include <QLineEdit>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

class TRpcSocketServer;
class TServersFile;
class TRpcClassRegistry;

inline QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A control of a form bound to a data source.
class TDataControl : public QLineEdit, public IDataSourceControl {
public:
    TDataControl(QWidget* parent, TDataSource* source) : QLineEdit(parent), m_source(source) {}
    TDataSource* DataSource() const override { return m_source; }

private:
    TDataSource* m_source;
};

// A table of persons (ID key, NAME, QTY) in a SQLite file, each published by a provider of
// that name, and client datasets opened over them.
class TSqliteSite {
public:
    TSqliteSite();
    ~TSqliteSite();

    TSqlConnection& Db() noexcept { return m_db; }
    // A client dataset over provider "pvdPerson", named `name`, opened.
    std::unique_ptr<TClientDataSet> OpenPersons(const QString& name);
    // NAME of every row of the table, in ID order, as the database holds them.
    QStringList StoredNames();
    void Execute(const QString& sql) { m_db.Execute(sql); }

private:
    QTemporaryDir m_dir;
    TSqlConnection m_db;
    TADODataSet m_query;
    TDataSetProvider m_provider;
    std::shared_ptr<TProviderAppServer> m_server;
};

// The process's session connected to a stand-in server for the life of the object.
class TConnectedSession {
public:
    TConnectedSession();
    ~TConnectedSession();

private:
    std::unique_ptr<TRpcClassRegistry> m_registry;
    std::unique_ptr<TServersFile> m_file;
    std::unique_ptr<TRpcSocketServer> m_server;
};

// Answers file prompts with a name (an empty name cancels) and a chosen filter.
class TAnsweringFiles : public TQzFileDialogService {
public:
    TAnsweringFiles();
    ~TAnsweringFiles() override;
    QString Answer;
    int FilterIndex = 1;
    std::vector<TQzFilePrompt> Prompts;
    bool PromptSave(TQzFilePrompt& prompt, QWidget*) override { return Take(prompt); }
    bool PromptOpen(TQzFilePrompt& prompt, QWidget*) override { return Take(prompt); }

private:
    bool Take(TQzFilePrompt& prompt);
};

// The AppData folder of the settings object points at a folder of the test's own.
class TOwnAppData {
public:
    TOwnAppData();
    ~TOwnAppData();
    QString Path() const;

private:
    QTemporaryDir m_dir;
    QString m_previous;
};
