#pragma once
// The connection dialog of the server descriptions list ("Подключение к серверу"): name, host
// (typed, or this computer's name by "Локальный"), port, packet protection, kind of client,
// database aliases and allowed applications. The connection kind and the values the dialog does
// not show stay as the entry had them; a new connection is a socket connection.

#include "catalogui/frAppServers.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

class TfmCParam : public QDialog {
    Q_OBJECT
public:
    // Raises EConvertError when the entry's port is not a whole number.
    TfmCParam(TfrAppServers* frame, int index, bool copy, int tab);

    // Writes the dialog into the frame's entry (a new last entry for a new connection or a copy).
    void Apply();

    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* HostEdit() const { return m_host; }
    QPushButton* LocalButton() const { return m_local; }
    QSpinBox* PortSpin() const { return m_port; }
    QCheckBox* CipherPackets() const { return m_cipherPackets; }
    QCheckBox* CipherFiles() const { return m_cipherFiles; }
    QSpinBox* PacketCompression() const { return m_packetCompression; }
    QSpinBox* FileCompression() const { return m_fileCompression; }
    QComboBox* ConnectName() const { return m_connectName; }
    QPlainTextEdit* Aliases() const { return m_aliases; }
    QPlainTextEdit* Applications() const { return m_applications; }
    QTabWidget* Tabs() const { return m_tabs; }
    QPushButton* OkButton() const;

private:
    void Fill(const TAppServerEntry& entry);
    void CheckName();

    TfrAppServers* m_frame;
    int m_index;
    bool m_copy;
    QLineEdit* m_name;
    QTabWidget* m_tabs;
    QLineEdit* m_host;
    QPushButton* m_local;
    QSpinBox* m_port;
    QCheckBox* m_cipherPackets;
    QCheckBox* m_cipherFiles;
    QSpinBox* m_packetCompression;
    QSpinBox* m_fileCompression;
    QComboBox* m_connectName;
    QPlainTextEdit* m_aliases;
    QPlainTextEdit* m_applications;
    QDialogButtonBox* m_buttons;
};
