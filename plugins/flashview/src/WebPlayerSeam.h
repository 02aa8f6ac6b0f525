#pragma once
// The web player where this build has one (webplayer/ beside src/): made only when its player
// files are installed; nullptr otherwise.

#include "flashview/FlashPlayer.h"

TFlashPlayer* CreateWebFlashPlayer(QWidget* parent, const QString& playerFolder);
// Prepares the web engine for the player's pages; the package calls it when loaded, before any
// page exists.
void RegisterWebFlashPlayer();
