/*
 * Checks the constant name tables and the interface lookup that database client code relies on.
 * Tables of different sizes are first brought into one common shape, then compared with their
 * enumerations in a single loop. The second test holds an object by its base interface and casts
 * it to the interfaces it may implement.
 */
#include "corelib/DBClientIntf.h"

#include <gtest/gtest.h>

namespace {

// Every name table has one name per value of its enumeration, and every name fits the width of
// the place it is stored in.
TEST(DBClientIntf, NameTablesFitTheirEnumerationsAndWidths) {
    struct Table {
        const char* name;
        std::vector<QStringView> names;
        // Computed as the last enumerator plus one, which presumes values from 0 without gaps.
        // When an enumeration grows at its end, the enumerator named in the table below has to
        // move with it.
        std::size_t values;
        int maxLength;
    };
    auto list = [](const auto& table) { return std::vector<QStringView>(table.begin(), table.end()); };
    const std::vector<Table> tables = {
        {"DBDriverFamilyNames", list(DBDriverFamilyNames), std::size_t(TDBDriverFamily::dfORVIKPro) + 1, 255},
        {"DBODataTypeNames", list(DBODataTypeNames), std::size_t(TDBODataType::dtComputed) + 1, 20},
        {"DBOIntTypeNames", list(DBOIntTypeNames), std::size_t(TDBOIntSubType::dtiBit) + 1, 30},
        {"DBOStrTypeNames", list(DBOStrTypeNames), std::size_t(TDBOStrSubType::dtsWideFixedLength) + 1, 40},
        {"DBOGUIDTypeNames", list(DBOGUIDTypeNames), std::size_t(TDBOGUIDSubType::dtgSexStr) + 1, 40},
        {"DBODTTypeNames", list(DBODTTypeNames), std::size_t(TDBODTSubType::dtdTime) + 1, 20},
        {"DBOFloatTypeNames", list(DBOFloatTypeNames), std::size_t(TDBOFloatSubType::dtfMoney) + 1, 40},
    };
    for (const Table& t : tables) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(t.names.size(), t.values);
        for (QStringView n : t.names) {
            EXPECT_FALSE(n.isEmpty());
            // The limit is inclusive and counts UTF-16 units, not bytes.
            EXPECT_LE(n.size(), t.maxLength) << n.toString().toStdString();
        }
    }
    EXPECT_EQ(DBDriverFamilyNames[std::size_t(TDBDriverFamily::dfORVIKPro)], u"Базы данных ОРВИК-ПРО");
    EXPECT_EQ(DBODataTypeNames[std::size_t(TDBODataType::dtGUID)], u"Идентификатор");
}

// A hooker found through its interface answers its result codes in slot order.
TEST(DBClientIntf, HookerThroughInterface) {
    struct Hooker : IConnectionHooker {
        int connects = 0;
        // The comma operator counts the call and still returns 0, the code that differs from the 1
        // of the other method, so swapped slots would show.
        int AppServerConnectEvent() override { return ++connects, 0; }
        int AppServerDisconnectEvent() override { return 1; }
    };
    const std::shared_ptr<IInterface> object = std::make_shared<Hooker>();
    const auto hooker = std::dynamic_pointer_cast<IConnectionHooker>(object);
    ASSERT_TRUE(hooker);
    EXPECT_EQ(hooker->AppServerConnectEvent(), 0);
    EXPECT_EQ(hooker->AppServerDisconnectEvent(), 1);
    EXPECT_EQ(GUIDToString(IID_IConnectionHooker), "{58813B1C-1FC4-4A9F-9FAC-ACA609074BB1}");
    // A cast to an interface the object does not implement gives a null pointer rather than an
    // exception.
    EXPECT_FALSE(std::dynamic_pointer_cast<IDBConnection>(object));
}

} // namespace
