#pragma once
// Unit ModuleUtils: linked documents opened from windows outside the forms-and-queries runner.
// A linked item (catalog MDLinkedItems.h) names a catalog document and binds its parameters to
// the current record of the window's dataset by a bind map.
//
// Bind map: lines "<parameter>=<source>" (the text form is comma text, CommaTextItems of
// StringLists.h). A source is, in this order, the name of a field of the dataset, the name of a
// parameter of the dataset's own parameters (client datasets), or a literal. Every parameter a
// line binds becomes hidden; a line whose parameter is not in the list, or whose source is
// empty, is skipped.
//
// Service parameters CallLinkedItem gives the document (each it creates is a hidden input
// parameter):
//   "_ForceModuleCaption_"   the item's caption ("DD_RepCaption" for a report document)
//   one per handed-over object, the object as a script object reference, named by the caller's
//       name at its position, else (beyond the names) by the object's component name, and
//       "Object<position>" (from 0) when the name found is empty; a null object adds nothing
//       but counts as a position
//   "_MDBrowserReadOnly_"    the item's read-only state
//   "_MDBrowserViewStyle_"   for a custom editor, its view style as an integer

#include <corelib/QzParams.h>

#include <variant/Variant.h>

#include <QStringList>
#include <functional>
#include <vector>

class QWidget;
class TCustomMDLinkedItem;
class TDataSet;
class TField;

// Fills the parameters from the dataset's current record by the bind map (see above): a field
// source gives the field's value and, as display value, its text when the dataset has records
// or is inserting, and clears the parameter otherwise; a parameter source gives that
// parameter's value and display value; a literal becomes a date when the parameter holds a date
// (today when the text is none), an integer when it holds an ordinal (0 when the text is none),
// else the text, and is the display value. True when the list changed: another number of
// parameters or a value that differs. `dataSet` may be nullptr (every source is then a literal).
bool ApplyBindMapToParams(TQzParams& params, TDataSet* dataSet, const QStringList& bindMap);
bool ApplyBindMapToParams(TQzParams& params, TDataSet* dataSet, const QString& bindMap);

// What a caller with richer rules adds to the ones above (the forms-and-queries runner):
struct TBindMapRules {
    // A field for a source the dataset has no field of (nullptr: none).
    std::function<TField*(const QString& source)> FindField;
    // The value bound from a field (empty: the field's value).
    std::function<Variant(TField& field)> FieldValue;
    // The runner's own rules: values go to a large-integer parameter as integers, a literal
    // "@text" of two or more characters binds "text", and parameters holding object references
    // do not count as changed.
    bool Forms = false;
};
bool ApplyBindMapToParams(TQzParams& params, TDataSet* dataSet, const QStringList& bindMap,
                          const TBindMapRules& rules);

// Runs the item's target document with a copy of its parameters, the service parameters above
// and the bind map applied from the dataset's current record. `form` is the form that owns the
// dataset: its form event handler first applies pending updates (and, with AutoSave, once more
// while datasets are still modified), and refreshes its datasets after the run with
// AutoRefresh. The document runs in the console (by node GUID in any catalog, the item's form
// style, parameters merged and converted); the console's actions are refreshed afterwards.
// A missing target is reported ("Модуль \"%s\" не найден") and nothing runs; a null form raises
// EConvertError; errors of the run reach the caller.
void CallLinkedItem(QWidget* form, TDataSet* dataSet, const TCustomMDLinkedItem& item,
                    const std::vector<TObject*>& objects = {}, const QStringList& names = {});

// What a caller with richer rules changes in a call (the forms-and-queries runner): its own bind
// map, with the service parameters it adds around it, in place of the plain one. It runs after
// the form's pending updates were applied, which may have read the form's datasets again.
struct TLinkedItemCallRules {
    std::function<void(TQzParams& params, TDataSet* dataSet, const QStringList& bindMap)> ApplyBindMap;
};
void CallLinkedItem(QWidget* form, TDataSet* dataSet, const TCustomMDLinkedItem& item,
                    const TLinkedItemCallRules& rules);
