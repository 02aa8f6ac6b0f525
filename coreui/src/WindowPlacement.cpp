/*
 * Keeps top-level windows on the screen, wide enough for their titles and, on request, at the size
 * the user last gave them. WatchWindowPlacement attaches one event filter object to a window; it
 * acts when the window is shown and stores the size when it is hidden. Sizes go to the ini file
 * set by SetWindowSizeFile, and while no file is set nothing is stored or restored. The geometry
 * helpers below serve the watcher and other callers alike.
 */
#include "coreui/WindowPlacement.h"

#include "coreui/QzDialog.h"

#include <corelib/IniFiles.h>

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMutex>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace {

const QString WidthKey = QStringLiteral("Width");
const QString HeightKey = QStringLiteral("Height");

QMutex& SizeFileLock() {
    static QMutex lock;
    return lock;
}

QString& SizeFile() {
    static QString file;
    return file;
}

// A window whose minimum equals its maximum both ways has a fixed size, which is neither stored
// nor restored.
bool Resizable(const QWidget* window) {
    return window->minimumWidth() < window->maximumWidth() ||
           window->minimumHeight() < window->maximumHeight();
}

// Watches one window: on the screen at every show, its size kept when asked.
class TPlacementWatch : public QObject {
public:
    // The window is the watcher's parent, so both are destroyed together and nobody has to remove
    // the filter.
    explicit TPlacementWatch(QWidget* window) : QObject(window), m_window(window) {
        setObjectName(QStringLiteral("WindowPlacementWatch"));
        window->installEventFilter(this);
    }

    void SetKeepSize(bool keep, const QString& key) {
        m_keepSize = keep;
        m_key = key;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_window || !m_window->isWindow()) return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::Show) {
            // The order matters: a stored size may be too narrow for the present title, and the
            // widened window may then reach past the screen edge, so fitting comes last.
            if (m_keepSize) RestoreSize();
            WidenForTitle();
            KeepOnScreen(m_window);
            // The frame the window system puts round the window is known once it shows.
            QTimer::singleShot(0, this, [window = m_window] {
                if (window && window->isVisible()) KeepOnScreen(window);
            });
        } else if (event->type() == QEvent::Hide && m_keepSize) {
            StoreSize();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Without a key of their own, windows of the same class share one stored size.
    QString Key() const {
        return m_key.isEmpty() ? QString::fromLatin1(m_window->metaObject()->className()) : m_key;
    }

    // A window (a dialog) narrower than its title bar needs for the whole title is widened, as
    // far as its largest width and its screen let it; tool windows have small title bars of
    // their own.
    void WidenForTitle() {
        const Qt::WindowType type = m_window->windowType();
        if ((type != Qt::Window && type != Qt::Dialog) || (m_window->windowFlags() & Qt::FramelessWindowHint)) return;
        if (m_window->isMaximized() || m_window->isFullScreen() || m_window->windowTitle().isEmpty()) return;
        const int margins = m_window->frameGeometry().width() - m_window->width();
        const int screen = AvailableScreenArea(m_window).width();
        // The title width is compared as a frame width, while resize takes the width inside the
        // frame. A title needing 500 with 16 of margins asks for 484; on a screen 400 wide it gets
        // 384. The window is never made narrower here.
        int wanted = TitleBarWidth(m_window->windowTitle()) - margins;
        if (screen > 0) wanted = std::min(wanted, screen - margins);
        wanted = std::min(wanted, m_window->maximumWidth());
        if (wanted > m_window->width()) m_window->resize(wanted, m_window->height());
    }

    void RestoreSize() {
        const QString file = WindowSizeFile();
        if (file.isEmpty() || !Resizable(m_window) || !QFileInfo::exists(file)) return;
        TMemIniFile ini(file);
        const int width = ini.ReadInteger(Key(), WidthKey, 0);
        const int height = ini.ReadInteger(Key(), HeightKey, 0);
        // A missing entry reads as 0 and leaves the window at the size it has.
        if (width <= 0 || height <= 0) return;
        // The limits may have changed since the size was stored: 200x900 with a minimum of 240x180
        // and a maximum of 800x600 becomes 240x600.
        m_window->resize(
            QSize(width, height).expandedTo(m_window->minimumSize()).boundedTo(m_window->maximumSize()));
    }

    void StoreSize() {
        const QString file = WindowSizeFile();
        if (file.isEmpty() || !Resizable(m_window) || m_window->isMinimized()) return;
        // For a maximized or full-screen window the size it would return to is stored, not that of
        // the screen.
        const QSize size = m_window->isMaximized() || m_window->isFullScreen()
                               ? m_window->normalGeometry().size()
                               : m_window->size();
        if (!size.isValid()) return;
        try {
            TMemIniFile ini(file);
            ini.WriteInteger(Key(), WidthKey, size.width());
            ini.WriteInteger(Key(), HeightKey, size.height());
            // The folder has to exist before UpdateFile writes into it.
            QDir().mkpath(QFileInfo(file).absolutePath());
            ini.UpdateFile();
        } catch (const std::exception& e) {
            qWarning("Размер окна %s не сохранен: %s", qUtf8Printable(Key()), e.what());
        }
    }

    QPointer<QWidget> m_window;
    bool m_keepSize = false;
    QString m_key;
};

} // namespace

