/*
 * Builds the console's own settings pages and carries their values between the controls and where
 * they are kept: the console ini, the catalog-pane options, the action shortcuts and the client
 * settings. The provider at the end makes the form on first request and passes initialise, apply
 * and finalise on to Fill, Apply and Finalize. Control signals end in DoSettingsChanged, which
 * m_filling mutes while Fill sets the controls. The home page is held as a node of m_allPages, a
 * catalog the form builds and owns for itself, and is stored as a pair of GUIDs.
 */
#include "AppListSetup.h"

#include <catalog/QzContentNodes.h>
#include <catalog/QzContentsRoot.h>
#include <catalogui/ContentsFormSettings.h>
#include <catalogui/QzVirtualTree.h>
#include <clientkit/ClientIni.h>
#include <clientkit/QzScheme.h>
#include <clientkit/fmActionShortcuts.h>
#include <corelib/BitmapResources.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/ContentsIntf.h>
#include <corelib/IniFiles.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzPgHolder.h>
#include <coreui/WindowPlacement.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The box is made without a parent. Adding it to a layout that is already installed on a page
// makes that page its parent, so the page frees it.
QCheckBox* AddCheck(QVBoxLayout* layout, const char* name, const QString& caption) {
    auto* check = new QCheckBox(caption);
    check->setObjectName(QString::fromLatin1(name));
    layout->addWidget(check);
    return check;
}

// One caption serves both the page and the title of its header, so the two cannot drift apart; the
// subtitle is the header's alone.
TQzSetupPage* AddPage(TQzPageHolder* holder, const char* name, const QString& caption,
                      const QString& subtitle) {
    auto* page = new TQzSetupPage;
    page->setObjectName(QString::fromLatin1(name));
    page->SetPageHolder(holder);
    page->SetCaption(caption);
    page->Header().Title().SetText(caption);
    page->Header().Subtitle().SetText(subtitle);
    return page;
}

// Keeps the main window from repainting while every form takes the new look.
class UpdatesLock {
public:
    // The earlier state is not kept: the destructor turns updates on whatever they were before, so
    // two locks on one window do not nest.
    explicit UpdatesLock(QWidget* window) : m_window(window) {
        if (m_window) m_window->setUpdatesEnabled(false);
    }
    ~UpdatesLock() {
        if (m_window) m_window->setUpdatesEnabled(true);
    }
    UpdatesLock(const UpdatesLock&) = delete;
    UpdatesLock& operator=(const UpdatesLock&) = delete;

private:
    // Events are processed while the lock is held, so the window may be gone when the scope ends.
    // The guarded pointer then reads null and the destructor does nothing.
    QPointer<QWidget> m_window;
};

// Every open form: the windows and the documents of the MDI desktops.
QList<QWidget*> OpenForms() {
    // A document in an MDI area is a child widget, which topLevelWidgets does not report, so each
    // top-level window is also searched for sub-windows. The result is a snapshot taken at the
    // time of the call.
    QList<QWidget*> forms;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        forms << window;
        for (QMdiSubWindow* child : window->findChildren<QMdiSubWindow*>())
            if (child->widget()) forms << child->widget();
    }
    return forms;
}

// A module form's own scheme is its component "__QzScheme" too.
TQzScheme* SchemeOf(QWidget* form) {
    // The search stays with direct children: a recursive one on the main window could go down into
    // a document and return that document's scheme. A form without a scheme gives nullptr, which
    // ApplyTheme skips.
    return form->findChild<TQzScheme*>(SCHEME_COMPONENT_NAME, Qt::FindDirectChildrenOnly);
}

} // namespace

// --- The pages ---

