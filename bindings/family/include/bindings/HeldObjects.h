#pragma once
// Objects that routines make for scripts without a constructor (a parameter list a routine
// creates, a parameter taken out of its list). The package keeps them and frees them when it is
// withdrawn, so that a script that drops one leaks nothing beyond the package's life.

#include <variant/TObject.h>
#include <variant/Variant.h>

#include <memory>

Variant HoldObject(std::unique_ptr<TObject> object);
void ReleaseHeldObjects();
