#pragma once
// What the ServerAdmin package hooks into the console while it is loaded: the two document types
// and node classes of its tree, its runner, the page producer of "Утилиты", the window classes
// opened by name ("TfrmXMLTables.class", "TfrmLockList.class", "TfrmNumerators.class") and the
// script functions NextCounter and GetCounter. Unregistering undoes them in reverse order.

void RegisterServerAdminPackage();
void UnRegisterServerAdminPackage();
