/*
 * Presents the pages of a page holder inside the setup item's holder widget as the item's page
 * list, and falls back to the base class where there is no such holder or page.
 */
#include "modkit/QzSetupItems.h"

#include <coreui/QzPgHolder.h>

TQzPageHolder* TConsoleSetupItem::GetPageHolder() {
    QWidget* holder = GetSetupItemHolder();
    if (!holder) return nullptr;
    // Looks at direct children only, so a page holder nested inside a page is not taken for the
    // item's own.
    for (QWidget* child : holder->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (auto* pages = qobject_cast<TQzPageHolder*>(child)) return pages;
    return nullptr;
}

void TConsoleSetupItem::InitControlsList() {
    TQzPageHolder* pages = GetPageHolder();
    if (!pages) {
        TQzBaseSetupItem::InitControlsList();
        return;
    }
    // Cleared first, so that a repeated call does not list the pages twice.
    ClearPageList();
    SetLargeImages(pages->HeaderImages());
    for (TCustomQzPage* page : pages->Pages())
        AddPageToList(page->Caption(), page);
}

QString TConsoleSetupItem::GetPageTitle(int index) {
    if (auto* page = qobject_cast<TQzSetupPage*>(GetPageWinControl(index)))
        return page->Header().Title().Text();
    return TQzBaseSetupItem::GetPageTitle(index);
}

QString TConsoleSetupItem::GetPageSubTitle(int index) {
    if (auto* page = qobject_cast<TQzSetupPage*>(GetPageWinControl(index)))
        return page->Header().Subtitle().Text();
    return TQzBaseSetupItem::GetPageSubTitle(index);
}
