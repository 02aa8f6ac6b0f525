// A binding package loaded at run time: it registers a routine, a text constant, a class with a constructor
// and a property, and a variable holding a record bound to the package's own state, and withdraws them again
// through the package entry points.

#include <script/ScriptRecord.h>
#include <script/ScriptRegistry.h>
#include <script/ScriptValues.h>

namespace {

class TModuleShape : public TObject {
public:
    QString label = QStringLiteral("из модуля");
};

int gState = 10;

const QString kName = QStringLiteral("ShapeBind");

} // namespace

extern "C" __attribute__((visibility("default"))) void VornaPackageRegister() {
    ScriptRegistry().RegisterPackage(kName, [](TScriptPackage& p) {
        p.RegisterProc(
            QStringLiteral("ModuleAnswer"), [](TScriptArgs&) { return Variant(42); }, 0, 0);
        p.RegisterConst(QStringLiteral("ModuleGreeting"), Variant(QStringLiteral("привет из модуля")));
        p.RegisterRecord(QStringLiteral("TModuleState"), {{QStringLiteral("Value")}}, false);
        p.RegisterVar(QStringLiteral("ModuleState"), [] {
            return ScriptRecordBind(
                QStringLiteral("TModuleState"), [](int) { return Variant(gState); },
                [](int, const Variant& v) { gState = v.ToInt(); });
        });
        p.RegisterClass<TModuleShape>(QStringLiteral("TModuleShape"))
            .Constructor(
                QStringLiteral("Create"), [](TScriptArgs&) { return ScriptObject(new TModuleShape); }, 0, 0)
            .PropertyOf<TModuleShape>(QStringLiteral("Label"), [](TModuleShape& s) { return s.label; });
    });
}

extern "C" __attribute__((visibility("default"))) void VornaPackageUnregister() {
    ScriptRegistry().UnregisterPackage(kName);
}
