/*
 * Issues counter values and formatted numbers from two tables, counters and number series, kept as
 * files in one folder. Operations on the tables go through Run, which takes the object's lock and
 * the folder's lock file, reads both tables afresh, runs the operation and writes back the tables
 * marked by Changed. The tables live in m_tables for the length of the outermost Run, so Table,
 * Find, Changed and Step need one to be open. Reset conditions and number formats can call
 * NextCounter and GetCounter again through m_expressions. Such nested calls work on the tables
 * already loaded, and their changes are saved together with those of the outermost call.
 */
#include "srvcore/CounterStore.h"

#include "SrvCoreLog.h"

#include <corelib/GuidForms.h>
#include <dataset/ClientDataSet.h>
#include <dataset/DataPacket.h>
#include <dataset/Fields.h>
#include <srvcore/HeldLockFile.h>
#include <srvcore/SecurityDefs.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace CF = CounterFields;

namespace {

const QString SiteLockFileName = QStringLiteral("counters.lock");
// Bounds the wait for another holder of the lock file: after 5 seconds the operation ends with
// SLocked instead of hanging.
constexpr int SiteLockTimeoutMs = 5000;

// SLocked is for a lock file that stayed held by someone else; SNoAccess covers other failures to
// get the lock and a table file that does not open.
const QString SLocked =
    QStringLiteral("Счетчики сейчас заняты другой программой. Значение не выдано; повторите позднее.");
const QString SNoAccess = QStringLiteral("Нет доступа к файлам счетчиков. Значение не выдано.");
// The %1 here and in the messages below takes the words of TableWords, so users see which table is
// meant while the path goes to the log.
const QString SDamaged =
    QStringLiteral("Файл %1 поврежден и не читается. Значения не выданы, файл оставлен как есть; "
                   "восстановите его из резервной копии.");
const QString SNotWritten = QStringLiteral("Файл %1 не записан. Значение не выдано.");
const QString SChangedSinceRead =
    QStringLiteral("Таблица %1 изменена на сервере после загрузки. Загрузите ее заново.");
const QString SWrongTable = QStringLiteral("Таблица %1 не подходит: нет поля %2.");

const QString& FileName(TCounterTable table) {
    return table == TCounterTable::Counters ? CountersFileName : NumeratorsFileName;
}

const std::vector<TFieldDefRec>& Defs(TCounterTable table) {
    return table == TCounterTable::Counters ? CounterFieldDefs : NumeratorFieldDefs;
}

// The table as users call it: "счетчиков", "серий номеров".
QString TableWords(TCounterTable table) {
    return table == TCounterTable::Counters ? QStringLiteral("счетчиков") : QStringLiteral("серий номеров");
}

// Gives the table the current structure with no rows. Sizes are passed for string types alone,
// other types get 0, and SameFields compares by the same rule. With the change log off, edits go
// straight into the data instead of piling up as pending changes.
void MakeEmptyTable(TClientDataSet& table, const std::vector<TFieldDefRec>& defs) {
    table.FieldDefs().Clear();
    for (const TFieldDefRec& def : defs)
        table.FieldDefs().Add(def.Name, def.DataType, IsStringFieldType(def.DataType) ? def.Size : 0);
    table.CreateDataSet();
    table.SetLogChanges(false);
}

// Decides whether a stored file can be taken as it is or has to be migrated. Count, order, names
// and types must match exactly, so a mere reordering of fields also leads to a migration. Sizes
// count for string fields alone: a string widened from 20 to 40 differs, while a size recorded for
// an integer field is ignored.
bool SameFields(TClientDataSet& table, const std::vector<TFieldDefRec>& defs) {
    if (table.FieldDefs().Count() != int(defs.size())) return false;
    for (int i = 0; i < int(defs.size()); ++i) {
        const TFieldDef& have = table.FieldDefs()[i];
        const TFieldDefRec& want = defs[size_t(i)];
        const int size = IsStringFieldType(want.DataType) ? want.Size : 0;
        const int actual = IsStringFieldType(have.DataType) ? have.Size : 0;
        if (have.Name != want.Name || have.DataType != want.DataType || actual != size) return false;
    }
    return true;
}

// Copies every row of `old` into `table` (empty, current fields), field by field by name.
// Answers the fields whose values could not all be carried.
QStringList MigrateRows(TClientDataSet& old, TClientDataSet& table) {
    QStringList lost;
    // Fields dropped from the current structure are reported even when they hold no values, as
    // this looks at the definitions and not at the rows.
    for (int i = 0; i < old.FieldCount(); ++i)
        if (!table.FindField(old.Fields(i)->FieldName())) lost.append(old.Fields(i)->FieldName());
    for (old.First(); !old.Eof(); old.Next()) {
        table.Append();
        for (int i = 0; i < table.FieldCount(); ++i) {
            TField* field = table.Fields(i);
            TField* from = old.FindField(field->FieldName());
            // A field the old file lacks, or a null in it, stays unset in the new row and is not
            // reported as lost.
            if (!from || from->IsNull()) continue;
            try {
                // A value that does not convert costs that one field, not the row: the rest is
                // still copied and the row is posted. The field's name enters the list once,
                // however many rows fail.
                field->SetValue(from->Value());
            } catch (const std::exception& e) {
                if (!lost.contains(field->FieldName())) lost.append(field->FieldName());
                qCWarning(lcSrvCore) << "A counter value of" << field->FieldName()
                                     << "was not carried over:" << e.what();
            }
        }
        table.Post();
    }
    return lost;
}

// The old file kept beside the new one under a dated name.
QString KeepBackup(const QString& fileName) {
    // The time is exact to the second, so two copies made within one second would get the same
    // name; the loop below resolves that.
    QString backup = fileName + u'.' +
                     QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                     QStringLiteral(".bak");
    // Cuts the four characters of ".bak" so that a number can go before the extension: a taken
    // "X.bak" leads to "X-1.bak", then "X-2.bak". QFile::copy refuses to overwrite, so a free name
    // has to be found first.
    const QString stem = backup.chopped(4);
    for (int n = 1; QFileInfo::exists(backup); ++n)
        backup = stem + u'-' + QString::number(n) + QStringLiteral(".bak");
    // An empty answer means that no copy exists, and the caller must then leave the original file
    // alone.
    if (!QFile::copy(fileName, backup)) return QString();
    // The copy is limited to its owner, whatever permissions it took over from the original.
    QFile::setPermissions(backup, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return backup;
}

// The version of a table: a digest of its packed records, never 0.
int TableVersion(const TClientDataSet& table) {
    const QByteArray digest =
        QCryptographicHash::hash(table.DataPacket().ToBinary(), QCryptographicHash::Sha256);
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | quint8(digest[i]);
    return int(value % 0x7FFFFFFEu) + 1;
}

// Null and empty text come out alike, so callers cannot tell a value never set from one that was
// cleared.
QString Text(TClientDataSet& table, const QString& field) {
    TField* f = table.FieldByName(field);
    return f->IsNull() ? QString() : f->AsString();
}

} // namespace

// The working copy of both files during one outermost Run. A flag set to true makes Run write that
// table at the end; an unflagged table leaves its file untouched.
struct TCounterFileStore::TTables {
    TClientDataSet Counters;
    TClientDataSet Numerators;
    bool CountersChanged = false;
    bool NumeratorsChanged = false;
};

// An empty folder selects the one given by SecurityFilePath. File names are appended to m_folder
// without a separator, so a folder passed in must end with one. The two callbacks capture `this`
// and return through the public methods, which is how evaluating an expression comes to nest
// inside Run.
TCounterFileStore::TCounterFileStore(TCounterScope scope, const QString& folder)
    : m_scope(scope), m_folder(folder.isEmpty() ? SecurityFilePath(QString()) : folder),
      m_expressions(MakeCounterScriptHost([this](const QString& code) { return NextCounter(code); },
                                          [this](const QString& code) { return GetCounter(code); })) {}

TCounterFileStore::~TCounterFileStore() = default;

// Hands the migration notes over and clears them, so a note is delivered once. It takes the
// object's lock but reads no files: notes appear after some operation has gone through Run.
QStringList TCounterFileStore::TakeWarnings() {
    std::lock_guard guard(m_lock);
    return std::exchange(m_warnings, {});
}

// Brackets an operation with locking, loading and saving. If `body` throws, the saves are skipped
// and its changes vanish with m_tables. The return type is deduced, so the definition must stand
// above its callers.
template <class F> auto TCounterFileStore::Run(F&& body) {
    std::lock_guard guard(m_lock);
    // A call from within `body` on the same thread: it uses the loaded tables and leaves saving to
    // the outermost call. Loading again here would discard changes not yet written. The thread
    // already holds m_lock at this point, so that mutex has to be recursive.
    if (m_depth > 0) {
        ++m_depth;
        struct TLeave {
            int& Depth;
            ~TLeave() { --Depth; }
        } leave{m_depth};
        return body();
    }
    QDir().mkpath(m_folder);
    // Stays in scope until after the saves, so that reading, changing and writing form one step
    // for other programs using the same lock file. Without that, two programs could read the same
    // current value and both issue its successor.
    THeldLockFile siteLock(m_folder + SiteLockFileName);
    if (!siteLock.TryLock(SiteLockTimeoutMs)) {
        qCWarning(lcSrvCore) << "The counters lock" << siteLock.FileName() << "was not had:"
                             << (siteLock.Error() == THeldLockFile::TError::Held ? QStringLiteral("held")
                                                                                 : siteLock.ErrorText());
        throw ECounterStoreError(siteLock.Error() == THeldLockFile::TError::Held ? SLocked : SNoAccess);
    }
    auto tables = std::make_unique<TTables>();
    const auto load = [this](TCounterTable kind, TClientDataSet& table, bool& changed) {
        const QString path = m_folder + FileName(kind);
        MakeEmptyTable(table, Defs(kind));
        // A missing file counts as an empty table and is not flagged, so merely reading creates no
        // file.
        if (!QFileInfo::exists(path)) return;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcSrvCore) << "The counters file" << path << "does not open:" << file.errorString();
            throw ECounterStoreError(SNoAccess);
        }
        QByteArray bytes = file.readAll();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        TClientDataSet stored;
        try {
            stored.LoadFromStream(buffer);
        } catch (const std::exception& e) {
            qCWarning(lcSrvCore) << "The counters file" << path << "is damaged:" << e.what();
            // Throwing here keeps an unreadable file from being replaced by an empty table, which
            // would start the counters anew.
            throw ECounterStoreError(SDamaged.arg(TableWords(kind)));
        }
        if (SameFields(stored, Defs(kind))) {
            table.SetData(stored.Data());
            table.SetLogChanges(false);
            return;
        }
        // The copy must exist before any conversion, since the converted table is going to replace
        // the file; without a copy the operation stops.
        const QString backup = KeepBackup(path);
        if (backup.isEmpty()) {
            qCWarning(lcSrvCore) << "No copy of" << path << "could be kept before its migration";
            throw ECounterStoreError(SNotWritten.arg(TableWords(kind)));
        }
        const QStringList lost = MigrateRows(stored, table);
        QString text =
            QStringLiteral("Файл %1 прежней структуры преобразован; прежний файл сохранен как «%2»")
                .arg(TableWords(kind), QFileInfo(backup).fileName());
        if (!lost.isEmpty())
            text += QStringLiteral(". Не перенесены поля: ") + lost.join(QStringLiteral(", "));
        qCInfo(lcSrvCore).noquote() << text;
        m_warnings.append(text);
        // Makes the converted table be written even when the operation itself only reads.
        changed = true;
    };
    load(TCounterTable::Counters, tables->Counters, tables->CountersChanged);
    load(TCounterTable::Numerators, tables->Numerators, tables->NumeratorsChanged);
    m_tables = std::move(tables);
    // Raised only after both loads succeed: an exception before this point leaves the depth at 0,
    // and the next call starts afresh.
    ++m_depth;
    struct TEnd {
        TCounterFileStore& Store;
        ~TEnd() {
            --Store.m_depth;
            Store.m_tables.reset();
        }
    } end{*this};
    // The result is held back until both saves are done, so a failed write raises an exception and
    // the new value is not handed out.
    auto result = body();
    const auto save = [this](TCounterTable kind, TClientDataSet& table, bool changed) {
        if (!changed) return;
        table.MergeChangeLog();
        try {
            SaveStoreFile(table, m_folder + FileName(kind));
        } catch (const std::exception& e) {
            qCWarning(lcSrvCore) << "The counters file was not written:" << e.what();
            throw ECounterStoreError(SNotWritten.arg(TableWords(kind)));
        }
    };
    save(TCounterTable::Counters, m_tables->Counters, m_tables->CountersChanged);
    save(TCounterTable::Numerators, m_tables->Numerators, m_tables->NumeratorsChanged);
    return result;
}

