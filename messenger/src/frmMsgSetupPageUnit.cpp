/*
 * Provides the settings page that decides what happens when a message arrives, and the provider
 * object that offers the page to the console. The provider creates the form on first request,
 * fills it from the manager's settings in DoInitialize and writes the choices back in DoApply. A
 * click on a control reports a change to the provider and updates which controls are available.
 * One provider exists at a time, held in a static pointer between registering and unregistering.
 */
#include "messenger/frmMsgSetupPageUnit.h"

#include "messenger/MessengerClasses.h"

#include <corelib/BitmapResources.h>
#include <corelib/ConsoleIntf.h>
#include <coreui/ImgList.h>
#include <coreui/QzPgHolder.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QRadioButton* AddRadio(QVBoxLayout* layout, const char* name, const QString& caption) {
    auto* button = new QRadioButton(caption);
    button->setObjectName(QString::fromLatin1(name));
    layout->addWidget(button);
    return button;
}

// Returns a reference to the pointer itself, so the register and unregister functions can both
// read and replace it.
TSetupPageItem*& RegisteredItem() {
    static TSetupPageItem* item = nullptr;
    return item;
}

} // namespace

// --- The page ---

TfrmMsgSetupPage::TfrmMsgSetupPage(TSetupPageItem* item) : m_item(item) {
    // Comes before the bitmap lookups below, as it does in the provider's constructor.
    InitMessengerBitmaps();
    setObjectName(QStringLiteral("frmMsgSetupPage"));
    resize(477, 386);
    imlLarge = new TCustomImageList(this, 48, 48);
    imlLarge->Add(FindBitmapResource(QStringLiteral("MSG_SETUP_LARGE")));
    imlSmall = new TCustomImageList(this, 16, 16);
    imlSmall->Add(FindBitmapResource(QStringLiteral("Qz_ICQ_GROUP")));

    PageHolder = new TQzPageHolder(this);
    PageHolder->setObjectName(QStringLiteral("PageHolder"));
    PageHolder->SetHeaderImages(imlLarge);
    PgSetupItem = new TQzSetupPage;
    PgSetupItem->setObjectName(QStringLiteral("PgSetupItem"));
    PgSetupItem->SetPageHolder(PageHolder);
    PgSetupItem->SetCaption(QStringLiteral("Сообщения"));
    PgSetupItem->Header().Title().SetText(QStringLiteral("Обмен сообщениями"));
    PgSetupItem->Header().Subtitle().SetText(QStringLiteral("Настройка службы обмена сообщениями"));
    PgSetupItem->Header().SetImageIndex(0);

    auto* pageLayout = new QVBoxLayout(PgSetupItem);
    grpReceive = new QGroupBox(QStringLiteral("При получении сообщений"));
    grpReceive->setObjectName(QStringLiteral("grpReceive"));
    auto* buttons = new QVBoxLayout(grpReceive);
    rbAgressive = AddRadio(buttons, "rbAgressive", QStringLiteral("Вывести окно на передний план и получить фокус"));
    rbNormal = AddRadio(buttons, "rbNormal", QStringLiteral("Открыть окно, не получать фокус"));
    // Hidden but still in use: DoInitialize can check it and DoApply reads it, so a stored
    // nmNormal survives opening and applying the page, although the user cannot choose it.
    rbNormal->setVisible(false);
    rbPassive = AddRadio(buttons, "rbPassive", QStringLiteral("Не открывать окно"));
    chkFlashing = new QCheckBox(QStringLiteral("мигать в статусной строке"));
    chkFlashing->setObjectName(QStringLiteral("chkFlashing"));
    auto* indented = new QHBoxLayout;
    // The indent follows the height of a radio button, so it grows with the font.
    indented->addSpacing(rbPassive->sizeHint().height());
    indented->addWidget(chkFlashing);
    buttons->addLayout(indented);
    rbAgressive->setChecked(true);
    pageLayout->addWidget(grpReceive);
    pageLayout->addStretch();
    PageHolder->Loaded();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PageHolder);

    // Connected to clicked and not to toggled: setChecked does not emit clicked, so filling the
    // controls in DoInitialize does not report a change.
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(rbAgressive), static_cast<QAbstractButton*>(rbNormal),
                                    static_cast<QAbstractButton*>(rbPassive), static_cast<QAbstractButton*>(chkFlashing)})
        connect(button, &QAbstractButton::clicked, this, &TfrmMsgSetupPage::rbCmnClick);
    UpdateControls();
}

