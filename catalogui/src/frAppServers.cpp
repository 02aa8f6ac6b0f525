/*
 * Shows the connections of an ini file as an editable list, one section per connection. The
 * constructor calls Read, which parses each section into m_entries or, when ReadEntry refuses it,
 * sets its raw lines aside in m_keptSections. Add, Edit and Copy go through ShowCParams and Delete
 * erases directly; after a change they set m_modified and bring an attached combo box into line.
 * The file itself changes only in SaveSettings, which compares each entry with its AsRead
 * snapshot, writes the differences and takes new snapshots.
 */
#include "catalogui/frAppServers.h"

#include "EntryListFrame.h"
#include "EntrySections.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/IniFiles.h>
#include <coreui/QzDialogs.h>
#include <dataclient/ServersIniFile.h>
#include <variant/SysUtils.h>

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTreeWidget>

namespace {

const QString NoConnection = QStringLiteral("(none)");
// ConnectionType must lie in 0..2; ReadEntry refuses a section with 3 or -1.
constexpr int ConnectionTypeCount = 3;

// The keys an entry holds, with the defaults of a missing key.
struct TKey {
    const char* Name;
    // A member pointer lets ReadEntry and WriteEntry walk the same table, so a key added there is
    // both read and saved.
    QString TAppServerEntry::*Field;
    const char* Default;
};
const std::vector<TKey>& TextKeys() {
    // ConnectionType and Password are absent because ReadEntry and SaveSettings treat them
    // separately.
    static const std::vector<TKey> keys = {
        {"ComputerName", &TAppServerEntry::ComputerName, ""},
        {"Host", &TAppServerEntry::Host, ""},
        {"Port", &TAppServerEntry::Port, "211"},
        {"URL", &TAppServerEntry::URL, ""},
        {"UserName", &TAppServerEntry::UserName, ""},
        {"Proxy", &TAppServerEntry::Proxy, ""},
        {"ProxyByPass", &TAppServerEntry::ProxyByPass, ""},
        {"CipherDataPackets", &TAppServerEntry::CipherDataPackets, "0"},
        {"CompressionDataPackets", &TAppServerEntry::CompressionDataPackets, "0"},
        {"CipherFiles", &TAppServerEntry::CipherFiles, "0"},
        {"CompressionFiles", &TAppServerEntry::CompressionFiles, "0"},
        {"ConnectName", &TAppServerEntry::ConnectName, "CT_CONSOLE"},
        {"AllowedContents", &TAppServerEntry::AllowedContents, ""},
    };
    return keys;
}

// A line without "=" counts as a key as a whole.
QString KeyOf(const QString& line) {
    const qsizetype eq = line.indexOf(u'=');
    return (eq < 0 ? line : line.left(eq)).trimmed();
}

// Splits at the first "=", so "a=b=c" gives the value "b=c".
QString ValueOf(const QString& line) {
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.mid(eq + 1).trimmed();
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The entry of a section, or false when the section is no connection this list can edit.
bool ReadEntry(const QString& section, const QStringList& lines, TAppServerEntry& entry) {
    // A working copy: each take removes the lines it matched, and what remains at the end belongs
    // to no known key.
    QStringList rest = lines;
    auto take = [&rest](const QString& key, const QString& def) {
        QString value = def;
        // Going backwards keeps the indexes valid while lines are removed. The topmost duplicate
        // is assigned last and wins: of "Port=1" and "Port=2" the value is 1, and both lines go.
        for (qsizetype i = rest.size() - 1; i >= 0; --i)
            if (SameName(KeyOf(rest[i]), key)) {
                value = ValueOf(rest[i]);
                rest.removeAt(i);
            }
        return value;
    };
    entry.Name = section;
    int kind = 0;
    // Text that is not a number is read as type 0, so it does not make the section a kept one.
    if (!TryStrToInt(take(QStringLiteral("ConnectionType"), QStringLiteral("0")), kind)) kind = 0;
    if (kind < 0 || kind >= ConnectionTypeCount) return false;
    entry.ConnectionType = kind;
    for (const TKey& key : TextKeys())
        entry.*key.Field = take(QLatin1String(key.Name), QLatin1String(key.Default));
    // Must be taken before the loop below, or the password line would end up among the aliases.
    entry.FilePassword = take(QStringLiteral("Password"), {});
    for (const QString& line : rest) {
        if (TServersIniFile::IsDescriptionKey(KeyOf(line)))
            entry.KeptLines << line;
        else
            entry.Aliases << line;
    }
    return true;
}

// The lines of a section as the file has them, from its header to the next one.
QStringList RawSection(const QStringList& text, const QString& section) {
    QStringList lines;
    // Turns true at the matching header, which is therefore the first line collected; the next
    // header of any name ends the search.
    bool inside = false;
    for (const QString& line : text) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            if (inside) break;
            // Spaces inside the brackets and letter case are ignored, so "[ Main ]" matches
            // "main".
            inside = SameName(trimmed.mid(1, trimmed.size() - 2).trimmed(), section);
        }
        if (inside) lines << line;
    }
    return lines;
}

