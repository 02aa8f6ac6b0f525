#pragma once
// The web player where this build has one (webplayer/ beside src/): made only when its player
// files are installed; nullptr otherwise.

#include "flashview/FlashPlayer.h"

TFlashPlayer* CreateWebFlashPlayer(QWidget* parent, const QString& playerFolder);
