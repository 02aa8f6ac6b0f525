// This build has no web engine: movies get the placeholder.

#include "WebPlayerSeam.h"

TFlashPlayer* CreateWebFlashPlayer(QWidget*, const QString&) {
    return nullptr;
}

bool FlashWebPlayerBuilt() {
    return false;
}
