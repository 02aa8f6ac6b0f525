/*
 * Holds the rules by which counters advance: the table fields, the step for each counter type, and
 * the script expressions for reset conditions and formats. Step takes the next value from
 * NextCounterValue, which uses the initial value or IncValue, and then evaluates the reset
 * condition. Expressions run in a DelphiScript engine whose host can add the functions NextCounter
 * and GetCounter. A failing expression does not reach the caller; it is logged once per counter
 * code and kind.
 */
#include "srvcore/CounterRules.h"

#include "SrvCoreLog.h"

#include <corelib/CodePages.h>
#include <script/DCScripter.h>
#include <variant/SysUtils.h>
#include <variant/Variant.h>

#include <QMutexLocker>

using enum TFieldType;

// The last number is the length of a text field and 0 for the numeric ones. InitialValue and
// CurrentValue have the same length because NextCounterValue hands the initial value on as the
// current one.
const std::vector<TFieldDefRec> CounterFieldDefs = {
    {CounterFields::Code, ftString, CounterCodeSize},
    {CounterFields::Type, ftSmallint, 0},
    {CounterFields::Name, ftString, 32},
    {CounterFields::InitialValue, ftString, 32},
    {CounterFields::Increment, ftInteger, 0},
    {CounterFields::CurrentValue, ftString, 32},
    {CounterFields::ResetCondition, ftString, 128},
    {CounterFields::Flags, ftSmallint, 0},
};

const std::vector<TFieldDefRec> NumeratorFieldDefs = {
    {CounterFields::Code, ftString, CounterCodeSize},
    {CounterFields::Name, ftString, 32},
    {CounterFields::Format, ftString, 128},
    {CounterFields::Flags, ftSmallint, 0},
};

QString CounterTypeGridText(int counterType) {
    switch (counterType) {
    case ctNumeric:
        return QStringLiteral("Числовой");
    case ctAlpha:
        return QStringLiteral("Буквенный (латиница)");
    case ctNational:
        return QStringLiteral("Буквенный (кириллица)");
    default:
        return QString();
    }
}

// Worded differently from CounterTypeGridText for both letter types, so a new type needs a case in
// each function, and one in IncValue to be able to step.
QString CounterTypeEditorText(int counterType) {
    switch (counterType) {
    case ctNumeric:
        return QStringLiteral("Числовой");
    case ctAlpha:
        return QStringLiteral("Алфавитно-числовой(интернациональный)");
    case ctNational:
        return QStringLiteral("Алфавитно-числовой(национальный)");
    default:
        return QString();
    }
}

namespace {

// Text that does not read as an integer counts as 0, and leading zeros are lost: "007" stepped by
// 1 gives "8".
QString IncNumeric(const QString& value, int increment) {
    // Read as a 32-bit integer; the sum is taken wide so that no step overflows.
    const qint64 start = StrToIntDef(value, 0);
    return QString::number(start + increment);
}

// Steps the last character; a carry drops it, steps what is before it by the same increment and
// puts the first letter after it. Done in a loop: a value of many carries needs no deep stack.
QString IncLetters(const QString& value, int increment, unsigned char firstLetter, int lastLetter) {
    const QChar first = Cp1251ToChar(firstLetter);
    QString head = value;
    QString tail;
    while (!head.isEmpty()) {
        const int code = static_cast<unsigned char>(CharToCp1251(head.back())) + increment;
        // The carry resets the character to the first letter and drops the excess. With A to Z,
        // "AZ" by 1 gives "BA", and "AY" by 3 gives "DA": Y+3 passes Z, so an A goes to the tail
        // and the A before it moves three on to D.
        if (code > lastLetter || code < 0) {
            head.chop(1);
            tail.prepend(first);
            continue;
        }
        head.back() = Cp1251ToChar(static_cast<unsigned char>(code));
        return head + tail;
    }
    // Reached when every character carried, or the value was empty: "ZZ" by 1 grows to "AAA", and
    // an empty value gives "A" whatever the increment.
    return first + tail;
}

// Puts the two counter functions in front of the host that ScriptHost() answers at construction;
// every other request is passed on to that host, which must exist because it is called without a
// null check.
class TCounterScriptHost : public TScriptHost {
public:
    TCounterScriptHost(TCounterFunction next, TCounterFunction get)
        : m_next(std::move(next)), m_get(std::move(get)), m_process(ScriptHost()) {}

