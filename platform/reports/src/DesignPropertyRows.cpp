/*
 * Turns two constant tables, one for bands and one for pages, into the property lists the
 * inspector shows and the functions that read and write them. A table row holds plain function
 * pointers; frInspect picks the rows the selection has and returns them with a get and a set
 * closure, which find a row by name and call its functions on the selected band or page. Setters
 * that need a check do it before they assign, so a refused value throws EReportError and changes
 * nothing. The selection holds references, so the band or page and its report must outlive the
 * returned closures.
 */
#include "DesignPropertyRows.h"

#include "DesignPropertyCaptions.h"

#include "reports/BandReport.h"
#include "reports/ReportDataSets.h"
#include "reports/ReportErrors.h"
#include "reports/ReportLayout.h"

#include <dataset/DataSet.h>

namespace {

// The same range of copies, 1 to 999, as the layout file accepts, so a number set here can also be
// saved. Change both together.
constexpr int kMinCopies = 1;
constexpr int kMaxCopies = 999;

// Works on the text of the value, so a typed string and a numeric Variant take the same path. The
// bounds are inclusive; `what` is the property name, turned into its caption for the message.
double Number(const Variant& value, double low, double high, const QString& what) {
    bool ok = false;
    const double number =
        value.ToString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok) throw EReportError(QStringLiteral("Значение \"%1\" не число").arg(value.ToString()));
    if (number < low || number > high)
        throw EReportError(QStringLiteral("%1: значение %2 вне пределов %3..%4")
                               .arg(frPropertyCaption(what))
                               .arg(number)
                               .arg(low)
                               .arg(high));
    return number;
}

// Takes the two words FlagChoices offers, in any case and with blanks around them. Other text,
// such as "1" or an empty value, throws instead of counting as False.
bool Flag(const Variant& value) {
    const QString text = value.ToString().trimmed();
    if (frIsProperty(text, "True")) return true;
    if (frIsProperty(text, "False")) return false;
    throw EReportError(QStringLiteral("Значение \"%1\" не логическое").arg(text));
}

// The parameter is not used; it is there so that the function fits the Choices pointer of a row
// for the given kind of selection.
template <class Selected> QString FlagChoices(const Selected&) {
    return QStringLiteral("False;True;");
}

// The names a data band may walk: the data sources, then the datasets.
QString DataChoices(const TfrSelectedBand& selected) {
    // The leading ";" makes the first choice an empty one, with which the band can be unbound from
    // its data. With one source Orders and no datasets the result is ";Orders;"; without a data
    // owner only the empty choice is left.
    QString choices = QStringLiteral(";");
    const TfrDataOwner* owner = selected.Report.DataOwner();
    if (!owner) return choices;
    for (const TfrDBDataSet* source : owner->Sources())
        choices += source->Name() + QLatin1Char(';');
    for (const TDataSet* dataSet : owner->DataSets())
        choices += dataSet->Name() + QLatin1Char(';');
    return choices;
}

// Band names are kept unique over all pages of the report, not just the band's own page. The test
// against the selected band itself lets it be given its present name again. Both checks come
// before the assignment, so a refused name leaves the old one.
void SetBandName(const TfrSelectedBand& selected, const Variant& value, const QString&) {
    const QString text = value.ToString().trimmed();
    if (text.isEmpty()) throw EReportError(QStringLiteral("Имя полосы не может быть пустым"));
    for (int p = 0; p < selected.Report.PageCount(); ++p)
        if (const TfrBand* other = selected.Report.Page(p).FindBand(text); other && other != &selected.Band)
            throw EReportError(QStringLiteral("Полоса с именем \"%1\" уже есть").arg(text));
    selected.Band.Name = text;
}

using BandRow = TfrPropertyRow<TfrSelectedBand>;
using PageRow = TfrPropertyRow<TfrSelectedPage>;

