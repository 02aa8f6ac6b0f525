#pragma once
// The catalog pane ("Содержание"): the navigation bar of groups and pages on the left, the active
// page's control on the right, its own bar with the catalog actions, the page selector, the
// placement and the options. It makes the catalog services (published as ContentsInterface) and
// the two producers of the group "Приложения", and mirrors every group and page notice in its
// navigation bar and page selector.
//
// Where it lives follows PlaceType of the catalog pane settings:
//
//   ptStayOnTop   a floating dock panel kept above the main window
//   ptMDIStyle    an MDI child of the main window's work space
//   ptLeftSide    a dock panel in the main window's left dock area
//   ptRightSide   a dock panel in the main window's right dock area
//
// Nothing is placed until the pane is first shown. A dock panel the user drags to another side
// (or out to float) sets PlaceType to match. An MDI child that is hidden comes back at the bounds
// it had. Its own size, position and window state, and whether its dock panel hides itself, are
// kept in the section "ContentsSettings" of the user's layout file, beside the settings object.
//
// Main thread only. The main window makes it (its owner) and frees it before itself.

#include "ContentsServices.h"

#include <catalogui/ContentsFormSettings.h>
#include <corelib/ConsoleIntf.h>
#include <corelib/ContentsIntf.h>
#include <modkit/fmAppBase.h>

#include <QDockWidget>
#include <QLabel>
#include <QPointer>
#include <QRect>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;

class QMainWindow;
class QSplitter;
class QToolBar;
class TActionList;
class TBarButton;
class TBarManager;
class TBarPopupMenu;
class TBarSubItem;
class TCustomAction;
class TCustomQzDocumentNode;
class TCustomQzNode;
class TFavoritiesPageProducer;
class TNavBar;
class TProgramsProducer;
class TfrmContents;

inline const QString ContentsPaneCaption = QStringLiteral("Содержание");
inline const QString ContentsSettingsSection = QStringLiteral("ContentsSettings");
inline const QString NotConnectedText = QStringLiteral("Нет элементов для просмотра в данном представлении.");
inline const QString ConnectHintText = QStringLiteral("Дважды щелкните здесь для подключения к серверу.");
inline const QString EmptyServerText =
    QStringLiteral("На сервере нет приложений, разрешенных для использования.");
inline const QString ShowGroupsBarCaption = QStringLiteral("Показать панель приложений");
inline const QString HideGroupsBarCaption = QStringLiteral("Скрыть панель приложений");

// The dock panel that holds the pane while it floats or stands at a side of the main window.
class TContentsDocPanel : public QDockWidget {
    Q_OBJECT
public:
    TContentsDocPanel(TfrmContents* pane, QMainWindow* mainForm);

    TfrmContents* Pane() const { return m_pane; }
    // ptLeftSide or ptRightSide while docked at that side of the main window, else ptStayOnTop.
    TContentsFormPlaceType DockSide() const;
    // Whether the panel hides itself when the mouse leaves it (kept for the user's layout).
    bool AutoHide() const noexcept { return m_autoHide; }
    void SetAutoHide(bool value) { m_autoHide = value; }

private:
    QPointer<TfrmContents> m_pane;
    QMainWindow* m_mainForm;
    bool m_autoHide = false;
};