// Accepts surrounding spaces, so " 8080 " gives 8080. Other text, the empty one included, throws
// with the entry's name in the message.
int WholeNumber(const QString& text, const QString& what, const QString& entry) {
    int value = 0;
    if (!TryStrToInt(text.trimmed(), value))
        throw EConvertError(
            QStringLiteral("Подключение \"%1\": %2 \"%3\" не является целым числом").arg(entry, what, text));
    return value;
}

} // namespace

TfrAppServers::TfrAppServers(QWidget* parent, const QString& fileName)
    : QWidget(parent),
      m_fileName(fileName.isEmpty()
                     ? DeskClientSettings().GetCommonFullPath(int(TDeskValue::AppServersIniFile))
                     : fileName) {
    const TEntryListControls controls =
        BuildEntryList(*this, {[this] { Add(); }, [this] { Edit(); }, [this] { Delete(); },
                               [this] { Copy(); }, [this] { UpdateActions(); }});
    m_list = controls.List;
    m_list->setHeaderHidden(true);
    m_add = controls.Add;
    m_edit = controls.Edit;
    m_delete = controls.Delete;
    m_copy = controls.Copy;
    // Read comes first because RefreshList builds its rows from m_entries.
    Read();
    RefreshList();
}

void TfrAppServers::Read() {
    TServersIniFile ini(m_fileName);
    ini.ReadSections(m_sections);
    QStringList text;
    // The raw text is needed beside ReadSectionValues for the sections ReadEntry refuses, whose
    // lines are kept unparsed.
    ini.GetStrings(text);
    for (const QString& section : std::as_const(m_sections)) {
        QStringList lines;
        ini.ReadSectionValues(section, lines);
        TAppServerEntry entry;
        if (ReadEntry(section, lines, entry)) {
            // The copy is made while entry.AsRead is still empty, so a snapshot holds no further
            // snapshot.
            entry.AsRead = std::make_shared<const TAppServerEntry>(entry);
            m_entries.push_back(std::move(entry));
        } else
            m_keptSections.push_back({section, RawSection(text, section)});
    }
}

// Rows follow the order of m_entries, which is why a row index serves as an entry index throughout
// the class.
void TfrAppServers::RefreshList() {
    const int selected = SelectedIndex();
    m_list->clear();
    for (const TAppServerEntry& entry : m_entries)
        new QTreeWidgetItem(m_list, {entry.Name});
    // The selection stays at the same index. With three entries and the last one deleted, index 2
    // is no longer below the size 2, so nothing is selected.
    Select(selected < int(m_entries.size()) ? selected : -1);
    UpdateActions();
}

int TfrAppServers::SelectedIndex() const {
    QTreeWidgetItem* item = m_list->currentItem();
    return item ? m_list->indexOfTopLevelItem(item) : -1;
}

