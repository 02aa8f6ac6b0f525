/*
 * Builds the console's small modal dialogs and the free functions that run them. ShowHintText,
 * ShowNodeInfo and ShowAboutBox each create their dialog on the stack over the active window and
 * return once exec ends. The constructors fill in all the fields, so the text getters work before
 * the dialog is shown; except for the about box, the user's scheme is applied in showEvent. The
 * about box finds the licence through LicenseFile and shows it with ShowHintText. The open dialog
 * keeps its recent entries in its combo box, which accept reorders.
 */
#include "SmallWindows.h"

#include <catalog/QzContentNodes.h>
#include <clientkit/QzScheme.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/QzAppServerTree.h>
#include <corelib/QzIniFiles.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzFileDialogs.h>
#include <coreui/WindowPlacement.h>
#include <variant/SysUtils.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// With QRect's inclusive edges, right() is 8 + 45 - 1 = 52 and bottom() is 8 + 232 - 1 = 239. The
// about box derives its left margin, minimum height and icon position from these.
const QRect AboutStripe(8, 8, 45, 232);
const QColor AboutStripeTop(152, 73, 0);
const QColor AboutStripeBottom(255, 178, 24);

// The user's property scheme of the window; a scheme that cannot be applied leaves it as it is.
void ApplyScheme(QWidget* window) {
    // It is called from showEvent, and Qt does not support exceptions passing through its event
    // dispatch, so a failure ends here as a warning that names the window.
    try {
        SetComponentScheme(window);
    } catch (const std::exception& e) {
        qWarning("Схема свойств окна %s: %s", qPrintable(window->objectName()), e.what());
    }
}

} // namespace

TfrmShowHint::TfrmShowHint(const QString& text, const QString& caption, QWidget* parent)
    : QDialog(parent, Qt::Tool), m_hint(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("frmShowHint"));
    setWindowTitle(caption);
    m_hint->setObjectName(QStringLiteral("mHint"));
    m_hint->setReadOnly(true);
    m_hint->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Set as plain text, so any markup in the text appears literally instead of being rendered.
    m_hint->setPlainText(text);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_hint);
    layout->addWidget(close, 0, Qt::AlignRight);
    WatchWindowPlacement(this, true);
}

void TfrmShowHint::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Applied at each show, when the constructor has already created and named the child widgets.
    ApplyScheme(this);
}

QString TfrmShowHint::Text() const {
    return m_hint->toPlainText();
}

bool ShowHintText(const QString& text, const QString& caption) {
    TfrmShowHint window(text, caption, QApplication::activeWindow());
    window.exec();
    return true;
}

// The node's type decides which fields are filled: a content node fills all of them, a server
// module's node leaves the modification time empty, and any other text node shows only its
// caption. The node is read only here; the dialog keeps no pointer to it.
TfrmShowQzNodeInfo::TfrmShowQzNodeInfo(TCustomQzNode* node, QWidget* parent)
    : QDialog(parent), m_name(new QLineEdit(this)), m_id(new QLineEdit(this)),
      m_hint(new QPlainTextEdit(this)), m_upTime(new QLineEdit(this)) {
    setObjectName(QStringLiteral("frmShowQzNodeInfo"));
    const auto* text = dynamic_cast<TQzTextNode*>(node);
    const QString caption = text ? text->GetText() : QString();
    setWindowTitle(caption + QStringLiteral(" - Свойства"));
    m_name->setText(caption);
    if (const auto* content = dynamic_cast<TCustomQzContentNode*>(node)) {
        m_id->setText(GUIDToString(content->ID()));
        m_hint->setPlainText(content->Hint());
        // In the format MM is the month and mm the minutes, and the hours run from 00 to 23
        // because no AM/PM mark is given.
        m_upTime->setText(
            DateTimeToQDateTime(content->GetUpTime()).toString(QStringLiteral("dd.MM.yyyy hh:mm")));
    } else if (const auto* module = dynamic_cast<TQzAppServerModuleItemNode*>(node)) {
        m_id->setText(GUIDToString(module->ID()));
        m_hint->setPlainText(module->Hint());
    }
    auto* fields = new QFormLayout;
    // Fields and labels are matched by position alone: row 0 pairs edtName with "Заголовок:", row
    // 3 pairs edUpTime with "Изменен: ". A field added here needs its label at the same place
    // below, or the loop would read past the end of labels.
    const std::initializer_list<std::pair<const char*, QWidget*>> rows = {
        {"edtName", m_name}, {"edtID", m_id}, {"memHint", m_hint}, {"edUpTime", m_upTime}};
    const char* labels[] = {"Заголовок:", "ID:", "Описание:", "Изменен: "};
    int row = 0;
    for (const auto& [name, field] : rows) {
        field->setObjectName(QString::fromLatin1(name));
        // The cast yields null for the description, which is a QPlainTextEdit; it is made
        // read-only after the loop.
        if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->setReadOnly(true);
        fields->addRow(QString::fromUtf8(labels[row++]), field);
    }
    m_hint->setReadOnly(true);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(close, 0, Qt::AlignRight);
    WatchWindowPlacement(this, true);
}

