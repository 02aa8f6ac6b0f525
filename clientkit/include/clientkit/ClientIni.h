#pragma once
// Unit ClientIni: the console's start-up configuration "Cockpit.ini" in the Bin folder.
//
//   [Packages]   packages, registered as they load (the base library's list, QzIniFiles.h)
//   [Runners]    runner packages, loaded after the packages
//   [Plugins]    plug-in packages, loaded last
//   [MAIN]       AutoConnect, ICQTiming, RegisterNameSpace, AutoUpdates, ApplicationTitle
//   [Formats]    overrides of the locale formats, applied when asked
//
// One package per line, written as a bare line. Every package is a shared library with the
// entry points of PackageEntry.h; the loader calls its register entry as it loads and its
// unregister entry before it unloads it. Lists unload last loaded first, and the console
// unloads the plug-ins, then the runners, then the packages.
//
// The three lists load in that order, each as a whole: at once (Load), or when first asked
// (LoadPending, which the console hands to EnsurePackagesLoaded of PackageDemand.h, so that a
// registry asked before the console loaded its lists loads them first). A list loads once.
//
// Saving edits the file in place: a list or MAIN key changed since reading is written (one at
// its default, an empty text, an ICQTiming below 1 or false, is deleted), everything else keeps
// its line, comments included.

#include <corelib/QzIniFiles.h>
#include <variant/PackageDemand.h>

inline const QString ClientIniFileName = QStringLiteral("Cockpit.ini");

class TDeskClientIni : public TQzIniFile {
public:
    // Reads the file; loads nothing, applies no formats.
    TDeskClientIni();
    // Reads the file (applying "Formats" when asked), keeps the two handlers and, with `load`,
    // loads the three lists (Load).
    TDeskClientIni(TLoadPackageEvent onLoading, TLoadPackageErrorEvent onError, bool load, bool applyFormats);
    // Unloads the plug-ins, then the runners; the "Packages" list is its owner's to unload
    // (UnLoadPackages).
    ~TDeskClientIni() override;

    // LoadPackages, LoadRunners, LoadPlugins, each unless it was loaded already. A package that
    // fails is reported through the error handler once, keeps a null handle, and the next line
    // loads all the same.
    void Load() { LoadPending(plkPlugins); }
    // The lists not loaded yet, in order, up to and including `last`.
    void LoadPending(TPackageListKind last);
    // Whether some list up to and including `last` has not been loaded yet.
    bool Pending(TPackageListKind last = plkPlugins) const { return m_loadedLists <= int(last); }
    void LoadRunners() { LoadList(m_runners); }
    void LoadPlugins() { LoadList(m_plugins); }
    // Unloads one list, last loaded first; lines without a handle are skipped.
    void UnloadRunners() { UnloadList(m_runners); }
    void UnloadPlugins() { UnloadList(m_plugins); }

    TPackageList& Runners() { return m_runners; }
    TPackageList& Plugins() { return m_plugins; }

    // The server description to connect to after start; empty: none.
    QString AutoConnect() const { return m_autoConnect; }
    void SetAutoConnect(const QString& name) { m_autoConnect = name; }
    // The messenger's polling period in seconds.
    int ICQTiming() const { return m_icqTiming; }
    void SetICQTiming(int seconds) { m_icqTiming = seconds; }
    bool RegisterNameSpace() const { return m_registerNameSpace; }
    void SetRegisterNameSpace(bool value) { m_registerNameSpace = value; }
    bool AutoUpdates() const { return m_autoUpdates; }
    void SetAutoUpdates(bool value) { m_autoUpdates = value; }
    // The console's title; empty: its built-in title.
    QString ApplicationTitle() const { return m_applicationTitle; }
    void SetApplicationTitle(const QString& title) { m_applicationTitle = title; }

    // Writes the lists and the MAIN keys back, then "Packages", then the file.
    void UpdateFile() override;

protected:
    // Shows the package's own description (VornaPackageDescription) while it loads, or its name
    // when it has none or cannot be opened.
    void DoPackageLoading(const QString& name) override;
    void DoPackageLoaded(const QString& name, void* handle) override;
    void DoLoadError(const QString& name, const QString& message) override;

private:
    void ReadList(const QString& section, TPackageList& list);
    void WriteList(const QString& section, const TPackageList& list);
    void LoadList(TPackageList& list);
    static void UnloadList(TPackageList& list);
    // The library opened to read its description, kept open until its package is loaded, so
    // that it is not loaded twice.
    void ReleaseDescribed();

    TPackageList m_runners;
    TPackageList m_plugins;
    QString m_autoConnect;
    int m_icqTiming = 0;
    bool m_registerNameSpace = false;
    bool m_autoUpdates = false;
    QString m_applicationTitle;
    // The MAIN values as read (or last saved): only what differs from them is written.
    struct TMainValues {
        QString AutoConnect;
        int ICQTiming = 0;
        bool RegisterNameSpace = false;
        bool AutoUpdates = false;
        QString ApplicationTitle;
    } m_read;
    void* m_described = nullptr;
    // How many lists, in load order, have been loaded (0 to 3).
    int m_loadedLists = 0;
};
