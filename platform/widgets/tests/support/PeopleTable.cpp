/*
 * Builds the table of people in memory and reads back the names a dataset shows. Tests compare
 * whole lists of names, so the rows and their order are part of the contract: a changed row
 * changes expected results in several tests.
 */
#include "support/PeopleTable.h"

#include <variant/SysUtils.h>

std::unique_ptr<TClientDataSet> MakePeople() {
    auto ds = std::make_unique<TClientDataSet>();
    TFieldDefs& d = ds->FieldDefs();
    d.Add(QStringLiteral("ID"), TFieldType::ftInteger);
    d.Add(QStringLiteral("NAME"), TFieldType::ftString, 30);
    d.Add(QStringLiteral("DEPT"), TFieldType::ftString, 20);
    d.Add(QStringLiteral("QTY"), TFieldType::ftInteger);
    d.Add(QStringLiteral("BORN"), TFieldType::ftDate);
    d.Add(QStringLiteral("ACTIVE"), TFieldType::ftBoolean);
    ds->CreateDataSet();
    const struct {
        int id;
        const char* name;
        const char* dept;
        int qty;
        int year;
        bool active;
    } rows[] = {{1, "Иванов", "Склад", 3, 1970, true},
                {2, "Петров", "Офис", 7, 1985, false},
                {3, "Сидоров", "Склад", 9, 1990, true},
                {4, "Орлов", "Офис", 1, 2001, true},
                {5, "O'Brien", "Склад", -1, 1999, false}};
    for (const auto& r : rows) {
        ds->Append();
        ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(r.id);
        ds->FieldByName(QStringLiteral("NAME"))->SetAsString(U(r.name));
        ds->FieldByName(QStringLiteral("DEPT"))->SetAsString(U(r.dept));
        // A negative quantity means the field is not set, which leaves QTY Null for O'Brien.
        if (r.qty >= 0) ds->FieldByName(QStringLiteral("QTY"))->SetAsInteger(r.qty);
        ds->FieldByName(QStringLiteral("BORN"))->SetAsDateTime(EncodeDate(r.year, 6, 15));
        ds->FieldByName(QStringLiteral("ACTIVE"))->SetAsBoolean(r.active);
        ds->Post();
    }
    // The rows become the table's original data, not pending inserts, before a test changes
    // anything.
    ds->MergeChangeLog();
    ds->First();
    return ds;
}

// Reads by position, so the current record does not move; RecordCount bounds the list to what the
// filter lets through.
QStringList ShownNames(TDataSet& ds) {
    QStringList names;
    for (int i = 0; i < ds.RecordCount(); ++i)
        names << ds.FieldValueAt(i, ds.FieldByName(QStringLiteral("NAME"))).ToString();
    return names;
}
