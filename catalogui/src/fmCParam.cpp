/*
 * Edits one application server connection in a modal dialog, as a new entry, an existing one or a
 * copy. The constructor loads the chosen entry into the widgets through Fill, and CheckName then
 * keeps OK in step with the name. ShowCParams calls Apply only after acceptance, so a cancelled
 * dialog leaves the frame's list untouched. The entry is remembered by index, not by reference, so
 * the list must keep its order while the dialog is open.
 */
#include "catalogui/fmCParam.h"

#include <coreui/WindowPlacement.h>
#include <dataclient/ServerConnections.h>
#include <variant/SysUtils.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int MaxCompressionLevel = 3;
// These two values are the item data of the connection type box; Apply stores the data, not the
// translated caption.
const QString ConsoleClient = QStringLiteral("CT_CONSOLE");
const QString DesignClient = QStringLiteral("CT_DESIGN");

// Lets damaged or empty settings load quietly: a flag that is no number reads as off and a level
// as 0.
int NumberOrZero(const QString& text) {
    int value = 0;
    return TryStrToInt(text.trimmed(), value) ? value : 0;
}

QString Flag(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Trims each line and drops blank ones, so " a ", an empty line and "b" give the two items "a" and
// "b".
QStringList Lines(const QPlainTextEdit* memo) {
    QStringList lines;
    for (const QString& line : memo->toPlainText().split(u'\n'))
        if (!line.trimmed().isEmpty()) lines << line.trimmed();
    return lines;
}

// A name that reads back as the same section: no brackets or line breaks, no comment mark.
bool IsSectionName(const QString& name) {
    // Only a leading semicolon is refused: ";main" fails while "main;2" passes.
    return !name.isEmpty() && !name.contains(u'[') && !name.contains(u']') && !name.contains(u'\n') &&
           !name.contains(u'\r') && !name.startsWith(u';');
}

} // namespace

// A negative index means a new entry, whatever the copy flag says; otherwise the index must exist,
// as at() throws beyond the end. The change signals are connected after the fields are filled,
// which is why CheckName is called once by hand at the end.
TfmCParam::TfmCParam(TfrAppServers* frame, int index, bool copy, int tab)
    : QDialog(frame), m_frame(frame), m_index(index), m_copy(copy) {
    setWindowTitle(QStringLiteral("Подключение к серверу"));
    auto* column = new QVBoxLayout(this);
    auto* nameRow = new QFormLayout;
    m_name = new QLineEdit(this);
    nameRow->addRow(QStringLiteral("Наименование подключения:"), m_name);
    column->addLayout(nameRow);
    m_tabs = new QTabWidget(this);
    column->addWidget(m_tabs);

    auto* general = new QWidget(m_tabs);
    auto* form = new QFormLayout(general);
    auto* hostRow = new QHBoxLayout;
    m_host = new QLineEdit(general);
    m_local = new QPushButton(QStringLiteral("Локальный"), general);
    hostRow->addWidget(m_host);
    hostRow->addWidget(m_local);
    form->addRow(new QLabel(QStringLiteral("Введите имя  или IP адрес сервера:"), general));
    form->addRow(hostRow);
    m_port = new QSpinBox(general);
    m_port->setRange(1, 65535);
    form->addRow(QStringLiteral("№ порта:"), m_port);
    m_cipherPackets = new QCheckBox(QStringLiteral("Шифровать пакеты данных"), general);
    m_cipherFiles = new QCheckBox(QStringLiteral("Шифровать файлы"), general);
    form->addRow(m_cipherPackets);
    form->addRow(m_cipherFiles);
    m_packetCompression = new QSpinBox(general);
    m_packetCompression->setRange(0, MaxCompressionLevel);
    form->addRow(QStringLiteral("Уровень сжатия пакетов:"), m_packetCompression);
    m_fileCompression = new QSpinBox(general);
    m_fileCompression->setRange(0, MaxCompressionLevel);
    form->addRow(QStringLiteral("Уровень сжатия файлов:"), m_fileCompression);
    m_connectName = new QComboBox(general);
    m_connectName->addItem(QStringLiteral("Пользователь"), ConsoleClient);
    m_connectName->addItem(QStringLiteral("Разработчик"), DesignClient);
    form->addRow(QStringLiteral("Тип подключения:"), m_connectName);
    auto* note = new QLabel(QStringLiteral("Используйте шифрование и сжатие пакетов в случае подключения к "
                                           "Серверу приложений через Интернет."),
                            general);
    note->setWordWrap(true);
    form->addRow(note);
    m_tabs->addTab(general, QStringLiteral("Общие"));
    m_aliases = new QPlainTextEdit(m_tabs);
    m_tabs->addTab(m_aliases, QStringLiteral("Базы данных"));
    m_applications = new QPlainTextEdit(m_tabs);
    m_tabs->addTab(m_applications, QStringLiteral("Приложения"));

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    column->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_local, &QPushButton::clicked, this, [this] { m_host->setText(LocalComputerName()); });

    if (index >= 0)
        Fill(frame->Entries().at(size_t(index)));
    else
        m_port->setValue(QzDefaultServerPort);
    // A copy needs a name of its own. The empty field fails IsSectionName, so OK starts disabled
    // until one is typed.
    if (copy) m_name->clear();
    m_tabs->setCurrentIndex(tab);

    connect(m_name, &QLineEdit::textChanged, this, &TfmCParam::CheckName);
    connect(m_port, &QSpinBox::valueChanged, this, &TfmCParam::CheckName);
    connect(m_packetCompression, &QSpinBox::valueChanged, this, &TfmCParam::CheckName);
    connect(m_fileCompression, &QSpinBox::valueChanged, this, &TfmCParam::CheckName);
    CheckName();
    WatchWindowPlacement(this, true);
}

