#pragma once
// Bar buttons that stand for a sub-menu ("Размещение", "Опции" and the sub-menus a user drags onto
// a bar) open their menu on a click: a tool button over an action with a menu would otherwise
// split into a dead main part and a small arrow. Applies to the buttons a bar has now and to every
// one it gets later (the bars' layout is loaded, a user customizes them).

class QToolBar;

void OpenMenusOnClick(QToolBar* bar);
