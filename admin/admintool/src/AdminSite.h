#pragma once
// The objects of the administration manager's process, made at start over the site of
// VORNA_INSTALL_ROOT and freed at the end in the reverse order: the server's settings
// ("ServerHost.ini" of the Bin folder), the security store (setting Security), the catalog store
// (setting Contents), the site's counters (QzNumerator.h) with their script functions.
// The stores are the server's own classes over the same files: every change is written at once,
// each file replaced whole under its writer lock (SecurityDefs.h), so that this program and a
// running server never leave a torn file.
//
// The application list: one catalog per file of the catalog folder whose extension is neither
// ".dbm" nor ".urf", in the folder's order; a file that does not load is left out (logged).

#include <catalog/QzContents.h>

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TQzAppServerContents;
class TQzAppServerSecurity;
class TQzNumerator;
class TQzNumeratorScripts;
class TServerHostIni;

// The server's single-instance lock names it on this machine.
bool ApplicationServerRunning();

struct TApplicationCatalog {
    QString FileName;
    std::unique_ptr<TQzContents> Contents;
};

class TAdminSite {
public:
    // Raises with the reason when the settings or a store cannot be opened.
    TAdminSite();
    ~TAdminSite();
    TAdminSite(const TAdminSite&) = delete;
    TAdminSite& operator=(const TAdminSite&) = delete;

    TServerHostIni& Settings() const { return *m_settings; }
    TQzAppServerSecurity& Security() const { return *m_security; }
    TQzAppServerContents& Contents() const { return *m_contents; }
    TQzNumerator& Numerator() const { return *m_numerator; }

    // Reads the application list afresh.
    void LoadApplications();
    std::vector<TApplicationCatalog>& Applications() noexcept { return m_applications; }

private:
    struct TStores;
    std::unique_ptr<TServerHostIni> m_settings;
    std::unique_ptr<TStores> m_stores;
    TQzAppServerSecurity* m_security = nullptr;
    TQzAppServerContents* m_contents = nullptr;
    std::unique_ptr<TQzNumerator> m_numerator;
    std::unique_ptr<TQzNumeratorScripts> m_scripts;
    std::vector<TApplicationCatalog> m_applications;
};