void TfrAppServers::Select(int index) {
    m_list->setCurrentItem(index >= 0 ? m_list->topLevelItem(index) : nullptr);
}

void TfrAppServers::UpdateActions() {
    const bool selected = SelectedIndex() >= 0;
    m_edit->setEnabled(selected);
    m_delete->setEnabled(selected);
    m_copy->setEnabled(selected);
}

// Kept sections block their names too, because they remain in the file beside the entries. The
// entry at index except is skipped, so an edited entry does not collide with itself; -1 skips
// none.
bool TfrAppServers::IsNameTaken(const QString& name, int except) const {
    if (IndexOfName(name, except) >= 0) return true;
    for (const TKeptSection& kept : m_keptSections)
        if (SameName(kept.Name, name.trimmed())) return true;
    return false;
}

int TfrAppServers::IndexOfName(const QString& name, int except) const {
    for (int i = 0; i < int(m_entries.size()); ++i)
        if (i != except && SameName(m_entries[size_t(i)].Name, name.trimmed())) return i;
    return -1;
}

void TfrAppServers::SetcbAutoConnects(QComboBox* picker) {
    // Passing the same picker again must not append the names a second time. Null detaches the
    // current one.
    if (picker == m_autoConnects) return;
    m_autoConnects = picker;
    if (!picker) return;
    for (const TAppServerEntry& entry : m_entries)
        if (entry.Name != NoConnection) picker->addItem(entry.Name);
}

void TfrAppServers::Add() {
    if (!ShowCParams(this, -1, false, 0)) return;
    m_modified = true;
    // Relies on a confirmed dialog leaving the new entry at the end of m_entries, with its row
    // already in the list.
    Select(int(m_entries.size()) - 1);
    if (m_autoConnects) m_autoConnects->addItem(m_entries.back().Name);
}

void TfrAppServers::Edit() {
    const int index = SelectedIndex();
    if (index < 0) return;
    // The old name and its place in the picker are looked up before the dialog, since a rename
    // would make them impossible to find afterwards.
    const QString before = m_entries[size_t(index)].Name;
    const int pickerIndex = m_autoConnects ? m_autoConnects->currentIndex() : -1;
    const int position = m_autoConnects ? m_autoConnects->findText(before, Qt::MatchFixedString) : -1;
    if (!ShowCParams(this, index, false, 0)) return;
    m_modified = true;
    if (m_autoConnects && position >= 0) {
        m_autoConnects->setItemText(position, m_entries[size_t(index)].Name);
        // Restores the choice the picker had before the dialog opened.
        m_autoConnects->setCurrentIndex(pickerIndex);
    }
}

void TfrAppServers::Copy() {
    const int index = SelectedIndex();
    if (index < 0) return;
    const int pickerIndex = m_autoConnects ? m_autoConnects->currentIndex() : -1;
    if (!ShowCParams(this, index, true, 0)) return;
    m_modified = true;
    Select(int(m_entries.size()) - 1);
    if (m_autoConnects) {
        m_autoConnects->addItem(m_entries.back().Name);
        // An item added to an empty combo box can become current by itself; this puts back the
        // earlier index, -1 included.
        m_autoConnects->setCurrentIndex(pickerIndex);
    }
}

void TfrAppServers::Delete() {
    const int index = SelectedIndex();
    if (index < 0) return;
    // A copy, because the entry is erased before the picker is searched for its name.
    const QString name = m_entries[size_t(index)].Name;
    if (!YesNoMsg(QStringLiteral("Удалить ") + name + QStringLiteral("?"))) return;
    m_entries.erase(m_entries.begin() + index);
    m_modified = true;
    RefreshList();
    if (!m_autoConnects) return;
    const int position = m_autoConnects->findText(name, Qt::MatchFixedString);
    if (position < 0) return;
    // When the deleted connection is the chosen one, the choice moves to the first item before its
    // own item goes.
    if (position == m_autoConnects->currentIndex()) m_autoConnects->setCurrentIndex(0);
    m_autoConnects->removeItem(position);
}