TClientDataSet& TCounterFileStore::Table(TCounterTable table) {
    return table == TCounterTable::Counters ? m_tables->Counters : m_tables->Numerators;
}

void TCounterFileStore::Changed(TCounterTable table) {
    (table == TCounterTable::Counters ? m_tables->CountersChanged : m_tables->NumeratorsChanged) = true;
}

// On success the table's cursor stands on the record, and callers read and edit it there without
// another search. Unless the scope is All, a system entry is treated as not found, though the
// cursor has moved to it.
bool TCounterFileStore::Find(TCounterTable table, const QString& code) {
    TClientDataSet& t = Table(table);
    if (code.isEmpty() || !t.Locate(CF::Code, Variant(code))) return false;
    return m_scope == TCounterScope::All || !IsSystemEntry(t.FieldByName(CF::Flags)->AsInteger());
}

Variant TCounterFileStore::TableData(TCounterTable table) {
    return Run([&] {
        TClientDataSet& t = Table(table);
        TDataPacket packet = t.DataPacket();
        // The version goes into a copy of the metadata, leaving the object that came with the
        // packet unaltered. SetTableData expects this property back with the edited table.
        auto metadata = std::make_shared<TPacketMetadata>(*packet.Metadata);
        metadata->SetProperty(CounterTableVersionProperty, Variant(TableVersion(t)));
        packet.Metadata = std::move(metadata);
        return packet.ToVariant();
    });
}

