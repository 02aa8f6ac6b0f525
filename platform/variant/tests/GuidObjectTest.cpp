#include "variant/Exceptions.h"
#include "variant/Guid.h"
#include "variant/Variant.h"

#include <QObject>
#include <gtest/gtest.h>

#include <thread>
#include <unordered_set>
#include <vector>

namespace {

constexpr TGUID kSample = TGUID::Parse("{00112233-4455-6677-8899-AABBCCDDEEFF}");

TEST(Guid, BracedTextAndBytes) {
    static_assert(kSample.Data1 == 0x00112233u && kSample.Data4[7] == 0xFF);
    EXPECT_EQ(GUIDToString(kSample), QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}"));
    EXPECT_EQ(StringToGUID("{00112233-4455-6677-8899-aabbccddeeff}"), kSample);
    EXPECT_EQ(kSample.ToBytes(), QByteArray::fromHex("33221100554477668899AABBCCDDEEFF"));
    EXPECT_EQ(TGUID::FromBytes(kSample.ToBytes()), kSample);
    EXPECT_EQ(TGUID::FromBytes(QByteArray(15, 'x')), GUID_NULL);

    TGUID g = kSample;
    for (const char* bad : {"", "{00112233-4455-6677-8899-AABBCCDDEEF}", "{00112233-4455-6677-8899-AABBCCDDEEFG}",
                            "(00112233-4455-6677-8899-AABBCCDDEEFF)", "{00112233+4455-6677-8899-AABBCCDDEEFF}"})
        EXPECT_FALSE(TryStringToGUID(QString::fromUtf8(bad), g)) << bad;
    EXPECT_EQ(g, kSample);  // untouched on failure
    try {
        StringToGUID("nope");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'nope' is not a valid GUID value"));
    }
}

TEST(Guid, NewGuidsAreRandomVersion4) {
    std::unordered_set<TGUID> seen;
    for (int i = 0; i < 100; ++i) {
        const TGUID g = NewGUID();
        EXPECT_EQ(g.Data3 >> 12, 4);
        EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_EQ(std::hash<TGUID>{}(kSample), std::hash<TGUID>{}(TGUID::Parse("{00112233-4455-6677-8899-AABBCCDDEEFF}")));
}

namespace shop {
class TStockNode : public TObject {};
}  // namespace shop

struct Probe : IInterface {
    int value = 7;
};

TEST(ObjectRefs, VariantsReadNullptrOnceTheObjectIsGone) {
    auto* node = new shop::TStockNode;
    EXPECT_EQ(node->ClassName(), QStringLiteral("TStockNode"));
    const Variant v = Variant::FromObject(node);
    const Variant copy = v;
    EXPECT_TRUE(v.IsObject());
    EXPECT_EQ(v.ToObject(), node);
    EXPECT_EQ(copy.ToObjectAs<shop::TStockNode>(), node);
    EXPECT_TRUE(v.Identical(copy));
    delete node;
    EXPECT_EQ(v.ToObject(), nullptr);
    EXPECT_EQ(copy.ToObjectAs<shop::TStockNode>(), nullptr);
    EXPECT_EQ(Variant::FromObject(nullptr).ToObject(), nullptr);
    EXPECT_EQ(Variant(12345).ToObject(), nullptr);  // an integer never becomes a reference

    shop::TStockNode original;
    shop::TStockNode duplicate(original);
    EXPECT_NE(original.Guard(), duplicate.Guard());

    auto* q = new QObject;
    const Variant qv = Variant::FromQObject(q);
    EXPECT_EQ(qv.ToQObject(), q);
    EXPECT_EQ(qv.ToObjectAs<QObject>(), q);
    delete q;
    EXPECT_EQ(qv.ToQObject(), nullptr);

    auto probe = std::make_shared<Probe>();
    const Variant iv = Variant::FromInterface(probe, varDispatch);
    EXPECT_EQ(iv.VarType(), varDispatch);
    probe.reset();
    ASSERT_NE(iv.ToInterface<Probe>(), nullptr);  // the variant holds a reference
    EXPECT_EQ(iv.ToInterface<Probe>()->value, 7);
    EXPECT_EQ(Variant(1).ToInterface(), nullptr);
}

// An object makes its guard when it is first asked for one, by any number of threads at once: all
// get the same guard, which the object clears when it goes.
TEST(ObjectRefs, OneGuardWhicheverThreadAsksFirst) {
    auto* node = new shop::TStockNode;
    std::vector<std::shared_ptr<TObjectGuard>> seen(8);
    std::vector<std::thread> threads;
    for (auto& guard : seen)
        threads.emplace_back([&guard, node] { guard = node->Guard(); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& guard : seen)
        EXPECT_EQ(guard, seen[0]);
    EXPECT_EQ(seen[0]->object.load(), node);
    delete node;
    EXPECT_EQ(seen[0]->object.load(), nullptr);
}

}  // namespace
