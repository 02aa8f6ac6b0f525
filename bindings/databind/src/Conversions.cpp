/*
 * Converts script arguments into the enums, file names and object pointers that the import units
 * work with. Numbers and names are checked here and raise EConvertError, while the object
 * conversions share one test for nil, so a left-out argument and an explicit nil both arrive as
 * nullptr.
 */
#include "ImportUnits.h"

#include <corelib/FileNames.h>
#include <corelib/QzParams.h>
#include <dataset/DataSet.h>
#include <dataset/Params.h>

namespace {

// Accepts 0 to `last` inclusive; `what` needs a %1 for the rejected number. The argument is read
// without a presence check, so the caller must know it was given.
int KindArg(const TScriptArgs& args, int index, int last, const char* what) {
    const int kind = args[index].ToInt();
    if (kind < 0 || kind > last) throw EConvertError(QString::fromUtf8(what).arg(kind));
    return kind;
}

bool IsNil(const TScriptArgs& args, int index) {
    if (!HasArg(args, index) || args[index].IsEmptyOrNull()) return true;
    const Variant& v = args[index];
    // A destroyed object does not count as nil: it goes on to ScriptObjectArg instead of passing
    // for a left-out argument.
    return v.IsObject() && !v.ToObject() && !ScriptObjectDestroyed(v);
}

} // namespace

Variant TextsValue(const QStringList& texts) {
    std::vector<Variant> items;
    items.reserve(std::size_t(texts.size()));
    for (const QString& t : texts)
        items.push_back(Text(t));
    return Variant::ArrayOf(items);
}

TSecurityObjectType SecurityObjectTypeArg(const TScriptArgs& args, int index) {
    // The bound is the last enumerator accepted, so a kind added after it is refused until the
    // bound moves too.
    return TSecurityObjectType(KindArg(args, index, stNumerator, "Неверный тип объекта безопасности: %1"));
}

TBusinessObjectType BusinessObjectTypeArg(const TScriptArgs& args, int index) {
    return TBusinessObjectType(KindArg(args, index, btStoredProc, "Неверный вид бизнес-объекта: %1"));
}

TQzFileDir FileDirArg(const TScriptArgs& args, int index) {
    return TQzFileDir(KindArg(args, index, fdForms, "Неверный вид папки: %1"));
}

QString PlainFileNameArg(const TScriptArgs& args, int index) {
    const QString name = args[index].ToString();
    if (!IsPlainFileName(name))
        throw EConvertError(
            QStringLiteral("Недопустимое имя файла \"%1\": ожидается имя без папки").arg(name));
    return name;
}

TParams* ParamsArg(const TScriptArgs& args, int index) {
    return IsNil(args, index) ? nullptr : &ScriptObjectArg<TParams>(args[index], QStringLiteral("TParams"));
}

TQzParams* QzParamsArg(const TScriptArgs& args, int index) {
    return IsNil(args, index) ? nullptr
                              : &ScriptObjectArg<TQzParams>(args[index], QStringLiteral("TQzParams"));
}

TDataSet* DataSetArg(const TScriptArgs& args, int index) {
    return IsNil(args, index) ? nullptr : &ScriptObjectArg<TDataSet>(args[index], QStringLiteral("TDataSet"));
}

TQzConnectionBroker* BrokerArg(const Variant& value) {
    // The lone value is wrapped as a one-element argument list so that the same nil test applies.
    return IsNil(TScriptArgs({value}), 0)
               ? nullptr
               : &ScriptObjectArg<TQzConnectionBroker>(value, QStringLiteral("TQzConnectionBroker"));
}
