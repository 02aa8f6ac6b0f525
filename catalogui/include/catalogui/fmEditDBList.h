#pragma once
// The entry dialog of the database connection list ("База данных"): identifier, note,
// connection string (built in the database connection dialog), SQL dialect with the engine the
// connection string names (DBEngineText, kept up to date as the string changes), date format and
// the two time-outs. A password in the connection string is kept aside and never shown; the string
// gets it back when the dialog is confirmed, unless a new one was given. A new entry starts with
// the waits of 15 and 30 seconds; "По умолчанию" puts them back and clears dialect and date
// format. Identifiers compare ignoring case.

#include "catalogui/frDBIni.h"

#include <QDialog>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

class TfmEditDBList : public QDialog {
    Q_OBJECT
public:
    TfmEditDBList(TfmDBIni* page, int index, bool copy);

    // Writes the dialog into the page's entry (a new last entry for a new one or a copy).
    void Apply();
    void SetDefaults();

    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* HintEdit() const { return m_hint; }
    QLineEdit* ConnectionEdit() const { return m_connection; }
    QToolButton* ConnectionButton() const { return m_connectionButton; }
    QComboBox* Dialect() const { return m_dialect; }
    QLabel* Engine() const { return m_engine; }
    QComboBox* DateFormat() const { return m_dateFormat; }
    QSpinBox* ConnectionWait() const { return m_connectionWait; }
    QSpinBox* CommandWait() const { return m_commandWait; }
    QPushButton* DefaultsButton() const { return m_defaults; }
    QPushButton* OkButton() const;

private:
    void CheckOk();
    void ShowEngine();
    void EditConnection();

    TfmDBIni* m_page;
    int m_index;
    bool m_copy;
    QString m_password; // the password of the connection string, kept out of sight
    QLineEdit* m_name;
    QLineEdit* m_hint;
    QLineEdit* m_connection;
    QToolButton* m_connectionButton;
    QComboBox* m_dialect;
    QLabel* m_engine;
    QComboBox* m_dateFormat;
    QSpinBox* m_connectionWait;
    QSpinBox* m_commandWait;
    QPushButton* m_defaults;
    QDialogButtonBox* m_buttons;
};
