#pragma once
// The web player lives in a library of its own (libvorna_flashwebplayer.so), which the Flash
// viewer opens at the first movie it plays: the web engine it links is large, and a console that
// shows no movie never loads it. This header is all the two libraries share: a view made by the
// library's one entry point, told what to play through this interface, which has nothing out of
// line, so that neither library needs the other's symbols.

#include <QString>
#include <functional>

class QWidget;

class IWebPlayerView {
public:
    virtual ~IWebPlayerView() = default;
    // The view's widget, a child of the parent it was made with.
    virtual QWidget* Widget() = 0;
    virtual void LoadMovie(int layer, const QString& fileName) = 0;
    virtual void Play() = 0;
};

// The movie's FSCommand(command, args).
using TWebPlayerFSCommand = std::function<void(const QString& command, const QString& args)>;
// Makes a view under `parent` playing from the player files of `playerFolder`; the view goes
// with its widget.
using TCreateWebPlayerView = IWebPlayerView* (*)(QWidget* parent, const QString& playerFolder,
                                                 TWebPlayerFSCommand onFSCommand);

inline constexpr const char* WebPlayerModuleFile = "libvorna_flashwebplayer.so";
inline constexpr const char* CreateWebPlayerViewEntry = "VornaCreateWebPlayerView";
