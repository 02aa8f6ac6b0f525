#pragma once
// Counters and number series: the rules that the console's editor, the administration manager and
// the server's numerator module share.
//
// A counter is a named value that steps forward each time its next value is asked for: a decimal
// number, a string of Latin capitals or a string of Cyrillic capitals (code page 1251). Its
// CurrentValue is the last value issued; while it is empty (a new counter, or one just reset) the
// next value issued is the start value, InitialValue itself (or the first step from nothing when
// that is empty too). Its reset condition (a script expression of type boolean; empty: never)
// empties CurrentValue after the value it has just issued, so the start value comes next. A number series is a named script expression whose
// value, as a string, is the next document number.
//
// Stepping (IncValue, value V, increment N):
//   numeric   the decimal text of V read as a 32-bit integer (0 when it is not one) + N; leading
//             zeros are not kept;
//   alpha     V empty: "A"; else the last character's code (code page 1251) + N; above "Z" (90)
//             the prefix is stepped by the same N and "A" follows (an empty prefix gives "A");
//   national  the same with "А" (192) and the bound "Я" (223);
//   any other kind gives "".
// No check is made that characters are letters: "A9" steps to "A:".
//
// Expressions run each on a fresh engine ("DelphiScript"); a reset condition that fails is false,
// a format that fails is "", and the failure is logged once per counter or series code.
//
// Stored layouts (security data kinds stCounter and stNumerator, subtype 0; the administration
// manager's "counters.cds" and "numerators.cds"): CounterFieldDefs and NumeratorFieldDefs. A
// whole table travels as a data packet that carries the packet property "VERSION", the version
// the table was read at; a save of an older version is refused.

#include "srvcore/SecurityDefs.h"

#include <variant/TObject.h>

#include <script/ScriptHost.h>

#include <QMutex>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

enum TCounterType : int { ctNumeric = 0, ctAlpha = 1, ctNational = 2 };

// Field names of the two tables.
namespace CounterFields {
inline const QString Code = QStringLiteral("Code");
inline const QString Type = QStringLiteral("Type");
inline const QString Name = QStringLiteral("Name");
inline const QString InitialValue = QStringLiteral("InitialValue");
inline const QString Increment = QStringLiteral("Increment");
inline const QString CurrentValue = QStringLiteral("CurrentValue");
inline const QString ResetCondition = QStringLiteral("ResetCondition");
inline const QString Format = QStringLiteral("Format");
inline const QString Flags = QStringLiteral("Flags");
} // namespace CounterFields

inline constexpr int CounterCodeSize = 22;
// Packet property holding the version a table was read at.
inline const QString CounterTableVersionProperty = QStringLiteral("VERSION");

extern const std::vector<TFieldDefRec> CounterFieldDefs;
extern const std::vector<TFieldDefRec> NumeratorFieldDefs;

// The grid texts and the editor texts of the kinds, by value (empty for an unknown kind).
QString CounterTypeGridText(int counterType);
QString CounterTypeEditorText(int counterType);

QString IncValue(const QString& value, int increment, int counterType);

// Entries with negative Flags are the system's own: neither listed nor found.
inline bool IsSystemEntry(int flags) noexcept {
    return flags < 0;
}

// The counters of a numerator module, stepped for the sessions on the server itself, so that two
// clients never get the same value. Codes that are unknown, or the system's own, give "".
class ICounterStore : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{C1C61EF7-348E-40A5-917A-E83B2F62DF9F}");

    virtual QString NextCounter(const QString& code) = 0;
    virtual QString GetCounter(const QString& code) = 0;
};

// One counter as the rules see it.
struct TCounterRecord {
    QString Code;
    int Type = ctNumeric;
    QString InitialValue;
    int Increment = 1;
    QString CurrentValue;
    QString ResetCondition;
};

// The value the next step of `counter` issues: InitialValue while CurrentValue is empty (nothing
// issued since the start or the last reset), else CurrentValue stepped by Increment.
QString NextCounterValue(const TCounterRecord& counter);

// The script functions NextCounter(code) and GetCounter(code) of one counter store: a host that
// answers these two names from the store's own functions and hands every other question on to
// the host of the process.
using TCounterFunction = std::function<QString(const QString& code)>;
std::shared_ptr<TScriptHost> MakeCounterScriptHost(TCounterFunction nextCounter, TCounterFunction getCounter);

class TCounterExpressions {
public:
    // `host`: the host the engines ask for names (the process host when null), so that the
    // functions of the caller (NextCounter, GetCounter) reach the right store.
    explicit TCounterExpressions(std::shared_ptr<TScriptHost> host = nullptr);

    // The value of an expression on a fresh engine; raises on any failure.
    Variant Evaluate(const QString& expression) const;
    // Empty: false. A failure is false, logged once for `code`.
    bool ResetConditionEvaluate(const QString& code, const QString& expression);
    // Empty: "". A failure is "", logged once for `code`.
    QString FormatEvaluate(const QString& code, const QString& expression);

    // Steps the counter: CurrentValue becomes NextCounterValue, which is returned; when the reset
    // condition then holds, CurrentValue is emptied (the returned value stays; the start value
    // comes next).
    QString Step(TCounterRecord& counter);

private:
    void LogOnce(const QString& what, const QString& code, const QString& error);

    std::shared_ptr<TScriptHost> m_host;
    QMutex m_loggedLock;
    QSet<QString> m_logged; // "<what>:<code>" already written to the log
};
