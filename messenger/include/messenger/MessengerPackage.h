#pragma once
// What the messenger package brings to the console, registered when the package is loaded and
// taken back, in reverse order, before it is unloaded: the core (MessengerClasses.h), the two
// document types and the node class of the users (MessengerTree.h), the runner of ".messenger"
// names (MsgRunner.h), the settings page "Сообщения" (frmMsgSetupPageUnit.h) and the two console
// plug-ins (plgMessenger.h).

void RegisterMessengerPackage();
void UnRegisterMessengerPackage();
