/*
 * Edits one database entry of the page in a modal dialog, as a new entry, an existing one or a
 * copy. The password is kept out of the visible connection string: it stays in m_password and is
 * joined to the text again for the connection editor and for saving. Changes to the name or the
 * connection string run the checks that enable OK, and the connection string also drives the
 * engine label. ShowEditDBList calls Apply only after acceptance, and until then the page's
 * entries are only read.
 */
#include "catalogui/fmEditDBList.h"

#include "catalogui/DBConnectionDlg.h"

#include <coreui/WindowPlacement.h>
#include <variant/SysUtils.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int DefaultConnectionWait = 15;
constexpr int DefaultCommandWait = 30;
constexpr int MaxWait = 10000;
const QString DefaultDateFormat = QStringLiteral("yyyy-MM-dd");

// The default replaces only text that is no number: an empty timeout gives def, while "0" stays 0.
int NumberOr(const QString& text, int def) {
    int value = 0;
    return TryStrToInt(text.trimmed(), value) ? value : def;
}

// The name has to work as a section header, so brackets, line breaks, a leading semicolon and an
// empty name are refused.
bool IsSectionName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'[') && !name.contains(u']') && !name.contains(u'\n') &&
           !name.contains(u'\r') && !name.startsWith(u';');
}

} // namespace

// A negative index means a new entry, and then the copy flag has no effect on the fields.
// Otherwise the index must exist in the page's list, as at() throws beyond the end.
TfmEditDBList::TfmEditDBList(TfmDBIni* page, int index, bool copy)
    : QDialog(page), m_page(page), m_index(index), m_copy(copy) {
    setWindowTitle(QStringLiteral("База данных"));
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_name = new QLineEdit(this);
    form->addRow(QStringLiteral("Идентификатор:"), m_name);
    m_hint = new QLineEdit(this);
    form->addRow(QStringLiteral("Примечание:"), m_hint);
    auto* connectionRow = new QHBoxLayout;
    m_connection = new QLineEdit(this);
    m_connectionButton = new QToolButton(this);
    m_connectionButton->setText(QStringLiteral("..."));
    connectionRow->addWidget(m_connection);
    connectionRow->addWidget(m_connectionButton);
    form->addRow(QStringLiteral("Строка подключения:"), connectionRow);
    column->addLayout(form);

    auto* options = new QGroupBox(QStringLiteral(" Опции"), this);
    auto* optionsForm = new QFormLayout(options);
    m_dialect = new QComboBox(options);
    m_dialect->addItems(
        {QStringLiteral("MS SQL Server (T-SQL)"), QStringLiteral("MS Accesss"), QStringLiteral("ORACLE")});
    optionsForm->addRow(QStringLiteral("Синтаксис SQL:"), m_dialect);
    m_engine = new QLabel(options);
    m_engine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    optionsForm->addRow(QStringLiteral("Ядро базы данных:"), m_engine);
    auto* engineNote = new QLabel(
        QStringLiteral("Система работает с SQLite и PostgreSQL: запросы, которые она строит, пишутся для ядра "
                       "базы данных из строки подключения. Синтаксис других СУБД к ним не применяется."),
        options);
    engineNote->setWordWrap(true);
    optionsForm->addRow(engineNote);
    m_dateFormat = new QComboBox(options);
    // The listed formats are only suggestions; any other text may be typed and is stored as typed,
    // apart from outer spaces.
    m_dateFormat->setEditable(true);
    m_dateFormat->addItems({DefaultDateFormat, QStringLiteral("dd.MM.yyyy"), QStringLiteral("MM.dd.yyyy"),
                            QStringLiteral("dd/MM/yyyy")});
    optionsForm->addRow(QStringLiteral("Формат даты:"), m_dateFormat);
    m_connectionWait = new QSpinBox(options);
    m_connectionWait->setRange(0, MaxWait);
    optionsForm->addRow(QStringLiteral("Ожидание соединения:"), m_connectionWait);
    m_commandWait = new QSpinBox(options);
    m_commandWait->setRange(0, MaxWait);
    optionsForm->addRow(QStringLiteral("Ожидание вып. команды:"), m_commandWait);
    m_defaults = new QPushButton(QStringLiteral("По умолчанию"), options);
    optionsForm->addRow(m_defaults);
    column->addWidget(options);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    column->addWidget(m_buttons);

    if (index < 0) {
        m_dialect->setCurrentIndex(0);
        m_dateFormat->setCurrentText(DefaultDateFormat);
        m_connectionWait->setValue(DefaultConnectionWait);
        m_commandWait->setValue(DefaultCommandWait);
    } else {
        const TDBEntry& entry = page->Entries().at(size_t(index));
        // A copy starts without name and note. The empty name keeps OK disabled until a new one is
        // given.
        if (!copy) {
            m_name->setText(entry.Name);
            m_hint->setText(entry.Hint);
        }
        // Gives the field the text without the password and fills m_password, which Apply needs
        // later to rebuild the full string.
        m_connection->setText(WithoutPassword(entry.ConnectionString, m_password));
        bool ok = false;
        // The dialect is stored as the position in the box. With three items "1" selects the
        // second, while "7", "abc" or an empty value selects nothing, which Apply saves as an
        // empty string.
        const int dialect = entry.SQLDialect.trimmed().toInt(&ok);
        m_dialect->setCurrentIndex(ok && dialect >= 0 && dialect < m_dialect->count() ? dialect : -1);
        // On an editable box this sets the text itself, so a stored format that is not in the list
        // is still shown and kept.
        m_dateFormat->setCurrentText(entry.ShortDateFormat);
        m_connectionWait->setValue(NumberOr(entry.ConnectionTimeOut, DefaultConnectionWait));
        m_commandWait->setValue(NumberOr(entry.CommandTimeOut, DefaultCommandWait));
    }

    connect(m_name, &QLineEdit::textChanged, this, &TfmEditDBList::CheckOk);
    connect(m_connection, &QLineEdit::textChanged, this, &TfmEditDBList::CheckOk);
    connect(m_connection, &QLineEdit::textChanged, this, &TfmEditDBList::ShowEngine);
    connect(m_connectionButton, &QToolButton::clicked, this, &TfmEditDBList::EditConnection);
    connect(m_defaults, &QPushButton::clicked, this, &TfmEditDBList::SetDefaults);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The fields were filled before the signals were connected, so the button and the engine label
    // need this first update by hand.
    CheckOk();
    ShowEngine();
    WatchWindowPlacement(this, true);
}