QPushButton* TfmCParam::OkButton() const {
    return m_buttons->button(QDialogButtonBox::Ok);
}

// Turns the stored strings into widget values; Apply does the reverse.
void TfmCParam::Fill(const TAppServerEntry& entry) {
    m_name->setText(entry.Name);
    m_host->setText(entry.Host);
    m_port->setValue(StrToInt(entry.Port.trimmed()));
    m_cipherPackets->setChecked(NumberOrZero(entry.CipherDataPackets) > 0);
    m_cipherFiles->setChecked(NumberOrZero(entry.CipherFiles) > 0);
    // The spin box clamps to its range, so a stored level of 9 shows as 3 and is saved as 3 once
    // the dialog is accepted.
    m_packetCompression->setValue(NumberOrZero(entry.CompressionDataPackets));
    m_fileCompression->setValue(NumberOrZero(entry.CompressionFiles));
    int kind = m_connectName->findData(entry.ConnectName);
    // An unfamiliar type is added as its own item, with the same text as caption and data, so that
    // Apply writes it back unchanged instead of replacing it with one of the two standard types.
    if (kind < 0) {
        m_connectName->addItem(entry.ConnectName, entry.ConnectName);
        kind = m_connectName->count() - 1;
    }
    m_connectName->setCurrentIndex(kind);
    // Stored as one comma-separated string but edited one item per line: "a,,b" shows as two lines
    // and is saved as "a,b". A comma typed inside a line therefore becomes a separator at the next
    // load.
    m_applications->setPlainText(entry.AllowedContents.split(u',', Qt::SkipEmptyParts).join(u'\n'));
    m_aliases->setPlainText(entry.Aliases.join(u'\n'));
}

void TfmCParam::CheckName() {
    const QString name = m_name->text().trimmed();
    // When an entry is edited, its own index goes along so that its present name can be told from
    // a clash. For a copy the source is a different entry, so no index is excluded.
    const int own = m_copy ? -1 : m_index;
    OkButton()->setEnabled(IsSectionName(name) && !m_frame->IsNameTaken(name, own));
}

// Relies on OK having been enabled by CheckName and does not test the name again.
void TfmCParam::Apply() {
    std::vector<TAppServerEntry>& entries = m_frame->Entries();
    if (m_index < 0) {
        entries.emplace_back();
    } else if (m_copy) {
        // A copy keeps the kind and the addresses of its source, not its credentials.
        TAppServerEntry copy = entries.at(size_t(m_index));
        copy.UserName.clear();
        copy.FilePassword.clear();
        entries.push_back(std::move(copy));
    }
    // Taken only after the list has grown, since growth may move the entries and leave an earlier
    // reference dangling.
    TAppServerEntry& entry = m_index < 0 || m_copy ? entries.back() : entries.at(size_t(m_index));
    entry.Name = m_name->text().trimmed();
    entry.Host = m_host->text().trimmed();
    entry.Port = QString::number(m_port->value());
    // Normalizes the flag: a stored "5" loads as checked and goes back as "1".
    entry.CipherDataPackets = Flag(m_cipherPackets->isChecked());
    entry.CipherFiles = Flag(m_cipherFiles->isChecked());
    entry.CompressionDataPackets = QString::number(m_packetCompression->value());
    entry.CompressionFiles = QString::number(m_fileCompression->value());
    entry.ConnectName = m_connectName->currentData().toString();
    entry.AllowedContents = Lines(m_applications).join(u',');
    entry.Aliases = Lines(m_aliases);
    m_frame->RefreshList();
}

// Returns true only if the list was changed, after Apply has also refreshed the frame's view.
bool ShowCParams(TfrAppServers* frame, int index, bool copy, int tab) {
    TfmCParam dialog(frame, index, copy, tab);
    if (dialog.exec() != QDialog::Accepted) return false;
    dialog.Apply();
    return true;
}
