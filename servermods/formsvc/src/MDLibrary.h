#pragma once
// What one loaded FormSvc library shares between all sessions: the key of the server catalogs,
// the server's SimpleLogin setting and the library's own catalog store. The store is one
// component with one cursor, so every read through it holds the library's lock.
//
// The container owns it; every module it makes keeps it alive as long as the module lives.

#include <srvcore/ServerIntf.h>
#include <variant/Guid.h>

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

class TQzAppServerContents;
class TClientDataSet;
class TCustomQzContents;

// One line of the server's log ("date-time: context: message", on the standard error stream,
// where the server's own log goes too).
void MDTrace(const QString& context, const QString& message);
void MDTraceError(const QString& context, const std::exception& error);

class TMDLibrary {
public:
    // Keeps the key, reads SimpleLogin from the server's settings, makes the catalog store over
    // the server's catalog files (with the server's security store, which says which roles a
    // user stands under). Errors reach the caller.
    explicit TMDLibrary(const TGUID& catalogKey);
    ~TMDLibrary();
    TMDLibrary(const TMDLibrary&) = delete;
    TMDLibrary& operator=(const TMDLibrary&) = delete;

    // Loads, one after the other, every server catalog as `user` sees it and hands it to
    // `visit`; a catalog that fails is logged under "Prepare" and the next one follows. A catalog
    // file added to (or removed from) the catalogs folder since the last visit, and the roles'
    // catalogs saved anew (a document given to a role), are taken into account: the store reads
    // them again.
    void ForEachCatalog(PUserInfo user, const std::function<void(TCustomQzContents& catalog)>& visit);
    // Whether the server's security store counts the user as an administrator. Called where the
    // server serialises its stores (while it creates a module).
    static bool IsAdmin(PUserInfo user);

private:
    // The catalog files of the catalogs folder, in lower case, sorted.
    static QStringList CatalogFiles();
    // When and how large the roles' catalogs file was last written.
    QString RoleCatalogsStamp() const;

    TGUID m_key;
    int m_simpleLogin = 0;
    std::mutex m_lock;                               // the catalog store below
    std::unique_ptr<TClientDataSet> m_contentsTable; // "contents.cds", read by the store
    std::unique_ptr<TQzAppServerContents> m_contents;
    QStringList m_listedFiles; // the catalogs folder's catalog files at the store's last listing
    QString m_roleCatalogs;    // RoleCatalogsStamp at the store's last reading
};
