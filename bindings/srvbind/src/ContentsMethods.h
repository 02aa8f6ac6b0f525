#pragma once
// The catalog-store members that the store and the business module share.

#include "ImportUnits.h"
#include <bindings/HeldObjects.h>

#include <corelib/StringLists.h>
#include <srvcore/ServerIntf.h>

using TGetter = TScriptGetter;

// GetAllowedContentList, IsSVRAvailable, IsSVRDesignAvailable, CreateNativeContents and
// GetContentsData with their defaults; a catalog the store makes is the package's until the
// script frees it.
void RegisterContentsCallbacks(TBindingClass& c, ServerIntf::IContents& (*store)(TObject&));
Variant SaveContentsCall(ServerIntf::IContents& store, TScriptArgs& args);
Variant DeleteContentsCall(ServerIntf::IContents& store, TScriptArgs& args);
