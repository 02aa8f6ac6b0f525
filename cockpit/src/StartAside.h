#pragma once
// Work of the console's start that a thread of the pool does while the main thread builds the
// window: Qt opens the plug-in of every image format at the first image it reads by name (the
// main menu's own icons are the first), so the menu bar waits for them unless they are open.

// Opens the image formats' plug-ins on a thread of the global pool; returns at once.
void OpenImageFormatsAside();
