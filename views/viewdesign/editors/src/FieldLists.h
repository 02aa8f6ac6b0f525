#pragma once
// The field lists of the kind editors: the design dataset's field names after an empty first
// entry, or nothing at all without a dataset.

#include <QStringList>

class QComboBox;
class TDataSet;

QStringList DesignFieldList(const TDataSet* dataSet);
// Fills `box` with `fields` and selects the entry equal to `value` (none when it is not there).
void FillFieldBox(QComboBox* box, const QStringList& fields, const QString& value);
