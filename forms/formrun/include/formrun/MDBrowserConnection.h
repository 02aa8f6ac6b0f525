#pragma once
// The browser window's connection: the node's database connection and the SQL dialect read for it.
//
// The dialect is read from the server's system module once the window's broker connects; until it
// is read the generated statements keep the default brackets.

#include <catalog/MDTrees.h>

#include <QString>

class TfrmMDBrowser;

class TMDBrowserConnection {
public:
    explicit TMDBrowserConnection(TfrmMDBrowser& browser);
    ~TMDBrowserConnection();
    TMDBrowserConnection(const TMDBrowserConnection&) = delete;
    TMDBrowserConnection& operator=(const TMDBrowserConnection&) = delete;

    // The database connection of the node: its own, else the catalog's "pQzDB", else the server
    // description's "QzDB" in "appserver.ini", else "QzDB".
    QString DbConnectionName() const;
    TSQLSyntaxParams& SyntaxParams() noexcept { return m_syntaxParams; }
    bool DialectLoaded() const noexcept { return m_dialectLoaded; }
    // The broker connected: the dialect read (once); disconnected: read again at the next connect.
    void ConnectionBrokerConnect();
    void ConnectionBrokerDisconnect();

private:
    TfrmMDBrowser& m_browser;
    TSQLSyntaxParams m_syntaxParams;
    bool m_dialectLoaded = false;
};
