#pragma once
// A node's settings file of a test's own: the user's application data in a folder of the test,
// and one table node (its column "W" hidden) whose settings file the test's forms share.

#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class TNodeSettingsFixture : public ::testing::Test {
protected:
    TNodeSettingsFixture(QString caption, const TGUID& node) : m_caption(std::move(caption)), m_id(node) {}

    void SetUp() override {
        m_saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
        m_node = static_cast<TMDTableNode*>(m_catalog.GetRootNode()->AddDocumentNode(
            nullptr, &TMDTableNode::StaticClass(), m_caption, QString()));
        m_node->SetID(m_id);
        auto* hidden = static_cast<TMDColumnItem*>(m_node->Columns()->Add());
        hidden->SetName(QStringLiteral("W"));
        hidden->SetHidden(true);
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", m_saved); }

    QString m_caption;
    TGUID m_id;
    QTemporaryDir m_home;
    QByteArray m_saved;
    TQzContents m_catalog;
    TMDTableNode* m_node = nullptr;
};
