/*
 * Makes the widget a movie plays in: one from a factory set from outside, the web player, or a
 * placeholder that says what stands in the way. Without a factory the player folder is found
 * first, the conditions read for it decide the start, and the sandbox variable is set before the
 * web player is made. The factory lives in one process-wide slot, so setting it affects players
 * created afterwards.
 */
#include "flashview/FlashPlayer.h"

#include "FlashViewLog.h"
#include "WebPlayerSeam.h"
#include "flashview/FlashPlayerStart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>
#include <utility>

namespace {

TFlashPlayerFactory& Factory() {
    static TFlashPlayerFactory factory;
    return factory;
}

TFlashPlayer* CreateConsolePlayer(QWidget* parent) {
    const QString folder = FlashPlayerFolder();
    const TFlashPlayerStart start = DecideFlashPlayerStart(CurrentFlashPlayerConditions(folder));
    if (!start.CanStart()) {
        qCWarning(lcFlashView, "The movie player cannot start here: %s", qUtf8Printable(start.reasons.join(u' ')));
        return new TFlashPlaceholder(parent, start.reasons);
    }
    if (start.switchSandboxOff) {
        // The site lets the player run as root; the engine reads this when it starts.
        qCWarning(lcFlashView, "Running as root: the web engine's sandbox is switched off, as %s=1 of the console ini asks",
                  qUtf8Printable(FlashRootWithoutSandboxKey));
        // Must come before the web player is created. The variable stays set for the whole
        // process, so for a later movie FlashEngineSandboxOff reports true and the root question
        // is not asked again.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    if (TFlashPlayer* player = CreateWebFlashPlayer(parent, folder)) return player;
    return new TFlashPlaceholder(parent, {RSFlashPlayerNotInstalled});
}

} // namespace

TFlashPlaceholder::TFlashPlaceholder(QWidget* parent, const QStringList& reasons)
    : TFlashPlayer(parent), m_reasons(reasons) {
    setObjectName(QStringLiteral("FlashPlaceholder"));
    QStringList lines{FlashPlaceholderText};
    lines += reasons;
    auto* text = new QLabel(lines.join(u'\n'), this);
    text->setObjectName(QStringLiteral("lblPlaceholder"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
}

// The layer number is ignored, as there is nothing to play.
void TFlashPlaceholder::LoadMovie(int, const QString& fileName) {
    m_movie = fileName;
    // Which movie could not be played: its name, not where it lies.
    if (auto* text = findChild<QLabel*>(QStringLiteral("lblPlaceholder")))
        text->setToolTip(QFileInfo(fileName).fileName());
}

TFlashPlayer* CreateFlashPlayer(QWidget* parent) {
    const TFlashPlayerFactory& factory = Factory();
    return factory ? factory(parent) : CreateConsolePlayer(parent);
}

// Hands back the previous factory so a caller can restore it; an empty one brings the console's
// own player back.
TFlashPlayerFactory SetFlashPlayerFactory(TFlashPlayerFactory factory) {
    return std::exchange(Factory(), std::move(factory));
}

QString FlashPlayerFolder() {
    const QString given = qEnvironmentVariable("VORNA_FLASH_PLAYER_DIR");
    const QString folder = given.isEmpty()
                               ? QCoreApplication::applicationDirPath() + QStringLiteral("/../share/flashplayer")
                               : given;
    // cleanPath drops a trailing slash and one is put back, because callers append file names
    // directly: "/opt/x/bin/../share/flashplayer" becomes "/opt/x/share/flashplayer/".
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) + u'/';
}

bool FlashPlayerFilesPresent(const QString& folder) {
    return QFileInfo(folder + QStringLiteral("ruffle.js")).isFile();
}
