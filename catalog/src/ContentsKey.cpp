/*
 * Supplies the process-wide key for catalogs: the first call reads it from the settings under a
 * lock, later calls get the held copy, and setting a null key makes the next call read again.
 */
#include "catalog/ContentsKey.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/QzIniFiles.h>
#include <corelib/QzTree.h>

#include <QMutex>
#include <optional>

namespace {

struct SiteKey {
    QMutex lock;
    std::optional<TGUID> key;
};
SiteKey& Site() {
    static SiteKey site;
    return site;
}

} // namespace

TGUID ContentsSiteKey() {
    SiteKey& site = Site();
    QMutexLocker guard(&site.lock);
    if (site.key) return *site.key;
    const QString text =
        GetRegStringValue(TDeskClientSettings::GetRegistryBase(0), ContentsKeyValueName, HKEY_LOCAL_MACHINE)
            .trimmed();
    // Stays in force when the setting is empty; a malformed or null GUID throws and nothing is
    // held.
    TGUID key = Qz_INTERNAL_GUID;
    if (!text.isEmpty() && (!TryStringToGUID(text, key) || key == GUID_NULL))
        throw EQzTreeError(
            QStringLiteral("Недопустимый ключ шифрования содержания в настройках: \"%1\"").arg(text));
    site.key = key;
    return key;
}

void SetContentsSiteKey(const TGUID& key) {
    SiteKey& site = Site();
    QMutexLocker guard(&site.lock);
    if (key == GUID_NULL)
        site.key.reset();
    else
        site.key = key;
}
