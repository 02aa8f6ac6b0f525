/*
 * Guards what scripts read of dataset links by testing the link's runtime type, so a users link is
 * recognised even when it arrives as a reference to its base class.
 */
#include "Links.h"

#include <srvcore/QzAppServerSecurity.h>

#include <variant/Exceptions.h>

void RefusePassword() {
    throw EConvertError(
        QStringLiteral("Пароли пользователей не выдаются: хранилище безопасности хранит только их свертку"));
}

TField* LinkField(TDataLinkPersistent& link, int index) {
    if (index == kPasswordRole && dynamic_cast<TUsersDataLink*>(&link)) RefusePassword();
    return link.GetFields(index);
}

TField* LinkFieldByName(TDataLinkPersistent& link, const QString& name) {
    TField* field = link.GetItems(name);
    // Comparing field pointers ties the refusal to the role, whatever the column is called.
    if (field && dynamic_cast<TUsersDataLink*>(&link) && field == link.GetFields(kPasswordRole))
        RefusePassword();
    return field;
}

Variant LinkData(TDataLinkPersistent& link) {
    if (dynamic_cast<TUsersDataLink*>(&link)) RefusePassword();
    return link.GetData();
}
