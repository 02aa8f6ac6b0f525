#pragma once
// Unit ManagerUtils: keeps a role's catalog in step with the application catalog it was made
// from. A role's catalog on the server is a copy of the application catalog that an
// administrator trimmed (documents left out, columns and linked pages switched off); when the
// application catalog changes, the copy takes over the new definitions and keeps the
// administrator's choices.
//
// A node of the role's catalog is the same as a node of the application catalog when their GUIDs
// are equal. What a forms-and-queries table node (TMDTableNode) of the role keeps:
//   its parameters' values (matched by name; a parameter new in the application keeps the
//   application's value), its rights byte (UserRights), per column matched by Name AllowEdit,
//   Hidden, GridOutput and DictionaryOutput, per linked item matched by its target's GUID Hidden.
// Everything else of the node, and every other node, is taken over from the application.
//
// Main thread only; errors of copying or deleting nodes reach the caller.

#include <corelib/QzTree.h>
#include <variant/Guid.h>
#include <variant/TObject.h>

#include <unordered_map>
#include <vector>

class TCustomQzContentNode;
class TCustomQzContents;

class TSvrManagerServices : public TObject {
public:
    // Brings `roleContents` in step with `appContents`:
    //   1. every content node of the role whose GUID the application has takes over that node,
    //      as said above; a node whose class differs from the application node's keeps its old
    //      definition (and so do the later role nodes of that GUID);
    //   2. every document node of the role whose GUID the application lacks goes, with its
    //      subtree; folders stay unless they lie inside such a document.
    // The name is spelled this way.
    void SyncronizeTrees(TCustomQzContents* appContents, TCustomQzContents* roleContents);

private:
    // The role's content nodes by GUID, in tree order; made afresh by each synchronisation.
    std::unordered_map<TGUID, std::vector<TCustomQzContentNode*>> m_roleNodes;
};

// The one instance of the process, made on first use.
TSvrManagerServices* SvrManagerServices();
