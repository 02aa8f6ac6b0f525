#pragma once
// Unit QzSetupItems: a provider of settings pages whose pages come from a page holder. When the
// holder control of the item has a page holder among its direct children, the pages of that
// holder are the item's pages (caption and control, in holder order), its header pictures are
// the item's large pictures, and a settings page's header gives the page's title and subtitle.
// Without one, the pages are found as by TQzBaseSetupItem.

#include <coreui/QzBaseSetupItem.h>

class TQzPageHolder;

class TConsoleSetupItem : public TQzBaseSetupItem {
public:
    using TQzBaseSetupItem::TQzBaseSetupItem;

    // The first direct child of the holder control that is a page holder; nullptr when none.
    TQzPageHolder* GetPageHolder();

    void InitControlsList() override;
    QString GetPageTitle(int index) override;
    QString GetPageSubTitle(int index) override;
};