// Replaces the whole table with an edited one, provided that the stored table still has the
// version the sender read. Parsing and the field check come before Run, so unsuitable data is
// refused without taking the lock file.
void TCounterFileStore::SetTableData(TCounterTable table, const Variant& data) {
    TClientDataSet incoming;
    try {
        incoming.SetData(data);
    } catch (const std::exception& e) {
        qCWarning(lcSrvCore) << "A counters table that does not load was sent:" << e.what();
        throw ECounterStoreError(QStringLiteral("Таблица %1 не читается.").arg(TableWords(table)));
    }
    for (const TFieldDefRec& def : Defs(table))
        if (!incoming.FindField(def.Name))
            throw ECounterStoreError(SWrongTable.arg(TableWords(table), def.Name));
    const Variant version = TDataPacket::FromVariant(data).Metadata->Property(CounterTableVersionProperty);
    Run([&] {
        TClientDataSet& t = Table(table);
        // The version is computed again under the lock. If another program has issued a number
        // since TableData, the digest differs and the edit is refused; otherwise it would put back
        // the older current value. A table sent without a version is refused too.
        if (version.IsEmptyOrNull() || version.ToInt() != TableVersion(t))
            throw ECounterStoreError(SChangedSinceRead.arg(TableWords(table)));
        t.EmptyDataSet();
        for (incoming.First(); !incoming.Eof(); incoming.Next()) {
            t.Append();
            // Copies by name, so the field order of the incoming table is free and extra fields in
            // it are dropped. An exception midway leaves the file as it was, because Run then
            // skips the save.
            for (const TFieldDefRec& def : Defs(table))
                t.FieldByName(def.Name)->SetValue(incoming.FieldByName(def.Name)->Value());
            t.Post();
        }
        Changed(table);
        return true;
    });
}