class TfrmContents : public TfmConsoleAppBase,
                     public virtual ICommonEvents,
                     public virtual IContentsNotifier {
    Q_OBJECT
public:
    // Made hidden and not yet placed, with `mainForm` as owner; `history` is the window history
    // the catalog services list their windows in.
    TfrmContents(QMainWindow* mainForm, THistoryList* history);
    ~TfrmContents() override;

    const std::shared_ptr<TContentsServices>& Contents() const noexcept { return m_contents; }
    TProgramsProducer* Programs() const noexcept { return m_programs.get(); }
    TFavoritiesPageProducer* Favorites() const noexcept { return m_favorites.get(); }
    // Console action 51: a favourite of `node`, or of the active window when it is nullptr.
    void AddToFavorites(TCustomQzNode* node);

    // The pane's caption with the server description's name (or the offline text), copied to
    // the dock panel; an MDI child tells the console its caption changed.
    void SetServerCaption(const QString& name);

    // The dock panel's visibility when there is one, else the pane's.
    bool IsShown() const;
    // Shown beside the work area (docked or floating) with the focus last in it: the window the
    // user works in. A menu taking the focus for a moment changes nothing.
    bool HoldsFocus() const;
    // The first showing places the pane by PlaceType.
    void ShowOrHide(bool show);
    // Shown when "Открывать автоматически" is on, no window is listed and the pane is hidden.
    void ShowOnEmptyDesktop();
    // Hidden when "Закрывать автоматически" is on and the pane is shown.
    void AutoClose();
    // After a connection: the splitter follows the navigation bar; with pages the label goes,
    // without it says the server allows nothing.
    void AfterConnect();
    // Puts the pane where PlaceType says; nothing before the first showing.
    void Place();

    // The pane's bars (visibility and links) from the user's layout file, its own settings,
    // then the settings object; every option's action follows the settings.
    void LoadLayout();
    // The links of the bars that store a command that came after LoadLayout (ConsoleLayout.h).
    void LoadMissedBarLinks();
    // The bars' links, their visibility (for an MDI child), the last state of the catalog
    // services, the pane's own settings and the settings object, all to the user's layout file.
    void SaveLayout();

    // Given to every tree frame the pane shows: the left button with Alt drags a document node
    // to the console's bars.
    std::function<void(TCustomQzDocumentNode* node)> OnDragAppRun;

    // ICommonEvents
    void BeforeLoadSettings() override {}
    void AfterLoadSettings() override {}
    // The navigation bar's width becomes the settings' groups-bar width.
    void BeforeSaveSettings() override;
    void AfterSaveSettings() override {}
    // 1..8 tick the option's action (3 also shows or hides the groups bar), 9 places the pane,
    // 10 sets the navigation bar's width (never below its minimum).
    void NotifySettingsChanged(int kind, const Variant& value) override;

    // IContentsNotifier
    void GroupAdded(const std::shared_ptr<IContentsGroup>& group) override;
    void GroupRemoving(const std::shared_ptr<IContentsGroup>& group) override;
    void InitGroups() override {}
    void InitPages(const std::shared_ptr<IContentsGroup>&) override {}
    void PageActivated(const std::shared_ptr<IContentsPage>& page) override;
    void PageAdded(const std::shared_ptr<IContentsPage>& page) override;
    void HiddenPageAdded(const std::shared_ptr<IContentsPage>&) override {}
    void PageRemoving(const std::shared_ptr<IContentsPage>& page) override;

    // What tests and the main window look at.
    TNavBar* NavBar() const noexcept { return m_navBar; }
    QComboBox* PageSelector() const noexcept { return m_pageSelector; }
    // The label of an empty display area; nullptr once pages show.
    QLabel* EmptyLabel() const { return m_emptyLabel; }
    QWidget* DisplayPanel() const noexcept { return m_displayPanel; }
    QWidget* DisplayControl() const { return m_displayControl; }
    TContentsDocPanel* DocPanel() const { return m_docPanel; }
    TBarManager* Bars() const noexcept { return m_bars; }
    TBarPopupMenu* TreePopup() const noexcept { return m_treePopup; }
    TBarButton* PlacementButton(TContentsFormPlaceType type) const { return m_placeButtons.at(type); }
    // The pane's action of that component name; nullptr when none.
    QAction* Action(const QString& name) const;
    QMainWindow* MainForm() const noexcept { return m_mainForm; }

protected:
    QString GetDefSection() override { return ContentsSettingsSection; }
    void DoLoadSettings(const QString& section, TCustomIniFile& iniFile) override;
    void DoSaveSettings(const QString& section, TCustomIniFile& iniFile) override;
    void DoShow() override;
    void DoClose(TCloseAction& action) override;

private:
    void CreateActions();
    void CreateBars();
    void ExecuteCatalogAction(QObject* sender);
    void SetBoolOption(QObject* sender);
    void ApplyOption(int option, bool value);
    void ApplyGroupsBar(bool show);
    void UpdatePlacementButtons();
    void ShowEmptyLabel(bool emptyServer);
    void ConnectFromLabel();
    void PageSelected(int index);
    void FocusChanged(QWidget* now);

    void ChangeFormStyle(bool toMDIChild);
    void CreateDocPanel();
    void FreeDocPanel();
    void DockChanged();
    QRect FormBounds() const;
    bool IsMDIChild() const;
    void RememberBarVisibility();

    QMainWindow* m_mainForm;
    std::shared_ptr<TContentsServices> m_contents;
    std::unique_ptr<TProgramsProducer> m_programs;
    std::unique_ptr<TFavoritiesPageProducer> m_favorites;

    TActionList* m_actions = nullptr;
    std::vector<TCustomAction*> m_optionActions;
    TBarManager* m_bars = nullptr;
    QToolBar* m_toolBar = nullptr;
    TBarSubItem* m_placementMenu = nullptr;
    TBarSubItem* m_settingsMenu = nullptr;
    std::array<TBarButton*, 4> m_placeButtons{};
    TBarPopupMenu* m_treePopup = nullptr;
    QWidget* m_selectorBar = nullptr;
    QComboBox* m_pageSelector = nullptr;
    QSplitter* m_splitter = nullptr;
    TNavBar* m_navBar = nullptr;
    QWidget* m_displayPanel = nullptr;
    QPointer<QLabel> m_emptyLabel;
    QPointer<QWidget> m_displayControl;
    QPointer<TContentsDocPanel> m_docPanel;

    bool m_notYetPlaced = true;
    bool m_placing = false;
    bool m_handlingDockMove = false;
    bool m_loadingBounds = false;
    QRect m_boundsBeforeHiding;
    QRect m_loadedBounds{20, 20, 600, 400};
    bool m_autoHide = false;
    bool m_focusInside = false;
    std::vector<bool> m_barVisibility;
    QString m_baseCaptionText;
};
