/*
 * Checks the tree of enterprises, their roles and the members listed under each role. A shared
 * sample is filled once per test, and a text rendering of the nodes makes whole trees comparable
 * in one line. From the sample the tests draw the roles of one member, a reduced form and a
 * complete form, and load the latter two back from variants. The last test covers how a built-in
 * enterprise's name is shown and stored.
 */
#include "corelib/QzTreeProfiles.h"

#include <gtest/gtest.h>

namespace {

// The first digit tells the kinds apart: 1 for enterprises, 2 for roles, 3 for members.
const TGUID E1 = TGUID::Parse("{11111111-0000-0000-0000-000000000001}");
const TGUID E2 = TGUID::Parse("{11111111-0000-0000-0000-000000000002}");
const TGUID R1 = TGUID::Parse("{22222222-0000-0000-0000-000000000001}");
const TGUID R2 = TGUID::Parse("{22222222-0000-0000-0000-000000000002}");
const TGUID R3 = TGUID::Parse("{22222222-0000-0000-0000-000000000003}");
const TGUID U = TGUID::Parse("{33333333-0000-0000-0000-00000000000A}");
const TGUID V = TGUID::Parse("{33333333-0000-0000-0000-00000000000B}");

// E1 "Завод": R1 "Бухгалтерия" (U, U, V), R2 "Склад" (V); E2 "Магазин": R3 "Касса" (V).
void Fill(TQzProfilesTree& tree) {
    // Calls with a TGUID are mixed with calls that pass the GUID as text, so both forms of
    // AddChild are used. Where calls are nested, the inner one makes the role and the outer one
    // puts a member below it.
    TQzProfileNode* e1 = tree.AddChild(nullptr, E1, "Завод", "главное", 5);
    TQzProfileNode* r1 = tree.AddChild(e1, R1, "Бухгалтерия", "отдел", 6);
    tree.AddChild(r1, U, "Иванов", "", 1);
    tree.AddChild(r1, U, "Иванов", "", 1);
    tree.AddChild(r1, V, "Петров", "", 2);
    tree.AddChild(tree.AddChild(e1, R2, "Склад", "", 7), V, "Петров", "", 2);
    TQzProfileNode* e2 = tree.AddChild(nullptr, GUIDToString(E2), "Магазин", "", 8);
    tree.AddChild(tree.AddChild(e2, R3, "Касса", "", 9), GUIDToString(V), "Петров", "", 2);
}

QString Shape(const TQzProfilesTree& tree) {
    QStringList parts;
    for (TCustomQzNode* n = tree.GetFirst(); n; n = tree.GetNext(n)) {
        auto* p = static_cast<TQzProfileNode*>(n);
        // Top-level nodes have level 1, so they get no dot and each level below adds one. The role
        // "Бухгалтерия" reads ".Бухгалтерия[отдел|6]", with the hint before the bar and the value
        // after it. GUIDs are not shown and need checks of their own.
        parts << QStringLiteral("%1%2[%3|%4]")
                     .arg(QString(n->Level() - 1, u'.'), p->GetText(), p->Hint())
                     .arg(p->Value());
    }
    return parts.join(u' ');
}

} // namespace

TEST(QzTreeProfiles, ProfilesOfAMember) {
    TQzProfilesTree tree;
    Fill(tree);
    TQzProfilesTree dest;
    dest.AddChild(nullptr, V, "old", "", 0);
    // The destination is replaced, so "old" must go. Roles come without their members, and hints
    // and values are not carried over: "главное" and 5 turn into an empty hint and 0.
    tree.GetProfile(U, &dest);
    // Both enterprises; the first with the one role that lists U (listed twice, given once).
    EXPECT_EQ(Shape(dest), "Завод[|0] .Бухгалтерия[|0] Магазин[|0]");
    EXPECT_EQ(dest.GetRootNode()->GetFirstChild()->GetFirstChild()->GUID(), R1);

    // V is listed in all three roles, so all of them come back, and what the call for U left in
    // the destination is gone.
    tree.GetProfile(GUIDToString(V), &dest);
    EXPECT_EQ(Shape(dest), "Завод[|0] .Бухгалтерия[|0] .Склад[|0] Магазин[|0] .Касса[|0]");
    tree.GetProfile(U, nullptr); // nothing to fill

    TQzProfilesTree fromVariant;
    // Without a destination the same answer is returned as a variant, which another tree can load.
    fromVariant.LoadFromVariant(tree.GetProfile(U));
    EXPECT_EQ(Shape(fromVariant), "Завод[|0] .Бухгалтерия[|0] Магазин[|0]");
    // The text form needs its braces: these are the digits of U, and without braces they raise an
    // error rather than find nothing.
    EXPECT_THROW(tree.GetProfile(QStringLiteral("33333333-0000-0000-0000-00000000000A")), EConvertError);
    EXPECT_THROW(tree.AddChild(nullptr, QStringLiteral("not a guid"), "x", "", 0), EConvertError);
}