TfrmMsgSetupPage::~TfrmMsgSetupPage() = default;

void TfrmMsgSetupPage::rbCmnClick() {
    if (m_item) m_item->Changed();
    UpdateControls();
}

void TfrmMsgSetupPage::UpdateControls() {
    // Flashing is a choice only for the modes that do not bring the window forward. The box is
    // disabled but keeps its tick, so DoApply has to check the mode as well.
    chkFlashing->setEnabled(!rbAgressive->isChecked());
}

// --- The provider ---

TSetupPageItem::TSetupPageItem(QObject* owner) : TConsoleSetupItem(owner, true) {
    InitMessengerBitmaps();
    SmallImages()->Add(FindBitmapResource(QStringLiteral("Qz_ICQ_GROUP")));
}

// The page is built when first asked for and reused afterwards. Until then DoInitialize and
// DoApply return without doing anything.
QWidget* TSetupPageItem::GetSetupItemHolder() {
    if (!m_form) m_form = new TfrmMsgSetupPage(this);
    return m_form;
}

bool TSetupPageItem::GetPageImage(int index, QImage& bitmap) {
    if (index != 0) return TConsoleSetupItem::GetPageImage(index, bitmap);
    return GetImageFromImageList(SmallImages(), 0, bitmap);
}

// Also sets m_settings, without which DoApply does nothing, so it has to run first. The settings
// are loaded again each time, so the page shows the stored state.
void TSetupPageItem::DoInitialize() {
    if (!m_form || !MessengerManager) return;
    m_settings = &MessengerManager().GetSettings();
    m_settings->Load();
    switch (m_settings->GetNotificationMode()) {
    case nmAgressive:
        m_form->rbAgressive->setChecked(true);
        break;
    case nmNormal:
        m_form->rbNormal->setChecked(true);
        break;
    case nmPassive:
        m_form->rbPassive->setChecked(true);
        break;
    }
    m_form->chkFlashing->setChecked(m_settings->GetNotificationMode() != nmAgressive &&
                                    m_settings->GetFlashInStatusBar());
    // Needed because setChecked above does not lead to rbCmnClick.
    m_form->UpdateControls();
}

void TSetupPageItem::DoApply() {
    if (!m_form || !m_settings) return;
    const TMsgNotificationMode mode = m_form->rbAgressive->isChecked() ? nmAgressive
                                      : m_form->rbNormal->isChecked()  ? nmNormal
                                                                       : nmPassive;
    m_settings->SetNotificationMode(mode);
    // Flashing is stored as off in aggressive mode even if the disabled box is still ticked; with
    // rbPassive and a tick it is stored as on.
    m_settings->SetFlashInStatusBar(mode != nmAgressive && m_form->chkFlashing->isChecked());
    m_settings->Save();
}

// Calling it again while an item is registered does nothing, so the page is not offered twice.
void RegisterMsgSetupPage() {
    TSetupPageItem*& item = RegisteredItem();
    if (item) return;
    item = new TSetupPageItem;
    RegisterSetupItem(item->GetInterface<IConsoleSetupItem>());
}

void UnRegisterMsgSetupPage() {
    TSetupPageItem*& item = RegisteredItem();
    if (!item) return;
    UnRegisterSetupItem(item->GetInterface<IConsoleSetupItem>());
    // Unregistered first, then deleted. The exchange empties the static pointer before the
    // destructor runs, so MsgSetupPageItem already returns null by then and a later registration
    // starts afresh.
    delete std::exchange(item, nullptr);
}

// Null before registration and after unregistering.
TSetupPageItem* MsgSetupPageItem() {
    return RegisteredItem();
}