void TfrmShowQzNodeInfo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ApplyScheme(this);
}

QString TfrmShowQzNodeInfo::NameText() const {
    return m_name->text();
}

QString TfrmShowQzNodeInfo::IDText() const {
    return m_id->text();
}

QString TfrmShowQzNodeInfo::HintText() const {
    return m_hint->toPlainText();
}

QString TfrmShowQzNodeInfo::UpTimeText() const {
    return m_upTime->text();
}

bool ShowNodeInfo(TCustomQzNode* node) {
    // The cast of a null pointer is null as well, so a null node also ends here with false.
    if (!dynamic_cast<TQzTextNode*>(node)) return false;
    TfrmShowQzNodeInfo window(node, QApplication::activeWindow());
    window.exec();
    return true;
}

TfrmAbout::TfrmAbout(const QString& applicationTitle, QWidget* parent)
    : QDialog(parent), m_title(new QLabel(this)), m_version(new QLabel(this)) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("О программе"));
    m_title->setObjectName(QStringLiteral("lApplicationTitle"));
    m_title->setText(QStringLiteral("[ %1 ]").arg(applicationTitle));
    m_version->setObjectName(QStringLiteral("lblVersion"));
    m_version->setText(QStringLiteral("Версия %1 %2").arg(ConsoleVersion, QStringLiteral("для Linux")));
    QString owner;
    QString organization;
    try {
        // Both strings are filled by reference. An exception is only logged, as the box must open
        // without the owner too; the licence line is then built from whatever the strings hold.
        GetRegisteredOwner(owner, organization);
    } catch (const std::exception& e) {
        qWarning("О программе: владелец лицензии не прочитан: %s", e.what());
    }
    if (const QString line = LicenseLine(owner, organization); !line.isEmpty()) {
        m_license = new QLabel(line, this);
        m_license->setObjectName(QStringLiteral("lUserName"));
    }
    auto* notice = new QLabel(
        QStringLiteral("Программа защищена законами об авторском праве. Незаконное воспроизведение или "
                       "распространение программы или её части преследуется по закону."),
        this);
    notice->setWordWrap(true);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // The button depends on the file being there when the box is built; ShowLicense looks for it
    // again at the click.
    if (!LicenseFile().isEmpty()) {
        m_licenseButton = new QPushButton(QStringLiteral("Лицензионное Соглашение"), this);
        m_licenseButton->setObjectName(QStringLiteral("btLicShow"));
        connect(m_licenseButton, &QPushButton::clicked, this, &TfrmAbout::ShowLicense);
    }
    auto* layout = new QVBoxLayout(this);
    // The left margin is 52 + 16 = 68, which keeps the widgets clear of the stripe that paintEvent
    // draws directly on the dialog.
    layout->setContentsMargins(AboutStripe.right() + 16, 12, 12, 12);
    // m_license is still null when there is no licence line, hence the check before adding.
    for (QWidget* widget : std::initializer_list<QWidget*>{m_title, m_version, m_license, notice})
        if (widget) layout->addWidget(widget);
    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    if (m_licenseButton) buttons->addWidget(m_licenseButton);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // 239 + 16 = 255 pixels, so the stripe is never cut off at the bottom, however little text
    // there is.
    setMinimumHeight(AboutStripe.bottom() + 16);
    WatchWindowPlacement(this, false);
}

QString TfrmAbout::TitleText() const {
    return m_title->text();
}

QString TfrmAbout::VersionText() const {
    return m_version->text();
}

QString TfrmAbout::LicenseText() const {
    return m_license ? m_license->text() : QString();
}

// Values are trimmed first, so one made only of spaces counts as unknown. Owner "A" with
// organisation "B" gives "Лицензия: A, B"; with an empty organisation it gives "Лицензия: A",
// without a stray comma.
QString LicenseLine(const QString& owner, const QString& organization) {
    QStringList known;
    for (const QString& value : {owner.trimmed(), organization.trimmed()})
        if (!value.isEmpty()) known << value;
    return known.isEmpty() ? QString() : QStringLiteral("Лицензия: ") + known.join(QStringLiteral(", "));
}

QString LicenseFile() {
    const QString file = QDir(DeskClientSettings().GetInstallRoot()).filePath(LicenseFileName);
    // Tests only that the path is a file, not that it can be read; a folder of that name counts as
    // no licence. Failure to open it is handled in ShowLicense.
    return QFileInfo(file).isFile() ? file : QString();
}

void TfrmAbout::ShowLicense() {
    QFile file(LicenseFile());
    if (!file.open(QIODevice::ReadOnly)) {
        // The path is built anew for the message because LicenseFile returns an empty string once
        // the file has gone, and the QFile would then have no name to report.
        ErrorMsg(QStringLiteral("Не удается прочитать текст лицензионного соглашения \"%1\": %2")
                     .arg(QDir(DeskClientSettings().GetInstallRoot()).filePath(LicenseFileName),
                          file.errorString()));
        return;
    }
    ShowHintText(QString::fromUtf8(file.readAll()), LicenseCaption);
}