QRect AvailableScreenArea(const QWidget* window) {
    // The parent's screen comes first, so that a dialog is measured against the screen its owner
    // is on. With no screen at all the result is an empty rectangle, which callers have to allow
    // for.
    const QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    QScreen* screen = parent ? parent->screen() : window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Cutting the size down first keeps the upper bound of each clamp from falling below the lower
// one, which std::clamp does not allow. QRect::right() is left + width - 1, hence the + 1: in an
// area 1920 wide, a frame 400 wide at 1800 moves to 1919 - 400 + 1 = 1520.
QRect FitIntoArea(const QRect& frame, const QRect& area) {
    if (!area.isValid()) return frame;
    QRect fitted(frame.topLeft(), frame.size().boundedTo(area.size()));
    fitted.moveLeft(std::clamp(fitted.left(), area.left(), area.right() - fitted.width() + 1));
    fitted.moveTop(std::clamp(fitted.top(), area.top(), area.bottom() - fitted.height() + 1));
    return fitted;
}

void KeepOnScreen(QWidget* window) {
    if (!window || !window->isWindow() || window->isMaximized() || window->isFullScreen()) return;
    const QRect frame = window->frameGeometry();
    const QRect fitted = FitIntoArea(frame, AvailableScreenArea(window));
    if (fitted.size() != frame.size()) {
        // The fitted size includes the frame but resize does not, so the margins are taken off.
        // The minimum size wins over the screen, and such a window may still stick out to the
        // right or below.
        const QSize margins = frame.size() - window->size();
        window->resize((fitted.size() - margins).expandedTo(window->minimumSize()));
    }
    if (fitted.topLeft() != frame.topLeft()) window->move(fitted.topLeft());
}

void SetWindowSizeFile(const QString& fileName) {
    QMutexLocker locker(&SizeFileLock());
    SizeFile() = fileName;
}

// Returns a copy, so the lock is not held while the file is read or written.
QString WindowSizeFile() {
    QMutexLocker locker(&SizeFileLock());
    return SizeFile();
}

void WatchWindowPlacement(QWidget* window, bool keepSize, const QString& sizeKey) {
    if (!window) return;
    // The watcher is looked up by object name, so a second call changes the settings of the
    // existing one and installs no second filter. The class has no Q_OBJECT macro, hence
    // dynamic_cast.
    auto* watch = dynamic_cast<TPlacementWatch*>(
        window->findChild<QObject*>(QStringLiteral("WindowPlacementWatch"), Qt::FindDirectChildrenOnly));
    if (!watch) watch = new TPlacementWatch(window);
    watch->SetKeepSize(keepSize, sizeKey);
}
