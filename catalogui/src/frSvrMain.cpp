/*
 * Edits the server's general settings: start mode, tray icon, repeated logins, access mode and the
 * interval for checking clients. Two settings may hold values the controls cannot represent, so
 * Initialize remembers the access row and timeout as displayed, and Update writes them only if the
 * display has changed since. The remaining settings are written back directly. Every control
 * reports edits through DoChange, and the start mode also decides whether the tray icon can be
 * chosen.
 */
#include "catalogui/frSvrMain.h"

#include <srvcore/SvrIni.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>

namespace {

// Rows of the access-mode list and the SimpleLogin values they store.
enum TAccessRow { arRoles = 0, arAuthorizationOnly = 1 };
// The stored numbers differ from the list rows: row 0 stores 0, but row 1 stores 2. A stored 1 has
// no row.
constexpr int SimpleLoginRoles = 0;
constexpr int SimpleLoginAuthorizationOnly = 2;
// Position of the service entry in the start-mode box; it has to follow the order of addItems in
// the constructor.
constexpr int StartModeService = 1;

} // namespace

TfmSvrMain::TfmSvrMain(QWidget* parent, TCustomQzIniFile* settings) : TFrameBaseForm(parent) {
    auto* form = new QFormLayout(this);
    m_startMode = new QComboBox(this);
    m_startMode->addItems({QStringLiteral("Приложение"), QStringLiteral("Служба")});
    form->addRow(QStringLiteral("Режим запуска:"), m_startMode);
    m_trayIcon = new QCheckBox(QStringLiteral("Показать иконку на панели задач"), this);
    form->addRow(m_trayIcon);
    m_allowUserAlready = new QCheckBox(QStringLiteral("Разрешить одинаковые логины"), this);
    form->addRow(m_allowUserAlready);
    m_accessMode = new QListWidget(this);
    m_accessMode->addItems({QStringLiteral("Ролевой доступ"), QStringLiteral("Только авторизация")});
    // The height is measured from the first row, so the entries must be added before this line.
    m_accessMode->setMaximumHeight(m_accessMode->sizeHintForRow(0) * 3);
    form->addRow(QStringLiteral("Режим доступа:"), m_accessMode);
    auto* timeoutRow = new QHBoxLayout;
    m_disconnectTimeout = new QSpinBox(this);
    m_disconnectTimeout->setRange(0, 32767);
    timeoutRow->addWidget(m_disconnectTimeout);
    timeoutRow->addWidget(new QLabel(QStringLiteral("(мин)"), this));
    timeoutRow->addStretch();
    form->addRow(QStringLiteral("Проверка активности клиентов через каждые:"), timeoutRow);
    // Broken by hand rather than word-wrapped: a wrapped label asks for its height at a guessed
    // width, and the page holder gives it less at the width it really gets.
    auto* note = new QLabel(QStringLiteral("При использовании режима \"Ролевой доступ\" необходимо выполнить\n"
                                           "настройку профилей при помощи утилиты \"Управление Сервером "
                                           "Приложений\""),
                            this);
    form->addRow(note);

    // The tray icon is updated before the change is reported, so a listener finds the controls in
    // agreement.
    connect(m_startMode, &QComboBox::currentIndexChanged, this, [this] {
        UpdateTrayIcon();
        DoChange(m_startMode);
    });
    connect(m_trayIcon, &QCheckBox::toggled, this, [this] { DoChange(m_trayIcon); });
    connect(m_allowUserAlready, &QCheckBox::toggled, this, [this] { DoChange(m_allowUserAlready); });
    connect(m_accessMode, &QListWidget::currentRowChanged, this, [this] { DoChange(m_accessMode); });
    connect(m_disconnectTimeout, &QSpinBox::valueChanged, this, [this] { DoChange(m_disconnectTimeout); });
    Initialize(settings);
}

void TfmSvrMain::UpdateTrayIcon() {
    m_trayIcon->setEnabled(m_startMode->currentIndex() != StartModeService);
}

void TfmSvrMain::Initialize(TCustomQzIniFile* settings) {
    auto* ini = dynamic_cast<TServerHostIni*>(settings);
    if (!ini) return;
    // Covers the setters below, whose signals are already connected to DoChange at this point.
    TFilling filling(*this);
    m_trayIcon->setChecked(ini->Main.TrayIcon);
    m_allowUserAlready->setChecked(ini->Main.AllowUserAlready);
    // Values above 2 are displayed as role access: 7 becomes 0, while 1 passes through and reaches
    // the default branch below.
    const int simpleLogin =
        ini->Main.SimpleLogin > SimpleLoginAuthorizationOnly ? SimpleLoginRoles : ini->Main.SimpleLogin;
    m_startMode->setCurrentIndex(ini->GetStartMode() == TQuarvoServerStartMode::smService ? StartModeService
                                                                                          : 0);
    switch (simpleLogin) {
    case SimpleLoginRoles:
        m_accessMode->setCurrentRow(arRoles);
        break;
    case SimpleLoginAuthorizationOnly:
        m_accessMode->setCurrentRow(arAuthorizationOnly);
        break;
    default:
        // No row is selected for a value the list cannot name, so the user is not shown a mode
        // that is not set.
        m_accessMode->setCurrentRow(-1);
        break;
    }
    m_disconnectTimeout->setValue(ini->Main.ForceDisconnectTimeout);
    // Both snapshots are read back from the controls, after any clamping, so they match what
    // Update will see if nothing is edited.
    m_shownAccessRow = m_accessMode->currentRow();
    m_shownTimeout = m_disconnectTimeout->value();
    // Called directly because an unchanged index emits no signal.
    UpdateTrayIcon();
}

void TfmSvrMain::Update(TCustomQzIniFile* settings, QStringList*) {
    auto* ini = dynamic_cast<TServerHostIni*>(settings);
    if (!ini) return;
    ini->Main.TrayIcon = m_trayIcon->isChecked();
    ini->Main.AllowUserAlready = m_allowUserAlready->isChecked();
    // An untouched list keeps the stored number. With SimpleLogin at 1 no row is selected, and
    // with 7 the first row is; saving without a choice leaves 1 and 7 as they were.
    if (m_accessMode->currentRow() != m_shownAccessRow) {
        if (m_accessMode->currentRow() == arRoles) ini->Main.SimpleLogin = SimpleLoginRoles;
        if (m_accessMode->currentRow() == arAuthorizationOnly)
            ini->Main.SimpleLogin = SimpleLoginAuthorizationOnly;
    }
    // A combo box without a selection has index -1, which must not be taken for the application
    // mode.
    if (m_startMode->currentIndex() >= 0)
        ini->SetStartMode(m_startMode->currentIndex() == StartModeService
                              ? TQuarvoServerStartMode::smService
                              : TQuarvoServerStartMode::smApplication);
    // A stored timeout of 40000 is displayed as 32767 and stays 40000 unless the user changes the
    // number.
    if (m_disconnectTimeout->value() != m_shownTimeout)
        ini->Main.ForceDisconnectTimeout = m_disconnectTimeout->value();
}
