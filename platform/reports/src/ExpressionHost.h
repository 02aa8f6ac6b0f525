#pragma once
// What the script engine asks while a report is built: names of the report (its variables, data
// sources, Page and the like, aggregate values), fields of data sources, functions of the
// registered libraries; anything else goes on to the process's script host.

#include "reports/ReportFunctions.h"

#include <script/ScriptHost.h>

#include <memory>
#include <vector>

namespace reports {

class ExpressionNames {
public:
    virtual ~ExpressionNames() = default;
    // The value of a name the report knows; false when it knows none of that name.
    virtual bool NameValue(const QString& name, Variant& value) = 0;
};

class ExpressionHost final : public TScriptHost {
public:
    ExpressionHost(ExpressionNames& names, std::vector<std::shared_ptr<TfrFunctionLibrary>> libraries);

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

private:
    bool CallFunction(const QString& name, TScriptArgs& args, Variant& result);

    ExpressionNames& m_names;
    std::vector<std::shared_ptr<TfrFunctionLibrary>> m_libraries;
    std::shared_ptr<TScriptHost> m_outer;
};

} // namespace reports