TfrmAppListSetup::TfrmAppListSetup(TAppListSetupItem& item, QWidget* mainForm, TActionList* actions,
                                   const QStringList& placeCaptions)
    : m_item(item), m_mainForm(mainForm), m_actions(actions), m_pageHolder(new TQzPageHolder(this)) {
    setObjectName(QStringLiteral("frmAppListSetup"));
    auto* headerImages = new TCustomImageList(this, 32, 32);
    // This is the list's one picture, hence the image index 0 given to the header below.
    headerImages->Add(FindBitmapResource(QStringLiteral("Qz_SETTINGS")));
    m_pageHolder->SetHeaderImages(headerImages);
    // The pages are made in the order GetPageLargeImage counts them: the common page is 0, the
    // contents page 1 (Qz_APPLIST) and the keyboard page 2 (Qz_SHORTCUTS). Moving a page means
    // changing those indexes too.
    BuildCommonPage();
    BuildContentsPage(placeCaptions);
    pgCustomizeKeyboard = AddPage(m_pageHolder, "pgCustomizeKeyboard", QStringLiteral("Клавиатура"),
                                  QStringLiteral("Настройка сочетаний клавиш"));
    PgClientCommon->Header().SetImageIndex(0);
    m_pageHolder->Loaded();

    TCustomQzContents* catalog = nullptr;
    if (const auto contents = ContentsInterface) contents->BuildContents(catalog);
    // The form takes ownership of the catalog handed back. An empty one stands in when there is no
    // catalog service or it built nothing, so the walks below and in FindHomeNode need no null
    // check.
    m_allPages.reset(catalog ? catalog : new TQzContents);
    // The folders are gathered first and deleted afterwards, because GetNext steps on from the
    // current node and could not do so from a deleted one.
    std::vector<TCustomQzNode*> hidden;
    for (TCustomQzNode* node = m_allPages->GetFirst(); node; node = m_allPages->GetNext(node))
        if (auto* folder = dynamic_cast<TQzFolderNode*>(node);
            folder && folder->ID() == RequiredNodesFolderID)
            hidden.push_back(folder);
    for (TCustomQzNode* node : hidden)
        m_allPages->DeleteNode(node);
}

TfrmAppListSetup::~TfrmAppListSetup() = default;

void TfrmAppListSetup::BuildCommonPage() {
    PgClientCommon = AddPage(m_pageHolder, "PgClientCommon", QStringLiteral("Общие"),
                             QStringLiteral("Настройка общих параметров Консоли"));
    auto* layout = new QVBoxLayout(PgClientCommon);
    chbAutoOpenStartPage = AddCheck(layout, "chbAutoOpenStartPage",
                                    QStringLiteral("Запуск стартовой страницы после подключения"));
    auto* fields = new QFormLayout;
    cmbAutoConnects = new QComboBox;
    cmbAutoConnects->setObjectName(QStringLiteral("cmbAutoConnects"));
    fields->addRow(QStringLiteral("Подключение:"), cmbAutoConnects);
    edTheme = new QComboBox;
    edTheme->setObjectName(QStringLiteral("edTheme"));
    fields->addRow(QStringLiteral("Тема оформления:"), edTheme);
    auto* home = new QHBoxLayout;
    edHomePage = new QLineEdit;
    edHomePage->setObjectName(QStringLiteral("edHomePage"));
    // Read-only because the text is just a display: Apply stores m_homeNode, so typed text would
    // have no effect.
    edHomePage->setReadOnly(true);
    btnChooseHomePage = new QToolButton;
    btnChooseHomePage->setText(QStringLiteral("..."));
    btnClearHomePage = new QToolButton;
    btnClearHomePage->setText(QStringLiteral("X"));
    home->addWidget(edHomePage, 1);
    home->addWidget(btnChooseHomePage);
    home->addWidget(btnClearHomePage);
    fields->addRow(QStringLiteral("Стартовая страница:"), home);
    layout->addLayout(fields);
    layout->addStretch();

    connect(chbAutoOpenStartPage, &QCheckBox::toggled, this, &TfrmAppListSetup::DoSettingsChanged);
    connect(cmbAutoConnects, &QComboBox::currentIndexChanged, this, &TfrmAppListSetup::DoSettingsChanged);
    // The signal also comes while Fill clears and refills the list, so m_themeFile changes then
    // too; Fill therefore sets it again after the items are in.
    connect(edTheme, &QComboBox::currentIndexChanged, this, [this] {
        m_themeFile = edTheme->currentText();
        DoSettingsChanged();
    });
    connect(btnChooseHomePage, &QToolButton::clicked, this, &TfrmAppListSetup::ChooseHomeNode);
    // Clearing takes the same route as choosing, so the text, the stored node and the change
    // report stay in step.
    connect(btnClearHomePage, &QToolButton::clicked, this, [this] { SetHomeNode(nullptr); });
}

