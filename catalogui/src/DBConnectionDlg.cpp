/*
 * Lets the user edit a database connection string in a dialog, for either an SQLite file or a
 * PostgreSQL server. The constructor takes the incoming text apart into the fields, UpdateOk
 * enables the buttons as they change, and ConnectionString builds the text again, both for the
 * test and for the caller. A stored password is held apart from the visible field and used unless
 * a new one is typed. Two free functions work on the text alone, splitting the password off and
 * putting it back.
 */
#include "catalogui/DBConnectionDlg.h"

#include "catalogui/FilePrompt.h"

#include <corelib/ConsoleSettings.h>
#include <coreui/QzDialogs.h>
#include <coreui/WaitCursor.h>
#include <coreui/WindowPlacement.h>
#include <sqldb/ConnectionString.h>
#include <sqldb/SqlConnection.h>
#include <variant/Exceptions.h>
#include <variant/ExceptionText.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <map>

namespace {

constexpr int DefaultPgPort = 5432;
constexpr int TestTimeoutSeconds = 15;
const QString RSPasswordKept = QStringLiteral("(пароль сохранен)");

// The libpq keywords of a conninfo text: key=value pairs separated by blanks, values optionally
// in single quotes with "\" escaping.
std::map<QString, QString> ParseConnInfo(const QString& text) {
    std::map<QString, QString> values;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && text[i].isSpace())
            ++i;
        const qsizetype eq = text.indexOf(u'=', i);
        // Ends the scan when no key is left, which also covers trailing blanks.
        if (eq < 0) break;
        const QString key = text.mid(i, eq - i).trimmed().toLower();
        i = eq + 1;
        while (i < n && text[i].isSpace())
            ++i;
        QString value;
        if (i < n && text[i] == u'\'') {
            for (++i; i < n && text[i] != u'\''; ++i) {
                // Steps onto the escaped character so that it is taken literally: 'it\'s' gives
                // it's, and the escaped quote does not end the value.
                if (text[i] == u'\\' && i + 1 < n) ++i;
                value += text[i];
            }
            // Passes the closing quote. If it was missing, i ends up at n + 1, which is why the
            // loops test i < n and not i != n.
            ++i;
        } else {
            while (i < n && !text[i].isSpace())
                value += text[i++];
        }
        // A repeated key keeps its last value.
        values[key] = value;
    }
    return values;
}

