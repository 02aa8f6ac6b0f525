#pragma once
// The rows the band-report designer's inspector shows for a band and for a page, each property
// described once: its name, how it is edited, and how its value is read and set.

#include "reports/ReportObjects.h"

#include <variant/Variant.h>

#include <QString>
#include <functional>
#include <span>
#include <vector>

class TfrBand;
class TfrPage;
class TfrReport;

// What a row reads and sets: the selected band or page, with the report that holds it.
struct TfrSelectedBand {
    TfrBand& Band;
    TfrReport& Report;
};
struct TfrSelectedPage {
    TfrPage& Page;
    TfrReport& Report;
};

template <class Selected> struct TfrPropertyRow {
    const char* Name;
    Variant (*Get)(const Selected&);
    // Checks the value before taking it: a refused one throws EReportError with the reason and
    // leaves the selection as it was. `name` is the row's name, for the message.
    void (*Set)(const Selected&, const Variant& value, const QString& name);
    TfrPropertyKind Kind = TfrPropertyKind::pkText;
    // The choices of a choice row, each followed by ";".
    QString (*Choices)(const Selected&) = nullptr;
    // Whether the selection has the row; null: always.
    bool (*Shown)(const Selected&) = nullptr;
};

std::span<const TfrPropertyRow<TfrSelectedBand>> frBandPropertyRows();
std::span<const TfrPropertyRow<TfrSelectedPage>> frPagePropertyRows();

// The properties of one selection as the inspector works them: its rows, and the reading and
// setting of a value by the row's name.
struct TfrInspectedProperties {
    std::vector<TfrPropertyDef> properties;
    std::function<Variant(const QString&)> get;
    std::function<void(const QString&, const Variant&)> set;
};

// The rows of `rows` that the selection has, read and set on it; names match ignoring case.
template <class Selected>
TfrInspectedProperties frInspect(std::span<const TfrPropertyRow<Selected>> rows, const Selected& selected);

// Whether `name` is `expected`, ignoring case, as the inspector matches property names.
bool frIsProperty(const QString& name, const char* expected);
