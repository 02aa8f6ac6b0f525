#pragma once
// The views wizard's reading of the server's provider tree (corelib/QzAppServerTree.h): what the
// wizard offers as data sources of a view.

class TQzAppServerModuleTree;

// Keeps what a view can be made of: item nodes without a provider kind (procedures and the like)
// go, then every top-level module left without a provider node.
void PruneProvidersTree(TQzAppServerModuleTree& tree);

// Fills an empty `tree` from the server: the session broker connected (false when it is not), a
// connection of this client to every business module on the user's list, so that the server has
// them all open, then the server's tree. An empty answer loads nothing; an answer that does not
// load leaves the tree as it was (the reason logged). The tree is pruned afterwards.
bool LoadProvidersTree(TQzAppServerModuleTree& tree);