// A libpq value, quoted when it must be.
QString ConnInfoValue(const QString& value) {
    // A semicolon needs quotes as well as blanks do, because ConnectionString joins its parts with
    // semicolons. An empty value is written as '' so that the next key is not read as the value.
    if (!value.isEmpty() && !value.contains(QRegularExpression(QStringLiteral(R"([\s'\\;"])")))) return value;
    QString quoted = value;
    // Backslashes go first; the other way round, those added before quotes would be doubled. Thus
    // a'b\c becomes 'a\'b\\c'.
    quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + quoted + u'\'';
}

// A file name as a connection string value: in double quotes when it holds what would end it.
QString DataSourceValue(const QString& file) {
    if (!file.contains(u';') && !file.contains(u'"') && !file.contains(u'\'') && file == file.trimmed())
        return file;
    return u'"' + QString(file).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

bool IsPasswordEntry(const QString& entry) {
    // Requiring eq > 0 turns down entries with no key or no equals sign. Blanks and case around
    // the key do not matter, so " Password = x" counts.
    const qsizetype eq = entry.indexOf(u'=');
    return eq > 0 && entry.left(eq).trimmed().compare(QLatin1String("password"), Qt::CaseInsensitive) == 0;
}

} // namespace

TfmDBConnection::TfmDBConnection(QWidget* parent, const QString& connectionString) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Подключение к базе данных"));
    auto* column = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    m_provider = new QComboBox(this);
    // The order of these items, of the pages added below and of the dpSQLite and dpPostgreSQL
    // values must match, since one index serves all three.
    m_provider->addItems({QStringLiteral("SQLite"), QStringLiteral("PostgreSQL")});
    top->addRow(QStringLiteral("Поставщик данных:"), m_provider);
    column->addLayout(top);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages);

    auto* sqlite = new QWidget(m_pages);
    auto* sqliteForm = new QFormLayout(sqlite);
    auto* fileRow = new QHBoxLayout;
    m_file = new QLineEdit(sqlite);
    m_browse = new QToolButton(sqlite);
    m_browse->setText(QStringLiteral("..."));
    fileRow->addWidget(m_file);
    fileRow->addWidget(m_browse);
    sqliteForm->addRow(QStringLiteral("Файл базы данных:"), fileRow);
    m_pages->addWidget(sqlite);

    auto* pg = new QWidget(m_pages);
    auto* pgForm = new QFormLayout(pg);
    m_host = new QLineEdit(pg);
    pgForm->addRow(QStringLiteral("Сервер:"), m_host);
    m_port = new QSpinBox(pg);
    m_port->setRange(1, 65535);
    m_port->setValue(DefaultPgPort);
    pgForm->addRow(QStringLiteral("Порт:"), m_port);
    m_database = new QLineEdit(pg);
    pgForm->addRow(QStringLiteral("База данных:"), m_database);
    m_user = new QLineEdit(pg);
    pgForm->addRow(QStringLiteral("Пользователь:"), m_user);
    m_password = new QLineEdit(pg);
    m_password->setEchoMode(QLineEdit::Password);
    pgForm->addRow(QStringLiteral("Пароль:"), m_password);
    m_pages->addWidget(pg);

    m_test = new QPushButton(QStringLiteral("Проверить подключение"), this);
    column->addWidget(m_test);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    column->addWidget(m_buttons);

    const TConnectionString current(connectionString);
    if (current.Provider().compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0) {
        m_provider->setCurrentIndex(dpPostgreSQL);
        const auto values = ParseConnInfo(current.LibpqConnInfo());
        auto value = [&values](const char* key) {
            const auto it = values.find(QLatin1String(key));
            return it == values.end() ? QString() : it->second;
        };
        m_host->setText(value("host"));
        bool ok = false;
        // A missing or unreadable port leaves ok false and the default of 5432 in place.
        const int port = value("port").toInt(&ok);
        if (ok) m_port->setValue(port);
        m_database->setText(value("dbname"));
        m_user->setText(value("user"));
        // The stored password never enters the field; the placeholder only tells that there is
        // one, and ConnectionString falls back on it.
        m_keptPassword = value("password");
        m_password->setPlaceholderText(m_keptPassword.isEmpty() ? QString() : RSPasswordKept);
    } else if (!connectionString.trimmed().isEmpty()) {
        // Any other non-blank text is treated as an SQLite connection.
        m_file->setText(current.DataSource());
    }
    // The provider was chosen before its signal was connected, so the page has to be set by hand
    // once.
    m_pages->setCurrentIndex(m_provider->currentIndex());

    connect(m_provider, &QComboBox::currentIndexChanged, m_pages, &QStackedWidget::setCurrentIndex);
    connect(m_provider, &QComboBox::currentIndexChanged, this, &TfmDBConnection::UpdateOk);
    for (QLineEdit* edit : {m_file, m_host, m_database})
        connect(edit, &QLineEdit::textChanged, this, &TfmDBConnection::UpdateOk);
    connect(m_browse, &QToolButton::clicked, this, [this] {
        const QStringList files = PromptOpenFiles(
            this, {QString(), QStringLiteral("Базы данных SQLite (*.db *.sqlite *.sqlite3);;Все файлы (*)"),
                   DeskClientSettings().GetCommonFullPath(int(TDeskValue::DatabaseDir)), false});
        if (!files.isEmpty()) m_file->setText(files.first());
    });
    connect(m_test, &QPushButton::clicked, this, &TfmDBConnection::TestConnection);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The fields were filled before the connections were made, so the initial button state is
    // worked out here.
    UpdateOk();
    WatchWindowPlacement(this, true);
}

QPushButton* TfmDBConnection::OkButton() const {
    return m_buttons->button(QDialogButtonBox::Ok);
}