// The order here is the order of the rows in the inspector. The lambdas capture nothing, which
// lets them convert to the plain function pointers of TfrPropertyRow; whatever they need has to
// come through the selection.
const BandRow BandRows[] = {
    {.Name = "Name",
     .Get = [](const TfrSelectedBand& s) { return Variant(s.Band.Name); },
     .Set = SetBandName},
    {.Name = "Height",
     .Get = [](const TfrSelectedBand& s) { return Variant(s.Band.Height); },
     .Set = [](const TfrSelectedBand& s, const Variant& v,
               const QString& name) { s.Band.Height = Number(v, 0, reports::kMaxLayoutMm, name); }},
    {.Name = "DataSet",
     .Get = [](const TfrSelectedBand& s) { return Variant(s.Band.DataSet); },
     .Set = [](const TfrSelectedBand& s, const Variant& v,
               const QString&) { s.Band.DataSet = v.ToString().trimmed(); },
     .Kind = TfrPropertyKind::pkChoice,
     .Choices = DataChoices,
     .Shown = [](const TfrSelectedBand& s) { return s.Band.IsData(); }},
    // An expression: the inspector edits it in the designer's expression editor.
    {.Name = "Condition",
     .Get = [](const TfrSelectedBand& s) { return Variant(s.Band.Condition); },
     .Set = [](const TfrSelectedBand& s, const Variant& v,
               const QString&) { s.Band.Condition = v.ToString().trimmed(); },
     .Kind = TfrPropertyKind::pkEditor,
     .Shown = [](const TfrSelectedBand& s) { return s.Band.Type == TfrBandType::btGroupHeader; }},
    {.Name = "Stretched",
     .Get = [](const TfrSelectedBand& s) { return Variant(s.Band.Stretched); },
     .Set = [](const TfrSelectedBand& s, const Variant& v, const QString&) { s.Band.Stretched = Flag(v); },
     .Kind = TfrPropertyKind::pkChoice,
     .Choices = FlagChoices<TfrSelectedBand>},
    {.Name = "NewPage",
     .Get = [](const TfrSelectedBand& s) { return Variant(s.Band.NewPage); },
     .Set = [](const TfrSelectedBand& s, const Variant& v, const QString&) { s.Band.NewPage = Flag(v); },
     .Kind = TfrPropertyKind::pkChoice,
     .Choices = FlagChoices<TfrSelectedBand>},
};

// A page is at least 1 mm and at most what a layout holds; a margin takes at most half of it.
const PageRow PageRows[] = {
    {.Name = "Name",
     .Get = [](const TfrSelectedPage& s) { return Variant(s.Page.Name); },
     .Set = [](const TfrSelectedPage& s, const Variant& v,
               const QString&) { s.Page.Name = v.ToString().trimmed(); }},
    {.Name = "Width",
     .Get = [](const TfrSelectedPage& s) { return Variant(s.Page.Width); },
     .Set = [](const TfrSelectedPage& s, const Variant& v,
               const QString& name) { s.Page.Width = Number(v, 1, reports::kMaxLayoutMm, name); }},
    {.Name = "Height",
     .Get = [](const TfrSelectedPage& s) { return Variant(s.Page.Height); },
     .Set = [](const TfrSelectedPage& s, const Variant& v,
               const QString& name) { s.Page.Height = Number(v, 1, reports::kMaxLayoutMm, name); }},
    {.Name = "LeftMargin",
     .Get = [](const TfrSelectedPage& s) { return Variant(s.Page.Margins.left()); },
     .Set = [](const TfrSelectedPage& s, const Variant& v,
               const QString& name) { s.Page.Margins.setLeft(Number(v, 0, s.Page.Width / 2, name)); }},
    {.Name = "TopMargin",
     .Get = [](const TfrSelectedPage& s) { return Variant(s.Page.Margins.top()); },
     .Set = [](const TfrSelectedPage& s, const Variant& v,
               const QString& name) { s.Page.Margins.setTop(Number(v, 0, s.Page.Height / 2, name)); }},
    {.Name = "RightMargin",
     .Get = [](const TfrSelectedPage& s) { return Variant(s.Page.Margins.right()); },
     .Set = [](const TfrSelectedPage& s, const Variant& v,
               const QString& name) { s.Page.Margins.setRight(Number(v, 0, s.Page.Width / 2, name)); }},
    {.Name = "BottomMargin",
     .Get = [](const TfrSelectedPage& s) { return Variant(s.Page.Margins.bottom()); },
     .Set = [](const TfrSelectedPage& s, const Variant& v,
               const QString& name) { s.Page.Margins.setBottom(Number(v, 0, s.Page.Height / 2, name)); }},
    {.Name = "ReportTitle",
     .Get = [](const TfrSelectedPage& s) { return Variant(s.Report.Title); },
     .Set = [](const TfrSelectedPage& s, const Variant& v,
               const QString&) { s.Report.Title = v.ToString(); }},
    {.Name = "Copies",
     .Get = [](const TfrSelectedPage& s) { return Variant(s.Report.DefaultCopies); },
     .Set =
         [](const TfrSelectedPage& s, const Variant& v, const QString& name) {
             // The range is checked before the cast drops the fraction: "2,7" gives 2 copies,
             // while "0,5" is refused and does not turn into 0.
             s.Report.DefaultCopies = int(Number(v, kMinCopies, kMaxCopies, name));
         }},
};

