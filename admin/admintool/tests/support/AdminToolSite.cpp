/*
 * Builds the temporary site the administration manager's tests run on: the base site first, then
 * the catalog folder with one application file in it. The stores are opened by the first Site()
 * call and not by SetUp(), so a test can still write to the site before that.
 */
#include "support/AdminToolSite.h"

#include "AdminSite.h"

#include <catalog/ContentsKey.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/ConsoleSettings.h>

#include <QDir>

void AdminToolSite::SetUp() {
    ServerSite::SetUp();
    QDir().mkpath(ContentsFolder());
    WriteApplicationCatalog();
}

void AdminToolSite::TearDown() {
    // The stores are closed first, while the site under them still exists.
    m_site.reset();
    ServerSite::TearDown();
}

TAdminSite& AdminToolSite::Site() {
    if (!m_site) m_site = std::make_unique<TAdminSite>();
    return *m_site;
}

QString AdminToolSite::ContentsFolder() const {
    return DeskClientSettings().GetCommonFullPath(int(TDeskValue::ContentsDir));
}

void AdminToolSite::WriteApplicationCatalog() {
    TQzContents catalog(ContentsSiteKey());
    catalog.SetCaption(QStringLiteral("Магазин"));
    TQzContentsRootNode* root = catalog.GetRootNode();
    TCustomQzContentNode* documents = root->AddFolder(nullptr, QStringLiteral("Документы"), QString());
    m_documents = documents->ID();
    m_orders = root->AddFolder(documents, QStringLiteral("Заказы"), QString())->ID();
    m_invoices = root->AddFolder(documents, QStringLiteral("Счета"), QString())->ID();
    m_references = root->AddFolder(nullptr, QStringLiteral("Справочники"), QString())->ID();
    catalog.SaveToFile(ContentsFolder() + AppFileName);
}
