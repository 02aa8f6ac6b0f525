#pragma once
// Qt's own texts in Russian, as the system's own texts are: the file, print, colour and font
// dialogs, the standard buttons of message boxes, the context menus of editors. The catalogs come
// with Qt (Debian: qt6-translations-l10n) and are read from Qt's translations folder. Dates,
// numbers and file types in Qt's widgets follow a Russian default locale, and the file dialogs
// show sizes and dates in Russian ("4,9 КБ", "18.12.2024 15:04"), whatever the language of the
// desktop session.

// Installs Qt's Russian catalogs, the Russian default locale and the file dialogs' Russian sizes
// and dates in the running application; each program calls it once after making its application
// object (a second call changes nothing). False, with a warning in the log, when Qt's base
// catalog cannot be read: Qt's own texts then stay English.
bool InstallQtTranslations();
