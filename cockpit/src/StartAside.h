#pragma once
// Work of the console's start that a thread of the pool does while the main thread builds the
// window: Qt opens the plug-in of every image format at the first image it reads by name (the
// main menu's own icons are the first), so the menu bar waits for them unless they are open.

// Opens the image formats' plug-ins on a thread of the global pool; returns at once.
void OpenImageFormatsAside();

// While the console starts, the global pool keeps to the threads of the start's asides and one
// more. Qt paints a large area in bands on the pool's threads, and its first such paint would
// start a thread per core (half a millisecond each, more than the bands take) before the window
// shows. ReleaseStartPool gives the pool back its size once the start is over.
void KeepStartPoolSmall();
void ReleaseStartPool();
