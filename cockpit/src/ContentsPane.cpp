#include "ContentsPane.h"

#include "BarManager.h"
#include "ConsoleLayout.h"
#include "HistoryList.h"
#include "MenuButtons.h"
#include "NavBar.h"
#include "ProgramsPages.h"

#include <catalog/QzContentNodes.h>
#include <catalogui/ContentsClasses.h>
#include <catalogui/fraTreeViewPageUnit.h>
#include <corelib/ConsoleActions.h>
#include <corelib/IniFiles.h>
#include <coreui/ActnList.h>
#include <coreui/QzAction.h>
#include <coreui/QzImageList.h>
#include <coreui/WindowPlacement.h>
#include <modkit/FormHost.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr QKeyCombination NoKey{};

// The check actions of the pane: each shows and sets one switch of the settings object.
struct TOptionAction {
    const char* component;
    TContentsBooleanOption option;
    const char* caption;
    QKeyCombination shortCut;
};
constexpr std::array<TOptionAction, 7> cOptionActions = {{
    {"actAutoClose", cboAutoClose, "Закрывать автоматически", NoKey},
    {"actShowOnEmptyDesktop", cboShowOnEmptyDesktop, "Открывать автоматически", NoKey},
    // No key of its own: Alt+Right is the console's "next window".
    {"actShowGroupsBar", cboShowGroupsBar, "Показать панель приложений", NoKey},
    {"actShowDocumentHint", cboShowDocumentHint, "Показать подсказки", NoKey},
    {"actAutoExpand", cboAutoExpand, "Разворачивать автоматически", NoKey},
    {"actHotTrack", cboHotTrack, "Подсветка", NoKey},
    {"actRunOnClick", cboRunOnClick, "Открывать одним щелчком", NoKey},
}};

// The catalog actions of the pane, by code (cInternalContentsActions).
struct TCatalogAction {
    const char* component;
    const char* caption;
    QKeyCombination shortCut;
};
constexpr std::array<TCatalogAction, 16> cCatalogActions = {{
    {"Action_RunModule", "Выполнить", QKeyCombination(Qt::ControlModifier, Qt::Key_F9)},
    {"Action_ShowToolbar", "Показать панель инструментов", NoKey},
    {"Action_ShowAppHelp", "Справка", NoKey},
    {"Action_OrganizeTree", "Упорядочить...", NoKey},
    {"Action_FullExpand", "Развернуть все",
     QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus)},
    {"Action_FullCollapse", "Свернуть все",
     QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus)},
    {"Action_NodeExpand", "Развернуть", QKeyCombination(Qt::KeypadModifier, Qt::Key_Plus)},
    {"Action_NodeCollapse", "Свернуть", QKeyCombination(Qt::KeypadModifier, Qt::Key_Minus)},
    {"Action_NodeDelete", "Удалить", QKeyCombination(Qt::ControlModifier, Qt::Key_Delete)},
    {"Action_NodeRename", "Переименовать...", NoKey},
    {"Action_NodeProps", "Свойства...", QKeyCombination(Qt::AltModifier, Qt::Key_Return)},
    {"Action_AddFolder", "Новая папка...", NoKey},
    {"Action_AddRootFolder", "Новая корневая папка...", NoKey},
    {"Action_AddFile", "Добавить...", NoKey},
    {"actSetStartPage", "Назначить стартовой", NoKey},
    {"Action_AddToFavFromContent", "Добавить в Избранное...", NoKey},
}};

// The placement buttons, by place type.
constexpr std::array<std::pair<const char*, const char*>, 4> cPlaceButtons = {{
    {"Menu_StayOnTop", "Поверх всех окон"},
    {"Menu_MDIFormStyle", "В рабочей области"},
    {"Menu_LeftPanel", "Левая панель"},
    {"Menu_RightPanel", "Правая панель"},
}};
constexpr int PlaceButtonGroup = 1;

const QString StandardBarName = QStringLiteral("Стандарное меню");
const QStringList PaneCategories = {QStringLiteral("Меню"),       QStringLiteral("Содержание"),
                                    QStringLiteral("Размещение"), QStringLiteral("Панель приложений"),
                                    QStringLiteral("Опции"),      QStringLiteral("Скрытые")};

QIcon ImageOf(const QString& name) {
    QIcon icon;
    GetQzImagesIcon(name, icon);
    return icon;
}

