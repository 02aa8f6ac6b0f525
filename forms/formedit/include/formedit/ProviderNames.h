#pragma once
// Provider names as the forms-and-queries server module publishes them: the valid name of the
// node's provider name (GetValidName), compared ignoring case, one name for every catalog the
// server serves. The server leaves out a second node of a name already published, so the editor
// refuses a name that another node holds, in the edited catalog or in another catalog of the
// server.
//
// Provider nodes (table, view and external view nodes, whose names other documents use; not
// insert nodes, whose names are never published) are compared; a node never clashes with itself
// (same GUID).

#include <variant/Guid.h>

#include <QString>
#include <vector>

class TCustomQzContents;
class TCustomMDDocumentNode;

// A provider name in use.
struct TProviderNameUse {
    QString ProviderName; // as the node holds it
    QString Caption;      // the node's caption
    QString Catalog;      // the server's file name of the catalog; empty: the edited one
    TGUID ID;
};

// The name under which the server compares: GetValidName of `name`, upper case.
QString PublishedProviderKey(const QString& name);

// Whether `node` takes part in the comparison (a provider node that is not an insert node).
bool IsPublishedProviderNode(const TCustomMDDocumentNode& node);

// The provider nodes of `catalog`, in tree order.
std::vector<TProviderNameUse> ProviderNamesOf(TCustomQzContents& catalog,
                                              const QString& catalogName = QString());

// The provider nodes of every other catalog the session may open for design, except nodes whose
// GUID is in `edited` (the edited catalog's own nodes are compared as they are on screen). A
// catalog that cannot be fetched or read is skipped with a warning. Nothing while offline.
std::vector<TProviderNameUse> ServerProviderNames(TCustomQzContents& edited);

// The first use in `uses` of the published name of `name` by another node than `self`; nullptr
// when the name is free.
const TProviderNameUse* FindProviderClash(const std::vector<TProviderNameUse>& uses, const TGUID& self,
                                          const QString& name);
