#pragma once
// What the catalog editor looks for in the edited catalog. Each search answers a catalog of its
// own holding copies of the matching nodes (folders never match), in the shape its pick dialog
// shows; the edited catalog is only read.

#include <catalog/QzContents.h>

#include <QString>
#include <memory>

class TCustomQzContentNode;

// Every node that is not a folder, on one level sorted by caption (case-insensitive, as the
// locale compares): each copy goes before the first entry whose caption is not smaller.
std::unique_ptr<TQzContents> AllModulesByCaption(TCustomQzContents& catalog);
// The nodes whose GUID more than one node has: the first node of a GUID on the top level, every
// later one below it.
std::unique_ptr<TQzContents> DuplicateModules(TCustomQzContents& catalog);
// The provider nodes (table, view and procedure documents), in tree order.
std::unique_ptr<TQzContents> ProviderModules(TCustomQzContents& catalog);
// The first of `providers` whose provider name is `name`, ignoring case; nullptr when none.
TCustomQzContentNode* ProviderNamed(const TQzContents& providers, const QString& name);
// The nodes that use the database object `name`: table forms of that table, or whose insert,
// update or delete SQL names it, and provider nodes whose SQL text names it (upper case on both
// sides), in tree order.
std::unique_ptr<TQzContents> ModulesUsingTable(TCustomQzContents& catalog, const QString& name);
// The nodes that use `used`: documents whose parameter "MDNode" names its GUID, and table forms,
// views and scenarios that refer to it, in tree order.
std::unique_ptr<TQzContents> ModulesUsingNode(TCustomQzContents& catalog, const TCustomQzContentNode& used);
