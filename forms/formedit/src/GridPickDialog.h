#pragma once
// The editors' modal pickers of a row in a grid ("Таблицы БД", "Поля БД"): the rows read-only,
// one selected at a time, "OK" and "Отмена", a double click confirming.

#include <QString>
#include <QStringList>
#include <vector>

class QWidget;

// The index in `rows` of the row picked, -1 when cancelled. `current` is selected first;
// `sortColumn` >= 0 sorts the grid by that column.
int PickGridRow(QWidget* parent, const QString& objectName, const QString& title, const QStringList& headers,
                const std::vector<QStringList>& rows, int current, int sortColumn = -1);
