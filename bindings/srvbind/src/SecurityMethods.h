#pragma once
// The security members that the security store and the business module share.

#include "ImportUnits.h"

// GetUserList, GetProfile, EditSecurityObject, DeleteSecurityObject, CheckSecurityObject,
// GetSecurityData and SetSecurityData: the members of ISecurity that the store and the module
// bind alike. A GUID argument that holds no TGUID record answers false (GetProfile: Empty)
// without the call.
void RegisterSecurityObjectMethods(TBindingClass& c, ISecurity& (*security)(TObject&));
