// The updates the server offers against those installed on this machine.

#include "dataclient/QzDBClient.h"

#include <registry/Registry.h>

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The braced text of a GUID.
constexpr int GuidTextLength = 38;

// Takes a version stored as a number or as text. Text that is no number counts as 0, so an update
// of version 1 or higher is then treated as not installed.
qint64 InstalledVersion(const RegValue& value) {
    return value.Type == rdInteger ? qint64(value.Number) : value.Text.trimmed().toLongLong();
}

// Whether the machine has the update: the first of the installed applications and the installed
// updates that knows its key decides.
bool Installed(const TAppServerUpdate& update) {
    // A registry error ends as "not installed": the update is then reported as missing rather than
    // hidden.
    try {
        const RegKey machine(HKEY_LOCAL_MACHINE);
        for (const int base : {3, 4}) {
            const QString path = TDeskClientSettings::GetRegistryBase(base).mid(1) + u'\\' + update.key;
            const RegKey key = machine.Open(path, true);
            if (!key.IsOpen()) continue;
            const auto version = key.Value(QStringLiteral("Version"));
            const auto fileName = key.Value(QStringLiteral("FileName"));
            // The first base that has the key settles the answer, and the second is not asked
            // after it. With version 5 installed, an offer of 6 is missing, while an offer of 5
            // goes on to the file test.
            if (!version || InstalledVersion(*version) < update.version) return false;
            // A sufficient version is not enough: the registered file must also exist under the
            // client's program folder, so deleting it makes the update missing again.
            return fileName && !fileName->Text.isEmpty() &&
                   QFileInfo(DeskClientSettings().GetBinPath() + fileName->Text).isFile();
        }
        return false;
    } catch (const std::exception& e) {
        qWarning("Update %s: %s", qUtf8Printable(update.key), e.what());
        return false;
    }
}

} // namespace

// A line is the 38-character braced key with the version right behind it: the key followed by 12
// gives version 12. A line of 38 characters or fewer, or one without the brace at that place, is
// taken whole as the key with version 0. A tail that is no number is dropped and also gives 0.
TAppServerUpdate SplitUpdateLine(const QString& line) {
    if (line.size() <= GuidTextLength || line.at(GuidTextLength - 1) != u'}') return {line, 0};
    bool number = false;
    const int version = line.mid(GuidTextLength).toInt(&number);
    return {line.left(GuidTextLength), number ? version : 0};
}

// True when at least one offered update is missing here. The keys of missing updates are added to
// what the list already holds; a null list asks for the answer alone. Without a connection or an
// offer the answer is false.
bool CheckAppServerUpdates(QStringList* strings) {
    if (!IsGlobalAppServerConnected()) return false;
    TParam* offered = GetBrokerEntry()->GetServerInfo().FindParam(QStringLiteral("Updates"));
    if (!offered || offered->Value().IsEmptyOrNull()) return false;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    bool missing = false;
    for (const QString& line : offered->AsString().split(lineBreak, Qt::SkipEmptyParts)) {
        const TAppServerUpdate update = SplitUpdateLine(line);
        if (Installed(update)) continue;
        missing = true;
        if (strings) strings->append(update.key);
    }
    return missing;
}
