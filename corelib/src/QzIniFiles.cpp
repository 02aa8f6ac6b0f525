/*
 * Reads an ini file found in the Bin folder and turns two of its sections into program state:
 * Packages becomes a list of names with load handles, Formats overrides the global format
 * settings. Construction resolves the file name, fills the list, applies the formats if asked and
 * then loads the packages, so a package starts with the formats in place. LoadPackages and
 * UnLoadPackages work on the object's own list, while a second pair does similar work on a list
 * the caller supplies. On saving, the names go back into the section before the base class writes
 * the file.
 */
#include "corelib/QzIniFiles.h"

#include "corelib/ConsoleSettings.h"
#include "corelib/Systems.h"

#include "FolderLookup.h"

#include <variant/SysUtils.h>

#include <QDebug>

#include <array>
#include <utility>

namespace {

const QString PackagesSection = QStringLiteral("Packages");
const QString FormatsSection = QStringLiteral("Formats");

// The position in this array is the group number passed to GetDefFormats. ApplyFormats uses the
// same numbers, so reordering or inserting a group here means changing the calls there too.
const std::array<QStringList, 4> FormatGroups = {
    QStringList{QStringLiteral("CurrencyString"), QStringLiteral("CurrencyDecimals")},
    QStringList{QStringLiteral("ThousandSeparator"), QStringLiteral("DecimalSeparator")},
    QStringList{QStringLiteral("DateSeparator"), QStringLiteral("ShortDateFormat"),
                QStringLiteral("LongDateFormat")},
    QStringList{QStringLiteral("TimeSeparator"), QStringLiteral("ShortTimeFormat"),
                QStringLiteral("LongTimeFormat")},
};


// The file `name` of the Bin folder, found ignoring case; a new file keeps the name as given.
QString FileOfBin(const QString& name) {
    const QString bin = DeskClientSettings().GetBinPath();
    const QString found = FindFileIgnoringCase(bin, name);
    // Folder and name are joined as they are, so the Bin path has to end with its separator.
    return found.isEmpty() ? bin + name : found;
}

// Holds the SysUtils lock for a scope, so that it is released even when an exception leaves
// ApplyFormats. Copying is forbidden because a copy would unlock a second time.
class FormatsLock {
public:
    FormatsLock() { LockSysUtils(); }
    ~FormatsLock() { UnlockSysUtils(); }
    FormatsLock(const FormatsLock&) = delete;
    FormatsLock& operator=(const FormatsLock&) = delete;
};

} // namespace

// An empty value is stored as a bare key: writing an empty value over "Key = 5" leaves "Key", not
// "Key=". This lets a section hold plain lines beside ordinary pairs.
void TCustomQzIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    const int at = FindLine(section, ident, true);
    if (at < 0) {
        if (value.isEmpty())
            AddToSection(section, ident.trimmed());
        else
            TMemIniFile::WriteString(section, ident, value);
        return;
    }
    const QString line = RawLine(at);
    const qsizetype eq = line.indexOf(u'=');
    if (value.isEmpty()) {
        // The key as it is written, without "=" and what follows.
        QString key = eq < 0 ? line : line.left(eq);
        while (!key.isEmpty() && key.back().isSpace()) key.chop(1);
        ReplaceLine(at, key);
    } else if (eq < 0) {
        // A bare line gains its value here: "Key" given "5" becomes "Key=5", and the line keeps
        // its place in the section.
        ReplaceLine(at, line + u'=' + value);
    } else {
        TMemIniFile::WriteString(section, ident, value);
    }
}

TQzIniFile::TQzIniFile(const QString& name, bool applyFormats, bool loadPackages)
    : TCustomQzIniFile(FileOfBin(name)) {
    Initialize(applyFormats);
    // Handlers assigned after construction miss the events of packages loaded here.
    if (loadPackages) LoadPackages();
}

void TQzIniFile::Initialize(bool applyFormats) {
    QStringList lines;
    ReadSectionValues(PackagesSection, lines);
    m_packages.clear();
    // Each line of the section is taken whole as a package name; the null handle means not loaded.
    for (const QString& line : lines)
        m_packages.append({line, nullptr});
    if (applyFormats) ApplyFormats();
}

void TQzIniFile::SetStrings(const QStringList& strings) {
    TCustomQzIniFile::SetStrings(strings);
    // Replacing the text rebuilds the package list but leaves the global formats as they are.
    Initialize(false);
}

// True means that none of the group's keys is present, so the current settings stay. One key is
// enough for false: with just ShortDateFormat in the file, group 2 is applied and its other two
// settings fall back to their present values. An unknown group number also gives false.
bool TQzIniFile::GetDefFormats(int group) {
    if (group < 0 || group >= int(FormatGroups.size())) return false;
    for (const QString& key : FormatGroups[size_t(group)])
        if (ValueExists(FormatsSection, key)) return false;
    return true;
}

