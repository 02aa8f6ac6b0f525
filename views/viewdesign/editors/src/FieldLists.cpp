/*
 * Builds the field choices of a dataset and loads them into combo boxes with signals blocked, so
 * that a refill does not reach handlers as a user's change.
 */
#include "FieldLists.h"

#include <dataset/DataSet.h>
#include <dataset/Fields.h>

#include <QComboBox>
#include <QSignalBlocker>

QStringList DesignFieldList(const TDataSet* dataSet) {
    QStringList fields;
    if (!dataSet) return fields;
    fields << QString();
    for (int i = 0; i < dataSet->FieldCount(); ++i)
        fields << dataSet->Fields(i)->FieldName();
    return fields;
}

void FillFieldBox(QComboBox* box, const QStringList& fields, const QString& value) {
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(fields);
    box->setCurrentIndex(int(fields.indexOf(value)));
}
