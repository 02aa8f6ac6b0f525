#pragma once
// The dialog of one user account of the security store ("Учетная запись"), shared by the
// administration programs. It works on a plain record the caller fills from the store and writes
// back to it:
//   "Имя:"                 Name (OK only while it is not empty)
//   "Пароль:", "Подтверждение пароля:"   masked; they start empty, whatever the record holds:
//                          the store keeps only hashes and a password is never shown. Password
//                          is written back, with PasswordChanged, only when the password field
//                          was edited; both fields must then agree. An account the store holds
//                          no password for (PasswordStored off: a new one) left without one is
//                          questioned on OK (RSUserWithoutPassword), No going back to the field
//   "Примечание:"          Hint
//   "Ранг:"                Weight, the user's row weight
//   "Рабочее время:"       BeginTime, EndTime: times of day, "99:99" fields (0: empty)
//   "Рабочий период:"      BeginDate, EndDate: days, "99/99/9999" fields (0: empty)
//   " Рабочие дни : "      DayFlags, box n <-> bit n - 1 (Monday bit 0 .. Sunday bit 6)
// The built-in administrator's hours, period and days cannot be restricted: for him the time,
// date and day controls are disabled, his times and dates are left as they were and his day
// flags become AdminDayFlags (bit 7 alone: every day).

#include <ctrlkit/QzSchemeForm.h>

#include <QString>
#include <cstdint>

class QCheckBox;
class QLineEdit;
class QSpinBox;
class TQzButtonsPanel;

inline const QString RSPasswordConfirmError = QStringLiteral("Ошибка подтверждения пароля!");
inline const QString RSWrongPeriod = QStringLiteral("Неправильно указан период!");
// %1: the account's name.
inline const QString RSUserWithoutPassword =
    QStringLiteral("Для «%1» не задан пароль.\n"
                   "Сервер не пускает пользователя без пароля, пока пустые пароли не разрешены в его "
                   "настройках, а если разрешены, войти под этим именем сможет любой.\n"
                   "Сохранить учетную запись без пароля?");

// The longest name, password and note the store takes.
inline constexpr int UserTextMaxLength = 255;
inline constexpr std::uint8_t AdminDayFlags = 0x80;
inline constexpr int WeekDays = 7;

struct TUserParams {
    QString Name;
    QString Password;
    QString Hint;
    qint32 Weight = 0;
    // Date-times (days since 1899-12-30); 0: no bound.
    double BeginTime = 0;
    double EndTime = 0;
    double BeginDate = 0;
    double EndDate = 0;
    std::uint8_t DayFlags = 0;
    // Set by the dialog: a new password was entered.
    bool PasswordChanged = false;
    // The store holds a password of the account, which a blank field keeps; off for an account
    // that has none yet.
    bool PasswordStored = true;
};

// Edits `user`; `isAdmin`: the account is the built-in administrator. PasswordChanged is cleared
// first. True when confirmed, the record then holding the edited values.
bool ShowUserDialog(TUserParams& user, bool isAdmin);

class TfmUserDialog : public TQzSchemeForm {
    Q_OBJECT
public:
    explicit TfmUserDialog(QWidget* parent = nullptr);
    ~TfmUserDialog() override;

    // Fills the controls from the record, never the password fields.
    void ReadParams(const TUserParams& user, bool isAdmin);
    // Writes the controls into the record (after OK).
    void WriteParams(TUserParams& user) const;

    // True while the time, date and day controls are disabled.
    bool GetIsAdmin() const;
    void SetIsAdmin(bool value);
    // The day boxes as bits (box n: bit n - 1).
    std::uint8_t GetDayFlags() const;
    void SetDayFlags(std::uint8_t flags);
    // Whether the password field was edited since the dialog was filled.
    bool PasswordEdited() const noexcept { return m_passwordEdited; }

    QLineEdit* edName() const { return m_name; }
    QLineEdit* edPassword() const { return m_password; }
    QLineEdit* edConfirm() const { return m_confirm; }
    QLineEdit* edHint() const { return m_hint; }
    QSpinBox* seWeight() const { return m_weight; }
    QLineEdit* edBeginTime() const { return m_beginTime; }
    QLineEdit* edEndTime() const { return m_endTime; }
    QLineEdit* edBeginDate() const { return m_beginDate; }
    QLineEdit* edEndDate() const { return m_endDate; }
    // Box n of the week days, 1 (Monday) .. 7 (Sunday).
    QCheckBox* cbDay(int n) const;
    TQzButtonsPanel* ButtonsPanel() const { return m_buttons; }

    // OK stays open, after the error message, while the passwords differ or a period ends before
    // it begins, and when the user keeps an account without a password from being saved so.
    void done(int result) override;

private:
    void UpdateOkEnabled();

    bool m_passwordEdited = false;
    bool m_passwordStored = true;
    QLineEdit* m_name;
    QLineEdit* m_password;
    QLineEdit* m_confirm;
    QLineEdit* m_hint;
    QSpinBox* m_weight;
    QLineEdit* m_beginTime;
    QLineEdit* m_endTime;
    QLineEdit* m_beginDate;
    QLineEdit* m_endDate;
    QCheckBox* m_days[WeekDays];
    TQzButtonsPanel* m_buttons;
};
