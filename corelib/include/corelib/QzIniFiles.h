#pragma once
// Unit QzIniFiles: the ini files of the console, the application server and the database
// connections, held wholly in memory, with two conventions of the system:
//   "Packages"  one package per line, written as a bare line (no "="), in load order; the
//               packages a program loads at start (see PackageEntry.h).
//   "Formats"   overrides of the process's format settings (FormatSettings() of SysUtils.h)
//               in four groups: 0 "CurrencyString", "CurrencyDecimals"; 1 "ThousandSeparator",
//               "DecimalSeparator"; 2 "DateSeparator", "ShortDateFormat", "LongDateFormat";
//               3 "TimeSeparator", "ShortTimeFormat", "LongTimeFormat".
// Keys keep the spelling they were written with and are looked up ignoring case.
//
// Package names: a name with a folder is loaded from there; a bare name from the Bin folder of
// DeskClientSettings() (found ignoring case) when it is there, else by the system's library
// search order.
//
// C++ calls no override of a descendant while a base constructor runs: a descendant whose
// hooks (GetInfoListForPackages ...) must see the loading constructs with the file name and
// calls Initialize and LoadPackages in its own constructor.

#include "corelib/IniFiles.h"

#include <registry/Registry.h>
#include <variant/Exceptions.h>
#include <variant/TObject.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

VORNA_EXCEPTION(EPackageError, Exception)
// A registry entry could not be made ("Error creating system registry entry").
VORNA_EXCEPTION(ERegistrationError, Exception)

class TCustomQzIniFile : public TMemIniFile, public TObject {
public:
    TCustomQzIniFile() = default; // held only in memory
    explicit TCustomQzIniFile(const QString& fileName) : TMemIniFile(fileName) {}

    // As the base, except that an empty value makes the line the bare key ("K", not "K=");
    // a bare line of the same key is found again and takes a later value.
    void WriteString(const QString& section, const QString& ident, const QString& value) override;
    // "K=value" whatever the value, for settings whose empty value is a value (not a bare line).
    void WriteValue(const QString& section, const QString& ident, const QString& value) {
        TMemIniFile::WriteString(section, ident, value);
    }
    // Replaces the whole text.
    virtual void SetStrings(const QStringList& strings) { TMemIniFile::SetStrings(strings); }
};

// A line of a package list and the module handle of its package (null while not loaded).
struct TPackageItem {
    QString Name;
    void* Handle = nullptr;
};
using TPackageList = QList<TPackageItem>;

using TLoadPackageEvent = std::function<void(TObject* sender, const QString& packageName)>;
using TLoadPackageErrorEvent =
    std::function<void(TObject* sender, const QString& packageName, const QString& errorMsg)>;

class TQzIniFile : public TCustomQzIniFile {
public:
    TQzIniFile() { Initialize(false); } // held only in memory
    // Reads the file when it exists; the package list stays empty until Initialize.
    explicit TQzIniFile(const QString& fileName) : TCustomQzIniFile(fileName) {}
    // The file `name` of the Bin folder; then Initialize(applyFormats) and, when asked,
    // LoadPackages.
    TQzIniFile(const QString& name, bool applyFormats, bool loadPackages);

    // The package list becomes the lines of "Packages"; then ApplyFormats when asked.
    void Initialize(bool applyFormats);
    void SetStrings(const QStringList& strings) override;

    // Each group of "Formats" with at least one of its keys present overrides the process's
    // settings: texts as written, separators by their first character (an empty value keeps the
    // current one), "CurrencyDecimals" only when it is an integer. Meant for program start.
    void ApplyFormats();
    // True when "Formats" holds none of the keys of `group` (0-3); false for any other group.
    bool GetDefFormats(int group);

    // Loads and registers every package of the list in order. A package that cannot be loaded or
    // whose registration raises gets a null handle, the log line "<name>=error" and the load-error
    // event; the next one is loaded all the same. The log (GetInfoListForPackages) receives
    // "[PACKAGES_LOADING]" and "<name>=loaded" / "<name>=error".
    void LoadPackages();
    // Unregisters and unloads the loaded packages, last loaded first.
    void UnLoadPackages();
    // Loads the libraries of any list without registering them and without a log, and unloads
    // them again (last first). Each loaded library is reported by DoPackageLoaded, a failure by
    // DoLoadError and then DoPackageLoaded with a null handle.
    void DoLoadPackageList(TPackageList& list);
    void DoUnloadPackageList(TPackageList& list);

    // Brings the lines of "Packages" in line with the package list (in place: SetSectionValues),
    // then writes the file (nothing without a name, nothing when nothing changed).
    void UpdateFile() override;

    TPackageList& Packages() { return m_packages; }
    const TPackageList& Packages() const { return m_packages; }

    TLoadPackageEvent OnPackageLoading;
    TLoadPackageErrorEvent OnPackageLoadError;

protected:
    // The list that receives the load log; none here.
    virtual QStringList* GetInfoListForPackages() { return nullptr; }
    virtual void DoPackageLoading(const QString& name);
    virtual void DoPackageLoaded(const QString& /*name*/, void* /*handle*/) {}
    virtual void DoLoadError(const QString& name, const QString& message);

private:
    TPackageList m_packages;
};

// Loads a package and calls its register entry (PackageEntry.h); its module handle. Raises
// EPackageError when the library cannot be loaded, has no register entry, or its registration
// raises (the package is then unregistered and unloaded again). A package loaded twice is
// registered once and unregistered when its last load is undone.
void* LoadPackage(const QString& name);
// Calls the unregister entry when this was the last LoadPackage of that library, then unloads it.
// Errors are swallowed.
void UnloadPackage(void* handle);
// The library alone, without registration; raises EPackageError when it cannot be loaded.
void* LoadPackageLibrary(const QString& name);
void UnloadPackageLibrary(void* handle);
// The package's own description (VornaPackageDescription), empty when it has none.
QString GetPackageDescription(void* handle);

// A library that LoadPackage or LoadPackageLibrary loaded and that is not unloaded yet.
struct TLoadedLibrary {
    QString FileName;             // the file the loader found, with its folder
    QString Description;          // the package's own description, empty when it has none
    bool BusinessModules = false; // it exports DllGetBusinessModuleClass
};
// The libraries loaded now, in the order they were first loaded.
std::vector<TLoadedLibrary> LoadedPackageLibraries();

// Creates (or opens) `key` under `rootKey` and sets `valueName` to the text `value`; raises
// ERegistrationError when the key cannot be created or the value cannot be set.
void CreateRegKey(const QString& key, const QString& valueName, const QString& value, RegRoot rootKey);
// The text of a value; empty when the key cannot be opened, the value is missing, is not text or
// is longer than 255 characters.
QString GetRegStringValue(const QString& key, const QString& valueName, RegRoot rootKey);
// The machine values "RegisteredOwner" and "RegisteredOrganization" of
// "SOFTWARE\Microsoft\Windows NT\CurrentVersion"; both are left as they were when the key does
// not exist. A value that is not text raises ESysRegistryError "Registry read error".
void GetRegisteredOwner(QString& owner, QString& organization);
