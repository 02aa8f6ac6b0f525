#pragma once
// The component palette of the script form designer as a bar of a window's bar manager: a
// pointer button, one drop-down group per palette page and one check button per class placed
// from the palette (the design registrations of ScriptDesign.h). Clicking a class button tells
// the designer which class its next click inserts; a double click, or a click with Shift held,
// keeps that class chosen after an insertion (the designer says so through CMObjInsert).
//
// Names the palette fixes:
//   bar "DsgnCompsPalette", captioned "Палитра компонентов"
//   categories "Components" (the buttons) and "Groups" (the page groups)
//   pointer button "dxbInternalMousePointer"; class buttons named as their class
//   group of a page "DsgnCompsSI_" + the page name, every character other than a Latin letter
//   or a digit as "_"; captioned with the page name, the system's page "designdesk" as
//   "Компоненты"
//   group index of all palette buttons 333; designer notification 2029
// Pages whose name contains "Dream" are not the system's and get no group.
//
// Calling order: construct, Prepare, CreatePaletteBar (after the bar layout is loaded; may run
// again), TogglePalette, UnPrepare; the created buttons and groups stay until destruction.
// Main thread only.

#include <widgets/BarManager.h>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <Qt>
#include <utility>
#include <vector>

class QMainWindow;
class QToolBar;

// The designer the palette speaks to.
class IPaletteDesigner {
public:
    virtual ~IPaletteDesigner() = default;
    // The class the designer's next click inserts (empty: clicks select).
    virtual QString InsertClass() const = 0;
    virtual void SetInsertClass(const QString& className) = 0;
    // The palette's notification (code 2029): the class chosen and the selection value (the
    // permanent-selection flag, or 64 for a double click).
    virtual void PaletteNotification(int code, const QString& className, int value) = 0;
};

class TPaletteWrapper : public QObject {
    Q_OBJECT
public:
    static constexpr int PaletteGroupIndex = 333;
    static constexpr int PaletteNotificationCode = 2029;
    static constexpr int DoubleClickValue = 64;
    static const QString BarName;          // "DsgnCompsPalette"
    static const QString BarCaption;       // "Палитра компонентов"
    static const QString PointerName;      // "dxbInternalMousePointer"
    static const QString ComponentsCategory;
    static const QString GroupsCategory;
    static QString GroupName(const QString& page);

    // The bar manager of `owner` when it is a window holding one, else of `mainWindow`.
    TPaletteWrapper(QWidget* owner, QWidget* mainWindow, IPaletteDesigner* designer);
    ~TPaletteWrapper() override;

    void Prepare();
    void CreatePaletteBar();
    void TogglePalette();
    void UnPrepare();
    void SetPermanentSelection(bool value);
    bool PermanentSelection() const noexcept { return m_permanentSelection; }
    // The designer inserted an object.
    void CMObjInsert();

    // A click on a palette button with the keys held then.
    void ClickItem(TBarButton* item, Qt::KeyboardModifiers modifiers);

    TBarManager* BarManager() const { return m_bars; }
    TBar* PaletteBar() const { return m_bar; }
    TBarButton* PointerButton() const { return m_pointer; }
    TBarSubItem* PageGroup(const QString& page) const;
    QStringList Pages() const;
    TBarButton* ClassButton(const QString& className) const;

private:
    void StopTimer();

    QPointer<TBarManager> m_bars;
    QPointer<QWidget> m_itemsOwner;
    IPaletteDesigner* m_designer;
    QPointer<QToolBar> m_toolBar;
    QPointer<TBar> m_bar;
    QPointer<TBarButton> m_pointer;
    bool m_permanentSelection = false;
    bool m_prepared = false;
    std::vector<QPointer<TBarItem>> m_items;
    std::vector<std::pair<QString, QPointer<TBarSubItem>>> m_pages;
};
