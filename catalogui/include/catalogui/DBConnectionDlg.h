#pragma once
// The database connection dialog of the entry dialog: builds the connection string of an SQLite
// file ("Provider=SQLite;Data Source=<file>") or of a PostgreSQL server ("Provider=PostgreSQL;"
// followed by the libpq keywords host, port, dbname, user and password) and tests it. A password
// already in the string is never shown: its field stays empty and keeps it unless a new one is
// typed.

#include <QDialog>

class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;

class TfmDBConnection : public QDialog {
    Q_OBJECT
public:
    enum TProvider { dpSQLite, dpPostgreSQL };

    TfmDBConnection(QWidget* parent, const QString& connectionString);

    // The string the dialog describes now.
    QString ConnectionString() const;
    // "Проверить подключение": opens a connection over the string and reports the outcome.
    void TestConnection();

    QComboBox* Provider() const { return m_provider; }
    QLineEdit* DataSource() const { return m_file; }
    QToolButton* BrowseButton() const { return m_browse; }
    QLineEdit* Host() const { return m_host; }
    QSpinBox* Port() const { return m_port; }
    QLineEdit* Database() const { return m_database; }
    QLineEdit* User() const { return m_user; }
    QLineEdit* Password() const { return m_password; }
    QPushButton* TestButton() const { return m_test; }
    QPushButton* OkButton() const;

private:
    void UpdateOk();

    QComboBox* m_provider;
    QStackedWidget* m_pages;
    QLineEdit* m_file;
    QToolButton* m_browse;
    QLineEdit* m_host;
    QSpinBox* m_port;
    QLineEdit* m_database;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QPushButton* m_test;
    QDialogButtonBox* m_buttons;
    QString m_keptPassword;
};

// The string without an entry of its own naming the password; `password` receives it as written
// (quotes kept). The string unchanged when it has no such entry.
QString WithoutPassword(const QString& connectionString, QString& password);
// Puts a password taken out by WithoutPassword back, unless the string names one itself.
QString WithPassword(const QString& connectionString, const QString& password);

// Runs the dialog over `connectionString`; true and the string replaced when confirmed.
bool EditDBConnectionString(QWidget* parent, QString& connectionString);
