#pragma once
// The movie player of the Flash viewer behind a small seam: the form loads a movie into a layer,
// plays it, and hears the movie's FSCommand calls. The player in use comes from a factory that
// tests replace; the console's own factory gives the web player where this build has it and its
// player files are installed and the web engine can start in this process (FlashPlayerStart.h),
// else a placeholder that says why the movie cannot be played here.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class TFlashPlayer : public QWidget {
    Q_OBJECT
public:
    explicit TFlashPlayer(QWidget* parent = nullptr) : QWidget(parent) {}

    // Loads the movie file `fileName` into `layer` (0: the movie that fills the player).
    virtual void LoadMovie(int layer, const QString& fileName) = 0;
    virtual void Play() = 0;

Q_SIGNALS:
    // The movie called FSCommand(command, args).
    void FSCommand(const QString& command, const QString& args);
};

// The first line of the player that cannot play movies here; the reasons follow it.
inline const QString FlashPlaceholderText = QStringLiteral("Ролик Flash не может быть показан.");

// A player that plays nothing and shows FlashPlaceholderText with the reasons below it, and the
// movie's file name as its hint.
class TFlashPlaceholder : public TFlashPlayer {
    Q_OBJECT
public:
    explicit TFlashPlaceholder(QWidget* parent = nullptr, const QStringList& reasons = {});
    void LoadMovie(int layer, const QString& fileName) override;
    void Play() override {}
    // The movie it was asked to load last.
    const QString& MovieFile() const noexcept { return m_movie; }
    const QStringList& Reasons() const noexcept { return m_reasons; }

private:
    QString m_movie;
    QStringList m_reasons;
};

using TFlashPlayerFactory = std::function<TFlashPlayer*(QWidget* parent)>;

// A player for a new form.
TFlashPlayer* CreateFlashPlayer(QWidget* parent);
// Replaces the factory (an empty one brings back the console's own); answers the one before.
TFlashPlayerFactory SetFlashPlayerFactory(TFlashPlayerFactory factory);

// The folder of the player files shipped with the build: VORNA_FLASH_PLAYER_DIR when set, else
// "share/flashplayer" beside the program's folder. Ends with "/".
QString FlashPlayerFolder();
// Whether the folder holds the player (its script "ruffle.js").
bool FlashPlayerFilesPresent(const QString& folder);
// Whether this build has the web player at all.
bool FlashWebPlayerBuilt();
