#pragma once
// A temporary server site for the administration manager: the site of ServerSite, an
// application catalog "shop.svr" in the catalog folder (folder "Документы" holding "Заказы" and
// "Счета", and a folder "Справочники"), and the stores opened as the program opens them.

#include "support/ServerSite.h"

#include <variant/Guid.h>

#include <QString>
#include <memory>

class TAdminSite;

class AdminToolSite : public ServerSite {
protected:
    static inline const QString AppFileName = QStringLiteral("shop.svr");

    void SetUp() override;
    void TearDown() override;

    // Opens the stores (after what the test wrote to the site).
    TAdminSite& Site();
    // The catalog folder, with "/".
    QString ContentsFolder() const;
    // Writes the application catalog; the GUIDs of its nodes are kept in the members below.
    void WriteApplicationCatalog();

    TGUID m_documents;
    TGUID m_orders;
    TGUID m_invoices;
    TGUID m_references;

private:
    std::unique_ptr<TAdminSite> m_site;
};