namespace {

// The keys of an entry changed since it was read (for a new entry those that differ from the
// defaults), each in its line; a key set back to its default goes.
void WriteEntry(TMemIniFile& ini, const TAppServerEntry& entry, const TAppServerEntry* read) {
    const QString& s = entry.Name;
    // A new entry gets its type written even when it is 0.
    if (!read || entry.ConnectionType != read->ConnectionType)
        ini.WriteInteger(s, QStringLiteral("ConnectionType"), entry.ConnectionType);
    for (const TKey& key : TextKeys()) {
        const QString& value = entry.*key.Field;
        // With a snapshot the value is compared to what was read, without one to the default. A
        // new entry with port 211 writes no Port key; an entry read with 8080 and set to 211
        // passes this test and loses its key below.
        if (read ? value == read->*key.Field : value == QLatin1String(key.Default)) continue;
        // An empty value also removes the key, so the next read gives the default. Port is written
        // as a number, which drops spaces around it.
        if (value == QLatin1String(key.Default) || value.isEmpty())
            ini.DeleteKey(s, QLatin1String(key.Name));
        else if (QLatin1String(key.Name) == QLatin1String("Port"))
            ini.WriteInteger(s, QLatin1String(key.Name), WholeNumber(value, {}, s));
        else
            ini.WriteString(s, QLatin1String(key.Name), value);
    }
    // Old lines are deleted before new ones are written. When "a=1" becomes "a=2", key a is
    // deleted and then written with 2; the reverse order would delete the new line.
    const auto lines = [&](const QStringList& now, const QStringList& before, bool dropEmpty) {
        if (read && now == before) return;
        for (const QString& line : before)
            if (!now.contains(line)) ini.DeleteKey(s, KeyOf(line));
        for (const QString& line : now)
            if (!before.contains(line) && !KeyOf(line).isEmpty() && !(dropEmpty && ValueOf(line).isEmpty()))
                ini.WriteString(s, KeyOf(line), ValueOf(line));
    };
    lines(entry.KeptLines, read ? read->KeptLines : QStringList(), false);
    // Aliases without a value are not written, whereas description lines may be empty.
    lines(entry.Aliases, read ? read->Aliases : QStringList(), true);
}

} // namespace

void TfrAppServers::SaveSettings() {
    // All entries are checked before the ini file is opened, so a bad port throws before anything
    // has been changed.
    for (const TAppServerEntry& entry : m_entries) {
        WholeNumber(QString::number(entry.ConnectionType), QStringLiteral("тип подключения"), entry.Name);
        WholeNumber(entry.Port, QStringLiteral("номер порта"), entry.Name);
    }

    TMemIniFile ini(m_fileName);
    // The sections that are no connection stay as they are.
    WriteEntrySections(
        ini, m_entries,
        [this](const QString& section) {
            for (const TKeptSection& other : m_keptSections)
                if (SameName(other.Name, section)) return true;
            return false;
        },
        [&ini](const TAppServerEntry& entry, const TAppServerEntry* read) {
            WriteEntry(ini, entry, read);
            ini.DeleteKey(entry.Name, QStringLiteral("Password"));
        });

    // Passwords found in the file are handed over before UpdateFile, so an exception here skips
    // the write that drops their lines. Clearing the field keeps the password out of the new
    // snapshot and out of the next save.
    for (TAppServerEntry& entry : m_entries)
        if (!entry.FilePassword.isEmpty()) {
            StoreServerPassword(entry.Name, entry.FilePassword);
            entry.FilePassword.clear();
        }
    ini.UpdateFile();
    ini.ReadSections(m_sections);
    for (TAppServerEntry& entry : m_entries) {
        // Dropping the old snapshot first keeps the copy from holding it, or each save would
        // lengthen a chain of snapshots.
        entry.AsRead.reset();
        entry.AsRead = std::make_shared<const TAppServerEntry>(entry);
    }
    m_modified = false;
}
