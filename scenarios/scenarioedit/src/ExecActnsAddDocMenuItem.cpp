/*
 * Lets the user add a scenario to the catalog and edit an existing one, through a menu item
 * registered with the console. InstallScenarioEdit adds the item and the step property pages, and
 * UninstallScenarioEdit withdraws both. AddDocument and EditNode lead to the same editor dialog,
 * the first with a null scenario, the second with the node to change.
 */
#include "scenarioedit/ExecActnsAddDocMenuItem.h"

#include "scenarioedit/ScenarioPages.h"
#include "scenarioedit/frmActionNodeEd.h"

#include <catalog/QzActTree.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/ConsoleIntf.h>

namespace {
// Keeps the added item so that UninstallScenarioEdit can remove that same object.
std::shared_ptr<IAddDocMenuItem>& InstalledItem() {
    static std::shared_ptr<IAddDocMenuItem> item;
    return item;
}
} // namespace

TExecActnsAddDocMenuItem::TExecActnsAddDocMenuItem(const QImage& glyph)
    : TCustomAddDocMenuItem(QStringLiteral("Сценарий"), QStringLiteral("Сценарий"), glyph) {}

bool TExecActnsAddDocMenuItem::AddDocument(TCustomQzNode* parent, TCustomQzNode*& node) {
    TQzExecActionsNode* scenario = nullptr;
    const bool added = TfrmActionNodeEd::Execute(dynamic_cast<TCustomQzContentNode*>(parent), scenario);
    node = scenario;
    return added && scenario;
}

bool TExecActnsAddDocMenuItem::EditNode(TCustomQzNode* node) {
    auto* scenario = dynamic_cast<TQzExecActionsNode*>(node);
    if (!scenario) return false;
    auto* parent = dynamic_cast<TCustomQzContentNode*>(scenario->GetParent());
    // A parent that is the root, or no content node at all, is replaced by the contents root node.
    if (!parent || parent->IsRoot()) parent = scenario->GetContentsRootNode();
    return TfrmActionNodeEd::Execute(parent, scenario);
}

bool TExecActnsAddDocMenuItem::CanEditNode(TCustomQzNode* node) {
    return dynamic_cast<TQzExecActionsNode*>(node) != nullptr;
}

void InstallScenarioEdit() {
    const int type = ConsoleDocTypes().IndexOf(QStringLiteral("TQzExecActionsNode"));
    // A negative index means the console does not know the document type: no menu item is added,
    // but the property pages still are.
    if (type >= 0) {
        InstalledItem() = std::make_shared<TExecActnsAddDocMenuItem>(ConsoleDocTypes().Bitmap(type));
        AddDocMenuItems()->Add(InstalledItem());
    }
    RegisterScenarioPropertyPages();
}

void UninstallScenarioEdit() {
    UnregisterScenarioPropertyPages();
    if (InstalledItem()) AddDocMenuItems()->Remove(InstalledItem());
    InstalledItem().reset();
}
