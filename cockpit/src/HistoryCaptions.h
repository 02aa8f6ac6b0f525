#pragma once
// How the window history shows its entries: the accelerators and captions of the window menu and
// the back and forward lists, the captions of the window bar, the numbers that tell windows of one
// caption apart, and unique component names. Plain functions, read and tested without windows.

#include <QString>
#include <QStringList>
#include <vector>

// "&1" to "&9", then "&A" to "&Z", for entries 0 to 34; empty from entry 35 on.
QString WindowAccelerator(int index);
// A window-menu or list caption: the accelerator and the caption joined by a blank; the caption
// alone without accelerator.
QString WindowMenuCaption(int index, const QString& caption);
// A window-bar caption: longer than 28 characters, its first 26 and "..".
QString WindowBarCaption(const QString& caption);

// The caption of a numbered window: "<caption>[<number>]" from number 1 on; number 0 (the first
// window of its caption) keeps the caption.
QString NumberedCaption(const QString& caption, int number);
// The number a new window of `caption` gets: one above the highest number among the windows of
// the same caption (exactly so written), 0 when there is none. `captions` and `numbers` are the
// other windows' stored captions and numbers (-1 for none).
int NextDuplicateNumber(const QString& caption, const QStringList& captions, const std::vector<int>& numbers);

// `name` when it occurs at most once among `names` (which include it); else the first of
// name1, name2, ... that none of them has. An empty name stays empty.
QString UniqueComponentName(const QString& name, const QStringList& names);

// The entries of the back list (before the active one, the nearest first) and of the forward
// list (after it, in order); both empty for an index out of range.
std::vector<int> BackEntries(int activeIndex, int count);
std::vector<int> ForwardEntries(int activeIndex, int count);
