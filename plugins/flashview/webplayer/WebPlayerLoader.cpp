// The web player of a build with the web engine: its library is opened at the first movie, from
// beside the viewer's own file, else where the viewer's run path finds it, and kept for the
// process (the web engine cannot be unloaded once started).

#include "FlashViewLog.h"
#include "WebPlayerModule.h"
#include "WebPlayerSeam.h"

#include <corelib/ModuleBeside.h>

#include <QVBoxLayout>

namespace {

TCreateWebPlayerView OpenWebPlayer() {
    return OpenModuleEntryBeside<TCreateWebPlayerView>(reinterpret_cast<const void*>(&OpenWebPlayer),
                                                       WebPlayerModuleFile, CreateWebPlayerViewEntry,
                                                       lcFlashView());
}

TCreateWebPlayerView WebPlayer() {
    static const TCreateWebPlayerView create = OpenWebPlayer();
    return create;
}

// The viewer's player around the library's view.
class TLoadedWebPlayer : public TFlashPlayer {
public:
    TLoadedWebPlayer(QWidget* parent, TCreateWebPlayerView create, const QString& playerFolder)
        : TFlashPlayer(parent) {
        m_view = create(this, playerFolder, [this](const QString& command, const QString& args) {
            Q_EMIT FSCommand(command, args);
        });
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_view->Widget());
    }

    void LoadMovie(int layer, const QString& fileName) override { m_view->LoadMovie(layer, fileName); }
    void Play() override { m_view->Play(); }

private:
    // Owned by its widget, a child of this player.
    IWebPlayerView* m_view;
};

} // namespace

TFlashPlayer* CreateWebFlashPlayer(QWidget* parent, const QString& playerFolder) {
    const TCreateWebPlayerView create = WebPlayer();
    return create ? new TLoadedWebPlayer(parent, create, playerFolder) : nullptr;
}

bool FlashWebPlayerBuilt() {
    return WebPlayer() != nullptr;
}
