#pragma once
// Unit QzNumerator: the administration manager's own store of counters and number series, two
// files of the system-data folder in the packed client-dataset form (written as the security
// store's files are, SaveStoreFile: atomically, owner-only, under the file's writer lock):
//
//   "counters.cds"    CounterFieldDefs (CounterRules.h): Code, Type, Name, InitialValue,
//                     Increment, CurrentValue, ResetCondition, Flags
//   "numerators.cds"  NumeratorFieldDefs: Code, Name, Format, Flags
//
// The stepping, reset and format rules are the shared ones (CounterRules.h). Unlike the server's
// tables, system entries (negative Flags) are listed and found here.
//
// Opening a file of another field list migrates it: a new table of the current fields takes, row
// by row, every field of the same name whose value converts; the old file is kept beside it as
// "<name>.<yyyyMMdd-HHmmss>.bak" and named in Warnings(), with the fields that could not be
// carried. A file that does not load at all is kept the same way and an empty table replaces it.
// A missing file is created empty.
//
// One recursive lock guards every operation: a reset condition or a format evaluated by the
// store may call NextCounter or GetCounter of the same store again (nesting stops at
// MaxCounterNesting, giving ""). With keep-open the two tables stay loaded for the store's life;
// without it each operation loads what it needs and drops it afterwards.

#include <srvcore/CounterRules.h>

#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

class TClientDataSet;

inline const QString CountersFileName = QStringLiteral("counters.cds");
inline const QString NumeratorsFileName = QStringLiteral("numerators.cds");
inline constexpr int MaxCounterNesting = 16;

class TQzNumerator {
public:
    // Checks (creating or migrating) both files in the system-data folder. Raises
    // ESecurityStoreError when a file cannot be written.
    explicit TQzNumerator(bool keepOpen);
    // Saves the loaded tables (a failure is logged).
    ~TQzNumerator();
    TQzNumerator(const TQzNumerator&) = delete;
    TQzNumerator& operator=(const TQzNumerator&) = delete;

    // The loaded tables (keep-open), for the grids; nullptr without keep-open.
    TClientDataSet* Counters() const noexcept { return m_counters.get(); }
    TClientDataSet* Numerators() const noexcept { return m_numerators.get(); }
    // What opening had to tell: migrated or unreadable files and their backups.
    const QStringList& Warnings() const noexcept { return m_warnings; }

    // Adds or edits a counter. An empty code becomes a new 22-character GUID text (written back);
    // an empty name becomes the code. An existing system counter is edited only with `system`.
    bool SetCounter(QString& code, const QString& name, const QString& initialValue,
                    const QString& currentValue, const QString& resetCondition, int counterType,
                    int increment, bool system);
    // Deletes whatever its Flags.
    bool DeleteCounter(const QString& code);
    // Steps the counter and saves the file; "" for an unknown code.
    QString NextCounter(const QString& code);
    QString GetCounter(const QString& code);
    // CurrentValue := InitialValue, not saved until the next saving operation or the end.
    bool ResetCounter(const QString& code);

    bool SetNumerator(QString& code, const QString& name, const QString& format, bool system);
    // Deletes only an entry that is not the system's, and only without `force`.
    bool DeleteNumerator(const QString& code, bool force);
    // The series' Format evaluated; "" when unknown or empty.
    QString NextNumber(const QString& code);

    bool ResetConditionEvaluate(const QString& code, const QString& expression);
    QString FormatEvaluate(const QString& code, const QString& expression);

private:
    class TUse;
    TClientDataSet& Table(std::unique_ptr<TClientDataSet>& table, const QString& fileName);
    void Save(TClientDataSet& table, const QString& fileName);
    void Release();
    void OpenFile(std::unique_ptr<TClientDataSet>& table, const QString& fileName,
                  const std::vector<TFieldDefRec>& defs);

    const bool m_keepOpen;
    std::recursive_mutex m_lock;
    int m_depth = 0; // operations running on this store, nested ones included
    std::unique_ptr<TClientDataSet> m_counters;
    std::unique_ptr<TClientDataSet> m_numerators;
    TCounterExpressions m_expressions;
    QStringList m_warnings;
};

// Registers the script functions NextCounter(code) and GetCounter(code) over `store` for the
// life of this object.
class TQzNumeratorScripts {
public:
    explicit TQzNumeratorScripts(TQzNumerator& store);
    ~TQzNumeratorScripts();
    TQzNumeratorScripts(const TQzNumeratorScripts&) = delete;
    TQzNumeratorScripts& operator=(const TQzNumeratorScripts&) = delete;
};
