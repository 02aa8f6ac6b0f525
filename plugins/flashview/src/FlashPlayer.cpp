#include "flashview/FlashPlayer.h"

#include "FlashViewLog.h"
#include "WebPlayerSeam.h"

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
    if (FlashWebPlayerBuilt() && FlashPlayerFilesPresent(folder))
        if (TFlashPlayer* player = CreateWebFlashPlayer(parent, folder)) return player;
    qCInfo(lcFlashView, "No movie player here (web player built: %s, player folder %s): showing the placeholder",
           FlashWebPlayerBuilt() ? "yes" : "no", qUtf8Printable(folder));
    return new TFlashPlaceholder(parent);
}

} // namespace

TFlashPlaceholder::TFlashPlaceholder(QWidget* parent) : TFlashPlayer(parent) {
    setObjectName(QStringLiteral("FlashPlaceholder"));
    auto* text = new QLabel(FlashPlaceholderText, this);
    text->setObjectName(QStringLiteral("lblPlaceholder"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
}

void TFlashPlaceholder::LoadMovie(int, const QString& fileName) {
    m_movie = fileName;
    // Which movie could not be played.
    if (auto* text = findChild<QLabel*>(QStringLiteral("lblPlaceholder"))) text->setToolTip(fileName);
}

TFlashPlayer* CreateFlashPlayer(QWidget* parent) {
    const TFlashPlayerFactory& factory = Factory();
    return factory ? factory(parent) : CreateConsolePlayer(parent);
}

TFlashPlayerFactory SetFlashPlayerFactory(TFlashPlayerFactory factory) {
    return std::exchange(Factory(), std::move(factory));
}

QString FlashPlayerFolder() {
    const QString given = qEnvironmentVariable("VORNA_FLASH_PLAYER_DIR");
    const QString folder = given.isEmpty()
                               ? QCoreApplication::applicationDirPath() + QStringLiteral("/../share/flashplayer")
                               : given;
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) + u'/';
}

bool FlashPlayerFilesPresent(const QString& folder) {
    return QFileInfo(folder + QStringLiteral("ruffle.js")).isFile();
}