// Adds rows or overwrites those with the same code; other rows stay. Cells must follow the order
// of Defs, with the code first. A row of another length is skipped silently, and of two rows with
// one code the later wins.
void TCounterFileStore::MergeRows(TCounterTable table, const std::vector<std::vector<Variant>>& rows) {
    Run([&] {
        TClientDataSet& t = Table(table);
        const std::vector<TFieldDefRec>& defs = Defs(table);
        for (const std::vector<Variant>& row : rows) {
            if (row.size() != defs.size()) continue;
            if (t.Locate(CF::Code, row[0]))
                t.Edit();
            else
                t.Append();
            for (size_t i = 0; i < defs.size(); ++i)
                t.FieldByName(defs[i].Name)->SetValue(row[i]);
            t.Post();
        }
        Changed(table);
        return true;
    });
}

QString TCounterFileStore::Step(const QString& code) {
    // The outermost call runs at depth 1, so up to MaxCounterNesting calls may be open at once.
    // This ends the recursion of counters whose reset conditions step each other; the refused step
    // returns an empty string.
    if (m_depth > MaxCounterNesting) {
        qCWarning(lcSrvCore) << "Counter" << code << "not stepped: counters call each other too deeply";
        return QString();
    }
    TClientDataSet& t = Table(TCounterTable::Counters);
    if (!Find(TCounterTable::Counters, code)) return QString();
    TCounterRecord counter;
    counter.Code = code;
    counter.Type = t.FieldByName(CF::Type)->AsInteger();
    counter.InitialValue = Text(t, CF::InitialValue);
    counter.Increment = t.FieldByName(CF::Increment)->AsInteger();
    counter.CurrentValue = Text(t, CF::CurrentValue);
    counter.ResetCondition = Text(t, CF::ResetCondition);
    const QString issued = NextCounterValue(counter);
    // The new value is posted before the condition is evaluated, so a condition that reads this
    // counter sees it, and one that steps it continues from it instead of issuing it twice.
    t.Edit();
    t.FieldByName(CF::CurrentValue)->SetAsString(issued);
    t.Post();
    Changed(TCounterTable::Counters);
    // The condition may step counters of this store itself: the record is found again after it.
    if (m_expressions.ResetConditionEvaluate(code, counter.ResetCondition) &&
        Find(TCounterTable::Counters, code)) {
        t.Edit();
        // The reset affects the next step: the value just issued is still returned, while the
        // stored one becomes empty.
        t.FieldByName(CF::CurrentValue)->SetAsString(QString());
        t.Post();
    }
    return issued;
}

