/*
 * Checks a parameter list on its own and in the packed form that carries it between a client and a
 * provider or a call. A packed list is an array with one inner array per parameter, beginning with
 * name, value, data type and parameter type; the provider form goes on with the remaining
 * attributes, while the call form stops there. Round trips pack one list, unpack the result into a
 * second and compare the two. The other tests cover selection by parameter type, malformed input,
 * lookup by name, conversion between types and lists that create items of a derived class.
 */
#include "dataset/Params.h"
#include "dataset/DBErrors.h"

#include <gtest/gtest.h>

namespace {

// The three parameters differ in data type, parameter type and the attributes set, so an attribute
// lost or swapped on the way shows up after unpacking.
TEST(Params, PackedFormRoundTripKeepsEveryAttribute) {
    TParams params;
    TParam* a = params.CreateParam(TFieldType::ftInteger, QStringLiteral("ID"), TParamType::ptInput);
    a->SetValue(Variant(7));
    a->SetSize(4);
    TParam* b = params.CreateParam(TFieldType::ftString, QStringLiteral("Имя"), TParamType::ptInputOutput);
    b->SetValue(Variant(QStringLiteral("Пётр")));
    b->SetPrecision(3);
    b->SetNumericScale(2);
    params.CreateParam(TFieldType::ftDateTime, QStringLiteral("WHEN"), TParamType::ptOutput)->Clear();

    const Variant packed = PackProviderParams(params);
    ASSERT_TRUE(packed.IsArray());
    EXPECT_EQ(packed.ElementCount(), 3);
    const Variant first = packed.GetElement(0);
    EXPECT_EQ(first.ElementCount(), 7);
    EXPECT_EQ(first.GetElement(2).ToInt(), 3); // ftInteger on the wire
    EXPECT_EQ(first.GetElement(3).ToInt(), 1); // ptInput

    TParams back;
    UnpackProviderParams(packed, back);
    ASSERT_EQ(back.Count(), 3);
    EXPECT_TRUE(back.IsEqual(params));
    // Checked one by one, so the test does not depend on which attributes IsEqual compares.
    EXPECT_EQ(back[1]->Precision(), 3);
    EXPECT_EQ(back[1]->NumericScale(), 2);
    EXPECT_EQ(back[0]->Size(), 4);
    EXPECT_TRUE(back[2]->IsNull());
}

// The call form ends after the parameter type; reading any of the forms takes no more than that,
// so neither a size nor a display name at index 4 is read as something else.
TEST(Params, TheCallFormHoldsNameValueDataTypeAndParamTypeOnly) {
    TParams params;
    TParam* a = params.CreateParam(TFieldType::ftString, QStringLiteral("User"), TParamType::ptInput);
    a->SetValue(Variant(QStringLiteral("ivanova")));
    a->SetSize(16);
    const Variant packed = PackCallParams(params);
    ASSERT_EQ(packed.ElementCount(), 1);
    EXPECT_EQ(packed.GetElement(0).ElementCount(), 4);

    // Six elements, with a text at index 4 where the provider form has the size.
    const Variant longer = Variant::ArrayOf(
        {Variant::ArrayOf({Variant(QStringLiteral("User")), Variant(QStringLiteral("ivanova")),
                           Variant(int(TFieldType::ftString)), Variant(int(TParamType::ptInput)),
                           Variant(QStringLiteral("Пользователь")), Variant(QStringLiteral("x"))})});
    // Inner arrays of four, seven and six elements must all read the same. Size stays 0 even for
    // the provider form, which was packed with 16.
    for (const Variant& form : {packed, PackProviderParams(params), longer}) {
        TParams back;
        UnpackCallParams(form, back);
        ASSERT_EQ(back.Count(), 1);
        EXPECT_EQ(back[0]->AsString(), QStringLiteral("ivanova"));
        EXPECT_EQ(back[0]->DataType(), TFieldType::ftString);
        EXPECT_EQ(back[0]->ParamType(), TParamType::ptInput);
        EXPECT_EQ(back[0]->Size(), 0);
    }
    // An empty list packs to Null, not to an empty array.
    EXPECT_TRUE(PackCallParams(TParams()).IsNull());
}

TEST(Params, PackingSelectsByParamType) {
    TParams params;
    params.CreateParam(TFieldType::ftInteger, QStringLiteral("A"), TParamType::ptInput);
    params.CreateParam(TFieldType::ftInteger, QStringLiteral("B"), TParamType::ptOutput);
    // The second argument is a set of bits, one per parameter type; a selection that matches
    // nothing packs to Null, just as an empty list does.
    EXPECT_EQ(PackProviderParams(params, ParamTypeBit(TParamType::ptOutput)).ElementCount(), 1);
    EXPECT_TRUE(PackProviderParams(params, ParamTypeBit(TParamType::ptResult)).IsNull());
    EXPECT_TRUE(PackProviderParams(TParams()).IsNull());
}

// Two elements are the shortest item accepted. The data type then comes from the value, 2.5 giving
// ftFloat, and the parameter type stays ptUnknown.
TEST(Params, UnpackingNameAndValueOnlyTakesTheTypeFromTheValue) {
    TParams params;
    UnpackProviderParams(Variant::ArrayOf({Variant::ArrayOf({Variant(QStringLiteral("N")), Variant(2.5)})}),
                         params);
    ASSERT_EQ(params.Count(), 1);
    EXPECT_EQ(params[0]->DataType(), TFieldType::ftFloat);
    EXPECT_EQ(params[0]->ParamType(), TParamType::ptUnknown);
    EXPECT_DOUBLE_EQ(params[0]->AsFloat(), 2.5);
}

TEST(Params, UnpackingLeavesTheListAloneForNullAndMalformedInput) {
    TParams params;
    params.CreateParam(TFieldType::ftInteger, QStringLiteral("KEEP"), TParamType::ptInput)->SetAsInteger(1);
    UnpackProviderParams(Variant::Null(), params);
    UnpackProviderParams(Variant(5), params);
    // An array whose elements are not arrays is ignored without an error, like Null and a plain
    // number.
    UnpackProviderParams(Variant::ArrayOf({Variant(1), Variant(2)}), params);
    EXPECT_EQ(params.Count(), 1);
    // An element with a name only, or an unknown field type, raises and changes nothing.
    const Variant shortItem = Variant::ArrayOf({Variant::ArrayOf({Variant(QStringLiteral("A"))})});
    EXPECT_THROW(UnpackProviderParams(shortItem, params), EDatabaseError);
    const Variant badType =
        Variant::ArrayOf({Variant::ArrayOf({Variant(QStringLiteral("A")), Variant(1), Variant(99)})});
    EXPECT_THROW(UnpackProviderParams(badType, params), EDatabaseError);
    // The old contents survive both exceptions, so unpacking must not empty the list before the
    // input has been found valid.
    ASSERT_EQ(params.Count(), 1);
    EXPECT_EQ(params[0]->Name(), QStringLiteral("KEEP"));
}

TEST(Params, LookupIgnoresCaseAndMissingNamesRaise) {
    TParams params;
    params.CreateParam(TFieldType::ftString, QStringLiteral("Client"), TParamType::ptInput)
        ->SetAsString(QStringLiteral("x"));
    params.CreateParam(TFieldType::ftInteger, QStringLiteral("N"), TParamType::ptInput)->SetAsInteger(3);
    EXPECT_EQ(params.FindParam(QStringLiteral("CLIENT")), params[0]);
    // FindParam answers a missing name with nullptr, while ParamByName raises.
    EXPECT_EQ(params.FindParam(QStringLiteral("none")), nullptr);
    EXPECT_THROW(params.ParamByName(QStringLiteral("none")), EDatabaseError);
    // Several names separated by semicolons give an array of values in the order of the names.
    const Variant both = params.ParamValues(QStringLiteral("client;n"));
    EXPECT_EQ(both.ElementCount(), 2);
    EXPECT_EQ(both.GetElement(1).ToInt(), 3);
    // Blanks after a semicolon are skipped, and the values are taken by position: "y" for Client,
    // 4 for N.
    params.SetParamValues(QStringLiteral("Client; N"),
                          Variant::ArrayOf({Variant(QStringLiteral("y")), Variant(4)}));
    EXPECT_EQ(params[0]->AsString(), QStringLiteral("y"));
    EXPECT_EQ(params[1]->AsInteger(), 4);
}

TEST(Params, SettingTheDataTypeConvertsOrClearsTheValue) {
    TParams params;
    TParam* p = params.Add();
    // A new parameter takes its data type from the value it is given.
    p->SetValue(Variant(QStringLiteral("12")));
    EXPECT_EQ(p->DataType(), TFieldType::ftString);
    p->SetDataType(TFieldType::ftInteger);
    EXPECT_EQ(p->Value().VarType(), varInteger);
    EXPECT_EQ(p->AsInteger(), 12);
    p->SetValue(Variant(QStringLiteral("abc")));
    // "abc" cannot be read as a number, so the change of type leaves Null instead of raising,
    // whereas "12" above became the integer 12.
    p->SetDataType(TFieldType::ftFloat);
    EXPECT_TRUE(p->IsNull());
}

// A heir's item class travels through Assign and unpacking.
class TTaggedParam : public TParam {
public:
    int Tag = 0;
    // The base attributes are copied from whatever source is given; Tag follows only when the
    // source is a TTaggedParam, and otherwise keeps its value.
    void Assign(const TParam& source) override {
        TParam::Assign(source);
        if (auto* t = dynamic_cast<const TTaggedParam*>(&source)) Tag = t->Tag;
    }
};

class TTaggedParams : public TParams {
protected:
    // The list makes its items here, which is what the casts from TParam in the test below rely
    // on.
    std::unique_ptr<TParam> CreateItem() override { return std::make_unique<TTaggedParam>(); }
};

TEST(Params, HeirsCreateTheirOwnItems) {
    TTaggedParams list;
    auto* p = static_cast<TTaggedParam*>(list.Add());
    p->SetName(QStringLiteral("X"));
    p->Tag = 9;
    TTaggedParams copy;
    copy.Assign(list);
    EXPECT_EQ(static_cast<TTaggedParam*>(copy[0])->Tag, 9);
    // The packed form has no place for Tag, so only the class of the created item is checked.
    UnpackProviderParams(PackProviderParams(list), copy);
    EXPECT_NE(dynamic_cast<TTaggedParam*>(copy[0]), nullptr);
}

} // namespace
