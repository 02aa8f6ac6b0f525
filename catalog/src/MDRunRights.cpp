/*
 * Decides whether a user may run something, from two optional parameters: an empty result permits,
 * other text is the refusal, and an administrator skips both checks.
 */
#include "catalog/MDRunRights.h"

#include <dataset/Params.h>

namespace {

bool IsOne(const Variant& value) {
    if (value.IsString()) return value.ToString().trimmed() == QLatin1String("1");
    return value.IsNumeric() && value.ToInt() == 1;
}

} // namespace

// The comparison is case-sensitive; spaces around listed names are dropped, so "ann, bob" admits
// "bob".
bool MDUserInList(const QString& commaList, const QString& userName) {
    const QStringList names = commaList.split(u',');
    for (const QString& name : names)
        if (name.trimmed() == userName) return true;
    return false;
}

QString MDRunRefusal(const TParams& params, const QString& userName, bool isAdmin) {
    if (isAdmin) return QString();
    if (const TParam* adminOnly = params.FindParam(MDAdminOnlyParam); adminOnly && IsOne(adminOnly->Value()))
        return RSMDAdminOnlyRun;
    if (const TParam* owners = params.FindParam(MDRunOwnersParam);
        owners && !MDUserInList(owners->AsString(), userName))
        return RSMDNoRunRight;
    return QString();
}