QIcon IconOf(const QImage& image) {
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

QString WindowStateName(Qt::WindowStates state) {
    if (state & Qt::WindowMinimized) return QStringLiteral("wsMinimized");
    if (state & Qt::WindowMaximized) return QStringLiteral("wsMaximized");
    return QStringLiteral("wsNormal");
}

Qt::WindowStates WindowStateFromName(const QString& name, Qt::WindowStates current) {
    if (name.compare(u"wsNormal", Qt::CaseInsensitive) == 0) return Qt::WindowNoState;
    if (name.compare(u"wsMinimized", Qt::CaseInsensitive) == 0) return Qt::WindowMinimized;
    if (name.compare(u"wsMaximized", Qt::CaseInsensitive) == 0) return Qt::WindowMaximized;
    return current;
}

Qt::DockWidgetArea AreaOf(TContentsFormPlaceType type) {
    return type == ptRightSide ? Qt::RightDockWidgetArea : Qt::LeftDockWidgetArea;
}

} // namespace

// --- Dock panel ---

TContentsDocPanel::TContentsDocPanel(TfrmContents* pane, QMainWindow* mainForm)
    : QDockWidget(pane->windowTitle(), mainForm), m_pane(pane), m_mainForm(mainForm) {
    setObjectName(QStringLiteral("ContentsDocPanel"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
    setAttribute(Qt::WA_NoSystemBackground);
}

TContentsFormPlaceType TContentsDocPanel::DockSide() const {
    if (isFloating() || !m_mainForm) return ptStayOnTop;
    switch (m_mainForm->dockWidgetArea(const_cast<TContentsDocPanel*>(this))) {
    case Qt::LeftDockWidgetArea:
        return ptLeftSide;
    case Qt::RightDockWidgetArea:
        return ptRightSide;
    default:
        return ptStayOnTop;
    }
}

// --- Life ---

TfrmContents::TfrmContents(QMainWindow* mainForm, THistoryList* history)
    : TfmConsoleAppBase(mainForm), m_mainForm(mainForm) {
    setObjectName(QStringLiteral("frmContents"));
    setWindowTitle(ContentsPaneCaption);
    SetLoadSettingsAfterConstruction(false);
    PropsStorage().SetActive(false);
    hide();
    setWindowIcon(ImageOf(QStringLiteral("Qz_APPLIST")));
    CreateActions();
    CreateBars();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_selectorBar);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("Splitter"));
    m_splitter->setChildrenCollapsible(false);
    m_navBar = new TNavBar(m_splitter);
    m_displayPanel = new QWidget(m_splitter);
    m_displayPanel->setObjectName(QStringLiteral("pnlDisplayControl"));
    m_displayPanel->setAutoFillBackground(true);
    QPalette white = m_displayPanel->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_displayPanel->setPalette(white);
    auto* displayLayout = new QVBoxLayout(m_displayPanel);
    displayLayout->setContentsMargins(0, 0, 0, 0);
    m_splitter->setStretchFactor(1, 1);
    layout->addWidget(m_splitter, 1);
    connect(m_navBar, &TNavBar::LinkClicked, this, [this](const std::shared_ptr<IContentsPage>& page) {
        if (m_contents) m_contents->SetActivePage(page);
    });

    m_contents = TContentsServices::Create(
        history, m_bars, [this](QObject* sender) { ExecuteCatalogAction(sender); }, this, m_actions);
    m_programs = std::make_unique<TProgramsProducer>();
    m_favorites = std::make_unique<TFavoritiesPageProducer>();
    m_contents->AddHooker(IInterfacePtr(std::shared_ptr<void>(), static_cast<ICommonEvents*>(this)));
    ShowEmptyLabel(false);
    Constructed();
    m_contents->UpdateActionsState(nullptr);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FocusChanged(now); });
}

TfrmContents::~TfrmContents() {
    m_barVisibility.clear();
    if (m_contents) {
        m_contents->RemoveHooker(IInterfacePtr(std::shared_ptr<void>(), static_cast<ICommonEvents*>(this)));
        m_contents->Clear();
    }
    m_favorites.reset();
    m_programs.reset();
    if (ContentsInterface == m_contents) ContentsInterface.reset();
    m_contents.reset();
    // The panel would free the pane with itself: the pane leaves it first.
    const QPointer<TContentsDocPanel> panel = m_docPanel;
    setParent(nullptr);
    delete panel.data();
}