QPushButton* TfmEditDBList::OkButton() const {
    return m_buttons->button(QDialogButtonBox::Ok);
}

void TfmEditDBList::CheckOk() {
    const QString name = m_name->text().trimmed();
    bool taken = false;
    const TDBEntries& entries = m_page->Entries();
    // Names are compared without regard to case, so "Main" clashes with "main". An edited entry
    // skips itself and may keep its name or change only its case; a copy also counts its source,
    // and a new entry, with its negative index, skips none.
    for (int i = 0; i < int(entries.size()); ++i)
        if ((m_copy || i != m_index) && entries[size_t(i)].Name.compare(name, Qt::CaseInsensitive) == 0)
            taken = true;
    OkButton()->setEnabled(IsSectionName(name) && !m_connection->text().trimmed().isEmpty() && !taken);
}

void TfmEditDBList::ShowEngine() {
    m_engine->setText(DBEngineText(m_connection->text()));
}

// The editor works on a local string with the password joined in. Cancelling returns before the
// field or m_password is touched. On acceptance the result is split again, and setting the field
// triggers CheckOk and ShowEngine through textChanged if the text differs.
void TfmEditDBList::EditConnection() {
    QString text = WithPassword(m_connection->text(), m_password);
    if (!EditDBConnectionString(this, text)) return;
    m_connection->setText(WithoutPassword(text, m_password));
}

// Leaves dialect and date format unset, which Apply stores as empty strings, and puts the waits
// back to 15 and 30. Name, note and connection are not touched.
void TfmEditDBList::SetDefaults() {
    m_dialect->setCurrentIndex(-1);
    m_dateFormat->setCurrentIndex(-1);
    m_dateFormat->clearEditText();
    m_connectionWait->setValue(DefaultConnectionWait);
    m_commandWait->setValue(DefaultCommandWait);
}

// A copy is appended as a duplicate of its source and then overwritten field by field, so whatever
// the dialog does not show carries over from the source.
void TfmEditDBList::Apply() {
    TDBEntries& entries = m_page->Entries();
    if (m_index < 0)
        entries.emplace_back();
    else if (m_copy)
        entries.push_back(entries.at(size_t(m_index)));
    // Must follow the append, because growing the list may move its entries and invalidate an
    // earlier reference.
    TDBEntry& entry = m_index < 0 || m_copy ? entries.back() : entries.at(size_t(m_index));
    entry.Name = m_name->text().trimmed();
    entry.Hint = m_hint->text();
    // The visible text lacks the password, so it is joined in again here; saving the field alone
    // would lose it.
    entry.ConnectionString = WithPassword(m_connection->text().trimmed(), m_password);
    entry.ShortDateFormat = m_dateFormat->currentText().trimmed();
    entry.SQLDialect = m_dialect->currentIndex() < 0 ? QString() : QString::number(m_dialect->currentIndex());
    entry.ConnectionTimeOut = QString::number(m_connectionWait->value());
    entry.CommandTimeOut = QString::number(m_commandWait->value());
    m_page->RefreshList();
}

// Returns true only after Apply has changed the list and refreshed the page; on cancel the entries
// stay as they were.
bool ShowEditDBList(TfmDBIni* page, int index, bool copy) {
    TfmEditDBList dialog(page, index, copy);
    if (dialog.exec() != QDialog::Accepted) return false;
    dialog.Apply();
    return true;
}
