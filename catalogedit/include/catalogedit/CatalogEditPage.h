#pragma once
// The page of the catalog editor and the class of the catalog it edits. The page shows the
// plug-in's catalog (which outlives it: the console makes the page anew at every connect) in the
// editor's own frame (fraContentsPage.h). Every change the frame makes to the catalog (rename,
// delete) reaches the page's SaveChanges, which marks the catalog modified: nothing is written
// until the user saves.

#include <catalog/QzContents.h>
#include <catalogui/ContentsClasses.h>

class TContentsPageItem;

// The edited catalog; no behaviour of its own. Its stream is keyed by the plug-in's cipher GUID,
// and table forms look for their form files in the editor's folders.
class TCatalogEditTree : public TCustomQzContents {
public:
    TCatalogEditTree();
};

class TCatalogEditPage : public TCustomTreeContentsPage {
public:
    explicit TCatalogEditPage(TContentsPageItem& item);
    ~TCatalogEditPage() override;

    // The plug-in's catalog and its root, whatever the catalog went through.
    TQzContentsRootNode* GetRootNode() override;
    TCustomQzContents* GetContents() override;

    // The tree shown, then the console's add-file button gives its place to the add-document
    // sub-menu; leaving gives it back.
    void OnPageActivate() override;
    void OnPageDeactivate() override;
    // The catalog changed on the page: it is marked modified.
    void SaveChanges() override;

protected:
    // The editor's frame, empty while no catalog is loaded.
    QWidget* CheckCreateDisplayControl() override;
};
