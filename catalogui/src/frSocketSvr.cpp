/*
 * Edits the settings of the embedded socket server: one port with its cache size and timeout, plus
 * a few switches. Initialize picks the port to show and remembers the three numbers as displayed.
 * Update compares against that snapshot and rewrites the port settings only if one of them
 * differs, while the switches are written each time. The check box for the embedded server enables
 * or disables the other controls.
 */
#include "catalogui/frSocketSvr.h"

#include <srvcore/SvrIni.h>

#include <QCheckBox>
#include <QFormLayout>
#include <QSpinBox>

TfmSocketSvr::TfmSocketSvr(QWidget* parent, TCustomQzIniFile* settings) : TFrameBaseForm(parent) {
    auto* form = new QFormLayout(this);
    m_embedded = new QCheckBox(QStringLiteral("Использовать встроенный сервер"), this);
    form->addRow(m_embedded);
    m_port = new QSpinBox(this);
    m_port->setRange(1, 65535);
    form->addRow(QStringLiteral("Порт №:"), m_port);
    m_threadCacheSize = new QSpinBox(this);
    m_threadCacheSize->setRange(0, 1000);
    form->addRow(QStringLiteral("Буфер: "), m_threadCacheSize);
    m_timeout = new QSpinBox(this);
    m_timeout->setRange(0, 32767);
    form->addRow(QStringLiteral("Ожидание:"), m_timeout);
    m_registeredOnly = new QCheckBox(QStringLiteral("Только зарегистрированные объекты"), this);
    m_allowXML = new QCheckBox(QStringLiteral("Разрешить пакеты XML"), this);
    m_showHost = new QCheckBox(QStringLiteral("Показать имя компьютера"), this);
    form->addRow(m_registeredOnly);
    form->addRow(m_allowXML);
    form->addRow(m_showHost);
    connect(m_embedded, &QCheckBox::toggled, this, &TfmSocketSvr::UpdateEnabled);
    Initialize(settings);
}

void TfmSocketSvr::UpdateEnabled() {
    const bool on = m_embedded->isChecked();
    for (QWidget* control : std::initializer_list<QWidget*>{m_port, m_threadCacheSize, m_timeout,
                                                            m_registeredOnly, m_allowXML, m_showHost})
        control->setEnabled(on);
}

void TfmSocketSvr::Initialize(TCustomQzIniFile* settings) {
    auto* ini = dynamic_cast<TServerHostIni*>(settings);
    if (!ini) return;
    // The first configured port is shown. With an empty list the "Port" value is read instead, and
    // a number that is no valid port gives way to DefaultSocketPort.
    const QList<int> ports = ini->GetSocketPorts();
    int port = ports.isEmpty() ? ini->ReadInteger(QStringLiteral("Socket Server"), QStringLiteral("Port"),
                                                  DefaultSocketPort)
                               : ports.first();
    if (!IsPortNumber(port)) port = DefaultSocketPort;
    const TServerHostPortSettings values = ini->ReadPortSettings(port);
    m_port->setValue(values.Port);
    m_threadCacheSize->setValue(values.ThreadCacheSize);
    // No control shows this value; it is kept so that Update can hand it back with the edited
    // numbers.
    m_interceptGUID = values.InterceptGUID;
    m_timeout->setValue(values.Timeout);
    // Taken from the controls, not from the values read, because spin boxes clamp. A cache size of
    // 5000 is displayed as 1000, and comparing with 5000 would look like an edit.
    m_shownPort = {m_port->value(), m_threadCacheSize->value(), m_timeout->value()};
    m_embedded->setChecked(ini->Main.EmbededSocket);
    m_registeredOnly->setChecked(ini->Socket.RegisteredOnly);
    m_allowXML->setChecked(ini->Socket.AllowXML);
    m_showHost->setChecked(ini->Socket.ShowHost);
    // Setting the check box to the state it already has emits no signal, so the call is made
    // directly.
    UpdateEnabled();
}

void TfmSocketSvr::Update(TCustomQzIniFile* settings, QStringList*) {
    auto* ini = dynamic_cast<TServerHostIni*>(settings);
    if (!ini) return;
    // Opening and saving without touching the numbers makes no SetSinglePort call, so the port
    // settings keep even values that the controls cannot display.
    if (std::array<int, 3>{m_port->value(), m_threadCacheSize->value(), m_timeout->value()} != m_shownPort)
        ini->SetSinglePort({m_port->value(), m_threadCacheSize->value(), m_interceptGUID, m_timeout->value()});
    ini->Main.EmbededSocket = m_embedded->isChecked();
    ini->Socket.RegisteredOnly = m_registeredOnly->isChecked();
    ini->Socket.AllowXML = m_allowXML->isChecked();
    ini->Socket.ShowHost = m_showHost->isChecked();
}
