#pragma once
// Objects that routines make for scripts without a constructor (a parameter list a routine
// creates, a parameter taken out of its list, a dataset or connection a routine opens). The
// package keeps them and frees them, newest first, when it is withdrawn, so that a script that
// drops one leaks nothing beyond the package's life and a dataset goes before the connection
// it runs on.

#include <variant/TObject.h>
#include <variant/Variant.h>

#include <memory>

Variant HoldObject(std::unique_ptr<TObject> object);
void ReleaseHeldObjects();
