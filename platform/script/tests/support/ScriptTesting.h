#pragma once
// Helpers shared by the script engine tests: running a routine of a source, and a host with a
// small object model (a list object with properties, methods, an indexed default property).

#include <script/DCScripter.h>

#include <QStringList>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// Runs `function Test` of the source and gives its result as text (VarToStr).
QString RunTest(const QString& source);

// The error the source raises when compiled and its `Test` routine called.
EScriptError ErrorOf(const QString& source);

// A list of texts the scripts see as an object: Count, Add(Text), Items[Index] (default),
// Caption (read-write), Clear, Fetch(var Value), and the class names "TTestList" / "TObject".
class TestList : public IInterface {
public:
    QStringList items;
    QString caption;
};

class TestHost : public TScriptHost {
public:
    QStringList printed;   // Print(Value) and ShowMessage(Text)
    QStringList messages;

    bool GetName(const QString& name, TScriptAccess access, TScriptArgs& args, Variant& result) override;
    bool SetName(const QString& name, const Variant& value) override;
    bool GetMember(const Variant& object, const QString& name, TScriptAccess access, TScriptArgs& args,
                   Variant& result) override;
    bool SetMember(const Variant& object, const QString& name, const TScriptArgs& indices,
                   const Variant& value) override;
    bool HasMember(const Variant& object, const QString& name) override;
    bool IsInstanceOf(const Variant& value, const QString& className, bool& result) override;
    QString ExceptionParent(const QString& className) override;
    void ShowMessage(const QString& text) override;

    Variant hostVar = Variant(7);
};
