#pragma once
// What the catalog editor puts on the bars of the console's catalog pane: the bar "CatalogEditID"
// with the editor's commands, and the add-document sub-menu (one button per item of
// AddDocMenuItems) that stands in the places of the pane's add-file button while the editor's
// page is shown. Everything made here is freed by Free (at the latest when this object goes), so
// that nothing with the plug-in's code outlives its library; the pane may go first.

#include <widgets/BarManager.h>

#include <QPointer>
#include <QString>
#include <QToolBar>
#include <vector>

class TCatalogEditPlugin;

class TCatalogEditBars {
public:
    explicit TCatalogEditBars(TCatalogEditPlugin& plugin) : m_plugin(plugin) {}
    ~TCatalogEditBars();
    TCatalogEditBars(const TCatalogEditBars&) = delete;
    TCatalogEditBars& operator=(const TCatalogEditBars&) = delete;

    // After the console loaded its settings: the pane's bar manager, the bar `barName` captioned
    // `caption` with a button per command of the sub-menu `subMenu` (unless the pane has that
    // bar), and the add-document sub-menu.
    void Install(const QString& barName, const QString& caption, const QString& subMenu);
    // The add-file button's links go to the add-document sub-menu, each where it stood; and back.
    void MoveAddFileLinks();
    void RestoreAddFileItem();
    void SetAddDocEnabled(bool enabled);
    // The editor's bar shows only with the editor's page.
    void SetBarShown(bool shown);
    // The sub-menu `subMenu` of the editor's commands in the console window `console`, put into
    // its main menu before the help when no menu or bar of the console holds it.
    static void LinkIntoMainMenu(QWidget* console, const QString& subMenu);
    // The add-file button's links back, then the sub-menu and its buttons freed.
    void FreeAddDocMenu();
    // FreeAddDocMenu, then the bar and its buttons.
    void Free();

    TBarManager* BarManager() const { return m_bars; }
    TBarSubItem* AddDocSubItem() const { return m_subItem; }

private:
    void CreateAddDocItemsPopup();
    TBarItem* AddFileItem() const;

    TCatalogEditPlugin& m_plugin;
    QPointer<TBarManager> m_bars;
    QPointer<TBarSubItem> m_subItem;
    std::vector<QPointer<TBarButton>> m_addDocButtons;
    QPointer<QToolBar> m_toolBar;
    QPointer<TBar> m_bar;
    std::vector<QPointer<TBarButton>> m_commandButtons;
};