void TfrmAppListSetup::BuildContentsPage(const QStringList& placeCaptions) {
    pgContentsWnd = AddPage(m_pageHolder, "pgContentsWnd", QStringLiteral("Содержание"),
                            QStringLiteral("Настройка окна содержания"));
    auto* layout = new QVBoxLayout(pgContentsWnd);
    layout->addWidget(new QLabel(QStringLiteral("Размещение окна:")));
    lsbPlaceType = new QListWidget;
    lsbPlaceType->setObjectName(QStringLiteral("lsbPlaceType"));
    // The row number is the stored value: Fill selects the row by the numeric place type and
    // Finalize casts the row back, so the captions must keep the enum's order.
    lsbPlaceType->addItems(placeCaptions);
    // The list is capped at five times the height of row 0, which is why the captions have to be
    // in before this line.
    lsbPlaceType->setMaximumHeight(lsbPlaceType->sizeHintForRow(0) * 5);
    layout->addWidget(lsbPlaceType);
    chbShowOnEmptyDesktop =
        AddCheck(layout, "chbShowOnEmptyDesktop", QStringLiteral("Показать, если рабочий стол пустой"));
    chbAutoClose = AddCheck(layout, "chbAutoClose", QStringLiteral("Закрывать после запуска модуля"));
    chbShowGroupsBar = AddCheck(layout, "chbShowGroupsBar", QStringLiteral("Показать панель приложений"));
    chbHotTrack = AddCheck(layout, "chbHotTrack", QStringLiteral("Подсвечивать пункты в дереве содержания"));
    chbRunOnClick = AddCheck(layout, "chbRunOnClick", QStringLiteral("Запуск модулей одним щелчком"));
    chbAutoExpand =
        AddCheck(layout, "chbAutoExpand", QStringLiteral("Автоматически разворачивать дерево содержания"));
    chbShowDocumentHint =
        AddCheck(layout, "chbShowDocumentHint", QStringLiteral("Показывать подсказки модулей"));
    btnShowToolBar = new QPushButton(QStringLiteral("Показать панель инструментов"));
    btnShowToolBar->setObjectName(QStringLiteral("btnShowToolBar"));
    layout->addWidget(btnShowToolBar, 0, Qt::AlignLeft);
    layout->addStretch();

    connect(lsbPlaceType, &QListWidget::currentRowChanged, this, &TfrmAppListSetup::DoSettingsChanged);
    for (QCheckBox* check : {chbShowOnEmptyDesktop, chbAutoClose, chbShowGroupsBar, chbHotTrack,
                             chbRunOnClick, chbAutoExpand, chbShowDocumentHint})
        connect(check, &QCheckBox::toggled, this, &TfrmAppListSetup::DoSettingsChanged);
    // The button acts on the live pane at once. It alters no setting, so it reports no change and
    // needs no Apply.
    connect(btnShowToolBar, &QPushButton::clicked, this, [] {
        if (const auto contents = ContentsInterface) {
            Variant params = Variant::Null();
            contents->ExecuteAction(ShowToolbarContentsAction, params);
        }
    });
}

// Setting a control from code emits the same signals as the user does; without this check opening
// the pages would already count as an edit.
void TfrmAppListSetup::DoSettingsChanged() {
    if (!m_filling) m_item.Changed();
}

