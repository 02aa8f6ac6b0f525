// The registry helpers of unit QzIniFiles.

#include "corelib/QzIniFiles.h"
#include "corelib/Systems.h"

namespace {

const QString CreateRegKeyError = QStringLiteral("Error creating system registry entry");

} // namespace

// Both ways of failing, a key that does not open and a registry exception, reach the caller as one
// ERegistrationError.
void CreateRegKey(const QString& key, const QString& valueName, const QString& value, RegRoot rootKey) {
    try {
        const RegKey opened = RegKey(rootKey).Create(key);
        if (!opened.IsOpen()) throw ERegistrationError(CreateRegKeyError);
        opened.SetValue(valueName, RegValue::String(value));
    } catch (const ERegistryException&) {
        throw ERegistrationError(CreateRegKeyError);
    }
}

// Any registry failure gives an empty string, so the caller cannot tell a missing value from an
// empty one.
QString GetRegStringValue(const QString& key, const QString& valueName, RegRoot rootKey) {
    try {
        const RegKey opened = RegKey(rootKey).Open(key, true);
        if (!opened.IsOpen()) return {};
        const auto value = opened.Value(valueName);
        // Accepts the two text types and at most 255 characters: 255 are returned, 256 give an
        // empty string.
        if (!value || (value->Type != rdString && value->Type != rdExpandString) || value->Text.size() > 255)
            return {};
        return value->Text;
    } catch (const ERegistryException&) {
        return {};
    }
}

void GetRegisteredOwner(QString& owner, QString& organization) {
    RegKey key;
    try {
        key = RegKey(HKEY_LOCAL_MACHINE)
                  .Open(QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"), true);
    } catch (const ERegistryException&) {
        // Without the key both arguments keep what the caller put in them; once it is open, a
        // missing value becomes an empty string.
        return;
    }
    if (!key.IsOpen()) return;
    owner = ReadString(key, QStringLiteral("RegisteredOwner"), QString());
    organization = ReadString(key, QStringLiteral("RegisteredOrganization"), QString());
}
