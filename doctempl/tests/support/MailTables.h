#pragma once
// The tables of the mail tests: people whose fields fill the templates, and a mail queue whose
// records hold a subject, recipients and a mail blob.

#include <dataset/ClientDataSet.h>

#include <QString>
#include <memory>

struct TPerson {
    QString Name;
    QString Email;
};

// Fields Name, Email and Note (empty), one record per person, the cursor on the first.
std::unique_ptr<TClientDataSet> People(const std::vector<TPerson>& people);
// Fields Subject, SendTo and Blob, empty.
std::unique_ptr<TClientDataSet> MailQueue();
