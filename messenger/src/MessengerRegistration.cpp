#include "messenger/MessengerPackage.h"

#include "messenger/MessengerClasses.h"
#include "messenger/MessengerTree.h"
#include "messenger/MsgRunner.h"
#include "messenger/frmMsgSetupPageUnit.h"

void RegisterMessengerPackage() {
    InitializeMessengerClasses();
    RegisterMessengerDocTypes();
    RegisterMsgRunner();
    RegisterMsgSetupPage();
}

void UnRegisterMessengerPackage() {
    UnRegisterMsgSetupPage();
    UnRegisterMsgRunner();
    UnRegisterMessengerDocTypes();
    FinalizeMessengerClasses();
}
