// Enter as Tab for script forms: the class with its Active switch and its exclusion list, and
// the component the designer places. The list is the form file's "OutList": the number of
// controls, then their names.

#include "ImportUnits.h"

#include <ctrlkit/QzEnterTab.h>

#include <QWidget>

namespace {

const QString kEnterTab = QStringLiteral("TQzEnterTab");

Variant OutListValue(const TQzEnterTab& enterTab) {
    std::vector<Variant> items{Variant(enterTab.ControlCount())};
    for (int i = 0; i < enterTab.ControlCount(); ++i)
        items.push_back(Variant(enterTab.GetControl(i)->objectName()));
    return Variant::ArrayOf(items);
}

// The names after the count; a list whose count does not match its names is refused.
QStringList OutListNames(const Variant& value) {
    if (!value.IsArray()) throw EConvertError(QStringLiteral("OutList: ожидается список"));
    const int low = value.LowBound();
    const int high = value.HighBound();
    if (high < low || value.GetElement(low).ToInt() != high - low)
        throw EConvertError(QStringLiteral("OutList: число элементов не совпадает со списком"));
    QStringList names;
    for (int i = low + 1; i <= high; ++i)
        names << value.GetElement(i).ToString();
    return names;
}

// The form of a component placed on `holder`: the window its controls belong to.
QWidget* FormOf(QObject* holder) {
    auto* widget = qobject_cast<QWidget*>(holder);
    while (widget && !widget->isWindow() && widget->parentWidget())
        widget = widget->parentWidget();
    return widget;
}

} // namespace

void RegisterEnterTabClass(TScriptPackage& p) {
    using T = TQzEnterTab;
    p.RegisterClass<T>(kEnterTab, QStringLiteral("TComponent"))
        .PropertyOf<T>(
            QStringLiteral("Active"), [](T& t) { return t.Active(); }, [](T& t, const Variant& v) { t.SetActive(v.ToBool()); })
        .PropertyOf<T>(QStringLiteral("ControlCount"), [](T& t) { return t.ControlCount(); })
        .PropertyOf<T>(
            QStringLiteral("OutList"), [](T& t) { return OutListValue(t); },
            [](T& t, const Variant& v) {
                const QStringList names = OutListNames(v);
                t.Clear();
                t.AddControlsByName(names);
            });
}

TDesignClass EnterTabDesignClass() {
    TDesignClass c(kEnterTab, [](QObject* holder) {
        auto* made = new TQzEnterTab(FormOf(holder));
        made->setParent(holder);
        return TDesignInstance{made, made};
    });
    // It watches the form's keys only once the form is loaded: never in the designer.
    c.loaded = [](TObject& instance) {
        if (auto* enterTab = dynamic_cast<TQzEnterTab*>(&instance)) enterTab->Loaded();
    };
    return c;
}