// Both identifiers must parse, and the null GUID that Apply writes for no home page counts as
// none, so in those cases the tree is not walked at all.
TCustomQzContentNode* TfrmAppListSetup::FindHomeNode(const QString& contentsID, const QString& nodeID) const {
    TGUID rootID;
    TGUID id;
    if (!TryStringToGUID(contentsID, rootID) || !TryStringToGUID(nodeID, id) || id == GUID_NULL)
        return nullptr;
    for (TCustomQzNode* node = m_allPages->GetFirst(); node; node = m_allPages->GetNext(node)) {
        auto* content = dynamic_cast<TCustomQzContentNode*>(node);
        if (!content || content->ID() != id) continue;
        // A node with the right ID under another root does not end the search; the walk goes on
        // until both the node and its root match.
        const TQzContentsRootNode* root = content->GetContentsRootNode();
        if (root && root->ID() == rootID) return content;
    }
    return nullptr;
}

// Needs the pages built by the constructor and may be called again: the lists are cleared before
// they are refilled, and the queued editor creation returns early when the editor exists.
void TfrmAppListSetup::Fill() {
    m_filling = true;
    const TContentsFormSettings& settings = ContentsFormSettings();
    cmbAutoConnects->clear();
    cmbAutoConnects->addItem(NoneItemText);
    QStringList servers;
    TMemIniFile(DeskClientSettings().GetCommonFullPath(int(TDeskValue::AppServersIniFile)))
        .ReadSections(servers);
    cmbAutoConnects->addItems(servers);
    const QString autoConnect = TDeskClientIni().AutoConnect();
    // Index 0 is the none item, so just a result above 0 is a server. With servers A and B, a
    // stored B gives index 2; an unlisted name gives -1 and falls back to 0, which Apply would
    // then store as no server.
    const int listed = autoConnect.isEmpty() ? -1 : cmbAutoConnects->findText(autoConnect);
    cmbAutoConnects->setCurrentIndex(listed > 0 ? listed : 0);

    chbAutoOpenStartPage->setChecked(settings.GetBooleanOption(cboAutoOpenStartPage));
    chbShowOnEmptyDesktop->setChecked(settings.GetBooleanOption(cboShowOnEmptyDesktop));
    chbAutoClose->setChecked(settings.GetBooleanOption(cboAutoClose));
    chbShowGroupsBar->setChecked(settings.GetBooleanOption(cboShowGroupsBar));
    chbShowDocumentHint->setChecked(settings.GetBooleanOption(cboShowDocumentHint));
    chbAutoExpand->setChecked(settings.GetBooleanOption(cboAutoExpand));
    chbHotTrack->setChecked(settings.GetBooleanOption(cboHotTrack));
    chbRunOnClick->setChecked(settings.GetBooleanOption(cboRunOnClick));
    lsbPlaceType->setCurrentRow(int(settings.GetPlaceType()));
    // A stored home page that is not in the catalog of all pages shows as none. SetHomeNode
    // reports a change, which m_filling holds back here.
    SetHomeNode(FindHomeNode(settings.GetStringOption(csoStartPage), settings.GetStringOption(csoStartItem)));

    edTheme->clear();
    const QDir schemes(DeskClientSettings().GetCommonFullPath(int(TDeskValue::SchemesDir)));
    edTheme->addItems(
        schemes.entryList({QLatin1Char('*') + SchemeFileExt}, QDir::Files, QDir::Name | QDir::IgnoreCase));
    // Read after addItems, whose first item became current and overwrote m_themeFile. With a.qzf
    // and b.qzf listed and B.QZF stored, the match ignores case, index 1 is selected and the
    // handler leaves b.qzf in the field.
    m_themeFile = DeskClientSettings().Value(TDeskValue::SchemeFile);
    edTheme->setCurrentIndex(edTheme->findText(m_themeFile, Qt::MatchFixedString));
    m_filling = false;
    // The editor goes on its page once the dialog runs.
    QMetaObject::invokeMethod(this, &TfrmAppListSetup::CreateShortcutsEditor, Qt::QueuedConnection);
}

