#pragma once
// Unit fmProfileEdit: the dialog of one enterprise ("Домен") or role ("Профиль"): "Код:" (the
// name), "Примечание:" (the hint) and the read-only "ID:" (the GUID text, empty for a new entry);
// "OK" only while the name is not empty, "Отмена", "Справка" (help context 103 of "Svr.chm").
// It takes the user's property scheme when shown (TQzSchemeForm).

#include "ServerHelp.h"

#include <ctrlkit/QzSchemeForm.h>

#include <QString>

class QLineEdit;
class QPushButton;

inline constexpr int ProfileDialogHelpContext = 103;

class TfmProfileDialog : public TQzSchemeForm {
    Q_OBJECT
public:
    explicit TfmProfileDialog(QWidget* parent = nullptr);

    QLineEdit* edName() const noexcept { return m_name; }
    QLineEdit* edHint() const noexcept { return m_hint; }
    QLineEdit* edID() const noexcept { return m_id; }
    QPushButton* btOk() const noexcept { return m_ok; }

private:
    QLineEdit* m_name;
    QLineEdit* m_hint;
    QLineEdit* m_id;
    QPushButton* m_ok;
};

// What the dialog edits; true on OK with the edited name and hint.
struct TProfileDialogValues {
    QString Caption; // "Домен" or "Профиль"
    QString Name;
    QString Hint;
    QString ID;
};
bool ShowProfileDialog(TProfileDialogValues& values);
