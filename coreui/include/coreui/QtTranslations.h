#pragma once
// Qt's own texts in Russian, as the system's own texts are: the file, print, colour and font
// dialogs, the standard buttons of message boxes, the context menus of editors. The catalogs come
// with Qt (Debian: qt6-translations-l10n) and are read from Qt's translations folder.

// Installs Qt's Russian catalogs in the running application; each program calls it once after
// making its application object (a second call changes nothing). False, with a warning in the
// log, when Qt's base catalog cannot be read: Qt's own texts then stay English.
bool InstallQtTranslations();
