/*
 * Checks that copying, moving and assigning keep a variant's value whatever kind it held before,
 * and that copies do not affect each other afterwards. Samples supplies one value per kind, and
 * two of the tests loop over that list, so a kind added there is covered by both. Identical is
 * used for comparing because it accepts arrays and Null and also checks the type.
 */
#include "variant/Variant.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

class Thing : public TObject {};

// One value of every kind the variant stores differently.
std::vector<Variant> Samples(const Thing& thing) {
    // The last entry points at the caller's object, so that object has to outlive the list; one
    // test relies on its being last.
    return {Variant(),
            Variant::Null(),
            Variant(7),
            Variant(true),
            Variant(static_cast<long long>(1) << 40),
            Variant(2.5),
            Variant::FromCurrencyScaled(12345),
            Variant(QStringLiteral("текст")),
            Variant::FromBytes(QByteArray("\x01\x02", 2)),
            Variant::ArrayOf({Variant(1), Variant(QStringLiteral("a"))}),
            Variant::FromObject(const_cast<Thing*>(&thing))};
}

TEST(VariantCopy, CopiesMovesAndAssignmentsBetweenEveryKindKeepTheValue) {
    const Thing thing;
    const std::vector<Variant> samples = Samples(thing);
    for (const Variant& from : samples) {
        SCOPED_TRACE(VarTypeAsText(from.VarType()).toStdString());
        const Variant copy(from);
        EXPECT_TRUE(copy.Identical(from));
        Variant moved(Variant{copy});
        EXPECT_TRUE(moved.Identical(from));
        // With 11 samples this covers 121 pairs, so each kind is replaced by every other and by
        // itself, once by copy and once by move.
        for (const Variant& to : samples) {
            Variant target(to);
            target = from;
            EXPECT_TRUE(target.Identical(from));
            Variant other(to);
            other = Variant(from);
            EXPECT_TRUE(other.Identical(from));
        }
        Variant self(from);
        // Assigning through the alias makes source and target the same variant, which must not
        // release its content before reading it, neither by copy nor by move.
        Variant& alias = self;
        self = alias;
        EXPECT_TRUE(self.Identical(from));
        self = std::move(alias);
        EXPECT_TRUE(self.Identical(from));
    }
    EXPECT_EQ(samples.back().ToObject(), &thing);
}

TEST(VariantCopy, CopiesOfAnArrayChangeApart) {
    Variant a = Variant::ArrayOf({Variant(1), Variant(2)});
    Variant b = a;
    // The array held integers, yet it takes a text, since ArrayOf makes elements of type variant.
    b.SetElement(0, Variant(QStringLiteral("x")));
    EXPECT_EQ(a.GetElement(0).ToInt(), 1);
    EXPECT_EQ(b.GetElement(0).ToString(), QStringLiteral("x"));
    a = a.GetElement(1);  // the array goes only after its element is taken
    EXPECT_EQ(a.VarType(), varInteger);
    EXPECT_EQ(a.ToInt(), 2);
}

TEST(VariantCopy, TextValuesHandOutTheirOwnStringOthersNone) {
    const Thing thing;
    std::vector<Variant> samples = Samples(thing);
    // Adds a text of type varString, so that this string type is checked too.
    samples.push_back(Variant::FromString(QStringLiteral("ansi"), varString));
    for (const Variant& v : samples) {
        SCOPED_TRACE(VarTypeAsText(v.VarType()).toStdString());
        const QString* text = v.Text();
        if (!v.IsString()) {
            EXPECT_EQ(text, nullptr);
            continue;
        }
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(*text, v.ToString());
        // Equal addresses show that Text and ToString give the same buffer, not merely equal
        // characters.
        EXPECT_EQ(text->constData(), v.ToString().constData()); // the value's string, shared
    }
}

}  // namespace
