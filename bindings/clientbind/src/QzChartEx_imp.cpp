// Import unit of chart templates: the templates component of a form, its list of templates and
// the parts of a template (data fields, legend, marks), and the chart styles.

#include "ImportUnits.h"

#include <clientkit/QzChartEx.h>

namespace {

const QString kItem = QStringLiteral("TQzChartTemplatesItem");

TQzChartTemplatesItems& Items(TObject& self) {
    return static_cast<TQzChartTemplatesItems&>(self);
}

TQzChartTemplatesItem& ListedItem(TObject& self, const Variant& index) {
    const int i = index.ToInt();
    if (i < 0 || i >= Items(self).Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(i));
    return *Items(self).Items(i);
}

// A part of a template made by a script for the item given (Create (item)) and its Owner.
template <class Part> void RegisterPart(TBindingUnit& u, const QString& name) {
    u.Class<Part>(name, QStringLiteral("TPersistent"))
        .Constructor(
            QStringLiteral("Create"),
            [](TScriptArgs& a) {
                return ScriptObject(new Part(&ScriptObjectArg<TQzChartTemplatesItem>(a[0], kItem)));
            },
            1, 1)
        .Property(QStringLiteral("Owner"), [](TObject& self, const TScriptArgs&) {
            return ScriptObject(static_cast<Part&>(self).Owner());
        });
}

} // namespace

void Register_QzChartEx_imp(TBindingUnit& u) {
    RegisterPart<TQzChartDataFields>(u, QStringLiteral("TQzChartDataFields"));
    RegisterPart<TQzChartLegend>(u, QStringLiteral("TQzChartLegend"));
    RegisterPart<TQzChartMarks>(u, QStringLiteral("TQzChartMarks"));

    u.Class<TQzChartTemplates>(QStringLiteral("TQzChartTemplates"), QStringLiteral("TComponent"))
        .Method(
            QStringLiteral("UpdateChart"),
            [](TObject& self, TScriptArgs&) {
                static_cast<TQzChartTemplates&>(self).UpdateChart();
                return Variant();
            },
            0, 0);
    u.Class<TQzChartTemplatesItem>(kItem, QStringLiteral("TCollectionItem"));
    u.Class<TQzChartTemplatesItems>(QStringLiteral("TQzChartTemplatesItems"), QStringLiteral("TOwnedCollection"))
        // Create (templates): a list of the script's own whose templates draw on that component.
        .Constructor(
            QStringLiteral("Create"),
            [](TScriptArgs& a) {
                auto& owner = ScriptObjectArg<TQzChartTemplates>(a[0], QStringLiteral("TQzChartTemplates"));
                return ScriptObject(new TQzChartTemplatesItems(&owner));
            },
            1, 1)
        .Method(
            QStringLiteral("Add"), [](TObject& self, TScriptArgs&) { return ScriptObject(Items(self).Add()); }, 0,
            0)
        .Property(QStringLiteral("Owner"),
                  [](TObject& self, const TScriptArgs&) { return ScriptObject(Items(self).GetOwner()); })
        // Items[Index]: reading gives the template; writing copies the given template into it.
        .IndexedProperty(
            QStringLiteral("Items"), 1, true,
            [](TObject& self, const TScriptArgs& i) { return ScriptObject(&ListedItem(self, i[0])); },
            [](TObject& self, const TScriptArgs& i, const Variant& v) {
                ListedItem(self, i[0]).Assign(ScriptObjectArg<TQzChartTemplatesItem>(v, kItem));
            });
    u.Enum(QStringLiteral("TQzChartStyle"), {QStringLiteral("styLine"), QStringLiteral("styBar"),
                                             QStringLiteral("styPie"), QStringLiteral("styArea")});
}
