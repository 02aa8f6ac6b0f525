/*
 * Publishes the server's catalogs to the modules as a given user sees them, from one store that
 * all sessions share. The constructor sets the store up and remembers which catalog files it has
 * read; each ForEachCatalog compares that with the disk, rereads the store if something changed,
 * and passes the allowed catalogs one by one to the caller's function. Failures there go to the
 * log through MDTrace, while those of the constructor reach its caller.
 */
#include "MDLibrary.h"

#include <catalog/QzContents.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/GuidForms.h>
#include <corelib/StringLists.h>
#include <corelib/VarContents.h>
#include <dataset/ClientDataSet.h>
#include <srvcore/QzAppServerContents.h>
#include <srvcore/QzAppServerManager.h>
#include <srvcore/QzAppServerSecurity.h>
#include <srvcore/SvrIni.h>
#include <variant/ExceptionText.h>
#include <variant/Exceptions.h>

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <cstdio>

// The line is built whole and written by one call, then flushed, so it is not held back in a
// buffer.
void MDTrace(const QString& context, const QString& message) {
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) +
                         QStringLiteral(": ") + context + QStringLiteral(": ") + message + u'\n';
    std::fputs(line.toUtf8().constData(), stderr);
    std::fflush(stderr);
}

void MDTraceError(const QString& context, const std::exception& error) {
    MDTrace(context, ExceptionText(error));
}

TMDLibrary::TMDLibrary(const TGUID& catalogKey) : m_key(catalogKey) {
    {
        const TServerHostIni settings(false, false);
        m_simpleLogin = settings.Main.SimpleLogin;
    }
    m_contents = std::make_unique<TQzAppServerContents>();
    // The store asks for its key through this callback, which holds `this`; it is set before
    // Initialize runs.
    m_contents->OnGetGUID = [this](TObject*, TGUID& guid) { guid = m_key; };
    m_contentsTable = std::make_unique<TClientDataSet>();
    m_contents->Contents().SetDataSet(m_contentsTable.get());
    m_contents->SetSecurity(AppServerSecurity());
    // Listed before the store reads, so a file added meanwhile shows up as a difference at the
    // next visit.
    m_listedFiles = CatalogFiles();
    m_contents->Initialize();
    m_roleCatalogs = RoleCatalogsStamp();
}

// Joins time and size, so a change of either counts. A missing file gives an empty stamp, which
// makes its appearing or vanishing a change too.
QString TMDLibrary::RoleCatalogsStamp() const {
    const QFileInfo file(m_contents->Contents().GetStdFileName());
    return file.exists()
               ? file.lastModified().toString(Qt::ISODateWithMs) + u'/' + QString::number(file.size())
               : QString();
}

// Lower case and sorting make two lists equal whenever the names are, whatever order the folder
// gives.
QStringList TMDLibrary::CatalogFiles() {
    QStringList names;
    DeskClientSettings().GetServerContentsFiles(&names);
    for (QString& name : names)
        name = name.toLower();
    names.sort();
    return names;
}

TMDLibrary::~TMDLibrary() {
    // The store lets go of its table before the table goes.
    m_contents->Contents().SetDataSet(nullptr);
}

// A null user, an absent security store or a user with NULL_GUID is no administrator; the store is
// not asked then.
bool TMDLibrary::IsAdmin(PUserInfo user) {
    TQzAppServerSecurity* security = AppServerSecurity();
    return user && security && user->UserID != NULL_GUID && security->IsAdmin(user->UserID);
}

// The lock is held while `visit` runs and is not recursive, so `visit` must not call this method
// again on the same library.
void TMDLibrary::ForEachCatalog(PUserInfo user, const std::function<void(TCustomQzContents&)>& visit) {
    if (!user) return;
    std::lock_guard guard(m_lock);
    try {
        // A catalog the administrator saved under a new name, or a role's catalog he changed, is
        // published from the next module on.
        QStringList files = CatalogFiles();
        QString roleCatalogs = RoleCatalogsStamp();
        if (files != m_listedFiles || roleCatalogs != m_roleCatalogs) {
            m_listedFiles = std::move(files);
            m_roleCatalogs = std::move(roleCatalogs);
            m_contents->Initialize();
        }
        TStringList names;
        m_contents->GetAllowedContentList(&names, false);
        for (int i = 0; i < names.Count(); ++i) {
            try {
                Variant data;
                // A false answer skips the catalog without a log line; only exceptions are logged.
                if (!m_contents->GetContents(ctDefault, user, names.Get(i), nullptr, m_simpleLogin, data,
                                             nullptr, true, false))
                    continue;
                QBuffer stream;
                stream.open(QIODevice::ReadWrite);
                VarToContentsStream(data, &stream);
                stream.seek(0);
                // Lives for one pass of the loop, so `visit` must copy whatever it wants to keep.
                TQzContents catalog(m_key);
                catalog.LoadFromStream(stream);
                visit(catalog);
            } catch (const std::exception& e) {
                MDTraceError(QStringLiteral("Prepare"), e);
            }
        }
    } catch (const std::exception& e) {
        MDTraceError(QStringLiteral("Prepare"), e);
    }
}
