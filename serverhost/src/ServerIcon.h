#pragma once
// The program's icon: the tray shows it, the about box draws it, every window carries it.

#include <QIcon>

// Both sizes, 16 and 256 pixels.
QIcon ServerIcon();