void TfrmContents::CreateActions() {
    m_actions = new TActionList(this);
    for (const TOptionAction& definition : cOptionActions) {
        auto* action = new TAction(this);
        action->setObjectName(QString::fromLatin1(definition.component));
        action->setText(QString::fromUtf8(definition.caption));
        action->setCheckable(true);
        action->SetCategory(QStringLiteral("Опции"));
        if (definition.shortCut != NoKey) action->setShortcut(QKeySequence(definition.shortCut));
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        action->setProperty("option", int(definition.option));
        action->SetActionList(m_actions);
        action->OnExecute = [this](QObject* sender) { SetBoolOption(sender); };
        addAction(action);
        m_optionActions.push_back(action);
    }
    Action(QStringLiteral("actShowOnEmptyDesktop"))->setChecked(true);
    Action(QStringLiteral("actShowGroupsBar"))->setChecked(true);
    for (size_t code = 0; code < cCatalogActions.size(); ++code) {
        const TCatalogAction& definition = cCatalogActions[code];
        auto* action = new TQzContentsAction(this);
        action->setObjectName(QString::fromLatin1(definition.component));
        action->setText(QString::fromUtf8(definition.caption));
        action->SetCategory(QStringLiteral("Содержание"));
        if (definition.shortCut != NoKey) action->setShortcut(QKeySequence(definition.shortCut));
        // The pane's keys work where its tree is: in a document window the same keys are the
        // document's (Ctrl+Del deletes a record there, a node here).
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        action->SetActionList(m_actions);
        action->SetContentsAction(int(code));
        action->OnExecute = [this](QObject* sender) { ExecuteCatalogAction(sender); };
        addAction(action);
    }
    auto* about = new TAction(this);
    about->setObjectName(QStringLiteral("Action_AppAbout"));
    about->setText(QStringLiteral("О приложении..."));
    about->SetActionList(m_actions);
    about->OnExecute = [this](QObject*) {
        if (m_contents) m_contents->ShowPageDescription();
    };
    addAction(about);
}

void TfrmContents::CreateBars() {
    m_bars = new TBarManager(this);
    m_bars->setObjectName(QStringLiteral("dxBarManager"));
    for (const QString& category : PaneCategories)
        m_bars->AddCategory(category);
    m_toolBar = new QToolBar(StandardBarName, this);
    m_toolBar->setObjectName(QStringLiteral("StandardBar"));
    TBar* bar = m_bars->AddBar(m_toolBar);
    bar->SetCaption(StandardBarName);

    m_placementMenu = new TBarSubItem(m_bars, this);
    m_placementMenu->SetName(QStringLiteral("SubMenu_Placement"));
    m_placementMenu->SetCaption(QStringLiteral("Размещение"));
    m_placementMenu->SetCategory(m_bars->CategoryIndex(QStringLiteral("Размещение")));
    for (size_t type = 0; type < cPlaceButtons.size(); ++type) {
        auto* button = new TBarButton(m_bars, this);
        button->SetName(QString::fromLatin1(cPlaceButtons[type].first));
        button->SetCaption(QString::fromUtf8(cPlaceButtons[type].second));
        button->SetCategory(m_bars->CategoryIndex(QStringLiteral("Размещение")));
        button->SetButtonStyle(bsChecked);
        button->SetGroupIndex(PlaceButtonGroup);
        button->SetTag(int(type));
        button->OnClick = [](TBarButton* sender) {
            TContentsFormSettings& settings = ContentsFormSettings();
            if (settings.GetPlaceType() != TContentsFormPlaceType(sender->Tag()))
                settings.SetPlaceType(TContentsFormPlaceType(sender->Tag()));
        };
        m_placementMenu->ItemLinks().Add(button);
        m_placeButtons[type] = button;
    }

    m_settingsMenu = new TBarSubItem(m_bars, this);
    m_settingsMenu->SetName(QStringLiteral("SubMenu_Settings"));
    m_settingsMenu->SetCaption(QStringLiteral("Опции"));
    m_settingsMenu->SetCategory(m_bars->CategoryIndex(QStringLiteral("Опции")));
    for (TCustomAction* action : m_optionActions) {
        auto* button = new TBarButton(m_bars, this);
        button->SetName(QStringLiteral("Menu_") + action->objectName());
        button->SetAction(action);
        m_settingsMenu->ItemLinks().Add(button);
    }
    auto* about = new TBarButton(m_bars, this);
    about->SetName(QStringLiteral("Menu_AppAbout"));
    about->SetAction(Action(QStringLiteral("Action_AppAbout")));
    m_settingsMenu->ItemLinks().Add(about)->SetBeginGroup(true);

    bar->ItemLinks().Add(m_placementMenu);
    bar->ItemLinks().Add(m_settingsMenu);
    m_treePopup = new TBarPopupMenu(this);
    m_treePopup->setObjectName(QStringLiteral("Popup_TreeView"));
    for (size_t code = 0; code < cCatalogActions.size(); ++code) {
        auto* button = new TBarButton(m_bars, this);
        button->SetName(QStringLiteral("Menu_") + QString::fromLatin1(cCatalogActions[code].component));
        button->SetCategory(m_bars->CategoryIndex(QStringLiteral("Содержание")));
        button->SetAction(Action(QString::fromLatin1(cCatalogActions[code].component)));
        m_treePopup->ItemLinks().Add(button);
        if (code == actRunModule || code == actFullExpand || code == actNodeDelete || code == actAddFolder)
            bar->ItemLinks().Add(button)->SetBeginGroup(code == actRunModule);
    }

    OpenMenusOnClick(m_toolBar);

    // The section chooser has a line of its own under the bar: however narrow the pane, it
    // never goes into the bar's overflow.
    m_selectorBar = new QWidget(this);
    m_selectorBar->setObjectName(QStringLiteral("PageSelectorBar"));
    auto* selectorLine = new QHBoxLayout(m_selectorBar);
    selectorLine->setContentsMargins(4, 2, 4, 2);
    auto* selectorLabel = new QLabel(QStringLiteral("Раздел:"), m_selectorBar);
    m_pageSelector = new QComboBox(m_selectorBar);
    m_pageSelector->setObjectName(QStringLiteral("Menu_PageSelector"));
    m_pageSelector->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_pageSelector->setMinimumContentsLength(8);
    m_pageSelector->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    selectorLabel->setBuddy(m_pageSelector);
    selectorLine->addWidget(selectorLabel);
    selectorLine->addWidget(m_pageSelector, 1);
    connect(m_pageSelector, &QComboBox::activated, this, &TfrmContents::PageSelected);
}

