#pragma once
// The dialog "Источники данных" of the catalog editor: the catalog's parameter lines (where its
// "Dictionaries" definitions and other catalog parameter text live) in a memo. Its size is kept in
// the user's settings file, section "CatalogEdit", when the user confirms; the first time it is
// half the screen.

#include <QImage>
#include <QString>

class TCustomQzContents;

inline const QString DictionariesCaption = QStringLiteral("Источники данных");

// True when the user confirmed: the catalog's parameter lines are then the memo's, and the
// dialog's size is written to `iniFile`. Cancel changes nothing.
bool EditDictionaries(TCustomQzContents& catalog, const QString& iniFile, const QImage& icon);
