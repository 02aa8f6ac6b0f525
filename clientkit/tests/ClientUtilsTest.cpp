/*
 * Exercises two groups of helpers: one reads and sets the read-only state of a dataset by its
 * kind, the other keeps the properties of a persistent object as hex text under one ini key.
 * TIniSample is the object that is stored, and its StaticClass gives the streaming code the
 * property names, accessors and defaults. The ini tests cover a round trip through a real file, a
 * value held only in memory and damaged text.
 */
#include "clientkit/ClientUtils.h"

#include <corelib/Filer.h>
#include <corelib/IniFiles.h>
#include <dataclient/VirtDataSet.h>
#include <dataset/ClientDataSet.h>
#include <sqldb/ADODataSet.h>

#include <QTemporaryDir>
#include <dataclient/QzADOClient.h>
#include <gtest/gtest.h>

namespace {

class TIniSample : public TPersistent {
    VORNA_PERSISTENT(TIniSample)
    QString Caption;
    int Count = 0;
    int Kind = 0;
};

const TTypeInfo& KindType() {
    static const TTypeInfo t = EnumTypeInfo("TKind", {"kNone", "kDate", "kText"});
    return t;
}

// Both integers declare a default of 0, the same value the fields start with, so a fresh object
// has nothing to store. The write test needs Count and Kind away from 0 for them to reach the
// file.
const TClassInfo& TIniSample::StaticClass() {
    using T = TIniSample;
    static const TClassInfo info =
        TClassBuilder<T>("TIniSample", &TPersistent::StaticClass())
            .Creatable()
            .Property(
                "Caption", TypeInfoOf<QString>(), [](const T& t) { return t.Caption; },
                [](T& t, QString v) { t.Caption = v; })
            .Property(
                "Count", TypeInfoOf<int>(), [](const T& t) { return t.Count; },
                [](T& t, int v) { t.Count = v; })
            .Default(0)
            .Property(
                "Kind", KindType(), [](const T& t) { return t.Kind; }, [](T& t, int v) { t.Kind = v; })
            .Default(0)
            .Build();
    return info;
}

TEST(DataSetReadOnly, ByKindOfDataSet) {
    // No dataset counts as read-only, so a caller can't take a missing dataset for an editable
    // one.
    EXPECT_TRUE(IsDataSetReadOnly(nullptr));
    SetDataSetReadOnly(nullptr, true); // nothing happens

    TClientDataSet client;
    EXPECT_FALSE(IsDataSetReadOnly(&client));
    SetDataSetReadOnly(&client, true);
    EXPECT_TRUE(client.ReadOnly());
    EXPECT_TRUE(IsDataSetReadOnly(&client));

    TADODataSet ado;
    EXPECT_FALSE(IsDataSetReadOnly(&ado));
    SetDataSetReadOnly(&ado, true);
    EXPECT_EQ(ado.LockType(), TADOLockType::ltReadOnly);
    EXPECT_TRUE(IsDataSetReadOnly(&ado));
    SetDataSetReadOnly(&ado, false);
    EXPECT_EQ(ado.LockType(), TADOLockType::ltOptimistic);

    // The ADO client dataset keeps its lock type: read-only is its own flag.
    TQzADOClientDataSet adoClient;
    EXPECT_FALSE(IsDataSetReadOnly(&adoClient));
    SetDataSetReadOnly(&adoClient, true);
    EXPECT_TRUE(adoClient.ReadOnly());
    EXPECT_EQ(adoClient.LockType(), TADOLockType::ltBatchOptimistic);
    EXPECT_TRUE(IsDataSetReadOnly(&adoClient));

    // The helper knows certain kinds of dataset only: this one has its own flag set and is still
    // reported as writable.
    TQzVirtualDataset other;
    other.SetReadOnly(true);
    EXPECT_FALSE(IsDataSetReadOnly(&other));
}

TEST(ObjectsInIniFiles, WriteAndReadBackThroughAFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath("filters.ini");
    TIniSample written;
    written.Caption = "Отбор по дате";
    written.Count = 300;
    written.Kind = 2;
    WriteObjectToIniFileName(file, "Filters", "Last", written);

    TMemIniFile ini(file);
    const QString hex = ini.ReadString("Filters", "Last", QString());
    EXPECT_EQ(hex, hex.toUpper());
    // The value starts with the length byte 07, then the seven letters as hex: 43 is "C", 61 is
    // "a".
    EXPECT_TRUE(hex.startsWith("0743617074696F6E")); // the name "Caption"

    TIniSample read;
    ReadObjectFromIniFileName(file, "Filters", "Last", read);
    EXPECT_EQ(read.Caption, written.Caption);
    EXPECT_EQ(read.Count, 300);
    EXPECT_EQ(read.Kind, 2);
}

TEST(ObjectsInIniFiles, DefaultObjectLeavesNoKeyAndMissingKeyReadsNothing) {
    TMemIniFile ini;
    // The old value is there to be removed: writing an object at its defaults has to delete the
    // key, not leave stale data.
    ini.WriteString("S", "K", "0102");
    TIniSample empty;
    WriteObjectToIniFile(ini, "S", "K", empty);
    EXPECT_FALSE(ini.ValueExists("S", "K"));

    TIniSample untouched;
    untouched.Count = 7;
    ReadObjectFromIniFile(ini, "S", "K", untouched);
    EXPECT_EQ(untouched.Count, 7);
}

TEST(ObjectsInIniFiles, MalformedValuesAreErrors) {
    TMemIniFile ini;
    TIniSample object;
    // In turn: a character that is no hex digit, an odd number of digits, a name of 7 bytes cut
    // after 4, and a record for "ABC", which TIniSample doesn't declare.
    for (const char* value : {"0G", "123", "0743617074", "034142430201"}) {
        ini.WriteString("S", "K", value);
        EXPECT_THROW(ReadObjectFromIniFile(ini, "S", "K", object), EReadError) << value;
    }
}

} // namespace
