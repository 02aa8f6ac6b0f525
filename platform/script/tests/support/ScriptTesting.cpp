/*
 * Runs small scripts against a host that keeps its state in plain fields, so that a test can
 * compare texts, errors and side effects. RunTest and ErrorOf each build a fresh scripter and
 * host, so nothing carries over from one call to the next. The host answers by name, without
 * regard to case: a true return means the name was handled, false that it was not. Lists made by
 * NewList come back as the object of the member methods, which first unwrap them with ListOf.
 */
#include "ScriptTesting.h"

#include <variant/Exceptions.h>
#include <variant/SysUtils.h>

#include <gtest/gtest.h>

// Gives the marker "<no Test>" when the dispatch reports false, so a missing routine shows up in
// the comparison. Errors are not caught here and reach the calling test.
QString RunTest(const QString& source) {
    TDCScripter scripter;
    scripter.SetHost(std::make_shared<TestHost>());
    scripter.SetUseExceptions(true);
    scripter.SetScript(source);
    std::vector<Variant> args;
    Variant result;
    if (!scripter.DispatchMethod(QStringLiteral("Test"), args, result)) return QStringLiteral("<no Test>");
    return VarToStr(result);
}

EScriptError ErrorOf(const QString& source) {
    TDCScripter scripter;
    scripter.SetHost(std::make_shared<TestHost>());
    scripter.SetUseExceptions(true);
    scripter.SetScript(source);
    try {
        // Compiled explicitly inside the try, so errors of compiling and of running both end in
        // the same catch.
        scripter.Compile();
        std::vector<Variant> args;
        Variant result;
        scripter.DispatchMethod(QStringLiteral("Test"), args, result);
    } catch (const EScriptError& e) {
        return e;
    }
    // ADD_FAILURE marks the test failed but does not leave the function, so an empty Runtime error
    // is still returned for the caller's further checks.
    ADD_FAILURE() << "no error in: " << source.toStdString();
    return EScriptError(EScriptError::TKind::Runtime, QString(), QString(), QString(), 0, 0);
}

namespace {

bool Is(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// The variant's type is checked before the conversion; a null result makes the member methods
// answer that the object is not theirs.
std::shared_ptr<TestList> ListOf(const Variant& v) {
    return v.VarType() == varUnknown ? v.ToInterface<TestList>() : nullptr;
}

}  // namespace

// Name, access kind and argument count must all fit: Print with two arguments passes every branch
// and ends in false.
bool TestHost::GetName(const QString& name, TScriptAccess access, TScriptArgs& args, Variant& result) {
    if (Is(name, "Print") && args.Count() == 1) {
        printed << VarToStr(args[0]);
        return true;
    }
    if (Is(name, "NewList") && access != TScriptAccess::Index) {
        result = Variant::FromInterface(std::make_shared<TestList>());
        return true;
    }
    if (Is(name, "Twice") && args.Count() == 1) {  // a host routine with a var parameter
        // The answer goes back through the argument itself and result stays untouched: a variable
        // holding 5 holds 10 afterwards.
        args.Set(0, args[0] * Variant(2));
        return true;
    }
    if (Is(name, "HostVar") && access == TScriptAccess::Read) {
        result = hostVar;
        return true;
    }
    if (Is(name, "ETestError") && access == TScriptAccess::Read) {
        result = ScriptExceptionClass(QStringLiteral("ETestError"));
        return true;
    }
    // Throws the library's EConvertError, not an EScriptError, as a host routine failing in its
    // own code would.
    if (Is(name, "Fail") && args.Count() == 1) throw EConvertError(args[0].ToString());
    return false;
}

bool TestHost::SetName(const QString& name, const Variant& value) {
    if (!Is(name, "HostVar")) return false;
    hostVar = value;
    return true;
}

bool TestHost::GetMember(const Variant& object, const QString& name, TScriptAccess access, TScriptArgs& args,
                         Variant& result) {
    auto list = ListOf(object);
    if (!list) return false;
    if (Is(name, "Count") && args.Count() == 0) {
        result = Variant(static_cast<int>(list->items.size()));
        return true;
    }
    if (Is(name, "Caption") && args.Count() == 0) {
        result = Variant(list->caption);
        return true;
    }
    if (Is(name, "Add") && args.Count() == 1) {
        list->items << VarToStr(args[0]);
        // Add answers the index of the new item: 0 for the first, 1 for the second.
        result = Variant(static_cast<int>(list->items.size() - 1));
        return true;
    }
    if (Is(name, "Clear") && access != TScriptAccess::Index) {
        list->items.clear();
        return true;
    }
    if (Is(name, "Fetch") && args.Count() == 1) {
        // Like Twice, this writes into the caller's argument: items a and b give "a,b".
        args.Set(0, Variant(list->items.join(QLatin1Char(','))));
        return true;
    }
    // An empty name stands for the default property, so list[0] and list.Items[0] take the same
    // path.
    if ((name.isEmpty() || Is(name, "Items")) && access == TScriptAccess::Index && args.Count() == 1) {
        const int i = args[0].ToInt();
        // Valid indexes run from 0 to size - 1: with two items both -1 and 2 raise the error.
        if (i < 0 || i >= list->items.size()) throw EVariantBadIndexError(QStringLiteral("List index out of bounds"));
        result = Variant(list->items.at(i));
        return true;
    }
    return false;
}

bool TestHost::SetMember(const Variant& object, const QString& name, const TScriptArgs& indices,
                         const Variant& value) {
    auto list = ListOf(object);
    if (!list) return false;
    if (Is(name, "Caption") && indices.Count() == 0) {
        list->caption = VarToStr(value);
        return true;
    }
    if ((name.isEmpty() || Is(name, "Items")) && indices.Count() == 1) {
        const int i = indices[0].ToInt();
        // The same bounds as for reading, so an assignment replaces an item but cannot append one.
        if (i < 0 || i >= list->items.size()) throw EVariantBadIndexError(QStringLiteral("List index out of bounds"));
        list->items[i] = VarToStr(value);
        return true;
    }
    return false;
}

// Looks at the name alone, without access or arguments; a member added to GetMember has to be
// added here too.
bool TestHost::HasMember(const Variant& object, const QString& name) {
    if (!ListOf(object)) return false;
    for (const char* m : {"Count", "Caption", "Add", "Clear", "Fetch", "Items"})
        if (Is(name, m)) return true;
    return false;
}

// The return value tells whether the host knows the object, result whether the class fits: a list
// asked about another class gives true with result false.
bool TestHost::IsInstanceOf(const Variant& value, const QString& className, bool& result) {
    if (!ListOf(value)) return false;
    result = Is(className, "TTestList") || Is(className, "TObject");
    return true;
}

// Places ETestError below EConvertError; an empty text means the host names no parent.
QString TestHost::ExceptionParent(const QString& className) {
    if (Is(className, "ETestError")) return QStringLiteral("EConvertError");
    return QString();
}

void TestHost::ShowMessage(const QString& text) { messages << text; }