void TfrmAppListSetup::CreateShortcutsEditor() {
    // Each Fill queues a call, so a second one must find the editor and leave it alone.
    if (m_shortcuts || !pgCustomizeKeyboard) return;
    m_shortcuts = new TfrmActionShortcuts;
    m_shortcuts->Embed(pgCustomizeKeyboard);
    m_shortcuts->SetActionList(m_actions);
    m_shortcuts->MakeTreeView();
    // Hooked up last, after the tree is made, so that building the editor cannot be taken for an
    // edit by the user.
    m_shortcuts->OnShortCutChanged = [this](QObject*) { DoSettingsChanged(); };
}

// The node is borrowed from m_allPages and must belong to it; nullptr means no home page.
void TfrmAppListSetup::SetHomeNode(TCustomQzContentNode* node) {
    m_homeNode = node;
    edHomePage->setText(node ? node->GetText() : NoneItemText);
    DoSettingsChanged();
}

void TfrmAppListSetup::ChooseHomeNode() {
    QDialog dialog(this);
    dialog.setWindowTitle(ChooseModuleCaption);
    auto* tree = new TQzVirtualTree(&dialog);
    tree->setObjectName(QStringLiteral("VT"));
    tree->SetSourceTree(m_allPages.get());
    tree->FullExpand(nullptr);
    // Focus is set before the selection signal is connected, so the OK button gets its first state
    // from the explicit setEnabled further down.
    if (m_homeNode) tree->FocusByQzNode(m_homeNode);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Only a document can be the home page.
    const auto documentFocused = [tree] {
        return dynamic_cast<TCustomQzDocumentNode*>(tree->GetFocusedQzNode()) != nullptr;
    };
    connect(
        tree->selectionModel(), &QItemSelectionModel::currentChanged, &dialog,
        [buttons, documentFocused] { buttons->button(QDialogButtonBox::Ok)->setEnabled(documentFocused()); });
    buttons->button(QDialogButtonBox::Ok)->setEnabled(documentFocused());
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(tree);
    layout->addWidget(buttons);
    WatchWindowPlacement(&dialog, true, QStringLiteral("ChooseHomeNode"));
    // Asked again after the dialog closes: it rules out both no focus and a focused folder before
    // the cast below.
    if (dialog.exec() != QDialog::Accepted || !documentFocused()) return;
    SetHomeNode(static_cast<TCustomQzContentNode*>(tree->GetFocusedQzNode()));
}

void TfrmAppListSetup::Apply() {
    TDeskClientIni ini;
    // Index 0 is the none item, so its caption must not be stored as a server name; an empty
    // string goes in instead.
    ini.SetAutoConnect(cmbAutoConnects->currentIndex() > 0 ? cmbAutoConnects->currentText() : QString());
    ini.UpdateFile();

    TContentsFormSettings& settings = ContentsFormSettings();
    settings.SetBooleanOption(cboAutoOpenStartPage, chbAutoOpenStartPage->isChecked());
    settings.SetBooleanOption(cboShowOnEmptyDesktop, chbShowOnEmptyDesktop->isChecked());
    settings.SetBooleanOption(cboAutoClose, chbAutoClose->isChecked());
    settings.SetBooleanOption(cboShowGroupsBar, chbShowGroupsBar->isChecked());
    settings.SetBooleanOption(cboShowDocumentHint, chbShowDocumentHint->isChecked());
    // The home page is stored as root and node together, the pair FindHomeNode looks up. Without
    // one both are written as the null GUID, so no stale half stays behind.
    const TQzContentsRootNode* root = m_homeNode ? m_homeNode->GetContentsRootNode() : nullptr;
    settings.SetStringOption(csoStartPage, GUIDToString(root ? root->ID() : GUID_NULL));
    settings.SetStringOption(csoStartItem, GUIDToString(m_homeNode ? m_homeNode->ID() : GUID_NULL));
    settings.SetBooleanOption(cboHotTrack, chbHotTrack->isChecked());
    settings.SetBooleanOption(cboRunOnClick, chbRunOnClick->isChecked());
    settings.SetBooleanOption(cboAutoExpand, chbAutoExpand->isChecked());

    // The chosen place is compared but not stored here; Finalize does that. m_placeWarned keeps
    // repeated presses of Apply from showing the message again.
    if (lsbPlaceType->currentRow() >= 0 && lsbPlaceType->currentRow() != int(settings.GetPlaceType()) &&
        !m_placeWarned) {
        m_placeWarned = true;
        WarningMsg(PlaceTypeChangedText);
    }
    // The editor is made by a queued call, so it may not exist yet; in that case no shortcut was
    // edited either.
    if (m_shortcuts) m_shortcuts->UpdateActionList();
    ApplyTheme();
}

