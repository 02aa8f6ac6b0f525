#pragma once
// Picking a forms-and-queries node of the edited catalog for a reference of a table node (a
// posting procedure, the navigator's module or its sections' provider): copies of the nodes of
// the kinds asked for, at top level, in ascending caption order ignoring case (a caption equal
// to one already listed goes before it), shown in the select-from-tree dialog with hidden nodes
// too.

#include <catalog/MDTrees.h>
#include <variant/Guid.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TCustomLinkedItem;
class TCustomQzContents;
class TCustomQzDocumentNode;
class TQzContents;

// The node picked.
struct TMDPickedNode {
    TGUID ID;
    QString Caption;
    QString ProviderName; // empty for a node without one
};

// Copies of the nodes of `own` whose kind is in `types`, in the order above.
std::unique_ptr<TQzContents> SortedMDNodesTree(TCustomQzContents& own, TMDDocTypes types);

// Lets the user pick under `caption`, the node of `current` focused when listed. False when
// cancelled (nothing chosen).
bool PickMDNode(const QString& caption, TCustomQzContents& own, TMDDocTypes types, const TGUID& current,
                TMDPickedNode& picked);

// Tests answer the picker here instead of a user: the dialog's caption, the captions listed in
// order and the index focused (-1: none); the index picked, -1 for Cancel.
extern std::function<int(const QString& caption, const QStringList& captions, int focused)> PickMDNodeHook;

// The target of a link of the working copy (which lives outside any catalog): the node of `own`
// with its GUID, else what the link finds itself (the console's catalogs); nullptr when missing.
TCustomQzDocumentNode* FindMDLinkTarget(TCustomQzContents* own, const TCustomLinkedItem& item);
