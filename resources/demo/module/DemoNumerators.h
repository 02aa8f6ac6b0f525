#pragma once
// The counters and number series of the demo site, the module the server loads as its numerator.

#include <variant/TObject.h>

#include <memory>

std::shared_ptr<TObject> CreateDemoNumerators();
