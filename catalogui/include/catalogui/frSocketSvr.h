#pragma once
// The socket transport of the application server: "EmbededSocket" of "MAIN", the check boxes
// of "Socket Server" and the settings of its port, kept in the section named by the port's
// number (TServerHostIni::ReadPortSettings is the one rule the server reads them by). Edits here
// never set Modified: the values are taken when Update runs.

#include "catalogui/FrameBaseForm.h"

#include <array>

class QCheckBox;
class QSpinBox;

class TfmSocketSvr : public TFrameBaseForm {
    Q_OBJECT
public:
    // Raises EConvertError when the first entry of the port list is not a port number.
    TfmSocketSvr(QWidget* parent, TCustomQzIniFile* settings);

    void Initialize(TCustomQzIniFile* settings) override;
    void Update(TCustomQzIniFile* settings, QStringList* list) override;

    QCheckBox* Embedded() const { return m_embedded; }
    QSpinBox* Port() const { return m_port; }
    QSpinBox* ThreadCacheSize() const { return m_threadCacheSize; }
    QSpinBox* Timeout() const { return m_timeout; }
    QCheckBox* RegisteredOnly() const { return m_registeredOnly; }
    QCheckBox* AllowXML() const { return m_allowXML; }
    QCheckBox* ShowHost() const { return m_showHost; }

private:
    void UpdateEnabled();

    QCheckBox* m_embedded;
    QSpinBox* m_port;
    QSpinBox* m_threadCacheSize;
    QSpinBox* m_timeout;
    QCheckBox* m_registeredOnly;
    QCheckBox* m_allowXML;
    QCheckBox* m_showHost;
    QString m_interceptGUID;
    // The port, buffer and wait as Initialize showed them: while they stay so, saving leaves the
    // listed ports alone (a list of several keeps all of them).
    std::array<int, 3> m_shownPort{};
};
