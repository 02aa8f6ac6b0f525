// What DataBind gives the form designer, registered only when a designer asks: the package's
// components on the palette and the editors of their broker, provider and procedure properties.

#include "ImportUnits.h"

#include "databind/DBDesignEditors.h"

#include <bindings/DesignClasses.h>
#include <dataclient/QzADOClient.h>
#include <dataclient/QzBusinessData.h>
#include <dataclient/QzClientAppServerProc.h>
#include <dataclient/QzClientDataSet.h>
#include <dataclient/QzProviders.h>

namespace {

using TPropertyTypes = std::vector<std::pair<QString, QString>>;

// Pairs each name with the type "String", in the order given: {"Proxy"} becomes the one pair
// Proxy, String. Names are read as Latin-1, so they must not hold Cyrillic.
TPropertyTypes TextProperties(std::initializer_list<const char*> names) {
    TPropertyTypes types;
    for (const char* name : names)
        types.emplace_back(QString::fromLatin1(name), QStringLiteral("String"));
    return types;
}

// Takes the types by value so that one list can be built first and then moved in. A component
// without edited text properties, such as TQzBusinessData, leaves the list empty.
template <class T> TDesignClass Component(const QString& name, TPropertyTypes types = {}) {
    TDesignClass c = ObjectDesignClass<T>(name);
    c.propertyTypes = std::move(types);
    return c;
}

// A class whose objects the designer shows inside a component (connection settings, collection
// items): known for the types of its edited properties.
TDesignClass Held(const QString& name, TPropertyTypes types) {
    // Built from the name alone, with no C++ type behind it, which is why these classes go to
    // RegisterClasses and not to the palette through RegisterComponents.
    TDesignClass c(name);
    c.propertyTypes = std::move(types);
    return c;
}

} // namespace

// The lambda captures nothing, so it can run long after this call returns, once the registry runs
// its deferred registrations.
void RegisterDataBindDesign(TScriptPackage& package) {
    package.RegisterForInstant([] {
        TPropertyTypes broker =
            TextProperties({"BusinessModule", "ConnectName", "IniSection", "DefIniSection"});
        // IniFile gets its own type because an editor is looked up by property type, class and
        // property together; as "String" it would not match the editor expected for TFileName.
        broker.emplace_back(QStringLiteral("IniFile"), QStringLiteral("TFileName"));
        // The order of this list is the order on the palette page, and the design test compares it
        // as a list.
        RegisterComponents(QStringLiteral("designdesk"),
                           {Component<TQzConnectionBroker>(QStringLiteral("TQzConnectionBroker"), broker),
                            Component<TQzClientDataSet>(QStringLiteral("TQzClientDataSet"),
                                                        TextProperties({"ProviderName"})),
                            Component<TQzClientAppServerProc>(QStringLiteral("TQzClientAppServerProc"),
                                                              TextProperties({"ProcName"})),
                            Component<TQzADOClientDataSet>(QStringLiteral("TQzADOClientDataSet"),
                                                           TextProperties({"ProviderName"})),
                            Component<TQzBusinessData>(QStringLiteral("TQzBusinessData")),
                            Component<TQzProviderManager>(QStringLiteral("TQzProviderManager"))});
        RegisterDBEditors();
        // The class and property names here must match those the editors are looked up by, such as
        // TSocketProperties and Host.
        RegisterClasses(
            {Held(QStringLiteral("TWebProperties"), TextProperties({"Proxy"})),
             Held(QStringLiteral("TSocketProperties"), TextProperties({"Host"})),
             Held(QStringLiteral("TDCOMProperties"), TextProperties({"ComputerName", "ServerName"})),
             Held(QStringLiteral("TProviderItem"), TextProperties({"ProviderName", "BusinessModule"})),
             Held(QStringLiteral("TQzClonedDataSetItem"), TextProperties({"Name"}))});
    });
}
