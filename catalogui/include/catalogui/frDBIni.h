#pragma once
// The database connections of the application server ("dbconnect.ini", common path 5 of the
// client settings): one section per database, listed and edited here. The configuration program
// shows the page over the local file; the administration pages of the console over the server's
// copy held in a settings object.
//
//   Hint               the note of the list; written when not empty
//   ConnectionString   written when not empty
//   SQLDialect         0 "MS SQL Server (T-SQL)", 1 "MS Accesss", 2 "ORACLE"; always written
//   ShortDateFormat    written when not empty
//   ConnectOption      written when above 0 (a non-number counts as 0)
//   ConnectionTimeOut  seconds, 15 unless written; written when neither 15 nor negative
//   CommandTimeOut     seconds, 30 unless written; written when neither 30 nor negative
// A value that is not a number counts as the default of its time-out. Other keys of a section
// (DriverFamily ...) are kept as they stand. Saving edits the file in place: a section whose entry
// was not changed stays as it is, a changed entry gets only its changed keys written (by the
// rules above), a new entry is written whole at the end, a deleted one goes with its section.
// The file holds connection strings with their passwords: it is written readable by its owner
// only, replacing the old file atomically.
//
// The list and the entry dialog show beside each entry the database engine its connection string
// names, SQLite or PostgreSQL: the dialects name engines the system does not run on, and the
// statements it generates follow the engine (adokit/SQLDialects.h).

#include "catalogui/FrameBaseForm.h"

#include <functional>
#include <memory>
#include <vector>

class QPushButton;
class QTreeWidget;

struct TDBEntry {
    QString Name;
    QString Hint;
    QString ConnectionString;
    QString SQLDialect = QStringLiteral("0");
    QString ShortDateFormat;
    QString ConnectOption = QStringLiteral("0");
    QString ConnectionTimeOut = QStringLiteral("15");
    QString CommandTimeOut = QStringLiteral("30");
    QStringList KeptLines; // other keys of the section, name=value
    // The entry as it was read from its section; none for an entry made since.
    std::shared_ptr<const TDBEntry> AsRead;
};
using TDBEntries = std::vector<TDBEntry>;

// The engine of a connection string as the page shows it: "SQLite", "PostgreSQL", or why there is
// none ("не задано", "не поддерживается: <provider>").
QString DBEngineText(const QString& connectionString);

class TfmDBIni : public TFrameBaseForm {
    Q_OBJECT
public:
    // Without a settings object the page works on the local file itself.
    TfmDBIni(QWidget* parent, TCustomQzIniFile* settings);
    ~TfmDBIni() override;

    void Initialize(TCustomQzIniFile* settings) override;
    // Raises EWriteError when the local file cannot be written; the old file then stays.
    void Update(TCustomQzIniFile* settings, QStringList* list) override;
    void DoUpdateActions(QObject* sender, TConsoleActions& enabled, TConsoleActions& visible) override;
    // Action 1 runs Add, 2 Copy, 4 Edit and 5 Delete.
    void DoActionExecute(QObject* handler, int action, TQzParams* params, bool& permission) override;

    // Every section of the settings object, with the defaults of missing keys.
    static void ReadIniData(TDBEntries& entries, TCustomQzIniFile& settings);
    // Brings the settings object in line with the entries (as described at the top): sections
    // of no entry go, entries read from it are written where they stand, new ones at the end.
    static void WriteIniData(const TDBEntries& entries, TCustomQzIniFile& settings);
    // The local file, written as described at the top.
    static void WriteLocalFile(const TDBEntries& entries, const QString& fileName);

    TDBEntries& Entries() noexcept { return m_entries; }
    QTreeWidget* List() const { return m_list; }
    int SelectedIndex() const;
    void Select(int index);
    void RefreshList();

    void Add();
    void Edit();
    void Copy();
    void Delete();

    QPushButton* AddButton() const { return m_add; }
    QPushButton* EditButton() const { return m_edit; }
    QPushButton* DeleteButton() const { return m_delete; }
    QPushButton* CopyButton() const { return m_copy; }

private:
    void UpdateActions();

    TDBEntries m_entries;
    QTreeWidget* m_list;
    QPushButton* m_add;
    QPushButton* m_edit;
    QPushButton* m_delete;
    QPushButton* m_copy;
};

// Opens the entry dialog of the page for entry `index` (-1: a new entry); with `copy` the result
// is a new entry that starts from the source. True when confirmed: the list has been updated.
bool ShowEditDBList(TfmDBIni* page, int index, bool copy);

// The database names of the server, for pickers of the client. Only the names travel: the
// server's connections file, with its connection strings, never leaves the server.
class TQzDBIniFile : public TQzIniFile {
public:
    // How the names are asked for: true and `names` filled when the server answered. The default
    // asks the session's server object (its late-bound call GetDBConnectionNames).
    using TNamesRequest = std::function<bool(QStringList& names)>;

    TQzDBIniFile() = default;

    // Replaces `list` with the server's database names; leaves it as it was when the server
    // gives none (not connected, or the call failed). Names that could not be section names are
    // dropped.
    void ReadServerSections(QStringList& list);

    // Puts a request in place (an empty one restores the session's call); answers the old one.
    static TNamesRequest SetNamesRequest(TNamesRequest request);
};
