/*
 * Defines the logging category that the viewer's messages go through.
 */
#include "FlashViewLog.h"

Q_LOGGING_CATEGORY(lcFlashView, "vorna.flashview")