void TfrmAbout::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    // Only the vertical extent matters: the colour runs from AboutStripeTop at y 8 to
    // AboutStripeBottom at y 239.
    QLinearGradient gradient(AboutStripe.topLeft(), AboutStripe.bottomLeft());
    gradient.setColorAt(0, AboutStripeTop);
    gradient.setColorAt(1, AboutStripeBottom);
    painter.fillRect(AboutStripe, gradient);
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        // The icon is 45 - 8 = 37 pixels square, with 4 pixels of stripe on either side. Its top
        // is at 239 - 5 - 37 = 197, near the stripe's lower end.
        const int size = AboutStripe.width() - 8;
        icon.paint(&painter, AboutStripe.left() + 4, AboutStripe.bottom() - 5 - size, size, size);
    }
}

bool ShowAboutBox(const QString& applicationTitle) {
    // Asking for the box again while it is active does not stack a second one on it.
    if (qobject_cast<TfrmAbout*>(QApplication::activeWindow())) return false;
    TfrmAbout about(applicationTitle, QApplication::activeWindow());
    about.exec();
    return true;
}

TfrmOpenUrlDialog::TfrmOpenUrlDialog(const QString& filter, QWidget* parent)
    : QDialog(parent), m_filter(filter), m_location(new QComboBox(this)),
      m_ok(new QPushButton(QStringLiteral("OK"), this)) {
    setObjectName(QStringLiteral("frmOpenUrlDialog"));
    setWindowTitle(QStringLiteral("Открыть"));
    auto* explanation = new QLabel(
        QStringLiteral("Введите имя файла или адрес в Интернет и консоль покажет или исполнит его"), this);
    explanation->setWordWrap(true);
    m_location->setObjectName(QStringLiteral("edtFileName"));
    m_location->setEditable(true);
    m_location->setMaxCount(OpenDialogMruLimit);
    // The combo box must not add entries by itself when Enter is pressed; accept alone maintains
    // the list, its order and its limit.
    m_location->setInsertPolicy(QComboBox::NoInsert);
    m_location->setCurrentText(QString());
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    auto* browse = new QPushButton(QStringLiteral("Обзор..."), this);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &TfrmOpenUrlDialog::Browse);
    // The signal also fires when SetLocation or Browse changes the text, so the OK button follows
    // those as well as typing.
    connect(m_location, &QComboBox::editTextChanged, this, &TfrmOpenUrlDialog::UpdateOk);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addWidget(new QLabel(QStringLiteral("Открыть:"), this));
    layout->addWidget(m_location);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* button : {m_ok, cancel, browse})
        buttons->addWidget(button);
    layout->addLayout(buttons);
    // The edit starts empty without a change signal to rely on, so OK is disabled here explicitly.
    UpdateOk();
    WatchWindowPlacement(this, true);
}

void TfrmOpenUrlDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ApplyScheme(this);
}

QString TfrmOpenUrlDialog::Location() const {
    return m_location->currentText();
}

void TfrmOpenUrlDialog::SetLocation(const QString& location) {
    m_location->setCurrentText(location);
}

bool TfrmOpenUrlDialog::OkEnabled() const {
    return m_ok->isEnabled();
}

QStringList TfrmOpenUrlDialog::RecentLocations() const {
    QStringList items;
    for (int i = 0; i < m_location->count(); ++i)
        items << m_location->itemText(i);
    return items;
}

void TfrmOpenUrlDialog::accept() {
    // A copy, since changing the list below can change the edit text; it is put back before
    // closing.
    const QString text = Location();
    // With no text the dialog simply stays open. Text made only of spaces is not empty and passes.
    if (text.isEmpty()) return;
    const int existing = m_location->findText(text);
    // A repeated entry moves to the top instead of appearing twice. findText is case-sensitive by
    // default, so spellings that differ in case remain separate entries.
    if (existing >= 0) m_location->removeItem(existing);
    // With 20 entries and a new text, the oldest at index 19 goes and the count returns to 20. For
    // a repeated text the removal above already left 19, so nothing else is dropped.
    if (m_location->count() >= OpenDialogMruLimit) m_location->removeItem(m_location->count() - 1);
    m_location->insertItem(0, text);
    m_location->setCurrentText(text);
    QDialog::accept();
}

void TfrmOpenUrlDialog::Browse() {
    // The same kind is used to look up the start folder and to note the chosen file's folder
    // afterwards, so both calls refer to the same entry.
    const QString kind = QzFileKind(QString(), m_filter);
    const QString file =
        QFileDialog::getOpenFileName(this, QStringLiteral("Открыть"), QzFileStartFolder(kind), m_filter);
    // An empty name means the user cancelled: the text and the noted folder stay as they are. A
    // chosen file only fills the edit; the user still has to press OK.
    if (file.isEmpty()) return;
    QzNoteFileFolder(kind, file);
    SetLocation(file);
}

void TfrmOpenUrlDialog::UpdateOk() {
    m_ok->setEnabled(!Location().isEmpty());
}
