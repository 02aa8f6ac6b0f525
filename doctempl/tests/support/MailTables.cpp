/*
 * Builds the in-memory tables the mail tests read from and write to. Field definitions must be
 * added before CreateDataSet, which makes the structure from them. Note is never filled, which
 * gives the tests a field with an empty value.
 */
#include "support/MailTables.h"

std::unique_ptr<TClientDataSet> People(const std::vector<TPerson>& people) {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("Name"), TFieldType::ftString, 40);
    ds->FieldDefs().Add(QStringLiteral("Email"), TFieldType::ftString, 80);
    ds->FieldDefs().Add(QStringLiteral("Note"), TFieldType::ftString, 40);
    ds->CreateDataSet();
    for (const TPerson& person : people) {
        ds->Append();
        ds->FieldByName(QStringLiteral("Name"))->SetAsString(person.Name);
        ds->FieldByName(QStringLiteral("Email"))->SetAsString(person.Email);
        ds->Post();
    }
    // Each Append leaves the cursor on the new record, so it is moved back for tests that fill a
    // template from the current one.
    ds->First();
    return ds;
}

std::unique_ptr<TClientDataSet> MailQueue() {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("Subject"), TFieldType::ftString, 80);
    ds->FieldDefs().Add(QStringLiteral("SendTo"), TFieldType::ftString, 200);
    ds->FieldDefs().Add(QStringLiteral("Blob"), TFieldType::ftBlob);
    ds->CreateDataSet();
    return ds;
}
