/*
 * Keeps the login form's remembered user names in the current user's registry, newest first. Read
 * and Write carry the whole record, while Push changes it in memory until Write is called.
 */
#include "dataclient/LoginHistory.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/Systems.h>

#include <algorithm>

namespace {

const QString ValueUserName = QStringLiteral("UserName");
const QString ValueItemsCount = QStringLiteral("ItemsCount");
const QString ValueItem = QStringLiteral("Item");
const QString ValueSavePassword = QStringLiteral("SavePassword");

} // namespace

// The first character of the registry base is dropped, since the path is opened relative to
// HKEY_CURRENT_USER.
QString TLoginHistory::KeyPath() {
    return TDeskClientSettings::GetRegistryBase(1).mid(1) + QStringLiteral("\\login");
}

TLoginHistory TLoginHistory::Read() {
    TLoginHistory history;
    const RegKey key = RegKey(HKEY_CURRENT_USER).Open(KeyPath(), true);
    if (!key.IsOpen()) return history;
    const int count = std::min(ReadInteger(key, ValueItemsCount, 0), LoginHistoryLength);
    for (int i = 1; i <= count; ++i) {
        // Items are numbered from 1; a missing or non-text value is skipped, so the list may be
        // shorter than the stored count.
        const std::optional<RegValue> item = key.Value(ValueItem + QString::number(i));
        if (item && item->Type == rdString) history.Items << item->Text;
    }
    history.UserName = ReadString(key, ValueUserName, QString());
    history.SavePassword = ReadBoolean(key, ValueSavePassword, false);
    return history;
}

void TLoginHistory::Write() const {
    const RegKey user(HKEY_CURRENT_USER);
    // The key is rebuilt from nothing: going from five names to three would otherwise leave Item4
    // and Item5 behind.
    user.DeleteSubKey(KeyPath());
    const RegKey key = user.Create(KeyPath());
    WriteString(key, ValueUserName, UserName);
    WriteInteger(key, ValueItemsCount, int(Items.size()));
    for (int i = 0; i < Items.size(); ++i)
        WriteString(key, ValueItem + QString::number(i + 1), Items.at(i));
    WriteBoolean(key, ValueSavePassword, SavePassword);
}

// Pushing "anna" onto [Bob, Anna] gives [anna, Bob]. Names pushed off the end are returned to the
// caller.
QStringList TLoginHistory::Push(const QString& name) {
    const int index = IndexOf(name);
    if (index >= 0) Items.removeAt(index);
    Items.prepend(name);
    QStringList dropped;
    while (Items.size() > LoginHistoryLength)
        dropped << Items.takeLast();
    return dropped;
}

int TLoginHistory::IndexOf(const QString& name) const {
    for (int i = 0; i < Items.size(); ++i)
        if (Items.at(i).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QString RememberedPasswordKey(const QString& userName) {
    return QStringLiteral("login/") + userName.toLower();
}
