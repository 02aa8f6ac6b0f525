#pragma once
// The add-document item "Сценарий" of the catalog editor and what the package adds to the
// console when loaded: the item (when the console knows the scenario document type) and the
// property pages of the step kinds.

#include <corelib/ContentsIntf.h>

class TExecActnsAddDocMenuItem : public TCustomAddDocMenuItem {
public:
    explicit TExecActnsAddDocMenuItem(const QImage& glyph);

    // A new scenario under `parent` through the scenario editor.
    bool AddDocument(TCustomQzNode* parent, TCustomQzNode*& node) override;
    // The scenario editor on `node`, under its parent folder (or the catalog root).
    bool EditNode(TCustomQzNode* node) override;
    // Exactly the scenario nodes.
    bool CanEditNode(TCustomQzNode* node) override;
};

void InstallScenarioEdit();
void UninstallScenarioEdit();