TEST(QzTreeProfiles, VariantForms) {
    TQzProfilesTree tree;
    Fill(tree);

    // GetData gives the reduced form, enterprises and roles without members, hints or values.
    // GetDataEx, used below, gives every node with all its fields.
    const Variant data = tree.GetData();
    ASSERT_TRUE(data.IsByteArray());
    EXPECT_EQ(data.LowBound(), 0);
    TQzProfilesTree upper;
    upper.LoadFromVariant(data);
    EXPECT_EQ(Shape(upper), "Завод[|0] .Бухгалтерия[|0] .Склад[|0] Магазин[|0] .Касса[|0]");

    TQzProfilesTree whole;
    whole.AddChild(nullptr, V, "stale", "", 0);
    whole.LoadFromVariant(tree.GetDataEx());
    EXPECT_EQ(Shape(whole), Shape(tree));
    // Both trees are walked in step and only the first one ends the loop, so this relies on their
    // having equally many nodes, which the comparison of shapes covers.
    for (TCustomQzNode *a = tree.GetFirst(), *b = whole.GetFirst(); a;
         a = tree.GetNext(a), b = whole.GetNext(b))
        EXPECT_EQ(static_cast<TQzProfileNode*>(a)->GUID(), static_cast<TQzProfileNode*>(b)->GUID());
    // Navigation answers profile nodes.
    TQzProfileNode* r1 = whole.GetRootNode()->GetItem(0)->GetFirstChild();
    EXPECT_EQ(r1->GetParent()->GUID(), E1);
    EXPECT_EQ(r1->GetNextSibling()->GUID(), R2);
    EXPECT_EQ(r1->GetParentTree(), &whole);

    // Bytes that are not a tree stream: the tree package's error, the tree left empty.
    for (const Variant& bad : {Variant::FromBytes("garbage"), Variant::Null(),
                               Variant::FromBytes(tree.GetDataEx().Bytes().left(40))}) {
        // The tree is filled again before each bad load; otherwise the check that it ends up empty
        // would prove nothing after the first pass.
        whole.LoadFromVariant(tree.GetDataEx());
        EXPECT_THROW(whole.LoadFromVariant(bad), EQzTreeError);
        EXPECT_EQ(whole.GetFirst(), nullptr);
    }
}

TEST(QzTreeProfiles, AssignCarriesGuidAndText) {
    TQzProfilesTree tree;
    TQzProfileNode* source = tree.AddChild(nullptr, E1, "Завод", "главное", 5);
    TQzProfileNode* target = tree.AddChild(nullptr);
    // Only the GUID and the text are copied. The target keeps the empty hint and the 0 it was made
    // with, although the source has "главное" and 5.
    target->Assign(*source);
    EXPECT_EQ(target->GUID(), E1);
    EXPECT_EQ(target->GetText(), "Завод");
    EXPECT_EQ(target->Hint(), "");
    EXPECT_EQ(target->Value(), 0);
}

// The store's own enterprise reads in Russian while its stored name is unchanged; any other
// profile, or the enterprise renamed, reads as stored, and a shown name stores back as it was.
TEST(QzTreeProfiles, TheBuiltInEnterpriseIsShownInRussian) {
    const struct {
        TGUID id;
        QString stored;
        QString shown;
    } cases[] = {
        {BuiltInEnterpriseGUID, QStringLiteral("VORNA Domain"), QStringLiteral("Домен VORNA")},
        {BuiltInEnterpriseGUID, QStringLiteral("Головная организация"),
         QStringLiteral("Головная организация")},
        {E1, QStringLiteral("VORNA Domain"), QStringLiteral("VORNA Domain")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShownProfileName(c.id, c.stored), c.shown) << c.stored.toStdString();
        // The way back gets the shown name and the name stored so far. In the first row the shown
        // name is recognised as a rendering of the stored one, so the stored one is returned and
        // saving an untouched name changes nothing.
        EXPECT_EQ(StoredProfileName(c.id, c.shown, c.stored), c.stored) << c.stored.toStdString();
    }
    // A name the administrator types over the shown one is stored as typed.
    EXPECT_EQ(
        StoredProfileName(BuiltInEnterpriseGUID, QStringLiteral("Демо"), QStringLiteral("VORNA Domain")),
        QStringLiteral("Демо"));
    TQzProfilesTree tree;
    // The node's own ShownText must apply the same rule as the free function.
    EXPECT_EQ(tree.AddChild(nullptr, BuiltInEnterpriseGUID, BuiltInEnterpriseStoredName, "", 0)->ShownText(),
              BuiltInEnterpriseShownName);
}
