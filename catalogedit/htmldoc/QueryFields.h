#pragma once
// The fields a query gives, read from its text: what a table form without columns of its own
// shows (every field of its query).

#include <QString>
#include <QStringList>

// The names of the select list of the first "select" of `sql`, in order: an item's alias ("as"
// or a name after the expression), else its column name without the table ("g.PRICE" gives
// "PRICE"), else the expression itself. Empty when the text has no select list or the list takes
// every field of a table ("*", "g.*"): the names cannot be told from the text.
QStringList SelectListNames(const QString& sql);
