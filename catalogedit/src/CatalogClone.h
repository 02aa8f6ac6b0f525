#pragma once
// The clone of a catalog node: a copy of the node with everything below it, standing right after
// the node, captioned like it followed by " (копия)". Every copied node gets a new GUID, and
// whatever the copies say about nodes of the copied subtree (service items, procedure links,
// lookups, editors, scenario steps, parameters naming a node) they say about the copies
// instead: the clone refers to nothing of its source, and editing one never changes the other.

class TCustomQzContentNode;

// The top node of the clone.
TCustomQzContentNode* CloneSubtree(TCustomQzContentNode& node);