// The pointer returned leads into the table behind the span, not to a copy; null when no row has
// the name.
template <class Selected>
const TfrPropertyRow<Selected>* FindRow(std::span<const TfrPropertyRow<Selected>> rows, const QString& name) {
    for (const TfrPropertyRow<Selected>& row : rows)
        if (frIsProperty(name, row.Name)) return &row;
    return nullptr;
}

} // namespace

bool frIsProperty(const QString& name, const char* expected) {
    return name.compare(QLatin1String(expected), Qt::CaseInsensitive) == 0;
}

// The span looks at a constant array that lives as long as the program, so callers may keep it, as
// the closures of frInspect do.
std::span<const TfrPropertyRow<TfrSelectedBand>> frBandPropertyRows() {
    return BandRows;
}

std::span<const TfrPropertyRow<TfrSelectedPage>> frPagePropertyRows() {
    return PageRows;
}

// Builds the list once, from the state of the selection at this moment. Values are not stored:
// they are read through `get` when asked for.
template <class Selected>
TfrInspectedProperties frInspect(std::span<const TfrPropertyRow<Selected>> rows, const Selected& selected) {
    TfrInspectedProperties inspected;
    for (const TfrPropertyRow<Selected>& row : rows) {
        // A row not shown is only left out of the list. The closures below search the whole table,
        // so `get` still answers for Condition on a band that is not a group header.
        if (row.Shown && !row.Shown(selected)) continue;
        TfrPropertyDef property;
        property.Name = QString::fromLatin1(row.Name);
        property.Kind = row.Kind;
        // The choices are a snapshot: a data source added later appears only after the selection
        // is inspected again.
        if (row.Choices) property.Choices = row.Choices(selected);
        inspected.properties.push_back(std::move(property));
    }
    // Both captures are by value, yet the copy of `selected` holds references to the same band or
    // page and report, so reads see the current state and writes reach the design. An unknown name
    // gives Null.
    inspected.get = [rows, selected](const QString& name) {
        const TfrPropertyRow<Selected>* row = FindRow(rows, name);
        return row ? row->Get(selected) : Variant::Null();
    };
    // An unknown name is passed over without an error. What the row's setter throws goes through
    // to the caller, who can show the reason.
    inspected.set = [rows, selected](const QString& name, const Variant& value) {
        if (const TfrPropertyRow<Selected>* row = FindRow(rows, name)) row->Set(selected, value, name);
    };
    return inspected;
}

// The body of the template is in this source only, so other sources link against these two
// instantiations. A new kind of selection needs its own line here.
template TfrInspectedProperties frInspect(std::span<const TfrPropertyRow<TfrSelectedBand>>,
                                          const TfrSelectedBand&);
template TfrInspectedProperties frInspect(std::span<const TfrPropertyRow<TfrSelectedPage>>,
                                          const TfrSelectedPage&);
