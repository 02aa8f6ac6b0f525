/*
 * Gives persistent objects their default copying: Assign hands over to the source's AssignTo,
 * whose base version calls AssignError on the destination, so a pair that neither side handles
 * ends in EConvertError.
 */
#include "corelib/Persistent.h"

const TClassInfo& TPersistent::StaticClass() {
    static const TClassInfo info = TClassBuilder<TPersistent>(QStringLiteral("TPersistent"), nullptr).Build();
    return info;
}

void TPersistent::Assign(const TPersistent& source) {
    source.AssignTo(*this);
}

void TPersistent::DefineProperties(TFiler&) {}

void TPersistent::AssignTo(TPersistent& dest) const {
    dest.AssignError(this);
}

void TPersistent::AssignError(const TPersistent* source) const {
    const QString from = source ? source->ClassName() : QStringLiteral("nil");
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2").arg(from, ClassName()));
}
