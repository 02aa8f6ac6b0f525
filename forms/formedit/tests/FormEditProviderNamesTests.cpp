// Provider names compared as the server publishes them: the valid name, ignoring case; a node
// never clashes with itself, and insert nodes publish nothing.

#include "formedit/ProviderNames.h"

#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>

#include <gtest/gtest.h>

namespace {

TEST(FormEditProviderNames, NamesClashAsTheServerPublishesThem) {
    TQzContents catalog;
    auto add = [&catalog](TMDDocType type, const QString& provider) {
        auto* node = dynamic_cast<TMDSimpleProviderNode*>(catalog.AddChild(nullptr, GetClassByMDDocType(type)));
        node->SetProviderName(provider);
        return node;
    };
    TMDSimpleProviderNode* goods = add(mdtTable, QStringLiteral("Товары"));
    add(mdtView, QStringLiteral("pvdRests"));
    add(mdtInsert, QStringLiteral("pvdPost"));
    const std::vector<TProviderNameUse> uses = ProviderNamesOf(catalog);
    ASSERT_EQ(uses.size(), 2u) << "the insert node publishes nothing";

    const TGUID other = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A80}");
    const struct {
        QString name;
        TGUID self;
        QString clashesWith;
    } cases[] = {
        {QStringLiteral("PVDRESTS"), other, QStringLiteral("pvdRests")},
        {GetValidName(QStringLiteral("Товары")).toLower(), other, QStringLiteral("Товары")},
        {QStringLiteral("товары"), other, QStringLiteral("Товары")},
        {QStringLiteral("Товары"), goods->ID(), QString()},
        {QStringLiteral("pvdPost"), other, QString()},
        {QStringLiteral("pvdNew"), other, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const TProviderNameUse* clash = FindProviderClash(uses, c.self, c.name);
        EXPECT_EQ(clash ? clash->ProviderName : QString(), c.clashesWith);
    }
}

} // namespace
