#include "serveradmin/ServerAdminPackage.h"

#include "serveradmin/ServerAdminPlug.h"
#include "serveradmin/ServerAdminTree.h"
#include "serveradmin/SvrCfgModules.h"
#include "serveradmin/fmLockList.h"
#include "serveradmin/fmXMLTables.h"

#include <modkit/FormClasses.h>

void RegisterServerAdminPackage() {
    RegisterServerAdminDocTypes();
    RegisterCfgModuleRunner();
    CreateServerAdminProducer();
    RegisterFormClass(FormClassOf<TfrmXMLTables>(CfgModuleFormClassName(cmtDataDict)));
    RegisterFormClass(FormClassOf<TfrmLockList>(CfgModuleFormClassName(cmtLockList)));
}

void UnRegisterServerAdminPackage() {
    UnRegisterFormClass(CfgModuleFormClassName(cmtLockList));
    UnRegisterFormClass(CfgModuleFormClassName(cmtDataDict));
    FreeServerAdminProducer();
    UnRegisterCfgModuleRunner();
    UnRegisterServerAdminDocTypes();
}