void TfmDBConnection::UpdateOk() {
    // For PostgreSQL only the database name is required; an empty host or user is simply left out
    // of the string.
    const bool ready = m_provider->currentIndex() == dpSQLite ? !m_file->text().trimmed().isEmpty()
                                                              : !m_database->text().trimmed().isEmpty();
    OkButton()->setEnabled(ready);
    m_test->setEnabled(ready);
}

QString TfmDBConnection::ConnectionString() const {
    if (m_provider->currentIndex() == dpSQLite)
        return QStringLiteral("Provider=SQLite;Data Source=") + DataSourceValue(m_file->text().trimmed());
    // Gives, for example, Provider=PostgreSQL;host=db;port=5432;dbname=sales, with empty values
    // dropped by add.
    QStringList parts{QStringLiteral("Provider=PostgreSQL")};
    auto add = [&parts](const char* key, const QString& value) {
        if (!value.isEmpty()) parts << QLatin1String(key) + u'=' + ConnInfoValue(value);
    };
    add("host", m_host->text().trimmed());
    add("port", QString::number(m_port->value()));
    add("dbname", m_database->text().trimmed());
    add("user", m_user->text().trimmed());
    // A typed password is not trimmed, as blanks may belong to it. An empty field means the stored
    // one is kept.
    add("password", m_password->text().isEmpty() ? m_keptPassword : m_password->text());
    return parts.join(u';');
}

void TfmDBConnection::TestConnection() {
    try {
        // Declared inside the try block, so it is gone before either message is shown.
        TWaitCursor wait;
        // SQLite by default creates a missing file when opening it, so without this check a
        // mistyped path could pass the test.
        if (m_provider->currentIndex() == dpSQLite && !QFileInfo::exists(m_file->text().trimmed()))
            throw Exception(
                QStringLiteral("Файл базы данных \"%1\" не найден").arg(m_file->text().trimmed()));
        TSqlConnection connection(ConnectionString());
        // Has to precede Open, which is the call that may wait on the server.
        connection.SetConnectionTimeout(TestTimeoutSeconds);
        connection.Open();
        connection.Close();
    } catch (const std::exception& e) {
        ErrorMsg(ExceptionText(e));
        return;
    }
    InfoMsg(QStringLiteral("Подключение прошло успешно!"));
}

QString WithoutPassword(const QString& connectionString, QString& password) {
    password.clear();
    QStringList kept;
    QString current;
    QChar quote;
    QStringList entries;
    for (const QChar c : connectionString) {
        // Inside quotes only the same quote character matters, so a semicolon there does not
        // split: password='a;b';host=db yields two entries. A doubled quote closes and reopens at
        // once, which leaves the state right.
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            entries << current;
            current.clear();
            continue;
        }
        current += c;
    }
    // The last entry has no semicolon after it to push it.
    entries << current;
    for (const QString& entry : std::as_const(entries)) {
        // The value is handed out as written, quotes included, so that WithPassword can append it
        // unchanged.
        if (IsPasswordEntry(entry))
            password = entry.mid(entry.indexOf(u'=') + 1).trimmed();
        else
            kept << entry;
    }
    // With no password found the text goes back untouched, not rebuilt from its entries.
    return password.isEmpty() ? connectionString : kept.join(u';');
}

QString WithPassword(const QString& connectionString, const QString& password) {
    // Blank text means no connection, and a lone password entry would make it look like one.
    if (password.isEmpty() || connectionString.trimmed().isEmpty()) return connectionString;
    QString ignored;
    WithoutPassword(connectionString, ignored);
    if (!ignored.isEmpty()) return connectionString; // the text names a password of its own
    // Nothing is quoted here, so the password must already be in the form WithoutPassword returns.
    return connectionString + QStringLiteral(";password=") + password;
}

bool EditDBConnectionString(QWidget* parent, QString& connectionString) {
    TfmDBConnection dialog(parent, connectionString);
    // On cancel the caller's string is left as it was.
    if (dialog.exec() != QDialog::Accepted) return false;
    connectionString = dialog.ConnectionString();
    return true;
}