void TfrmAppListSetup::ApplyTheme() {
    // Must come before GetCommonFullPath below, which builds the path from the value stored here.
    DeskClientSettings().SetValue(TDeskValue::SchemeFile, m_themeFile);
    // Without a theme the forms take none (the schemes folder itself is no scheme file).
    const QString schemeFile = m_themeFile.isEmpty()
                                   ? QString()
                                   : DeskClientSettings().GetCommonFullPath(int(TDeskValue::SchemeFile));
    {
        UpdatesLock lock(m_mainForm);
        for (QWidget* form : OpenForms()) {
            TQzScheme* scheme = SchemeOf(form);
            if (!scheme) continue;
            scheme->SetSchemeFile(schemeFile);
            scheme->Execute();
            form->update();
            // Delivers the update just requested, so forms outside the locked main window redraw
            // one by one instead of all at the end.
            QCoreApplication::processEvents();
        }
    }
    DeskClientSettings().Save();
}

// Row -1 means nothing is selected. An unchanged place is not set again, so the pane is left as it
// is.
void TfrmAppListSetup::Finalize() {
    const int place = lsbPlaceType->currentRow();
    if (place >= 0 && place != int(ContentsFormSettings().GetPlaceType()))
        ContentsFormSettings().SetPlaceType(TContentsFormPlaceType(place));
}

// --- The provider ---

TAppListSetupItem::TAppListSetupItem(QObject* owner, QWidget* mainForm, TActionList* actions,
                                     TPlaceCaptions placeCaptions)
    : TConsoleSetupItem(owner, true), m_mainForm(mainForm), m_actions(actions),
      m_placeCaptions(std::move(placeCaptions)) {
    SmallImages()->Add(FindBitmapResource(QStringLiteral("Qz_SETTINGS")));
}

// m_form is a guarded pointer: once the form is freed it reads null and the next call builds a new
// one. The place captions are asked for at that moment, not when the provider is made.
QWidget* TAppListSetupItem::GetSetupItemHolder() {
    if (!m_form)
        m_form = new TfrmAppListSetup(*this, m_mainForm, m_actions,
                                      m_placeCaptions ? m_placeCaptions() : QStringList());
    return m_form;
}

// A provider whose pages were not asked for has no form, so this and the two methods below then
// have nothing to do.
void TAppListSetupItem::DoInitialize() {
    if (m_form) m_form->Fill();
}

void TAppListSetupItem::DoApply() {
    if (m_form) m_form->Apply();
}

void TAppListSetupItem::DoFinalize() {
    if (m_form) m_form->Finalize();
}

// Pages 1 and 2 have no small picture of their own; their large one is scaled down into the
// bitmap.
bool TAppListSetupItem::GetPageImage(int index, QImage& bitmap) {
    if (index == 0) return TConsoleSetupItem::GetPageImage(index, bitmap);
    return GetPageLargeImage(index, bitmap);
}

bool TAppListSetupItem::GetPageLargeImage(int index, QImage& bitmap) {
    const char* name = index == 1 ? "Qz_APPLIST" : index == 2 ? "Qz_SHORTCUTS" : nullptr;
    if (!name) return TConsoleSetupItem::GetPageLargeImage(index, bitmap);
    const QImage picture = FindBitmapResource(QString::fromLatin1(name));
    // The caller's bitmap sets the size: the picture is stretched to its rectangle, so a null
    // bitmap gives nothing to draw on and the answer is false.
    if (picture.isNull() || bitmap.isNull()) return false;
    QPainter painter(&bitmap);
    painter.drawImage(bitmap.rect(), picture);
    return true;
}