void TQzIniFile::ApplyFormats() {
    const FormatsLock lock;
    TFormatSettings& fs = FormatSettings();
    auto text = [this](const char* key, QString& target) {
        // The current setting serves as the default, so a missing key changes nothing.
        target = ReadString(FormatsSection, QLatin1String(key), target);
    };
    auto separator = [this](const char* key, QChar& target) {
        const QString value = ReadString(FormatsSection, QLatin1String(key), QString(target));
        // A separator is one character: the first of the value is taken, and an empty value keeps
        // the old one.
        if (!value.isEmpty()) target = value.front();
    };
    if (!GetDefFormats(0)) {
        text("CurrencyString", fs.CurrencyString);
        int decimals = 0;
        // Missing or non-numeric text fails the conversion and leaves the number of decimals
        // alone.
        if (TryStrToInt(ReadString(FormatsSection, QStringLiteral("CurrencyDecimals"), QString()), decimals))
            fs.CurrencyDecimals = decimals;
    }
    if (!GetDefFormats(1)) {
        separator("ThousandSeparator", fs.ThousandSeparator);
        separator("DecimalSeparator", fs.DecimalSeparator);
    }
    if (!GetDefFormats(2)) {
        separator("DateSeparator", fs.DateSeparator);
        text("ShortDateFormat", fs.ShortDateFormat);
        text("LongDateFormat", fs.LongDateFormat);
    }
    if (!GetDefFormats(3)) {
        separator("TimeSeparator", fs.TimeSeparator);
        text("ShortTimeFormat", fs.ShortTimeFormat);
        text("LongTimeFormat", fs.LongTimeFormat);
    }
}

// A package that fails with an Exception is logged and reported, and the loop goes on to the next
// one.
void TQzIniFile::LoadPackages() {
    QStringList* log = GetInfoListForPackages();
    if (log) log->append(QStringLiteral("[PACKAGES_LOADING]"));
    // By index: an event handler may change the list.
    for (qsizetype i = 0; i < m_packages.size(); ++i) {
        // A copy, since a handler may remove or move the entry while the name is still needed.
        const QString name = m_packages[i].Name;
        QString logLine;
        try {
            // Inside the try, so a handler that throws an Exception keeps this package from
            // loading and counts as its load error.
            DoPackageLoading(name);
            void* handle = LoadPackage(name);
            // The index is tested again because the handler just called may have shortened the
            // list.
            if (i < m_packages.size()) m_packages[i].Handle = handle;
            logLine = name + QStringLiteral("=loaded");
            try {
                DoPackageLoaded(name, handle);
            } catch (const std::exception& e) {
                // The package is loaded; a descendant's bookkeeping does not undo that.
                qWarning().noquote() << "package" << name << "loaded, its bookkeeping failed:" << e.what();
            }
        } catch (const Exception& e) {
            if (i < m_packages.size()) m_packages[i].Handle = nullptr;
            logLine = name + QStringLiteral("=error");
            DoLoadError(name, e.Message());
        }
        if (log) log->append(logLine);
    }
}

void TQzIniFile::UnLoadPackages() {
    // Unloads in reverse order, so a package goes before those loaded ahead of it. Taking the
    // handle out first means that a repeated call does not unload it twice.
    for (qsizetype i = m_packages.size() - 1; i >= 0; --i)
        if (void* handle = std::exchange(m_packages[i].Handle, nullptr)) UnloadPackage(handle);
}

// Differs from LoadPackages in two ways: DoPackageLoaded also runs after a failure, then with a
// null handle, and an exception from DoPackageLoading ends the whole loop. The handles come from
// LoadPackageLibrary and go back through DoUnloadPackageList.
void TQzIniFile::DoLoadPackageList(TPackageList& list) {
    for (TPackageItem& item : list) {
        DoPackageLoading(item.Name);
        item.Handle = nullptr;
        try {
            item.Handle = LoadPackageLibrary(item.Name);
        } catch (const Exception& e) {
            DoLoadError(item.Name, e.Message());
        }
        DoPackageLoaded(item.Name, item.Handle);
    }
}

void TQzIniFile::DoUnloadPackageList(TPackageList& list) {
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        if (void* handle = std::exchange(list[i].Handle, nullptr)) UnloadPackageLibrary(handle);
}

void TQzIniFile::UpdateFile() {
    QStringList names;
    for (const TPackageItem& item : std::as_const(m_packages))
        names << item.Name;
    // Must come before the base call, which would otherwise save the section without the current
    // list.
    SetSectionValues(PackagesSection, names);
    TCustomQzIniFile::UpdateFile();
}

void TQzIniFile::DoPackageLoading(const QString& name) {
    if (OnPackageLoading) OnPackageLoading(this, name);
}

void TQzIniFile::DoLoadError(const QString& name, const QString& message) {
    if (OnPackageLoadError) OnPackageLoadError(this, name, message);
}
