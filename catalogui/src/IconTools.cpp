/*
 * Loads an icon file, picks the image that best suits the standard icon size and draws it. The
 * object keeps the file's bytes next to the decoded picture; a picture set directly has no bytes.
 * Width and height are worked out only when asked for, once m_stale is set.
 */
#include "catalogui/IconTools.h"

#include "catalogui/AdvancedIcon.h"

#include <corelib/Filer.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QStyle>

// m_height is copied from m_width, so m_width must be declared first in the class.
THiResIcon::THiResIcon() : m_width(StandardIconSize()), m_height(m_width) {}

int THiResIcon::StandardIconSize() {
    constexpr int DefaultSize = 32;
    // A style exists only under a QApplication; a console program or a call before the application
    // object falls back to 32.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        return QApplication::style()->pixelMetric(QStyle::PM_LargeIconSize);
    return DefaultSize;
}

void THiResIcon::LoadFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Не удалось открыть файл %1: %2")
                              .arg(QFileInfo(fileName).fileName(), file.errorString()));
    if (file.size() > MaxIconFileSize)
        throw EReadError(
            QStringLiteral("Файл %1 слишком велик для иконки").arg(QFileInfo(fileName).fileName()));
    LoadFromBytes(file.readAll());
}

void THiResIcon::LoadFromBytes(const QByteArray& bytes) {
    // QBuffer needs a modifiable array; the copy shares its data with `bytes`, so it costs little.
    QByteArray source = bytes;
    QBuffer buffer(&source);
    buffer.open(QIODevice::ReadOnly);
    TAdvancedIcon icon;
    if (!icon.LoadFromStream(buffer) || icon.Images().Count() == 0)
        throw EReadError(QStringLiteral("Файл не является иконкой"));
    const QImage picture = icon.Images().GetIconImage(icon.BestImage(StandardIconSize()))->GetHandle();
    if (picture.isNull()) throw EReadError(QStringLiteral("Изображение иконки не читается"));
    // The members change only after every check has passed, so a failed load leaves the previous
    // icon in place.
    m_bytes = bytes;
    m_picture = picture;
    Changed();
}

void THiResIcon::SetPicture(const QImage& picture) {
    m_bytes.clear();
    m_picture = picture;
    Changed();
}

void THiResIcon::Clear() {
    m_bytes.clear();
    m_picture = QImage();
    Changed();
}

void THiResIcon::GetIconSizeInfo() {
    if (!m_stale) return;
    m_stale = false;
    // Without a picture the earlier numbers stay, which at first are the standard size.
    if (!m_picture.isNull()) m_width = m_height = m_picture.width();
}

int THiResIcon::GetWidth() {
    GetIconSizeInfo();
    return m_width;
}

int THiResIcon::GetHeight() {
    GetIconSizeInfo();
    return m_height;
}

void THiResIcon::Draw(QPainter& painter, const QRect& rect) {
    GetIconSizeInfo();
    if (!painter.isActive() || m_picture.isNull()) return;
    // Only the corner of `rect` counts; the size drawn is the icon's own.
    painter.drawImage(QRect(rect.topLeft(), QSize(m_width, m_height)), m_picture);
}
