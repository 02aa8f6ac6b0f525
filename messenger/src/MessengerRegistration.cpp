#include "messenger/MessengerPackage.h"

#include "messenger/MessengerClasses.h"
#include "messenger/MessengerTree.h"
#include "messenger/MsgRunner.h"
#include "messenger/frmMsgSetupPageUnit.h"
#include "messenger/plgMessenger.h"

void RegisterMessengerPackage() {
    InitializeMessengerClasses();
    RegisterMessengerDocTypes();
    RegisterMsgRunner();
    RegisterMsgSetupPage();
    CreateMessengerPlugins();
}

void UnRegisterMessengerPackage() {
    FreeMessengerPlugins();
    UnRegisterMsgSetupPage();
    UnRegisterMsgRunner();
    UnRegisterMessengerDocTypes();
    FinalizeMessengerClasses();
}
