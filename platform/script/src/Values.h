#pragma once
// Values the language makes itself: exception objects and exception classes, nil, and the set
// operations over arrays (a set is an array of its elements).

#include <variant/TObject.h>
#include <variant/Variant.h>

#include <QString>
#include <memory>

namespace script {

class Runtime;

class ExceptionObject : public IInterface {
public:
    ExceptionObject(QString className, QString message)
        : className(std::move(className)), message(std::move(message)) {}
    QString className;
    QString message;
};

class ExceptionClass : public IInterface {
public:
    explicit ExceptionClass(QString name) : name(std::move(name)) {}
    QString name;
};

Variant MakeExceptionObject(const QString& className, const QString& message);
std::shared_ptr<ExceptionObject> AsExceptionObject(const Variant& value);
std::shared_ptr<ExceptionClass> AsExceptionClass(const Variant& value);

// The exception classes every script knows, with their parents. Returns false for other names.
bool FindExceptionClass(const QString& key, QString& name);
// Whether `className` is `ancestor` or derives from it (the host answers for its own classes; a
// class nobody knows derives from Exception).
bool ExceptionInherits(Runtime& rt, const QString& className, const QString& ancestor);

// nil: an empty value or a reference to no (or no longer an) object.
bool IsNilValue(const Variant& value);
bool IsReference(const Variant& value);
bool SameReference(const Variant& a, const Variant& b);

// Equality that answers false instead of raising for values of kinds that do not compare.
bool SameValue(const Variant& a, const Variant& b);
bool SetContains(const Variant& set, const Variant& value);
Variant SetUnion(const Variant& a, const Variant& b);
Variant SetDifference(const Variant& a, const Variant& b);
Variant SetIntersection(const Variant& a, const Variant& b);
bool SetIncludes(const Variant& outer, const Variant& inner);

// An integer as the smallest integer variant that holds it.
inline Variant IntValue(qint64 v) {
    if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<int>(v));
    return Variant(static_cast<long long>(v));
}

}  // namespace script
