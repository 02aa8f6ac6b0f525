/*
 * Wraps the counter file store and keeps two in-memory copies of its tables in step with it.
 * Operations that may change the store pass their result through Changing, which rereads both
 * tables before returning it; GetCounter only asks the store and leaves the copies alone.
 * TQzNumeratorScripts offers two of these calls to scripts through a package registered for as
 * long as the object lives.
 */
#include "QzNumerator.h"

#include "AdminToolLog.h"

#include <dataset/ClientDataSet.h>
#include <script/ScriptRegistry.h>
#include <variant/ExceptionText.h>

namespace {

const QString ScriptPackageName = QStringLiteral("QzNumeratorScripts");

} // namespace

TQzNumerator::TQzNumerator()
    : m_store(TCounterScope::All), m_counters(std::make_unique<TClientDataSet>()),
      m_numerators(std::make_unique<TClientDataSet>()) {
    // A failed read must not stop the program from starting, so the error becomes a warning and
    // the object stays usable for a later Refresh.
    try {
        Refresh();
    } catch (const std::exception& e) {
        qCWarning(lcAdminTool) << "The counters were not read at start:" << e.what();
        m_warnings.append(ExceptionText(e));
    }
    // Taken after the read, so that whatever the store noted during it is included; the store's
    // own warnings come before the read error.
    m_warnings = m_store.TakeWarnings() + m_warnings;
}

TQzNumerator::~TQzNumerator() = default;

void TQzNumerator::Refresh() {
    // Both tables are fetched before either copy is replaced, so a failure on the second leaves
    // both copies as they were.
    const Variant counters = m_store.TableData(TCounterTable::Counters);
    const Variant numerators = m_store.TableData(TCounterTable::Numerators);
    m_counters->SetData(counters);
    m_counters->SetLogChanges(false);
    m_numerators->SetData(numerators);
    m_numerators->SetLogChanges(false);
}

// The store call is the argument, so it has finished before Refresh runs, and if it raises, the
// copies are not reread. The refresh also happens when the result is false or empty.
template <class T> T TQzNumerator::Changing(T result) {
    Refresh();
    return result;
}

bool TQzNumerator::SetCounter(QString& code, const QString& name, const QString& initialValue,
                              const QString& currentValue, const QString& resetCondition, int counterType,
                              int increment, bool system, bool keepIssuedValue) {
    return Changing(m_store.SetCounter(code, name, initialValue, currentValue, resetCondition, counterType,
                                       increment, system, keepIssuedValue));
}

bool TQzNumerator::DeleteCounter(const QString& code) {
    return Changing(m_store.DeleteCounter(code));
}

QString TQzNumerator::NextCounter(const QString& code) {
    return Changing(m_store.NextCounter(code));
}

QString TQzNumerator::GetCounter(const QString& code) {
    return m_store.GetCounter(code);
}

bool TQzNumerator::ResetCounter(const QString& code) {
    return Changing(m_store.ResetCounter(code));
}

bool TQzNumerator::SetNumerator(QString& code, const QString& name, const QString& format, bool system) {
    return Changing(m_store.SetNumerator(code, name, format, system));
}

bool TQzNumerator::DeleteNumerator(const QString& code, bool force) {
    return Changing(m_store.DeleteNumerator(code, force));
}

QString TQzNumerator::NextNumber(const QString& code) {
    return Changing(m_store.NextNumber(code));
}

// The registered functions keep a reference to the numerator, so this object must be destroyed
// first, as TAdminSite does. NextCounter called from a script also rereads the grids' copies,
// because it goes through the same method.
TQzNumeratorScripts::TQzNumeratorScripts(TQzNumerator& store) {
    ScriptRegistry().RegisterPackage(ScriptPackageName, [&store](TScriptPackage& package) {
        package.RegisterProc(
            QStringLiteral("NextCounter"),
            [&store](TScriptArgs& args) { return Variant(store.NextCounter(args[0].ToString())); }, 1, 1);
        package.RegisterProc(
            QStringLiteral("GetCounter"),
            [&store](TScriptArgs& args) { return Variant(store.GetCounter(args[0].ToString())); }, 1, 1);
    });
}

TQzNumeratorScripts::~TQzNumeratorScripts() {
    // Uses the name given at registration, and has to run while the numerator still exists.
    ScriptRegistry().UnregisterPackage(ScriptPackageName);
}