QString TCounterFileStore::NextCounter(const QString& code) {
    return Run([&] { return Step(code); });
}

// Reads without stepping. The answer is empty both for an unknown code and for a counter with no
// current value.
QString TCounterFileStore::GetCounter(const QString& code) {
    return Run([&] {
        return Find(TCounterTable::Counters, code) ? Text(Table(TCounterTable::Counters), CF::CurrentValue)
                                                   : QString();
    });
}

// Empties the current value instead of writing the initial one into it; the initial value stays in
// its own field for the next step.
bool TCounterFileStore::ResetCounter(const QString& code) {
    return Run([&] {
        if (!Find(TCounterTable::Counters, code)) return false;
        TClientDataSet& t = Table(TCounterTable::Counters);
        t.Edit();
        t.FieldByName(CF::CurrentValue)->SetAsString(QString());
        t.Post();
        Changed(TCounterTable::Counters);
        return true;
    });
}

// The series record itself does not change. Counters stepped by its format run as nested calls, so
// they are saved together once the whole number is formed; if the evaluation throws, none of those
// steps is kept.
QString TCounterFileStore::NextNumber(const QString& code) {
    return Run([&] {
        if (m_depth > MaxCounterNesting || !Find(TCounterTable::Numerators, code)) return QString();
        return m_expressions.FormatEvaluate(code, Text(Table(TCounterTable::Numerators), CF::Format));
    });
}

QStringList TCounterFileStore::NumeratorCodes() {
    return Run([&] {
        QStringList codes;
        TClientDataSet& t = Table(TCounterTable::Numerators);
        for (t.First(); !t.Eof(); t.Next())
            if (m_scope == TCounterScope::All || !IsSystemEntry(t.FieldByName(CF::Flags)->AsInteger()))
                codes << Text(t, CF::Code);
        codes.sort();
        return codes;
    });
}

