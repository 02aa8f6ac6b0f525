/*
 * Evaluates script expressions in which a caller's resolver supplies the values of names. When the
 * engine asks for a name, the resolver is tried first and the earlier callback gets what it does
 * not know; the engine then fetches the value by the number it was given.
 */
#include "formrun/QzScripterEx.h"

#include "formrun/QzFileSystem.h"

#include <QHash>

TQzScripterEx::TQzScripterEx() {
    SetUnitSearchPath({ScriptUnitsFolder()});
}

Variant TQzScripterEx::Evaluate(const QString& expression, const TScriptNameResolver& resolver) {
    if (!resolver) return TDCScripter::Evaluate(expression);
    // The resolver's names get identifiers for this evaluation only; the callbacks the engine
    // had before come back afterwards, also after an error.
    QHash<QString, int> ids;
    std::vector<Variant> values;
    auto previousID = OnGetUserVarID;
    auto previousValue = OnGetUserVar;
    // Declared after both saved callbacks, so it is destroyed before them and can still move them
    // back.
    struct Restore {
        TQzScripterEx& self;
        decltype(previousID)& id;
        decltype(previousValue)& value;
        ~Restore() {
            self.OnGetUserVarID = std::move(id);
            self.OnGetUserVar = std::move(value);
        }
    } restore{*this, previousID, previousValue};
    const int offset = 1 << 20; // above the identifiers an earlier callback may give
    OnGetUserVarID = [&](const QString& name, int& id) {
        // Upper case makes Total and TOTAL share one value.
        const QString key = name.toUpper();
        if (auto found = ids.constFind(key); found != ids.cend()) {
            id = found.value();
            return;
        }
        if (std::optional<Variant> value = resolver(name)) {
            // The first resolved name gets 1048576, the next 1048577; subtracting offset gives the
            // index in values.
            id = offset + int(values.size());
            values.push_back(*value);
            ids.insert(key, id);
            return;
        }
        if (previousID) previousID(name, id);
    };
    OnGetUserVar = [&](int id, Variant& value) {
        if (id >= offset && id - offset < int(values.size())) {
            value = values[std::size_t(id - offset)];
            return;
        }
        if (previousValue) previousValue(id, value);
    };
    return TDCScripter::Evaluate(expression);
}
