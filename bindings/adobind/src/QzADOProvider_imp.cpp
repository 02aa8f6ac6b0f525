// Import unit of the ADO provider: the provider that ships a dataset's recordset.

#include "ImportUnits.h"

#include <adokit/QzADOProvider.h>

void Register_QzADOProvider_imp(TBindingUnit& u) {
    // CreateQzADOProvider (provider name, GUID text, dataset, owner = nil). A provider without
    // an owner is kept by the package until it is withdrawn.
    u.Proc(
        QStringLiteral("CreateQzADOProvider"),
        [](TScriptArgs& a) {
            auto* dataSet = ArgObjectOrNil<TCustomQzADODataSet>(a, 2, QStringLiteral("TCustomQzADODataSet"));
            auto* owner = ArgObjectOrNil<TComponent>(a, 3, QStringLiteral("TComponent"));
            TQzADOProvider* provider = CreateQzADOProvider(a[1].ToString(), a[0].ToString(), dataSet, owner);
            if (owner) return ScriptObject(provider);
            return HoldObject(std::unique_ptr<TObject>(provider));
        },
        3, 4);

    u.Event(QStringLiteral("TSQLScriptExecuteEvent"),
            {QStringLiteral("Sender"), QStringLiteral("SQL"), QStringLiteral("var Allow")});

    u.Class<TQzADOProvider>(QStringLiteral("TQzADOProvider"));

    u.Enum(QStringLiteral("TQzADOPacketType"),
           {QStringLiteral("ptADTG"), QStringLiteral("ptXML"), QStringLiteral("ptMarshal")});
    u.Enum(QStringLiteral("TQzADOUpdatesMode"), {QStringLiteral("umDefault"), QStringLiteral("umSQLScript")});
}
