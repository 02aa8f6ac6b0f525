#pragma once
// The server descriptions of the client ("appserver.ini", common path 4 of the client settings):
// one section per connection, listed, added, edited, copied and deleted here and written back by
// SaveSettings. Connection names are ini section names and compare ignoring case.
//
// Saving edits the file in place and keeps what the list does not edit: a section whose entry was
// not changed stays as it is; a changed entry gets only its changed keys written (a key set back
// to its default loses its line); a new entry is written at the end with the keys that differ from
// the defaults; the further description keys (TLS ...), comments and whole sections that could
// not be read as a connection stay.
// A password found in the file moves to the user's own store (ReadServerPassword) and the file
// is written without it. SaveSettings checks every entry first and replaces the file atomically,
// so a failed save leaves the old file as it was.

#include <QStringList>
#include <memory>
#include <QWidget>
#include <vector>

class QComboBox;
class QPushButton;
class QTreeWidget;

struct TAppServerEntry {
    QString Name;
    int ConnectionType = 2; // 0 DCOM, 1 HTTP, 2 socket
    QString ComputerName;
    QString Host;
    QString Port = QStringLiteral("211");
    QString URL;
    QString UserName;
    QString Proxy;
    QString ProxyByPass;
    QString CipherDataPackets = QStringLiteral("0");
    QString CompressionDataPackets = QStringLiteral("0");
    QString CipherFiles = QStringLiteral("0");
    QString CompressionFiles = QStringLiteral("0");
    QString ConnectName = QStringLiteral("CT_CONSOLE");
    QString AllowedContents; // comma text
    QStringList Aliases;     // database aliases, name=value
    QStringList KeptLines;   // further description keys, written back as they stand
    QString FilePassword;    // a password the file held, to be moved to the user's store
    // The entry as it was read (or last saved); none for an entry made since.
    std::shared_ptr<const TAppServerEntry> AsRead;
};

class TfrAppServers : public QWidget {
    Q_OBJECT
public:
    // Reads the file (an empty name: the client settings' servers file).
    explicit TfrAppServers(QWidget* parent, const QString& fileName = QString());

    const QString& FileName() const noexcept { return m_fileName; }
    std::vector<TAppServerEntry>& Entries() noexcept { return m_entries; }
    // The section names as read or last saved.
    const QStringList& SectionNames() const noexcept { return m_sections; }

    // Raises EConvertError, before anything is written, for an entry whose port or a kind that is
    // not a whole number, and EWriteError when the file cannot be written.
    void SaveSettings();
    // Attaches the host's auto-connect picker: a different control is stored and every known
    // connection name is added to its items.
    void SetcbAutoConnects(QComboBox* picker);

    // The index of the entry named `name` ignoring case, other than `except`; -1 when none.
    int IndexOfName(const QString& name, int except = -1) const;
    // Whether a section of the file other than entry `except` has that name (ignoring case).
    bool IsNameTaken(const QString& name, int except = -1) const;

    QTreeWidget* List() const { return m_list; }
    int SelectedIndex() const;
    void Select(int index);

    void Add();
    void Edit();
    void Copy();
    void Delete();

    QPushButton* AddButton() const { return m_add; }
    QPushButton* EditButton() const { return m_edit; }
    QPushButton* DeleteButton() const { return m_delete; }
    QPushButton* CopyButton() const { return m_copy; }

    // Whether an entry was added, edited, copied or deleted since the list was read or saved.
    bool Modified() const noexcept { return m_modified; }

    // Rebuilds the list's rows from the entries.
    void RefreshList();

private:
    struct TKeptSection {
        QString Name;
        QStringList Lines; // as they stand in the file, the header included
    };
    void Read();
    void UpdateActions();

    QString m_fileName;
    std::vector<TAppServerEntry> m_entries;
    std::vector<TKeptSection> m_keptSections;
    QStringList m_sections;
    QComboBox* m_autoConnects = nullptr;
    bool m_modified = false;
    QTreeWidget* m_list;
    QPushButton* m_add;
    QPushButton* m_edit;
    QPushButton* m_delete;
    QPushButton* m_copy;
};

// Opens the connection dialog for entry `index` of the frame (-1: a new connection) on tab
// `tab`; with `copy` the dialog starts with the entry's values and an empty name. True when
// confirmed: the entry (or a new last entry) has been updated. Raises EConvertError when the
// entry's port is not a whole number.
bool ShowCParams(TfrAppServers* frame, int index, bool copy, int tab);
