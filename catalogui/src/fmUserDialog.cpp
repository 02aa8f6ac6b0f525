/*
 * Edits a user account in a modal form. ShowUserDialog loads the record with ReadParams, shows the
 * form and calls WriteParams only if it closed with mrOk. In between, done checks the input and
 * can refuse to close. Two flags carry the password state: whether the field was edited since
 * loading, and whether the account already has a password. Administrator mode has no field of its
 * own and is read back from the enabled state of the working time widgets.
 */
#include "catalogui/fmUserDialog.h"

#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogs.h>
#include <ctrlkit/QzPropertyGrid.h>
#include <variant/SysUtils.h>

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

namespace {

// The masks of the time and date fields; ":" and "/" stand for the locale's separators.
const QString TimeEditMask = QStringLiteral("!99:99;1;_");
const QString DateEditMask = QStringLiteral("!99/99/9999;1;_");
// Minutes are written nn because mm is the month, as in the date format below.
const QString TimeFormat = QStringLiteral("hh:nn");
const QString DateFormat = QStringLiteral("dd/mm/yyyy");

// Monday comes first, at index 0, which is also its bit in the day flags. The ampersand makes the
// digit the keyboard shortcut.
const char* const DayCaptions[WeekDays] = {"&1 Понедельник", "&2 Вторник", "&3 Среда",      "&4 Четверг",
                                           "&5 Пятница",     "&6 Суббота", "&7 Воскресенье"};

// The separators are swapped before the conversion to Qt's mask syntax. With "." as the date
// separator, "!99/99/9999;1;_" becomes "!99.99.9999;1;_".
QString LocaleMask(const QString& editMask) {
    QString mask = editMask;
    mask.replace(u':', FormatSettings().TimeSeparator);
    mask.replace(u'/', FormatSettings().DateSeparator);
    return EditMaskToInputMask(mask);
}

// A maxLength of 0 sets no limit; the masked fields use this, since their input mask fixes the
// length.
QLineEdit* NewEdit(QWidget* parent, const char* name, int maxLength = UserTextMaxLength) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    if (maxLength > 0) edit->setMaxLength(maxLength);
    return edit;
}

QLineEdit* NewMaskEdit(QWidget* parent, const char* name, const QString& editMask) {
    QLineEdit* edit = NewEdit(parent, name, 0);
    edit->setInputMask(LocaleMask(editMask));
    return edit;
}

// A row of two fields side by side: the start and the end of a period.
void AddBoundsRow(QFormLayout* fields, const QString& caption, QLineEdit* first, QLineEdit* second) {
    auto* row = new QHBoxLayout;
    row->addWidget(first);
    row->addWidget(second);
    fields->addRow(caption, row);
}

// The text of a time or date field for a value above 0; empty otherwise.
void ShowValue(QLineEdit* edit, double value, const QString& format) {
    edit->setText(value > 0 ? FormatDateTime(format, value) : QString());
}

// A field that holds no valid time (or date) counts as 0.
double TimeOf(const QLineEdit* edit) {
    double value = 0;
    return TryStrToTime(edit->text(), value) ? value : 0;
}

double DateOf(const QLineEdit* edit) {
    double value = 0;
    return TryStrToDate(edit->text(), value) ? value : 0;
}

// Both ends given and the first after the second.
bool WrongPeriod(double first, double second) {
    // A 0 means the bound is not given, so a period open at one end passes. 18:00 to 09:00 is
    // wrong, while equal bounds are accepted.
    return first != 0 && second != 0 && first > second;
}

} // namespace

