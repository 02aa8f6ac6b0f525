#pragma once
// A small in-memory table for the widget tests: ID, NAME, DEPT, QTY, BORN (date), ACTIVE.

#include <dataset/ClientDataSet.h>

#include <QStringList>
#include <memory>

inline QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// ID 1..5: Иванов (Склад, 3), Петров (Офис, 7), Сидоров (Склад, 9), Орлов (Офис, 1),
// O'Brien (Склад, Null).
std::unique_ptr<TClientDataSet> MakePeople();
// The NAME of every record the dataset shows.
QStringList ShownNames(TDataSet& ds);
