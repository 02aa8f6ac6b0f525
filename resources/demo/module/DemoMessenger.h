#pragma once
// The message queue of the demo site, the module the server loads as its messenger.

#include <variant/TObject.h>

#include <memory>

std::shared_ptr<TObject> CreateDemoMessenger();