QAction* TfrmContents::Action(const QString& name) const {
    for (QAction* action : actions())
        if (action->objectName() == name) return action;
    return nullptr;
}

// --- Actions ---

void TfrmContents::ExecuteCatalogAction(QObject* sender) {
    auto* action = qobject_cast<TQzContentsAction*>(sender);
    if (!action || !m_contents) return;
    Variant params = Variant::Null();
    m_contents->ExecuteAction(TConsoleAction(action->ContentsAction()), params);
}

void TfrmContents::SetBoolOption(QObject* sender) {
    auto* action = qobject_cast<QAction*>(sender);
    if (!action) return;
    ContentsFormSettings().SetBooleanOption(action->property("option").toInt(), action->isChecked());
}

void TfrmContents::ApplyOption(int option, bool value) {
    for (TCustomAction* action : m_optionActions)
        if (action->property("option").toInt() == option) action->setChecked(value);
    if (option == cboShowGroupsBar) ApplyGroupsBar(value);
}

void TfrmContents::ApplyGroupsBar(bool show) {
    QAction* action = Action(QStringLiteral("actShowGroupsBar"));
    action->setChecked(show);
    action->setIcon(ImageOf(show ? QStringLiteral("Qz_HIDELEFTPANEL") : QStringLiteral("Qz_SHOWLEFTPANEL")));
    action->setText(show ? HideGroupsBarCaption : ShowGroupsBarCaption);
    const bool changed = m_navBar->isVisibleTo(this) != show;
    const int delta = m_navBar->width() + m_splitter->handleWidth();
    m_navBar->setVisible(show);
    if (!changed || m_notYetPlaced || (windowState() & Qt::WindowMaximized)) return;
    const int width = std::max(minimumWidth(), this->width() + (show ? delta : -delta));
    if (m_docPanel && !m_docPanel->isFloating() && m_mainForm)
        m_mainForm->resizeDocks({m_docPanel.data()}, {width}, Qt::Horizontal);
    else if (m_docPanel && m_docPanel->isFloating())
        m_docPanel->resize(m_docPanel->width() + (show ? delta : -delta), m_docPanel->height());
    else if (QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->resize(sub->width() + (show ? delta : -delta), sub->height());
    else
        resize(width, height());
}

void TfrmContents::BeforeSaveSettings() {
    if (m_navBar->isVisibleTo(this)) ContentsFormSettings().SetGroupsBarWidth(m_navBar->width());
}

void TfrmContents::NotifySettingsChanged(int kind, const Variant& value) {
    if (kind >= cboAutoClose && kind <= cboRunOnClick) {
        ApplyOption(kind, value.ToBool());
        return;
    }
    if (kind == 9) {
        if (!m_handlingDockMove) Place();
        return;
    }
    if (kind == 10) {
        QList<int> sizes = m_splitter->sizes();
        const int width = std::max(value.ToInt(), int(TNavBar::MinimumWidth));
        const int total = sizes.value(0) + sizes.value(1);
        m_splitter->setSizes({width, std::max(total - width, 0)});
        m_navBar->resize(width, m_navBar->height());
    }
}

void TfrmContents::UpdatePlacementButtons() {
    const TContentsFormPlaceType type = ContentsFormSettings().GetPlaceType();
    for (size_t i = 0; i < m_placeButtons.size(); ++i)
        m_placeButtons[i]->SetDown(int(i) == int(type));
}

// --- Caption and empty label ---

void TfrmContents::SetServerCaption(const QString& name) {
    const bool changed = MakeCaption(name);
    if (m_docPanel) m_docPanel->setWindowTitle(windowTitle());
    if (QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->setWindowTitle(windowTitle());
    if (changed && IsMDIChild())
        if (const std::shared_ptr<IConsoleIntf> console = ConsoleInterface)
            console->UpdateWindowCaption(this);
}

namespace {

// The label of an empty display area; a double click on it asks for a connection.
class TEmptyLabel : public QLabel {
public:
    TEmptyLabel(QWidget* parent, std::function<void()> onDoubleClick)
        : QLabel(parent), m_onDoubleClick(std::move(onDoubleClick)) {}

protected:
    void mouseDoubleClickEvent(QMouseEvent*) override { m_onDoubleClick(); }

private:
    std::function<void()> m_onDoubleClick;
};

} // namespace

void TfrmContents::ShowEmptyLabel(bool emptyServer) {
    if (!m_emptyLabel) {
        m_emptyLabel = new TEmptyLabel(m_displayPanel, [this] {
            QMetaObject::invokeMethod(this, &TfrmContents::ConnectFromLabel, Qt::QueuedConnection);
        });
        m_emptyLabel->setObjectName(QStringLiteral("EmptyLabel"));
        m_emptyLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_emptyLabel->setWordWrap(true);
        m_displayPanel->layout()->addWidget(m_emptyLabel);
    }
    const QString breaks(4, u'\n');
    m_emptyLabel->setText(emptyServer ? QString(breaks + EmptyServerText)
                                      : QString(breaks + NotConnectedText + u'\n' + ConnectHintText));
    m_emptyLabel->show();
}

void TfrmContents::ConnectFromLabel() {
    const std::shared_ptr<IConsoleIntf> console = ConsoleInterface;
    if (!console) return;
    Variant params = Variant::Null();
    console->ExecuteAction(actConnect, params);
}

void TfrmContents::AfterConnect() {
    m_splitter->handle(1)->setVisible(m_navBar->isVisibleTo(this));
    if (m_navBar->ItemCount() > 0) {
        delete m_emptyLabel.data();
        return;
    }
    ShowEmptyLabel(true);
}

// --- Groups and pages ---

void TfrmContents::GroupAdded(const std::shared_ptr<IContentsGroup>& group) {
    if (!group || !m_contents) return;
    const QImage large = group->GetLargeImage();
    const QImage small = group->GetSmallImage();
    m_navBar->AddGroup(group.get(), m_contents->IndexOfGroup(group), group->GetCaption(),
                       IconOf(large.isNull() ? small : large));
}

void TfrmContents::GroupRemoving(const std::shared_ptr<IContentsGroup>& group) {
    m_navBar->RemoveGroup(group.get());
}

void TfrmContents::PageAdded(const std::shared_ptr<IContentsPage>& page) {
    if (!page) return;
    m_navBar->AddItem(page, page->GetParentGroup().get(), page->GetCaption(), IconOf(page->GetSmallImage()));
    m_pageSelector->addItem(IconOf(page->GetSmallImage()), page->GetCaption(),
                            QVariant::fromValue(static_cast<void*>(page.get())));
}

void TfrmContents::PageRemoving(const std::shared_ptr<IContentsPage>& page) {
    m_navBar->RemoveItem(page.get());
    const int index = m_pageSelector->findData(QVariant::fromValue(static_cast<void*>(page.get())));
    if (index >= 0) m_pageSelector->removeItem(index);
    if (page && m_displayControl && page->GetDisplayControl() == m_displayControl) {
        m_displayControl->hide();
        m_displayControl = nullptr;
    }
}

void TfrmContents::PageActivated(const std::shared_ptr<IContentsPage>& page) {
    QWidget* control = page ? page->GetDisplayControl() : nullptr;
    if (!m_bars->Customizing()) {
        const int index = m_pageSelector->findData(QVariant::fromValue(static_cast<void*>(page.get())));
        m_pageSelector->setCurrentIndex(index);
        if (QTreeWidgetItem* item = m_navBar->ItemOf(page.get())) m_navBar->setCurrentItem(item);
    }
    if (control == m_displayControl) return;
    m_displayPanel->setUpdatesEnabled(false);
    const auto unlock = qScopeGuard([this] { m_displayPanel->setUpdatesEnabled(true); });
    if (m_displayControl) m_displayControl->hide();
    m_displayControl = control;
    if (!control) return;
    if (m_emptyLabel) m_emptyLabel->hide();
    if (control->parentWidget() != m_displayPanel) {
        control->setParent(m_displayPanel);
        m_displayPanel->layout()->addWidget(control);
    }
    control->show();
    if (auto* frame = qobject_cast<TfraTreeViewPage*>(control)) {
        frame->SetBarPopupMenu(m_treePopup->Menu());
        frame->OnDragAppRun = OnDragAppRun;
    }
}

void TfrmContents::AddToFavorites(TCustomQzNode* node) {
    if (!m_favorites) return;
    if (auto* document = dynamic_cast<TCustomQzDocumentNode*>(node))
        m_favorites->AddNode(document);
    else
        m_favorites->AddActiveWindow();
}

void TfrmContents::PageSelected(int index) {
    if (!m_contents || index < 0) return;
    TBarUpdateLock lock(m_bars);
    m_contents->SetActivePageIndex(index);
}

// --- Placement ---

bool TfrmContents::IsMDIChild() const {
    return FormHost().GetFormStyle(const_cast<TfrmContents*>(this)) == fsMDIChild;
}

bool TfrmContents::IsShown() const {
    if (m_docPanel) return m_docPanel->isVisible();
    if (QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        return sub->isVisible() && isVisible();
    return isVisible();
}

bool TfrmContents::HoldsFocus() const {
    return m_focusInside && m_docPanel && m_docPanel->isVisible();
}

void TfrmContents::FocusChanged(QWidget* now) {
    // The menus take the focus while the user picks a command: the window he works in stays.
    if (!now || qobject_cast<QMenuBar*>(now) || qobject_cast<QMenu*>(now)) return;
    const bool inside = isAncestorOf(now);
    if (inside == m_focusInside) return;
    m_focusInside = inside;
    // Beside the work area the focus decides whose commands work; in it, the active window does.
    if (!m_docPanel) return;
    if (const std::shared_ptr<IConsoleIntf> console = ConsoleInterface) console->UpdateActionsState(nullptr);
    if (m_contents) m_contents->UpdateActionsState(nullptr);
}

QRect TfrmContents::FormBounds() const {
    if (QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) return sub->geometry();
    return geometry();
}

void TfrmContents::Place() {
    if (m_notYetPlaced || m_placing) return;
    m_placing = true;
    const auto done = qScopeGuard([this] { m_placing = false; });
    const bool wasShown = IsShown();
    const QSize client = size();
    const TContentsFormPlaceType type = ContentsFormSettings().GetPlaceType();
    if (type == ptMDIStyle) {
        if (!IsMDIChild()) ChangeFormStyle(true);
    } else {
        if (IsMDIChild() || !m_docPanel) ChangeFormStyle(false);
        CreateDocPanel();
        if (type == ptStayOnTop && m_docPanel->isFloating()) m_docPanel->resize(client);
    }
    if (type == ptStayOnTop) {
        if (m_mainForm && m_mainForm->dockWidgetArea(m_docPanel) == Qt::NoDockWidgetArea)
            m_mainForm->addDockWidget(Qt::LeftDockWidgetArea, m_docPanel);
        m_docPanel->setFloating(true);
        m_docPanel->resize(client);
    } else if (type == ptLeftSide || type == ptRightSide) {
        m_docPanel->setFloating(false);
        if (m_mainForm) {
            m_mainForm->addDockWidget(AreaOf(type), m_docPanel);
            m_mainForm->resizeDocks({m_docPanel.data()}, {client.width()}, Qt::Horizontal);
        }
    }
    UpdatePlacementButtons();
    if (IsShown() != wasShown) ShowOrHide(wasShown);
}

void TfrmContents::ChangeFormStyle(bool toMDIChild) {
    TBusyBracket busy(ConsoleInterface);
    if (!toMDIChild) {
        setWindowState(Qt::WindowNoState);
        hide();
    }
    FreeDocPanel();
    if (toMDIChild) {
        setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                       Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
        FormHost().SetFormStyle(this, fsMDIChild);
        if (QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
            sub->setObjectName(QStringLiteral("ContentsSubWindow"));
            sub->setWindowFlags(Qt::SubWindow | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                                Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
        }
    } else {
        FormHost().SetFormStyle(this, fsNormal);
        setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                       Qt::WindowTitleHint);
        setWindowState(Qt::WindowNoState);
    }
}

void TfrmContents::FreeDocPanel() {
    if (!m_docPanel) return;
    TContentsDocPanel* panel = m_docPanel;
    m_docPanel = nullptr;
    panel->hide();
    panel->setWidget(nullptr);
    setParent(m_mainForm, Qt::Window);
    hide();
    delete panel;
}

void TfrmContents::CreateDocPanel() {
    if (m_docPanel) return;
    auto* panel = new TContentsDocPanel(this, m_mainForm);
    panel->hide();
    panel->setWindowTitle(windowTitle());
    panel->SetAutoHide(m_autoHide);
    if (m_mainForm) m_mainForm->addDockWidget(Qt::LeftDockWidgetArea, panel);
    panel->hide();
    hide();
    setWindowFlags(Qt::Widget);
    panel->setWidget(this);
    setVisible(true);
    connect(panel, &QDockWidget::dockLocationChanged, this, [this] { DockChanged(); });
    connect(panel, &QDockWidget::topLevelChanged, this, [this] { DockChanged(); });
    // Floating, the pane stays inside the screen whatever place its settings kept.
    WatchWindowPlacement(panel, false);
    m_docPanel = panel;
}

void TfrmContents::DockChanged() {
    if (m_placing || !m_docPanel) return;
    TContentsFormSettings& settings = ContentsFormSettings();
    const TContentsFormPlaceType side = m_docPanel->DockSide();
    if (side == settings.GetPlaceType()) return;
    m_handlingDockMove = true;
    const auto done = qScopeGuard([this] { m_handlingDockMove = false; });
    settings.SetPlaceType(side);
    UpdatePlacementButtons();
}

void TfrmContents::ShowOrHide(bool show) {
    if (show && m_notYetPlaced) {
        m_notYetPlaced = false;
        Place();
        if (m_docPanel && m_docPanel->isFloating()) m_docPanel->setGeometry(m_loadedBounds);
        if (QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            sub->setGeometry(m_loadedBounds);
    }
    if (m_docPanel) {
        m_docPanel->setVisible(show);
        if (show) {
            m_docPanel->raise();
            m_docPanel->activateWindow();
        }
        return;
    }
    QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!show) {
        m_boundsBeforeHiding = FormBounds();
        if (sub) {
            setVisible(false);
            sub->hide();
        } else {
            hide();
        }
        return;
    }
    if (ContentsFormSettings().GetPlaceType() == ptMDIStyle && !sub) {
        ChangeFormStyle(true);
        sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    }
    if (sub && m_boundsBeforeHiding.isValid()) sub->setGeometry(m_boundsBeforeHiding);
    FormHost().ShowForm(this);
}

void TfrmContents::ShowOnEmptyDesktop() {
    if (!ContentsFormSettings().GetBooleanOption(cboShowOnEmptyDesktop) || IsShown()) return;
    const std::shared_ptr<IConsoleModules> modules = ConsoleModulesInterface;
    if (modules && modules->GetCount() > 0) return;
    ShowOrHide(true);
}

void TfrmContents::AutoClose() {
    if (ContentsFormSettings().GetBooleanOption(cboAutoClose) && IsShown()) ShowOrHide(false);
}

void TfrmContents::DoShow() {
    TfmConsoleAppBase::DoShow();
    if (m_contents) m_contents->UpdateActionsState(nullptr);
}

void TfrmContents::DoClose(TCloseAction& action) {
    RememberBarVisibility();
    TfmConsoleAppBase::DoClose(action);
}

// --- Settings ---

void TfrmContents::RememberBarVisibility() {
    m_barVisibility.clear();
    for (int i = 0; i < m_bars->BarCount(); ++i)
        m_barVisibility.push_back(m_bars->Bars(i)->Visible());
}

namespace {

QString BarSection(const QWidget* form, const TBarManager* bars, int index) {
    return QStringLiteral("%1.%2.Bar%3").arg(form->objectName(), bars->objectName()).arg(index);
}

} // namespace

void TfrmContents::LoadMissedBarLinks() {
    TMemIniFile iniFile(GetIniFileNamePath());
    for (int i = 0; i < m_bars->BarCount(); ++i)
        ::LoadMissedBarLinks(iniFile, BarSection(this, m_bars, i), *m_bars->Bars(i));
}

void TfrmContents::LoadLayout() {
    {
        TMemIniFile iniFile(GetIniFileNamePath());
        for (int i = 0; i < m_bars->BarCount(); ++i) {
            TBar* bar = m_bars->Bars(i);
            const QString section = BarSection(this, m_bars, i);
            bar->SetVisible(iniFile.ReadBool(section, QStringLiteral("Visible"), bar->Visible()));
            LoadBarLinks(iniFile, section, *bar);
        }
    }
    RememberBarVisibility();
    LoadSettings();
    TContentsFormSettings& settings = ContentsFormSettings();
    settings.SetFileName(GetIniFileNamePath());
    settings.Load();
    for (int option = cboAutoClose; option <= cboRunOnClick; ++option)
        ApplyOption(option, settings.GetBooleanOption(option));
    NotifySettingsChanged(10, Variant(settings.GetGroupsBarWidth()));
    UpdatePlacementButtons();
}

void TfrmContents::SaveLayout() {
    const QString fileName = GetIniFileNamePath();
    {
        TMemIniFile iniFile(fileName);
        for (int i = 0; i < m_bars->BarCount(); ++i)
            SaveBarLinks(iniFile, BarSection(this, m_bars, i), *m_bars->Bars(i));
        if (ContentsFormSettings().GetPlaceType() == ptMDIStyle)
            for (int i = 0; i < static_cast<int>(m_barVisibility.size()); ++i)
                iniFile.WriteBool(BarSection(this, m_bars, i), QStringLiteral("Visible"),
                                  m_barVisibility[size_t(i)]);
        QDir().mkpath(QFileInfo(fileName).absolutePath());
        iniFile.UpdateFile();
    }
    if (m_contents) m_contents->SaveLastState();
    SaveSettings();
    TContentsFormSettings& settings = ContentsFormSettings();
    settings.SetFileName(fileName);
    settings.Save();
}

void TfrmContents::DoLoadSettings(const QString& section, TCustomIniFile& iniFile) {
    m_loadingBounds = true;
    const auto done = qScopeGuard([this] { m_loadingBounds = false; });
    const QRect bounds(iniFile.ReadInteger(section, QStringLiteral("Left"), 20),
                       iniFile.ReadInteger(section, QStringLiteral("Top"), 20),
                       iniFile.ReadInteger(section, QStringLiteral("Width"), 600),
                       iniFile.ReadInteger(section, QStringLiteral("Height"), 400));
    m_loadedBounds = bounds;
    setGeometry(bounds);
    setWindowState(WindowStateFromName(
        iniFile.ReadString(section, QStringLiteral("WindowState"), WindowStateName(windowState())),
        windowState()));
    m_autoHide = iniFile.ReadBool(section, QStringLiteral("AutoHide"), false);
    if (m_docPanel) m_docPanel->SetAutoHide(m_autoHide);
}

void TfrmContents::DoSaveSettings(const QString& section, TCustomIniFile& iniFile) {
    QRect bounds = FormBounds();
    if (m_docPanel && m_docPanel->isFloating()) bounds.moveTopLeft(m_docPanel->geometry().topLeft());
    if (m_docPanel && !m_docPanel->isFloating()) bounds.setSize(m_docPanel->size());
    iniFile.WriteInteger(section, QStringLiteral("Left"), bounds.left());
    iniFile.WriteInteger(section, QStringLiteral("Top"), bounds.top());
    iniFile.WriteInteger(section, QStringLiteral("Width"), bounds.width());
    iniFile.WriteInteger(section, QStringLiteral("Height"), bounds.height());
    const auto* sub = qobject_cast<const QMdiSubWindow*>(parentWidget());
    iniFile.WriteString(section, QStringLiteral("WindowState"),
                        WindowStateName(sub ? sub->windowState() : windowState()));
    iniFile.WriteBool(section, QStringLiteral("AutoHide"), m_docPanel && m_docPanel->AutoHide());
}
