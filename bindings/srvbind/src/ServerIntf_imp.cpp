// Import unit of the server interfaces: the security types, the session user record and the
// provider callback type.

#include "ImportUnits.h"

void Register_ServerIntf_imp(TBindingUnit& u) {
    u.RecordOf(QStringLiteral("TUserInfo"),
               {{QStringLiteral("UserName"), Variant(QString())},
                {QStringLiteral("RoleName"), Variant(QString())},
                {QStringLiteral("EnterpriseName"), Variant(QString())},
                {QStringLiteral("Weight"), Variant(0)},
                {QStringLiteral("ConnectName"), Variant(QString())}},
               true);
    u.Event(QStringLiteral("TRegProviderMethod"), {QStringLiteral("Provider")});
    u.Enum(QStringLiteral("TSecurityType"),
           {QStringLiteral("stEnterprise"), QStringLiteral("stRole"), QStringLiteral("stAction"),
            QStringLiteral("stUser"), QStringLiteral("stCounter"), QStringLiteral("stNumerator"),
            QStringLiteral("stContents")});
}
