/*
 * Builds and recognises exception values, answers which exception class derives from which, and
 * defines equality for references, plain values and sets. Ancestry is walked through a fixed table
 * first and through the host for names the table lacks. The set operations all test membership
 * with SetContains, which relies on SameValue, which in turn hands references to SameReference, so
 * a change to equality reaches every set operation.
 */
#include "Values.h"

#include "Runtime.h"

#include <variant/Exceptions.h>

#include "script/ScriptHost.h"

#include <QHash>

namespace script {

Variant MakeExceptionObject(const QString& className, const QString& message) {
    return Variant::FromInterface(std::make_shared<ExceptionObject>(className, message));
}

std::shared_ptr<ExceptionObject> AsExceptionObject(const Variant& value) {
    if (value.VarType() != varUnknown) return nullptr;
    return value.ToInterface<ExceptionObject>();
}

std::shared_ptr<ExceptionClass> AsExceptionClass(const Variant& value) {
    if (value.VarType() != varUnknown) return nullptr;
    return value.ToInterface<ExceptionClass>();
}

namespace {

struct ClassEntry {
    QString name;
    QString parent;
};

// Built once on first use and constant afterwards. Keys are lower case, while the entry keeps the
// spelling to show: "eabort" leads to "EAbort".
const QHash<QString, ClassEntry>& ExceptionClasses() {
    static const QHash<QString, ClassEntry> classes = [] {
        QHash<QString, ClassEntry> c;
        auto add = [&c](const char* name, const char* parent) {
            const QString n = QString::fromLatin1(name);
            c.insert(n.toLower(), {n, QString::fromLatin1(parent)});
        };
        add("Exception", "");
        add("EAbort", "Exception");
        add("EConvertError", "Exception");
        add("EZeroDivide", "Exception");
        add("EInvalidCast", "Exception");
        add("EVariantError", "Exception");
        add("EVariantTypeCastError", "EVariantError");
        add("EVariantOverflowError", "EVariantError");
        add("EVariantBadIndexError", "EVariantError");
        add("EVariantInvalidOpError", "EVariantError");
        add("EStreamError", "Exception");
        add("EReadError", "EStreamError");
        add("EWriteError", "EStreamError");
        add("EScriptError", "Exception");
        return c;
    }();
    return classes;
}

}  // namespace

// The key is looked up as given, so the caller must pass it in lower case. On false, `name` is
// left untouched.
bool FindExceptionClass(const QString& key, QString& name) {
    const auto it = ExceptionClasses().constFind(key);
    if (it == ExceptionClasses().cend()) return false;
    name = it->name;
    return true;
}

// Climbs one parent at a time, comparing before each step, so a class always inherits from itself.
// EReadError against Exception goes EReadError, EStreamError, Exception and answers true; EAbort
// against EStreamError ends at the root and answers false.
bool ExceptionInherits(Runtime& rt, const QString& className, const QString& ancestor) {
    QString current = className;
    // The bound ends the walk if the host's answers form a loop.
    for (int guard = 0; guard < 64; ++guard) {
        if (current.compare(ancestor, Qt::CaseInsensitive) == 0) return true;
        const auto it = ExceptionClasses().constFind(current.toLower());
        const bool known = it != ExceptionClasses().cend();
        const QString parent = known ? it->parent : rt.host.ExceptionParent(current);
        if (parent.isEmpty())  // the root, or a class nobody knows: that still is an Exception
            return !known && ancestor.compare(QLatin1String("Exception"), Qt::CaseInsensitive) == 0;
        current = parent;
    }
    return false;
}

bool IsReference(const Variant& value) {
    const TVarType t = value.VarType();
    return t == varObject || t == varUnknown || t == varDispatch;
}

bool IsNilValue(const Variant& value) {
    if (value.IsEmpty()) return true;
    if (!IsReference(value)) return false;
    return value.ToObject() == nullptr && value.ToQObject() == nullptr && value.ToInterface() == nullptr;
}

bool SameReference(const Variant& a, const Variant& b) {
    // Nil is settled first, so an empty value equals a reference to nothing although their variant
    // types differ.
    if (IsNilValue(a) || IsNilValue(b)) return IsNilValue(a) && IsNilValue(b);
    if (a.ToInterface() || b.ToInterface()) return a.ToInterface() == b.ToInterface();
    if (a.ToObject() || b.ToObject()) return a.ToObject() == b.ToObject();
    return a.ToQObject() == b.ToQObject();
}

bool SameValue(const Variant& a, const Variant& b) {
    // References are compared by identity and must not reach the == below.
    if (IsReference(a) || IsReference(b)) return SameReference(a, b);
    // An array equals only an identical array, never a single value.
    if (a.IsArray() || b.IsArray()) return a.IsArray() && b.IsArray() && a.Identical(b);
    try {
        return a == b;
    } catch (const EVariantError&) {
        return false;
    }
}

bool SetContains(const Variant& set, const Variant& value) {
    if (!set.IsArray()) return false;
    // The bounds come from the array itself, so it need not start at 0; with none between them the
    // loop does not run.
    const int low = set.LowBound(1);
    const int high = set.HighBound(1);
    for (int i = low; i <= high; ++i)
        if (SameValue(set.GetElement(i), value)) return true;
    return false;
}

namespace {

std::vector<Variant> Elements(const Variant& v) {
    if (!v.IsArray()) return {};
    return v.ToVector();
}

}  // namespace

// Keeps the order of `a` and appends what it lacks: [1, 2] and [2, 3] give [1, 2, 3]. An operand
// that is not an array counts as empty.
Variant SetUnion(const Variant& a, const Variant& b) {
    std::vector<Variant> items = Elements(a);
    for (const Variant& e : Elements(b))
        if (!SetContains(a, e)) items.push_back(e);
    return Variant::ArrayOf(items);
}

Variant SetDifference(const Variant& a, const Variant& b) {
    std::vector<Variant> items;
    for (const Variant& e : Elements(a))
        if (!SetContains(b, e)) items.push_back(e);
    return Variant::ArrayOf(items);
}

Variant SetIntersection(const Variant& a, const Variant& b) {
    std::vector<Variant> items;
    for (const Variant& e : Elements(a))
        if (SetContains(b, e)) items.push_back(e);
    return Variant::ArrayOf(items);
}

// An empty `inner`, or one that is not an array, is included in anything.
bool SetIncludes(const Variant& outer, const Variant& inner) {
    for (const Variant& e : Elements(inner))
        if (!SetContains(outer, e)) return false;
    return true;
}

}  // namespace script

// The name is not checked against the table, so a host can make classes of its own;
// ExceptionInherits then asks the host for their parents.
Variant ScriptExceptionClass(const QString& className) {
    return Variant::FromInterface(std::make_shared<script::ExceptionClass>(className));
}
