/*
 * Connects the editor's page in the catalog pane to the catalog and frame that the plug-in owns.
 * The methods ask ConsolePlugin for the plug-in at each call and cope with nullptr, so they do not
 * rely on a stored plug-in pointer. Activation, deactivation and changes are passed on to the
 * plug-in.
 */
#include "catalogedit/CatalogEditPage.h"

#include "catalogedit/fraContentsPage.h"
#include "catalogedit/plgCatalogEdit.h"

#include <pluginhost/ContentsFormPlugin.h>

TCatalogEditTree::TCatalogEditTree() {
    SetFormFolderSwitch(true);
}

namespace {

TCatalogEditTree* PluginCatalog() {
    TCatalogEditPlugin* plugin = ConsolePlugin();
    return plugin ? &plugin->Catalog() : nullptr;
}

} // namespace

TCatalogEditPage::TCatalogEditPage(TContentsPageItem& item)
    : TCustomTreeContentsPage(item.Caption, item.ID, PluginCatalog(),
                              PluginCatalog() ? PluginCatalog()->GetRootNode() : nullptr) {
    m_smallImage = item.SmallImage;
    if (TCatalogEditPlugin* plugin = ConsolePlugin()) m_largeImage = plugin->LargeImage();
}

TCatalogEditPage::~TCatalogEditPage() = default;

TQzContentsRootNode* TCatalogEditPage::GetRootNode() {
    TCatalogEditTree* catalog = PluginCatalog();
    return catalog ? catalog->GetRootNode() : nullptr;
}

TCustomQzContents* TCatalogEditPage::GetContents() {
    return PluginCatalog();
}

QWidget* TCatalogEditPage::CheckCreateDisplayControl() {
    TCatalogEditPlugin* plugin = ConsolePlugin();
    if (!plugin) return nullptr;
    TfraContentsPage* frame = plugin->Frame();
    // Set at each call, because a catalog may have been opened or closed since the frame was last
    // asked for.
    frame->ShowEmpty(!plugin->Loaded());
    return frame;
}

void TCatalogEditPage::OnPageActivate() {
    TCustomTreeContentsPage::OnPageActivate();
    if (TCatalogEditPlugin* plugin = ConsolePlugin()) plugin->PageShown();
}

void TCatalogEditPage::OnPageDeactivate() {
    TCustomTreeContentsPage::OnPageDeactivate();
    if (TCatalogEditPlugin* plugin = ConsolePlugin()) plugin->PageLeft();
}

void TCatalogEditPage::SaveChanges() {
    // Writes nothing to the server: the catalog is only marked modified, and DoSaveChanges or
    // DoSaveAs writes it later.
    if (TCatalogEditPlugin* plugin = ConsolePlugin()) plugin->SetModified();
}
