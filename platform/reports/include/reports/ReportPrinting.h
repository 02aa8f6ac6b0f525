#pragma once
// Printing built reports through QPrinter.

#include "reports/PreparedReport.h"

#include <QString>
#include <vector>

class QPrinter;

struct TfrPrintOptions {
    QString Pages; // "1,3-5": sheet numbers from 1; empty: every sheet
    int Copies = 1;
    bool Collate = true; // whole sets one after another, else each sheet its copies in a row
};

// The sheet indexes (from 0) that a page list names, in its order; EReportError
// "Неверный список страниц: %1" for a list that is not numbers and ranges within 1..count.
std::vector<int> frParsePageList(const QString& pages, int count);

// Prints the sheets on `printer`, each on paper of its own size, in the order and copies asked
// (copies the printer cannot make itself are sent again). EReportError when the printer cannot
// be started (printing to a file: naming the file and why) or the page list is wrong.
void frPrintReport(const TfrPreparedReport& report, QPrinter& printer, const TfrPrintOptions& options);
