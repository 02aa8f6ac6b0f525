#pragma once
// The application server's main options (section "MAIN" of a TServerHostIni): start mode, tray
// icon, repeated logins, access mode and the client activity check.

#include "catalogui/FrameBaseForm.h"

class QCheckBox;
class QComboBox;
class QListWidget;
class QSpinBox;

class TfmSvrMain : public TFrameBaseForm {
    Q_OBJECT
public:
    TfmSvrMain(QWidget* parent, TCustomQzIniFile* settings);

    void Initialize(TCustomQzIniFile* settings) override;
    void Update(TCustomQzIniFile* settings, QStringList* list) override;

    QComboBox* StartMode() const { return m_startMode; }
    QCheckBox* TrayIcon() const { return m_trayIcon; }
    QCheckBox* AllowUserAlready() const { return m_allowUserAlready; }
    QListWidget* AccessMode() const { return m_accessMode; }
    QSpinBox* DisconnectTimeout() const { return m_disconnectTimeout; }

private:
    void UpdateTrayIcon();

    QComboBox* m_startMode;
    QCheckBox* m_trayIcon;
    QCheckBox* m_allowUserAlready;
    QListWidget* m_accessMode;
    QSpinBox* m_disconnectTimeout;
    // What Initialize showed: a setting the list or the spin box cannot show as it is (a mode
    // beyond the list, a time out of range) is written only once the user changes it.
    int m_shownAccessRow = -1;
    int m_shownTimeout = 0;
};
