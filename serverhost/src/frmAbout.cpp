/*
 * Builds the about box and the texts shown in it. The free functions compose each text without
 * touching a widget, so they can be called without the form. The constructor calls them once, with
 * the shared object current at that moment, and the texts are not refreshed while the box is open.
 * Painting is separate: the strip and icon are drawn on the form itself, in the margin that the
 * layout keeps free of child widgets.
 */
#include "frmAbout.h"

#include "RDMSharedObject.h"
#include "ServerForms.h"
#include "ServerIcon.h"

#include <corelib/ConsoleSettings.h>
#include <coreui/QzButton.h>
#include <coreui/QzGraphics.h>
#include <variant/SysUtils.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSysInfo>
#include <QVBoxLayout>
#include <unistd.h>

namespace {

// The strip down the left side and the icon at its foot.
constexpr TRect GradientRect{8, 8, 53, 232};
constexpr int IconFootMargin = 5;
constexpr int IconSize = 32;
const QColor GradientStart(152, 73, 0);
const QColor GradientEnd(255, 178, 24);
// The strip ends at x = 53, so content starting at 64 leaves an 11-pixel gap; widen the strip and
// this has to move too, or child widgets will cover it.
constexpr int ContentLeft = 64;

} // namespace

QStringList AboutLines(const TRDMSharedObject* shared) {
    QStringList lines{QStringLiteral("Путь установки: ") + DeskClientSettings().GetInstallRoot(),
                      QStringLiteral("Путь запуска: ") + QCoreApplication::applicationDirPath()};
    if (!shared) return lines;
    // The array order is the order of the lines in the memo; the number is the kind passed to
    // GetStoreName, so rows can be moved but a caption must keep its number.
    const std::pair<const char*, int> stores[] = {
        {"Безопасность: ", 0}, {"Контент: ", 1},   {"генераторы: ", 6},
        {"Провайдеры: ", 4},   {"Сообщения: ", 2}, {"Инспектирование провайдеров: ", 3}};
    for (const auto& [caption, kind] : stores)
        lines << QString::fromUtf8(caption) + shared->GetStoreName(kind);
    return lines;
}

QString AboutMemoryText(double kilobytes) {
    return Format(QStringLiteral("Память доступная в  Linux: %.0n Kb"), {Variant(kilobytes)});
}

double PhysicalMemoryKilobytes() {
    // sysconf returns -1 when a value is unavailable, and the result is then 0. Multiplying as
    // doubles avoids overflowing a 32-bit long: 2097152 pages of 4096 bytes give 8388608 Kb.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0 ? double(pages) * double(pageSize) / 1024.0 : 0.0;
}

QString SystemVersionText() {
    // The three-argument arg replaces all markers in one pass, so a percent sign inside a system
    // name is not taken for a marker.
    return QStringLiteral("%1 (%2 %3)")
        .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion());
}

namespace ServerHost {

TfrmAbout::TfrmAbout(QWidget* parent) : TForm(parent) {
    SetCaption(QStringLiteral("О программе"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetCenterOnScreen(true);
    // The form deletes itself once closed, so it must be created with new, and no pointer to it
    // may be used after that.
    setAttribute(Qt::WA_DeleteOnClose);

    m_title = new QLabel(ApplicationTitle(), this);
    QFont big = m_title->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    m_title->setFont(big);
    m_version = new QLabel(Format(QStringLiteral("Версия %s"), {Variant(AboutVersion)}), this);
    m_link = new QLabel(this);
    m_link->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(MakerSiteAddress.toHtmlEscaped()));
    m_link->setOpenExternalLinks(true);
    m_link->setVisible(!MakerSiteAddress.isEmpty());
    m_memory = new QLabel(AboutMemoryText(PhysicalMemoryKilobytes()), this);
    m_system = new QLabel(SystemVersionText(), this);
    m_memo = new QPlainTextEdit(this);
    m_memo->setReadOnly(true);
    m_memo->setPlainText(AboutLines(SharedObject()).join(u'\n'));
    m_close = NewCloseButton(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(ContentLeft, 8, 8, 8);
    for (QLabel* label : {m_title, m_version, m_link, m_system, m_memory})
        column->addWidget(label);
    column->addWidget(m_memo);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_close);
    column->addLayout(buttons);
    // The strip runs down the whole left side: the box is never shorter than it.
    setMinimumHeight(GradientRect.Bottom + 8);
    resize(480, 300);
}

void TfrmAbout::paintEvent(QPaintEvent* event) {
    TForm::paintEvent(event);
    // The painter is opened after the base class has finished, because Qt allows one active
    // painter per widget, and the strip then lies over what the base drew.
    QPainter canvas(this);
    CanvasGradientFill(canvas, GradientStart, GradientEnd, GradientRect);
    TRect iconRect = GradientRect;
    // Only the copy is shortened: its bottom becomes 232 - 5 = 227, where the icon's lower edge
    // rests.
    iconRect.Bottom -= IconFootMargin;
    DrawImage(canvas, ServerIcon().pixmap(IconSize).toImage(), iconRect, iaCenter, ilBottom);
}

} // namespace ServerHost
