#include "support/JourneySite.h"

#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/QzTree.h>
#include <dataset/Fields.h>
#include <sqldb/ADODataSet.h>
#include <testing/UserScreen.h>

#include <TestDatabase.h>

#include <QDir>
#include <QFile>

const QString TJourneySite::AdminPassword = FormSvcAdminPassword;
const QString TJourneySite::SellerPassword = FormSvcUserPassword;

TJourneySite::TJourneySite(TSqlEngine engine) : m_engine(engine) {
    // The console keeps its settings' paths for the life of the process: a second site in the
    // same process would be served the first one's files.
    static bool made = false;
    if (made)
        throw journey::TStepFailed(QStringLiteral("Один путь на процесс: запустите тест отдельно "
                                                  "(--gtest_filter=..., как запускает ctest)"));
    made = true;
    if (engine == TSqlEngine::PostgreSQL) {
        m_db = std::make_unique<TestDatabase>(engine);
        if (!m_db->Available()) throw journey::TStepFailed(QStringLiteral("Нет PostgreSQL: ") + m_db->Reason());
        StartDemoSite(m_site, m_db->ConnectionString());
    } else {
        StartDemoSite(m_site);
    }
    // The console runs in this process: its settings, hives and folders are the site's.
    const QProcessEnvironment env = m_site.Environment();
    for (const char* name : {"VORNA_INSTALL_ROOT", "VORNA_MACHINE_HIVE", "VORNA_USER_HIVE", "XDG_RUNTIME_DIR",
                             "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const QString value = env.value(QLatin1String(name));
        if (name[0] == 'X') QDir().mkpath(value);
        qputenv(name, value.toLocal8Bit());
    }
    // The user's documents folder is the site's own, so that what a journey saves stays with it.
    const QDir config(env.value(QStringLiteral("XDG_CONFIG_HOME")));
    const QString documents = QDir::cleanPath(config.absoluteFilePath(QStringLiteral("../Документы")));
    QFile dirs(config.filePath(QStringLiteral("user-dirs.dirs")));
    if (!QDir().mkpath(documents) || !dirs.open(QIODevice::WriteOnly) ||
        dirs.write(QStringLiteral("XDG_DOCUMENTS_DIR=\"%1\"\n").arg(documents).toUtf8()) <= 0)
        throw journey::TStepFailed(QStringLiteral("Папка документов пользователя не создана: ") + documents);
}

TJourneySite::~TJourneySite() = default;

std::unique_ptr<TFormSvcClient> TJourneySite::Session(const QString& user) {
    if (user.isEmpty() || user == u"admin")
        return std::make_unique<TFormSvcClient>(m_site, QStringLiteral("admin"), AdminPassword,
                                                TFormSvcClient::TOwnLine{});
    return std::make_unique<TFormSvcClient>(m_site, user, SellerPassword, TFormSvcClient::TOwnLine{});
}

namespace {

// Provider names are Latin; a name with other letters is a document's caption.
QString ProviderName(const QString& name) {
    for (const QChar c : name)
        if (c.unicode() > 0x7f) return TJourneySite::ProviderOf(name);
    return name;
}

} // namespace

namespace {

void CollectPaths(const TCustomQzNode* node, const QString& at, QStringList& paths) {
    for (const TCustomQzNode* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
        const auto* text = dynamic_cast<const TQzTextNode*>(child);
        const QString path = at.isEmpty() ? (text ? text->GetText() : QString()) : at + u'/' + (text ? text->GetText() : QString());
        paths << path;
        CollectPaths(child, path, paths);
    }
}

} // namespace

QStringList TJourneySite::CatalogPaths(const QString& file, const QString& user) {
    const std::unique_ptr<TQzContents> catalog = Session(user)->Catalog(file);
    QStringList paths;
    if (catalog) CollectPaths(catalog->GetRootNode(), QString(), paths);
    return paths;
}

QString TJourneySite::ProviderOf(const QString& caption) {
    return GetValidName(caption);
}

QStringList TJourneySite::Rows(const QString& provider, const QStringList& fields) {
    auto rows = Session()->Read(ProviderName(provider));
    QStringList result;
    for (rows->First(); !rows->Eof(); rows->Next()) {
        QStringList values;
        for (const QString& field : fields)
            values << rows->FieldByName(field)->AsString();
        result << values.join(u'|');
    }
    return result;
}

QString TJourneySite::Value(const QString& provider, const QString& key, const QString& value,
                           const QString& field) {
    auto rows = Session()->Read(ProviderName(provider));
    for (rows->First(); !rows->Eof(); rows->Next())
        if (rows->FieldByName(key)->AsString() == value) return rows->FieldByName(field)->AsString();
    return QString();
}
