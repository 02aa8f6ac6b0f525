/*
 * Enters the administration package's document types, module runner, page producer, form classes
 * and script functions in the console, and takes them out in the reverse order. Form classes go in
 * and out under the name that CfgModuleFormClassName gives for a module type, so both functions
 * must list the same types.
 */
#include "serveradmin/ServerAdminPackage.h"

#include "serveradmin/ServerAdminPlug.h"
#include "serveradmin/ServerAdminTree.h"
#include "serveradmin/SvrCfgModules.h"
#include "serveradmin/dmProfile.h"
#include "serveradmin/fmLockList.h"
#include "serveradmin/fmXMLTables.h"
#include "serveradmin/frmNumeratorsUnit.h"
#include "serveradmin/frmProfilesUnit.h"
#include "serveradmin/frmUsersUnit.h"

#include <modkit/FormClasses.h>

#include <memory>

namespace {

// Empty until registration fills it; being local to the function, it is constructed on first use.
std::unique_ptr<TNumeratorScriptFunctions>& ScriptFunctions() {
    static std::unique_ptr<TNumeratorScriptFunctions> functions;
    return functions;
}

} // namespace

void RegisterServerAdminPackage() {
    RegisterServerAdminDocTypes();
    RegisterCfgModuleRunner();
    CreateServerAdminProducer();
    RegisterFormClass(FormClassOf<TfrmXMLTables>(CfgModuleFormClassName(cmtDataDict),
                                                 QStringLiteral("Каталог базы данных")));
    RegisterFormClass(
        FormClassOf<TfrmLockList>(CfgModuleFormClassName(cmtLockList), QStringLiteral("Блокировки")));
    RegisterFormClass(
        FormClassOf<TfrmNumerators>(CfgModuleFormClassName(cmtNumerators), QStringLiteral("Генераторы")));
    RegisterFormClass(
        FormClassOf<TfrmUsers>(CfgModuleFormClassName(cmtUsers), QStringLiteral("Пользователи")));
    RegisterFormClass(
        FormClassOf<TfrmProfiles>(CfgModuleFormClassName(cmtProfiles), QStringLiteral("Профили")));
    // A repeated registration keeps the script functions object that already exists.
    if (!ScriptFunctions()) ScriptFunctions() = std::make_unique<TNumeratorScriptFunctions>();
}

void UnRegisterServerAdminPackage() {
    ScriptFunctions().reset();
    UnRegisterFormClass(CfgModuleFormClassName(cmtProfiles));
    UnRegisterFormClass(CfgModuleFormClassName(cmtUsers));
    UnRegisterFormClass(CfgModuleFormClassName(cmtNumerators));
    UnRegisterFormClass(CfgModuleFormClassName(cmtLockList));
    UnRegisterFormClass(CfgModuleFormClassName(cmtDataDict));
    FreeServerAdminProducer();
    UnRegisterCfgModuleRunner();
    UnRegisterServerAdminDocTypes();
    // Profile data has no matching step in the registration; it is freed last, after the forms and
    // the producer are gone.
    FreeProfileData();
}
