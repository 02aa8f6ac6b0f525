/*
 * Connects the view wizard to the host as an add-document menu item, which creates and edits
 * report nodes, and as the views runner's properties dialog. Both paths end in
 * TfrmAddDbReportWizard::Execute. InstallViewDesign and UninstallViewDesign must be paired, and
 * InstalledItem holds the one menu item they share.
 */
#include "viewdesign/PanorelAddDocMenuItem.h"

#include "KindEditorRegistration.h"
#include "viewdesign/AddDbReportWizard.h"

#include <viewrun/RepNodeModuleRunner.h>

#include <catalog/QzContentsRoot.h>
#include <catalog/QzReportTree.h>
#include <corelib/ConsoleIntf.h>
#include <variant/Exceptions.h>

#include <QImage>

namespace {

std::shared_ptr<IAddDocMenuItem>& InstalledItem() {
    static std::shared_ptr<IAddDocMenuItem> item;
    return item;
}

} // namespace

TPanorelAddDocMenuItem::TPanorelAddDocMenuItem(const QImage& glyph)
    : TCustomAddDocMenuItem(QStringLiteral("Представление"), QString(), glyph) {}

bool TPanorelAddDocMenuItem::AddDocument(TCustomQzNode* parent, TCustomQzNode*& node) {
    // A null parent fails the cast as well and throws the same exception.
    auto* content = dynamic_cast<TCustomQzContentNode*>(parent);
    if (!content) throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    TQzReportNode* view = nullptr;
    const bool added = TfrmAddDbReportWizard::Execute(content, view);
    // The caller's node is replaced only when the wizard returns true; otherwise it keeps its old
    // value.
    if (added) node = view;
    return added && view;
}

bool TPanorelAddDocMenuItem::EditNode(TCustomQzNode* node) {
    auto* view = dynamic_cast<TQzReportNode*>(node);
    if (!view) return false;
    auto* parent = dynamic_cast<TCustomQzContentNode*>(view->GetParent());
    // A view whose direct parent is not a content node is edited with the contents root as parent.
    if (!parent) parent = view->GetContentsRootNode();
    return TfrmAddDbReportWizard::Execute(parent, view);
}

bool TPanorelAddDocMenuItem::CanEditNode(TCustomQzNode* node) {
    return dynamic_cast<TQzReportNode*>(node) != nullptr;
}

bool TPanorelPropsDialog::Execute(TCustomQzContentNode* parent, TQzReportNode*& node) {
    return TfrmAddDbReportWizard::Execute(parent, node);
}

void InstallViewDesign() {
    PanorelPropsDialog = std::make_shared<TPanorelPropsDialog>();
    InitializeViewRun();
    RegisterWrapperKindEditors();
    // The picture of a new view: the band report's document type, which a new view offers first.
    const int type = GetReportDocTypeIndex(rkFastReport);
    QImage glyph;
    // An index outside the document type list leaves the glyph a null image, and the item is
    // installed all the same.
    if (type >= 0 && type < ConsoleDocTypes().Count()) glyph = ConsoleDocTypes().Bitmap(type);
    InstalledItem() = std::make_shared<TPanorelAddDocMenuItem>(glyph);
    AddDocMenuItems()->Add(InstalledItem());
}

void UninstallViewDesign() {
    // The item leaves the menu before the reset, since Remove is given the same pointer that was
    // added.
    if (InstalledItem()) AddDocMenuItems()->Remove(InstalledItem());
    InstalledItem().reset();
    PanorelPropsDialog.reset();
    UnregisterWrapperKindEditors();
    FinalizeViewRun();
}

std::shared_ptr<IAddDocMenuItem> ViewAddDocMenuItem() {
    return InstalledItem();
}
