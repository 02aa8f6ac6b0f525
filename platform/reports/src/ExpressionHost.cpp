/*
 * Answers the script engine's questions about names and members while a report's expressions run.
 * A name is tried against the report's own names, then against the function libraries, and last
 * against the script host that was current when this object was made. Members of a data source are
 * answered here as fields of its dataset, for reading only; other objects go to that outer host.
 * The ExpressionNames object is held by reference and must outlive the host.
 */
#include "ExpressionHost.h"

#include "reports/ReportDataSets.h"
#include "reports/ReportErrors.h"

#include <dataset/DataSet.h>

#include <QObject>

namespace reports {

namespace {

// Throws a separate message for a source without a dataset, a closed dataset and a missing field,
// so the report's author learns which it is.
TField& FieldOf(const TfrDBDataSet& source, const QString& name) {
    TDataSet* dataSet = source.DataSet();
    if (!dataSet)
        throw EReportError(
            QStringLiteral("Источник данных %1 не связан с набором данных").arg(source.Name()));
    if (!dataSet->Active()) throw EReportError(QStringLiteral("Набор данных %1 закрыт").arg(source.Name()));
    TField* field = dataSet->FindField(name);
    if (!field) throw EReportError(QStringLiteral("Поле '%1' не найдено в %2").arg(name, source.Name()));
    return *field;
}

} // namespace

ExpressionHost::ExpressionHost(ExpressionNames& names,
                               std::vector<std::shared_ptr<TfrFunctionLibrary>> libraries)
    : m_names(names), m_libraries(std::move(libraries)), m_outer(ScriptHost()) {}

bool ExpressionHost::GetName(const QString& name, TScriptAccess access, TScriptArgs& args, Variant& result) {
    // `Name[...]`: the engine reads the name alone next and indexes what it gets.
    if (access == TScriptAccess::Index) return false;
    // Only a plain read asks the report's names, and there they win over a function of the same
    // name. A read that finds none goes on to the functions, so one may be called without
    // brackets.
    if (access == TScriptAccess::Read && m_names.NameValue(name, result)) return true;
    if (CallFunction(name, args, result)) return true;
    return m_outer->GetName(name, access, args, result);
}

// Libraries are asked in the order they were given; the first that knows the name runs it, and a
// later one with the same name is not reached.
bool ExpressionHost::CallFunction(const QString& name, TScriptArgs& args, Variant& result) {
    for (const auto& library : m_libraries) {
        const int number = library->IndexOf(name);
        if (number < 0) continue;
        // A function that sets no result thus gives 0, not what `result` held before.
        result = Variant(0);
        library->DoFunction(number, args.Values(), result);
        return true;
    }
    return false;
}

bool ExpressionHost::SetName(const QString& name, const Variant& value) {
    return m_outer->SetName(name, value);
}

bool ExpressionHost::GetMember(const Variant& object, const QString& name, TScriptAccess access,
                               TScriptArgs& args, Variant& result) {
    if (const auto* source = object.ToObjectAs<TfrDBDataSet>()) {
        // An empty name stands for indexing the object itself, as in Orders['Price']; the single
        // index is the field name.
        if (name.isEmpty()) {
            if (access != TScriptAccess::Index || args.Count() != 1)
                throw EReportError(
                    QStringLiteral("Поле источника %1 задается одним именем").arg(source->Name()));
            result = FieldOf(*source, args[0].ToString()).Value();
            return true;
        }
        // A source has no methods to call; false tells the engine that the member was not found.
        if (access == TScriptAccess::Call) return false;
        result = FieldOf(*source, name).Value();
        return true;
    }
    return m_outer->GetMember(object, name, access, args, result);
}

bool ExpressionHost::SetMember(const Variant& object, const QString& name, const TScriptArgs& indices,
                               const Variant& value) {
    if (object.ToObjectAs<TfrDBDataSet>()) return false; // reports only read their data
    return m_outer->SetMember(object, name, indices, value);
}

// Only asks whether the field exists: a source without a dataset gives false here, where reading
// the field would throw.
bool ExpressionHost::HasMember(const Variant& object, const QString& name) {
    if (const auto* source = object.ToObjectAs<TfrDBDataSet>())
        return source->DataSet() && source->DataSet()->FindField(name);
    return m_outer->HasMember(object, name);
}

bool ExpressionHost::IsInstanceOf(const Variant& value, const QString& className, bool& result) {
    return m_outer->IsInstanceOf(value, className, result);
}

QString ExpressionHost::ExceptionParent(const QString& className) {
    return m_outer->ExceptionParent(className);
}

void ExpressionHost::ShowMessage(const QString& text) {
    m_outer->ShowMessage(text);
}

} // namespace reports
