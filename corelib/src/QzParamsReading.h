#pragma once
// What the component reader needs to know of parameter lists to copy their repeated items
// rather than read them again (TRepeatedItems, Filer.h).

#include "corelib/Filer.h"

// The items of `params`: a parameter of the platform's class or a TQzParam, whose Assign copies
// all it holds, stands for a repeat of the item it was read as, unless its value is an array.
TRepeatedItems RepeatedParamsOf(TParams& params);