TfmUserDialog::TfmUserDialog(QWidget* parent) : TQzSchemeForm(parent), m_buttons(new TQzButtonsPanel(this)) {
    setObjectName(QStringLiteral("fmUserDialog"));
    SetCaption(QStringLiteral("Учетная запись"));

    auto* fields = new QFormLayout;
    m_name = NewEdit(this, "edName");
    fields->addRow(QStringLiteral("Имя:"), m_name);
    m_password = NewEdit(this, "edPassword");
    m_password->setEchoMode(QLineEdit::Password);
    fields->addRow(QStringLiteral("Пароль:"), m_password);
    m_confirm = NewEdit(this, "edConfirm");
    m_confirm->setEchoMode(QLineEdit::Password);
    fields->addRow(QStringLiteral("Подтверждение пароля:"), m_confirm);
    m_hint = NewEdit(this, "edHint");
    fields->addRow(QStringLiteral("Примечание:"), m_hint);
    m_weight = new QSpinBox(this);
    m_weight->setObjectName(QStringLiteral("seWeight"));
    // The full 32-bit range, because a narrower one would make setValue clamp the stored rank
    // without notice.
    m_weight->setRange(std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    fields->addRow(QStringLiteral("Ранг:"), m_weight);
    m_beginTime = NewMaskEdit(this, "edBeginTime", TimeEditMask);
    m_endTime = NewMaskEdit(this, "edEndTime", TimeEditMask);
    AddBoundsRow(fields, QStringLiteral("Рабочее время:"), m_beginTime, m_endTime);
    m_beginDate = NewMaskEdit(this, "edBeginDate", DateEditMask);
    m_endDate = NewMaskEdit(this, "edEndDate", DateEditMask);
    AddBoundsRow(fields, QStringLiteral("Рабочий период:"), m_beginDate, m_endDate);

    auto* days = new QGroupBox(QStringLiteral(" Рабочие дни : "), this);
    days->setObjectName(QStringLiteral("gbDays"));
    auto* dayGrid = new QGridLayout(days);
    for (int i = 0; i < WeekDays; ++i) {
        m_days[i] = new QCheckBox(QString::fromUtf8(DayCaptions[i]), days);
        m_days[i]->setObjectName(QStringLiteral("cbDay%1").arg(i + 1));
        // Fills columns of four: Monday to Thursday go down the first column, and Friday (index 4)
        // starts the second at row 0.
        dayGrid->addWidget(m_days[i], i % 4, i / 4);
    }

    m_buttons->CreateButtons({btOk, btCancel, btHelp}, btOk);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(days);
    layout->addStretch(1);
    layout->addWidget(m_buttons);

    connect(m_name, &QLineEdit::textChanged, this, [this] { UpdateOkEnabled(); });
    // Fires on changes made by code too, so ReadParams has to reset the flag after clearing the
    // field.
    connect(m_password, &QLineEdit::textChanged, this, [this] { m_passwordEdited = true; });
    UpdateOkEnabled();
}

TfmUserDialog::~TfmUserDialog() {
    // The typed passwords do not stay in the widgets' memory.
    m_password->clear();
    m_confirm->clear();
}

// Days are numbered from 1, like the object names cbDay1 and so on; a number out of range gives
// null.
QCheckBox* TfmUserDialog::cbDay(int n) const {
    return n >= 1 && n <= WeekDays ? m_days[n - 1] : nullptr;
}

void TfmUserDialog::UpdateOkEnabled() {
    // Relies on btOk being the first button passed to CreateButtons; a change of that order has to
    // be followed here.
    m_buttons->Buttons()[0]->SetEnabled(!m_name->text().isEmpty());
}

// Uses the widget as the storage for the mode that SetIsAdmin set. Disabling this field for
// another reason, or disabling the whole form, would also read as administrator.
bool TfmUserDialog::GetIsAdmin() const {
    return !m_beginTime->isEnabled();
}

void TfmUserDialog::SetIsAdmin(bool value) {
    for (QLineEdit* edit : {m_beginTime, m_endTime, m_beginDate, m_endDate})
        edit->setEnabled(!value);
    for (QCheckBox* box : m_days)
        box->setEnabled(!value);
}

// Packs the boxes into bits, Monday lowest: Monday and Wednesday give 1 + 4 = 5, Monday to Friday
// 31.
std::uint8_t TfmUserDialog::GetDayFlags() const {
    std::uint8_t flags = 0;
    for (int i = 0; i < WeekDays; ++i)
        if (m_days[i]->isChecked()) flags |= std::uint8_t(1u << i);
    return flags;
}

void TfmUserDialog::SetDayFlags(std::uint8_t flags) {
    for (int i = 0; i < WeekDays; ++i)
        m_days[i]->setChecked((flags & (1u << i)) != 0);
}

// The account's password is not shown; both fields start empty, and only PasswordStored tells that
// one exists.
void TfmUserDialog::ReadParams(const TUserParams& user, bool isAdmin) {
    m_name->setText(user.Name);
    m_password->clear();
    m_confirm->clear();
    m_hint->setText(user.Hint);
    m_weight->setValue(user.Weight);
    ShowValue(m_beginTime, user.BeginTime, TimeFormat);
    ShowValue(m_endTime, user.EndTime, TimeFormat);
    ShowValue(m_beginDate, user.BeginDate, DateFormat);
    ShowValue(m_endDate, user.EndDate, DateFormat);
    SetDayFlags(user.DayFlags);
    SetIsAdmin(isAdmin);
    // Must come after the clear() above, which sets the flag if the field held text. Otherwise
    // WriteParams would replace the password with an empty one.
    m_passwordEdited = false;
    m_passwordStored = user.PasswordStored;
}

void TfmUserDialog::WriteParams(TUserParams& user) const {
    user.Name = m_name->text();
    // An untouched field leaves the record's password and its PasswordChanged flag alone.
    if (m_passwordEdited) {
        user.Password = m_password->text();
        user.PasswordChanged = true;
    }
    user.Hint = m_hint->text();
    user.Weight = m_weight->value();
    // For an administrator the times and dates in the record keep their previous values, and the
    // day boxes are ignored in favour of the fixed flags.
    if (GetIsAdmin()) {
        user.DayFlags = AdminDayFlags;
        return;
    }
    user.BeginTime = TimeOf(m_beginTime);
    user.EndTime = TimeOf(m_endTime);
    user.BeginDate = DateOf(m_beginDate);
    user.EndDate = DateOf(m_endDate);
    user.DayFlags = GetDayFlags();
}

// Checks run only for mrOk, so cancelling works with any input. The first problem found is
// reported and its field gets the focus. A refusal resets the modal result and returns before the
// base class's done, which keeps the form open.
void TfmUserDialog::done(int result) {
    if (result == mrOk) {
        QLineEdit* wrong = nullptr;
        QString error;
        if (m_password->text() != m_confirm->text()) {
            wrong = m_confirm;
            error = RSPasswordConfirmError;
        } else if (WrongPeriod(TimeOf(m_beginTime), TimeOf(m_endTime))) {
            wrong = m_beginTime;
            error = RSWrongPeriod;
        } else if (WrongPeriod(DateOf(m_beginDate), DateOf(m_endDate))) {
            wrong = m_beginDate;
            error = RSWrongPeriod;
        }
        if (wrong) {
            ErrorMsg(error);
            SetModalResult(mrNone);
            wrong->setFocus();
            return;
        }
        // Asks only when the account has no password yet. With one stored, an empty field is the
        // normal state after ReadParams and needs no question.
        if (!m_passwordStored && m_password->text().isEmpty() &&
            !WarningYesNoMsg(RSUserWithoutPassword.arg(m_name->text()), btNo)) {
            SetModalResult(mrNone);
            m_password->setFocus();
            return;
        }
    }
    TQzSchemeForm::done(result);
}

bool ShowUserDialog(TUserParams& user, bool isAdmin) {
    // Reset first, so that afterwards true means the password was edited in this run. On cancel
    // this is the only field of the record that may have changed.
    user.PasswordChanged = false;
    TfmUserDialog dialog;
    dialog.ReadParams(user, isAdmin);
    if (dialog.ShowModal() != mrOk) return false;
    dialog.WriteParams(user);
    return true;
}
