/*
 * Shows the start picture with a line of text for the package being loaded, and gathers the
 * packages that failed. The handlers from LoadingHandler and ErrorHandler lead to PackageLoading
 * and PackageFailed, which update the label and the list of failures. AskToClose comes last, as it
 * presents what has been gathered; it only returns the answer and closes nothing itself.
 */
#include "Splash.h"

#include <corelib/ConsoleSettings.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzModalDialog.h>

#include <QApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QThread>

namespace {

constexpr int FailurePauseMs = 500;
const QColor PackageTextColor(0xE5, 0xE5, 0xE5);

// The built-in picture: the product's colours and name.
QPixmap BuiltInPicture() {
    QPixmap picture(480, 300);
    picture.fill(QColor(152, 73, 0));
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 0, picture.height());
    gradient.setColorAt(0, QColor(152, 73, 0));
    gradient.setColorAt(1, QColor(255, 178, 24));
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("Arial"), 36, QFont::Bold);
    painter.setFont(font);
    painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("VORNA"));
    return picture;
}

} // namespace

TfrmSplash::TfrmSplash()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_picture(new QLabel(this)), m_package(new QLabel(this)) {
    setObjectName(QStringLiteral("frmSplash"));
    const QPixmap picture = LoadPicture(DeskClientSettings().GetBinPath());
    m_picture->setPixmap(picture);
    m_picture->resize(picture.size());
    setFixedSize(picture.size());
    m_package->setObjectName(QStringLiteral("laPackage"));
    m_package->setFont(QFont(QStringLiteral("Arial")));
    QPalette palette = m_package->palette();
    palette.setColor(QPalette::WindowText, PackageTextColor);
    m_package->setPalette(palette);
    m_package->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    // A strip 24 pixels high along the bottom edge; over the built-in picture it starts at 300 -
    // 24 = 276.
    m_package->setGeometry(0, picture.height() - 24, picture.width(), 24);
    m_package->setText(SplashLoadingFormat.arg(QString()));
    m_failureLines << SplashFailuresHeader << QString();
}

QPixmap TfrmSplash::LoadPicture(const QString& binPath) {
    // The name is appended without a separator, so binPath must end with "/". A file that exists
    // but cannot be loaded is passed over like a missing one.
    for (const QString& name : {QStringLiteral("Splash.bmp"), QStringLiteral("Splash.jpg")}) {
        QPixmap picture;
        if (QFileInfo::exists(binPath + name) && picture.load(binPath + name)) return picture;
    }
    return BuiltInPicture();
}

TLoadPackageEvent TfrmSplash::LoadingHandler() {
    // The QPointer becomes null when the splash is destroyed, so a handler kept longer does
    // nothing. Handlers must run on the main thread, as they touch widgets.
    QPointer<TfrmSplash> self(this);
    return [self](TObject*, const QString& packageName) {
        if (self) self->PackageLoading(packageName);
    };
}

TLoadPackageErrorEvent TfrmSplash::ErrorHandler() {
    QPointer<TfrmSplash> self(this);
    return [self](TObject*, const QString& packageName, const QString& errorMsg) {
        if (self) self->PackageFailed(packageName + QStringLiteral(": ") + errorMsg);
    };
}

void TfrmSplash::PackageLoading(const QString& packageName) {
    m_package->setText(SplashLoadingFormat.arg(QFileInfo(packageName).fileName()));
    // Lets the new text be painted although loading keeps the main thread from its event loop.
    // Other pending events are delivered too.
    if (isVisible()) QCoreApplication::processEvents();
}

void TfrmSplash::PackageFailed(const QString& failure) {
    // The suffix joins whatever the label shows, so PackageLoading for the same package has to
    // come first.
    m_package->setText(m_package->text() + SplashErrorSuffix);
    m_failureLines << failure;
    m_failed = true;
    // Hidden, it only gathers the failures for AskToClose.
    if (!isVisible()) return;
    // The text must be painted before the sleep, which blocks this thread.
    QCoreApplication::processEvents();
    // Long enough to read which package failed before the next one shows.
    QThread::msleep(FailurePauseMs);
}

bool TfrmSplash::AskToClose() {
    if (!m_failed) return false;
    QApplication::beep();
    // Works on a copy, so a second call does not repeat the question. Two failures give six lines:
    // header, blank, two failures, blank, question.
    QStringList lines = m_failureLines;
    lines << QString() << SplashCloseQuestion;
    const int answer = GlobalMsgDialogClass()->ExecuteEx(nullptr, {btYes, btNo, btHelp}, btYes, diExclamation,
                                                         SplashFailuresCaption, lines.join(u'\n'), 0);
    return answer == mrYes;
}

// The splash has no caption; it is dragged by its picture.
void TfrmSplash::mousePressEvent(QMouseEvent* event) {
    // A press at (510, 320) on a window at (500, 300) stores (10, 20); moving to (530, 350) then
    // puts the window at (520, 330).
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TfrmSplash::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - m_dragOffset);
}