    bool GetName(const QString& name, TScriptAccess access, TScriptArgs& args, Variant& result) override {
        const TCounterFunction* function = nullptr;
        if (name.compare(QLatin1String("NextCounter"), Qt::CaseInsensitive) == 0) function = &m_next;
        if (name.compare(QLatin1String("GetCounter"), Qt::CaseInsensitive) == 0) function = &m_get;
        // An empty function counts as not offered, so its name is looked up in the process host
        // like any other.
        if (!function || !*function) return m_process->GetName(name, access, args, result);
        if (args.Count() != 1)
            throw Exception(QStringLiteral("Неверное число параметров функции %1").arg(name));
        result = Variant((*function)(args[0].ToString()));
        return true;
    }
    bool SetName(const QString& name, const Variant& value) override {
        return m_process->SetName(name, value);
    }
    bool GetMember(const Variant& object, const QString& name, TScriptAccess access, TScriptArgs& args,
                   Variant& result) override {
        return m_process->GetMember(object, name, access, args, result);
    }
    bool SetMember(const Variant& object, const QString& name, const TScriptArgs& indices,
                   const Variant& value) override {
        return m_process->SetMember(object, name, indices, value);
    }
    bool HasMember(const Variant& object, const QString& name) override {
        return m_process->HasMember(object, name);
    }
    bool IsInstanceOf(const Variant& value, const QString& className, bool& result) override {
        return m_process->IsInstanceOf(value, className, result);
    }
    QString ExceptionParent(const QString& className) override {
        return m_process->ExceptionParent(className);
    }
    void ShowMessage(const QString& text) override { m_process->ShowMessage(text); }

private:
    TCounterFunction m_next;
    TCounterFunction m_get;
    std::shared_ptr<TScriptHost> m_process;
};

} // namespace

std::shared_ptr<TScriptHost> MakeCounterScriptHost(TCounterFunction nextCounter,
                                                   TCounterFunction getCounter) {
    return std::make_shared<TCounterScriptHost>(std::move(nextCounter), std::move(getCounter));
}

QString IncValue(const QString& value, int increment, int counterType) {
    switch (counterType) {
    case ctNumeric:
        return IncNumeric(value, increment);
    case ctAlpha:
        return IncLetters(value, increment, 'A', 'Z');
    case ctNational:
        // These are the CP1251 codes of the capitals А to Я; Ё lies outside that range, so
        // stepping from А by 1 passes from Е to Ж.
        return IncLetters(value, increment, 192, 223);
    default:
        return QString();
    }
}

TCounterExpressions::TCounterExpressions(std::shared_ptr<TScriptHost> host) : m_host(std::move(host)) {}

// A fresh engine for each call, so no script state passes from one expression to the next; only
// the host is shared.
Variant TCounterExpressions::Evaluate(const QString& expression) const {
    TDCScripter engine;
    engine.SetLanguage(QStringLiteral("DelphiScript"));
    if (m_host) engine.SetHost(m_host);
    return engine.Evaluate(expression);
}

// An empty or failing condition means no reset, so the counter keeps counting.
bool TCounterExpressions::ResetConditionEvaluate(const QString& code, const QString& expression) {
    if (expression.isEmpty()) return false;
    try {
        return Evaluate(expression).ToBool();
    } catch (...) {
        LogOnce(QStringLiteral("reset condition"), code, CaughtErrorText());
        return false;
    }
}

QString TCounterExpressions::FormatEvaluate(const QString& code, const QString& expression) {
    if (expression.isEmpty()) return QString();
    try {
        return Evaluate(expression).ToString();
    } catch (...) {
        LogOnce(QStringLiteral("format"), code, CaughtErrorText());
        return QString();
    }
}

// An empty current value marks a counter that is new or was just reset. Without an initial value
// either, the step starts from empty text: a numeric counter then gives its increment, a letter
// counter the first letter.
QString NextCounterValue(const TCounterRecord& counter) {
    if (counter.CurrentValue.isEmpty() && !counter.InitialValue.isEmpty()) return counter.InitialValue;
    return IncValue(counter.CurrentValue, counter.Increment, counter.Type);
}

QString TCounterExpressions::Step(TCounterRecord& counter) {
    counter.CurrentValue = NextCounterValue(counter);
    const QString issued = counter.CurrentValue;
    // Evaluated after the new value is in the record, and the issued value is copied first because
    // a reset clears only the record. With initial value "1", increment 1 and a condition true at
    // "3", the calls issue 1, 2, 3 and then 1 again.
    if (ResetConditionEvaluate(counter.Code, counter.ResetCondition)) counter.CurrentValue.clear();
    return issued;
}

void TCounterExpressions::LogOnce(const QString& what, const QString& code, const QString& error) {
    {
        QMutexLocker guard(&m_loggedLock);
        // The error text is not part of the key, so a later, different error of the same code and
        // kind stays silent. The lock ends before the warning is written.
        const QString key = what + u':' + code;
        if (m_logged.contains(key)) return;
        m_logged.insert(key);
    }
    qCWarning(lcSrvCore).noquote() << "The" << what << "of" << code << "failed:" << error;
}
