#pragma once
// What a form's dataset takes from its catalog node (the table at the top of FormRunUtils.h),
// derived in one place from the node as it lies in its catalog.

#include <QByteArray>
#include <QString>
#include <QStringList>

class TMDSimpleProviderNode;

struct TNameValue {
    QString Name;
    QString Value;
};
// "name=value" split at the first "=", both trimmed; a line without "=" is all name.
TNameValue SplitNameValue(const QString& line);
// A name that goes into a sort or names a parameter: letters, digits, "_" and "$", not starting
// with a digit. Otherwise EConvertError "<what> "<name>" документа "<document>" ...".
bool IsPlainName(const QString& name);
void CheckPlainName(const QString& name, const QString& what, const QString& document);
// The field names of a sort text "A ASC,B DESC".
QStringList SortFieldNames(const QString& sort);

struct TMDNodeRules {
    QString Sort;
    QStringList DefValues;
    QStringList CalcFields;
    QStringList DictFields;
    bool SmartUpdate = true;
    QString UpdateWhere;
    QByteArray UpdateConditions;
    bool EvalErrorMessages = false;
    int GridHeaderLines = 1;
};

TMDNodeRules DeriveNodeRules(const TMDSimpleProviderNode& node);
