/*
 * Maintains the list of database connections, one ini section each, read from the settings it is
 * given or from a local file when there are none. ReadIniData turns sections into entries with an
 * AsRead snapshot, the buttons or the host's actions edit them, and Update writes back what
 * differs and renews the snapshots. Every change to the list ends in DoChange. TQzDBIniFile takes
 * another path: it asks the server for connection names and fills itself with empty sections of
 * those names.
 */
#include "catalogui/frDBIni.h"

#include "EntryListFrame.h"
#include "EntrySections.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/OwnerOnlyFile.h>
#include <coreui/QzDialogs.h>
#include <dataclient/QzDBClient.h>
#include <rpc/Dispatch.h>
#include <rpc/MemberCall.h>
#include <sqldb/ConnectionString.h>
#include <sqldb/SqlError.h>
#include <srvcore/SessionContract.h>
#include <variant/SysUtils.h>

#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTreeWidget>

namespace {

enum TColumn { dcName, dcHint, dcEngine };
// These numbers are both the bits set in DoUpdateActions and the cases of DoActionExecute, so the
// two must change together.
constexpr int ActionAppend = 1; // actNewRecord
constexpr int ActionCopy = 2;   // actCopyRecord
constexpr int ActionEdit = 4;   // actEditRecord
constexpr int ActionDelete = 5; // actDelRecord
// A timeout equal to its default is not written; WriteEntry removes the key instead.
constexpr int DefaultConnectionTimeOut = 15;
constexpr int DefaultCommandTimeOut = 30;

const QString kHint = QStringLiteral("Hint");
const QString kConnectionString = QStringLiteral("ConnectionString");
const QString kSQLDialect = QStringLiteral("SQLDialect");
const QString kShortDateFormat = QStringLiteral("ShortDateFormat");
const QString kConnectOption = QStringLiteral("ConnectOption");
const QString kConnectionTimeOut = QStringLiteral("ConnectionTimeOut");
const QString kCommandTimeOut = QStringLiteral("CommandTimeOut");

// Spaces are ignored: " 20 " gives 20, while "" and "abc" give def.
int NumberOr(const QString& text, int def) {
    int value = 0;
    return TryStrToInt(text.trimmed(), value) ? value : def;
}

QString KeyOf(const QString& line) {
    const qsizetype eq = line.indexOf(u'=');
    return (eq < 0 ? line : line.left(eq)).trimmed();
}

// Must name every key ReadIniData reads into a field. A key left out would also land in KeptLines
// and be written by two rules.
bool IsEntryKey(const QString& key) {
    for (const QString* name : {&kHint, &kConnectionString, &kSQLDialect, &kShortDateFormat, &kConnectOption,
                                &kConnectionTimeOut, &kCommandTimeOut})
        if (key.compare(*name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// A name a settings file keeps as one section.
bool IsSectionName(const QString& name) {
    // Brackets or line breaks would spoil a "[name]" header, and a leading ";" would look like a
    // comment.
    return !name.trimmed().isEmpty() && !name.contains(u'[') && !name.contains(u']') &&
           !name.contains(u'\n') && !name.contains(u'\r') && !name.trimmed().startsWith(u';');
}

QString LocalFileName() {
    return DeskClientSettings().GetCommonFullPath(int(TDeskValue::DBConnectionsIniFile));
}

// False means that no usable answer came, and the caller then ignores names. That covers a missing
// broker, a closed connection, no server object and a reply that is no array.
bool AskSession(QStringList& names) {
    TIntrConnectionBroker* broker = GetBrokerEntry();
    if (!broker || !broker->GetConnected()) return false;
    const Variant server = broker->GetAppServer();
    if (server.IsNull()) return false;
    auto dispatch = server.ToInterface<IDispatch>();
    if (!dispatch) return false;
    try {
        const Variant answer = CallMemberOf<QzSession::GetDBConnectionNames>(*dispatch);
        if (!answer.IsArray()) return false;
        names.clear();
        // Dimensions count from 1 and both bounds are inclusive: bounds 0 and 2 give three names.
        // An empty array runs no round and still returns true.
        for (int i = VarArrayLowBound(answer, 1); i <= VarArrayHighBound(answer, 1); ++i)
            names << VarToStr(answer.GetElement(i));
        return true;
    } catch (const std::exception& e) {
        // A failed call is only logged, so callers see it as no answer and not as an exception.
        qWarning("Database names of the server: %s", e.what());
        return false;
    }
}

TQzDBIniFile::TNamesRequest& CurrentRequest() {
    // One request for the whole process; while it is empty, ReadServerSections uses AskSession.
    static TQzDBIniFile::TNamesRequest request;
    return request;
}

} // namespace

QString DBEngineText(const QString& connectionString) {
    if (connectionString.trimmed().isEmpty()) return QStringLiteral("не задано");
    const TConnectionString text(connectionString);
    try {
        // An unsupported engine throws ESqlError; the provider's name is shown instead, so one
        // such entry does not stop the list from being filled.
        return SqlEngineName(text.Engine());
    } catch (const ESqlError&) {
        return QStringLiteral("не поддерживается: ") + text.Provider();
    }
}

TfmDBIni::TfmDBIni(QWidget* parent, TCustomQzIniFile* settings) : TFrameBaseForm(parent) {
    const TEntryListControls controls =
        BuildEntryList(*this, {[this] { Add(); }, [this] { Edit(); }, [this] { Delete(); },
                               [this] { Copy(); }, [this] { UpdateActions(); }});
    m_list = controls.List;
    m_list->setHeaderLabels(
        {QStringLiteral("Идентификатор"), QStringLiteral("Примечание"), QStringLiteral("Ядро базы данных")});
    m_add = controls.Add;
    m_edit = controls.Edit;
    m_delete = controls.Delete;
    m_copy = controls.Copy;
    // Must follow the assignments above: Initialize calls RefreshList, which uses m_list and the
    // buttons.
    Initialize(settings);
    UpdateActions();
}

TfmDBIni::~TfmDBIni() = default;

void TfmDBIni::Initialize(TCustomQzIniFile* settings) {
    if (settings) {
        ReadIniData(m_entries, *settings);
    } else {
        // The local file object is needed only while reading, since the entries hold their own
        // strings.
        TCustomQzIniFile local(LocalFileName());
        ReadIniData(m_entries, local);
    }
    RefreshList();
}

void TfmDBIni::Update(TCustomQzIniFile* settings, QStringList*) {
    // Makes the same choice as Initialize, so entries read from the local file return to it.
    if (settings)
        WriteIniData(m_entries, *settings);
    else
        WriteLocalFile(m_entries, LocalFileName());
    // What is written now is what the next save compares with.
    for (TDBEntry& entry : m_entries) {
        // Released first so that the new snapshot does not carry the previous one along.
        entry.AsRead.reset();
        entry.AsRead = std::make_shared<const TDBEntry>(entry);
    }
}

void TfmDBIni::ReadIniData(TDBEntries& entries, TCustomQzIniFile& settings) {
    entries.clear();
    QStringList sections;
    settings.ReadSections(sections);
    // A freshly made entry supplies the defaults, so a missing key reads the same as in a new
    // entry.
    const TDBEntry defaults;
    for (const QString& section : std::as_const(sections)) {
        TDBEntry entry;
        entry.Name = section;
        entry.Hint = settings.ReadString(section, kHint, defaults.Hint);
        entry.ConnectionString = settings.ReadString(section, kConnectionString, defaults.ConnectionString);
        entry.SQLDialect = settings.ReadString(section, kSQLDialect, defaults.SQLDialect);
        entry.ShortDateFormat = settings.ReadString(section, kShortDateFormat, defaults.ShortDateFormat);
        entry.ConnectOption = settings.ReadString(section, kConnectOption, defaults.ConnectOption);
        entry.ConnectionTimeOut =
            settings.ReadString(section, kConnectionTimeOut, defaults.ConnectionTimeOut);
        entry.CommandTimeOut = settings.ReadString(section, kCommandTimeOut, defaults.CommandTimeOut);
        QStringList lines;
        settings.ReadSectionValues(section, lines);
        // Lines with keys this form does not know are carried along, so that saving a renamed or
        // copied entry can write them too.
        for (const QString& line : lines)
            if (!IsEntryKey(KeyOf(line))) entry.KeptLines << line;
        // Taken last, when all fields and kept lines are filled, since WriteEntry treats any
        // difference from it as an edit.
        entry.AsRead = std::make_shared<const TDBEntry>(entry);
        entries.push_back(std::move(entry));
    }
}

namespace {

// The keys of an entry changed since it was read (all of them for a new entry), each written by
// the rule of its key.
void WriteEntry(const TDBEntry& entry, const TDBEntry* read, TCustomQzIniFile& settings) {
    const QString& s = entry.Name;
    // Without a snapshot every field counts as changed, which makes a new entry go through all the
    // rules below.
    const auto changed = [read](QString TDBEntry::*field, const TDBEntry& now) {
        return !read || now.*field != read->*field;
    };
    const auto textOrNone = [&](const QString& key, QString TDBEntry::*field) {
        if (!changed(field, entry)) return;
        if ((entry.*field).isEmpty())
            settings.DeleteKey(s, key);
        else
            settings.WriteValue(s, key, entry.*field);
    };
    // The test for a change compares the text, while written and value come from the parsed
    // number. Text that has not changed leaves its key alone, even if it is no valid number.
    const auto numberOrNone = [&](const QString& key, QString TDBEntry::*field, bool written, int value) {
        if (!changed(field, entry)) return;
        if (written)
            settings.WriteInteger(s, key, value);
        else
            settings.DeleteKey(s, key);
    };
    textOrNone(kHint, &TDBEntry::Hint);
    textOrNone(kConnectionString, &TDBEntry::ConnectionString);
    // Unlike the other texts, an empty dialect is written as an empty value and its key is not
    // deleted.
    if (changed(&TDBEntry::SQLDialect, entry)) settings.WriteValue(s, kSQLDialect, entry.SQLDialect);
    textOrNone(kShortDateFormat, &TDBEntry::ShortDateFormat);
    if (changed(&TDBEntry::ConnectOption, entry)) {
        // Only a number above zero is kept: "2" is written, while "0", "" and "abc" remove the
        // key.
        if (NumberOr(entry.ConnectOption, 0) > 0)
            settings.WriteValue(s, kConnectOption, entry.ConnectOption.trimmed());
        else
            settings.DeleteKey(s, kConnectOption);
    }
    // For changed text, "40" is written as 40 and "0" as 0. "15", "" and "abc" all give 15 and
    // remove the key, as does "-1".
    const int connectionTimeOut = NumberOr(entry.ConnectionTimeOut, DefaultConnectionTimeOut);
    numberOrNone(kConnectionTimeOut, &TDBEntry::ConnectionTimeOut,
                 connectionTimeOut != DefaultConnectionTimeOut && connectionTimeOut >= 0, connectionTimeOut);
    const int commandTimeOut = NumberOr(entry.CommandTimeOut, DefaultCommandTimeOut);
    numberOrNone(kCommandTimeOut, &TDBEntry::CommandTimeOut,
                 commandTimeOut != DefaultCommandTimeOut && commandTimeOut >= 0, commandTimeOut);
    // From here on only the unknown lines are handled; unchanged ones need no writing.
    if (read && entry.KeptLines == read->KeptLines) return;
    // Deletion comes before writing. When "Pool=5" becomes "Pool=8", key Pool is removed and then
    // written with 8; the other way round the new value would be lost.
    if (read)
        for (const QString& line : read->KeptLines)
            if (!entry.KeptLines.contains(line)) settings.DeleteKey(s, KeyOf(line));
    for (const QString& line : entry.KeptLines) {
        if (read && read->KeptLines.contains(line)) continue;
        // The value starts after the first "=" and may contain more of them.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            settings.WriteString(s, KeyOf(line), QString()); // a line without "=" stays one
        else
            settings.WriteValue(s, KeyOf(line), line.mid(eq + 1).trimmed());
    }
}

} // namespace

void TfmDBIni::WriteIniData(const TDBEntries& entries, TCustomQzIniFile& settings) {
    // No section is exempted here, because ReadIniData makes an entry of every section it finds.
    WriteEntrySections(
        settings, entries, [](const QString&) { return false; },
        [&settings](const TDBEntry& entry, const TDBEntry* read) { WriteEntry(entry, read, settings); });
}

void TfmDBIni::WriteLocalFile(const TDBEntries& entries, const QString& fileName) {
    TCustomQzIniFile file(fileName);
    WriteIniData(entries, file);
    RestrictToOwner(fileName);
    file.UpdateFile();
}

int TfmDBIni::SelectedIndex() const {
    QTreeWidgetItem* item = m_list->currentItem();
    return item ? m_list->indexOfTopLevelItem(item) : -1;
}

void TfmDBIni::Select(int index) {
    m_list->setCurrentItem(index >= 0 ? m_list->topLevelItem(index) : nullptr);
}

// Adds rows in the order of m_entries, so the index from SelectedIndex can be used on the vector
// directly.
void TfmDBIni::RefreshList() {
    const int selected = SelectedIndex();
    m_list->clear();
    for (const TDBEntry& entry : m_entries)
        new QTreeWidgetItem(m_list, {entry.Name, entry.Hint, DBEngineText(entry.ConnectionString)});
    // Keeps the row number, not the entry: after deleting row 1 of three, the former row 2 is
    // selected.
    Select(selected < int(m_entries.size()) ? selected : -1);
    UpdateActions();
}

void TfmDBIni::UpdateActions() {
    const bool selected = SelectedIndex() >= 0;
    m_edit->setEnabled(selected);
    m_delete->setEnabled(selected);
    m_copy->setEnabled(selected);
}

void TfmDBIni::Add() {
    // A cancelled dialog reports no change.
    if (ShowEditDBList(this, -1, false)) DoChange(m_add);
}

void TfmDBIni::Edit() {
    const int index = SelectedIndex();
    if (index >= 0 && ShowEditDBList(this, index, false)) DoChange(m_edit);
}

void TfmDBIni::Copy() {
    const int index = SelectedIndex();
    if (index < 0 || !ShowEditDBList(this, index, true)) return;
    // Relies on the copy being the last entry, with its row already in the list.
    Select(int(m_entries.size()) - 1);
    DoChange(m_copy);
}

void TfmDBIni::Delete() {
    const int index = SelectedIndex();
    if (index < 0) return;
    if (!YesNoMsg(QStringLiteral("Удалить ") + m_entries[size_t(index)].Name + QStringLiteral("?"))) return;
    m_entries.erase(m_entries.begin() + index);
    RefreshList();
    DoChange(m_delete);
}

// Takes the state from the buttons, so the host's actions and the form's own buttons agree. Bits
// are only set here, not cleared.
void TfmDBIni::DoUpdateActions(QObject*, TConsoleActions& enabled, TConsoleActions&) {
    if (m_add->isEnabled()) enabled.set(ActionAppend);
    if (m_edit->isEnabled()) enabled.set(ActionEdit);
    if (m_delete->isEnabled()) enabled.set(ActionDelete);
    if (m_copy->isEnabled()) enabled.set(ActionCopy);
}

// Runs the same methods as the buttons, with their checks for a selected row. Other action numbers
// are ignored.
void TfmDBIni::DoActionExecute(QObject*, int action, TQzParams*, bool&) {
    switch (action) {
    case ActionAppend:
        Add();
        break;
    case ActionCopy:
        Copy();
        break;
    case ActionEdit:
        Edit();
        break;
    case ActionDelete:
        Delete();
        break;
    default:
        break;
    }
}

void TQzDBIniFile::ReadServerSections(QStringList& list) {
    QStringList names;
    const TNamesRequest& request = CurrentRequest();
    // Without an answer both list and the present contents stay as they were.
    if (!(request ? request(names) : AskSession(names))) return;
    QStringList text;
    // Builds headers only: the names "Sales" and "a]b" give the single line "[Sales]", since the
    // second fails IsSectionName.
    for (const QString& name : std::as_const(names))
        if (IsSectionName(name)) text << u'[' + name.trimmed() + u']';
    // Replaces the contents first, so that ReadSections returns the server's names and not earlier
    // ones.
    SetStrings(text);
    ReadSections(list);
}

TQzDBIniFile::TNamesRequest TQzDBIniFile::SetNamesRequest(TNamesRequest request) {
    // Returns the previous request, so a caller can put it back later. An empty function brings
    // AskSession back.
    return std::exchange(CurrentRequest(), std::move(request));
}
