#pragma once
// The two doors of the views editor into the console: the add-document item "Представление",
// through which the catalog editor creates and edits views, and the views runner's properties
// dialog of an existing view (PanorelPropsDialog). Both open the view wizard; both are installed
// when the package loads and removed when it unloads.

#include <viewrun/UserRepClasses.h>

#include <corelib/ContentsIntf.h>

class TPanorelAddDocMenuItem : public TCustomAddDocMenuItem {
public:
    explicit TPanorelAddDocMenuItem(const QImage& glyph);

    // The wizard on a new view under `parent`, which must be a content node (EInvalidCast
    // otherwise, before the wizard opens).
    bool AddDocument(TCustomQzNode* parent, TCustomQzNode*& node) override;
    // The wizard on `node` under its parent, or the catalog root for a view at the top.
    bool EditNode(TCustomQzNode* node) override;
    // Exactly for views.
    bool CanEditNode(TCustomQzNode* node) override;
};

class TPanorelPropsDialog : public IPanorelPropsDialog {
public:
    bool Execute(TCustomQzContentNode* parent, TQzReportNode*& node) override;
};

// Package start-up and shut-down (in reverse order).
void InstallViewDesign();
void UninstallViewDesign();
// The item while the package is installed; nullptr otherwise.
std::shared_ptr<IAddDocMenuItem> ViewAddDocMenuItem();