namespace {

// Puts `table` into writing the entry `code` (an empty code becomes a new 22-character GUID
// text): a new record named `name`, or the code itself without one; or the record found, renamed
// only when a name is given. False, with nothing started, for a system entry without `system`.
bool StartEntry(TClientDataSet& table, QString& code, const QString& name, bool system) {
    if (code.isEmpty()) code = GUIDToSixString(CreateGUID());
    if (!table.Locate(CF::Code, Variant(code))) {
        table.Append();
        table.FieldByName(CF::Code)->SetAsString(code);
        table.FieldByName(CF::Name)->SetAsString(name.isEmpty() ? code : name);
        return true;
    }
    if (!system && IsSystemEntry(table.FieldByName(CF::Flags)->AsInteger())) return false;
    table.Edit();
    if (!name.isEmpty()) table.FieldByName(CF::Name)->SetAsString(name);
    return true;
}

} // namespace

bool TCounterFileStore::SetCounter(QString& code, const QString& name, const QString& initialValue,
                                   const QString& currentValue, const QString& resetCondition,
                                   int counterType, int increment, bool system, bool keepIssuedValue) {
    return Run([&] {
        TClientDataSet& t = Table(TCounterTable::Counters);
        // Must be found out before StartEntry, which fills in an empty code and appends the
        // record, after which a new entry would look like an existing one.
        const bool existing = !code.isEmpty() && t.Locate(CF::Code, Variant(code));
        if (!StartEntry(t, code, name, system)) return false;
        try {
            t.FieldByName(CF::InitialValue)->SetAsString(initialValue);
            // With keepIssuedValue an existing counter ignores the value passed in. If an editor
            // opened it at 5 and it has since reached 8, saving the other settings leaves 8, and 6
            // to 8 are not issued again.
            if (!existing || !keepIssuedValue) t.FieldByName(CF::CurrentValue)->SetAsString(currentValue);
            t.FieldByName(CF::Type)->SetAsInteger(counterType);
            t.FieldByName(CF::Increment)->SetAsInteger(increment);
            t.FieldByName(CF::ResetCondition)->SetAsString(resetCondition);
            t.FieldByName(CF::Flags)->SetAsInteger(system ? -1 : 0);
            t.Post();
        } catch (const std::exception& e) {
            qCWarning(lcSrvCore) << "Counter" << code << "not written:" << e.what();
            // Drops the half-written record, so that the table is back in browse state for further
            // calls in the same Run.
            if (t.State() != TDataSetState::dsBrowse) t.Cancel();
            return false;
        }
        Changed(TCounterTable::Counters);
        return true;
    });
}

// An empty or unknown code answers false and leaves the table unflagged, so no file is written.
bool TCounterFileStore::DeleteCounter(const QString& code) {
    return Run([&] {
        TClientDataSet& t = Table(TCounterTable::Counters);
        if (code.isEmpty() || !t.Locate(CF::Code, Variant(code))) return false;
        t.Delete();
        Changed(TCounterTable::Counters);
        return true;
    });
}

// The format is stored without being evaluated; a mistake in it shows when NextNumber uses it. As
// in SetCounter, an empty `code` is filled with the generated one for the caller.
bool TCounterFileStore::SetNumerator(QString& code, const QString& name, const QString& format, bool system) {
    return Run([&] {
        TClientDataSet& t = Table(TCounterTable::Numerators);
        if (!StartEntry(t, code, name, system)) return false;
        try {
            t.FieldByName(CF::Format)->SetAsString(format);
            t.FieldByName(CF::Flags)->SetAsInteger(system ? -1 : 0);
            t.Post();
        } catch (const std::exception& e) {
            qCWarning(lcSrvCore) << "Series" << code << "not written:" << e.what();
            if (t.State() != TDataSetState::dsBrowse) t.Cancel();
            return false;
        }
        Changed(TCounterTable::Numerators);
        return true;
    });
}

bool TCounterFileStore::DeleteNumerator(const QString& code, bool force) {
    return Run([&] {
        TClientDataSet& t = Table(TCounterTable::Numerators);
        if (force || code.isEmpty() || !t.Locate(CF::Code, Variant(code)) ||
            IsSystemEntry(t.FieldByName(CF::Flags)->AsInteger()))
            return false;
        t.Delete();
        Changed(TCounterTable::Numerators);
        return true;
    });
}
