#pragma once
// Rows of the demo's order lines ("Заказы") on a client dataset of a test's or benchmark's own:
// the fields of the node's statement, and two parameters, one of them named as a field ("QTY" 7,
// "CLIENT" 3), so that defaults can show they read parameters first.

#include <dataclient/QzADOClient.h>

inline void DefineOrderLineRows(TQzADOClientDataSet& rows) {
    rows.SetAppServerMode(false);
    for (const char* name : {"ID", "CUSTOMER", "GOODS", "QTY"})
        rows.FieldDefs().Add(QString::fromLatin1(name), TFieldType::ftInteger);
    rows.FieldDefs().Add(QStringLiteral("ORDER_DATE"), TFieldType::ftDate);
    rows.FieldDefs().Add(QStringLiteral("PRICE"), TFieldType::ftFloat);
    rows.FieldDefs().Add(QStringLiteral("NOTE"), TFieldType::ftString, 120);
    rows.Params()
        .CreateParam(TFieldType::ftInteger, QStringLiteral("QTY"), TParamType::ptInput)
        ->SetValue(Variant(7));
    rows.Params()
        .CreateParam(TFieldType::ftInteger, QStringLiteral("CLIENT"), TParamType::ptInput)
        ->SetValue(Variant(3));
}
