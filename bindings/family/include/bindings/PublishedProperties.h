#pragma once
// The published properties of a class of the system (its class information, PropertyTable.h)
// as the engine reaches them by itself, outside a package's counted import units: every
// property but the events, read and written through the class table, a read-only one without a
// setter. A script that assigns to a read-only one, or reads a property the table lacks, gets the
// engine's error.
//
//   unit.Class<TQzConnectionBroker>("TQzConnectionBroker", "TComponent")
//       .Inherent().Published(PublishedProperties(TQzConnectionBroker::StaticClass()));

#include <script/ScriptPropertySource.h>

#include <memory>

class TClassInfo;

std::shared_ptr<const IScriptPropertySource> PublishedProperties(const TClassInfo& info);
