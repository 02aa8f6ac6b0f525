#pragma once
// The forms editor against the real ServerHost on a demo site of the test's own: the site's DEMO
// connection with dialect 3 and a damaged tables list "BROKEN.xml" beside the shop's, the
// editor's items and hooker registered as the package registers them, and the administrator
// connected (so the hooker loads the default connection's list at the connect).

#include "support/ModalDriver.h"
#include "support/SiteSession.h"

#include <catalog/QzContents.h>
#include <coreui/QzDialogAnswers.h>

#include <QString>
#include <gtest/gtest.h>
#include <memory>

class QWidget;

class FormEditSite : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    TSiteSession session;
    // Set before SetUp: the server lets its users choose no profile (SimpleLogin=1), so that every
    // session, the administrator's too, is served the catalogs as the catalog editor saves them
    // rather than the catalogs cut for each role.
    bool withoutProfiles = false;
};
// The catalog as one stream of bytes.
QByteArray CatalogBytes(TCustomQzContents& catalog);
