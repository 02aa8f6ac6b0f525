#pragma once
// Unit CounterStore: the counters and number series of a site, one store of truth for every
// program that issues or edits them. The files are those the administration manager has always
// kept, in the system-data folder (SecurityFilePath) in the packed client-dataset form:
//
//   "counters.cds"    CounterFieldDefs (CounterRules.h): Code, Type, Name, InitialValue,
//                     Increment, CurrentValue, ResetCondition, Flags
//   "numerators.cds"  NumeratorFieldDefs: Code, Name, Format, Flags
//
// Why the files are the truth: the server's numerator module (the demo's in libDemoShop.so) and
// the administration manager (AdminTool) both open them through this class, so a value one of
// them issues is the value the other reads, whether or not a server runs; the console's window
// "Генераторы" reaches them through the server. A site whose counters were kept in its shop
// database before has them moved here once by its numerator module.
//
// Every operation is one transaction over both files: it takes the in-process lock and the
// site-wide lock file "counters.lock" beside the files (HeldLockFile.h: so the server and the
// administration manager take turns, and a program killed while it held the lock keeps nobody
// waiting), reads both files as they are now, does its work with the rules of
// CounterRules.h, writes back the files it changed (atomically, owner-only, SaveStoreFile) and
// only then hands out its result. A value is therefore issued only once it is on disk; an
// operation that fails writes nothing and issues nothing. Formats and reset conditions calling
// NextCounter or GetCounter run inside the operation that evaluates them (nesting stops at
// MaxCounterNesting, giving "").
//
// Bad stores: a lock not had within a few seconds raises ECounterStoreError "Счетчики сейчас
// заняты другой программой..."; a file that exists but does not load raises "Файл счетчиков
// поврежден..." and is never replaced, so no counter starts over and issues its values again. A
// file of an older field list that loads is migrated: a new table of the current fields takes,
// row by row, every field of the same name; the old file is kept beside it as
// "<name>.<yyyyMMdd-HHmmss>.bak" and the migration is told by TakeWarnings(). A missing file is
// an empty table, written at the first change.
//
// Scope: the server's sessions neither find nor step the system's own entries (negative Flags),
// the administration manager finds them all. Whole tables (TableData) always carry every entry.
// A whole table handed out carries the packet property "VERSION" (CounterTableVersionProperty): a
// digest of the file it was read from; SetTableData refuses a table read from another state of
// the file, so a save never brings back values issued since the editor read its copy.

#include "srvcore/CounterRules.h"

#include <variant/Exceptions.h>
#include <variant/Variant.h>

#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <vector>

class TClientDataSet;

VORNA_EXCEPTION(ECounterStoreError, Exception)

inline const QString CountersFileName = QStringLiteral("counters.cds");
inline const QString NumeratorsFileName = QStringLiteral("numerators.cds");
inline constexpr int MaxCounterNesting = 16;

enum class TCounterTable { Counters, Numerators };
enum class TCounterScope { OrdinaryOnly, All };

class TCounterFileStore {
public:
    // `folder`: where the files are, with a trailing "/" (the system-data folder when empty).
    explicit TCounterFileStore(TCounterScope scope, const QString& folder = QString());
    ~TCounterFileStore();
    TCounterFileStore(const TCounterFileStore&) = delete;
    TCounterFileStore& operator=(const TCounterFileStore&) = delete;

    // The migrations done so far, once each.
    QStringList TakeWarnings();

    // A table as the file holds it now: a data packet with every entry and its VERSION.
    Variant TableData(TCounterTable table);
    // Replaces a table whole with `data` (a packet of TableData's fields, VERSION as handed out).
    void SetTableData(TCounterTable table, const Variant& data);
    // Puts rows (values in the order of the table's fields) into a table: an entry of the same
    // code is replaced, others added. For moving counters from another store.
    void MergeRows(TCounterTable table, const std::vector<std::vector<Variant>>& rows);

    // The rules: "" for a code not found in the scope.
    QString NextCounter(const QString& code);
    QString GetCounter(const QString& code);
    bool ResetCounter(const QString& code);
    QString NextNumber(const QString& code);
    // The codes of the series in the scope, sorted.
    QStringList NumeratorCodes();

    // Adds or edits a counter. An empty code becomes a new 22-character GUID text (written back);
    // an empty name becomes the code of a new entry. An existing system entry is edited only with
    // `system`; false then, with nothing written. With `keepIssuedValue` an existing counter keeps
    // the CurrentValue it has now (an editor that left the value as it showed it must not set back
    // what was issued meanwhile).
    bool SetCounter(QString& code, const QString& name, const QString& initialValue,
                    const QString& currentValue, const QString& resetCondition, int counterType,
                    int increment, bool system, bool keepIssuedValue = false);
    // Deletes whatever its Flags; false when not found.
    bool DeleteCounter(const QString& code);
    bool SetNumerator(QString& code, const QString& name, const QString& format, bool system);
    // Deletes only an entry that is not the system's, and only without `force`.
    bool DeleteNumerator(const QString& code, bool force);

private:
    struct TTables;
    template <class F> auto Run(F&& body);
    TClientDataSet& Table(TCounterTable table);
    bool Find(TCounterTable table, const QString& code);
    void Changed(TCounterTable table);
    QString Step(const QString& code);

    const TCounterScope m_scope;
    const QString m_folder;
    std::recursive_mutex m_lock;
    int m_depth = 0;                   // operations under way, nested ones included
    std::unique_ptr<TTables> m_tables; // loaded for the outermost operation only
    TCounterExpressions m_expressions;
    QStringList m_warnings;
};
