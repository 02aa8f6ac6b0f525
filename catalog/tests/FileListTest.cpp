// The catalog's file list: packed values per entry, deleting and picking entries by folder kind
// and extension, copies.

#include <catalog/QzFileList.h>

#include <gtest/gtest.h>

namespace {

TEST(FileList, PackedValuesKeepTheirOtherBytes) {
    TQzFileList list;
    EXPECT_EQ(list.Add(QStringLiteral("sales.frf"), fdReports), 0);
    // The folder kind sits in the third byte and the flags in the lowest one. Below, 0xAB07CD05
    // with kind fdBin becomes 0xAB01CD05, and with cfRemoteModule it ends in 02, while the bytes
    // AB and CD stay as they were.
    EXPECT_EQ(list.GetPacked(0), quint32(fdReports) << 16);
    list.SetFileFlags(0, cfExcludeFromInstall | cfCrypted);
    list.SetFileDir(0, fdForms);
    EXPECT_EQ(list.GetFileFlags(0), cfExcludeFromInstall | cfCrypted);
    EXPECT_EQ(list.GetFileDir(0), fdForms);
    list.SetPacked(0, 0xAB07CD05);
    list.SetFileDir(0, fdBin);
    EXPECT_EQ(list.GetPacked(0), 0xAB01CD05u);
    list.SetFileFlags(0, cfRemoteModule);
    EXPECT_EQ(list.GetPacked(0), 0xAB01CD02u);
    // The list holds one entry, so index 1 is already past the end and throws, as a negative index
    // does.
    EXPECT_THROW(list.GetFileDir(1), EListError);
    EXPECT_THROW(list.SetFileFlags(-1, 0), EListError);
    try {
        // A name with a line break is refused, and the count checked afterwards shows that the
        // failed Add left no entry behind.
        list.Add(QStringLiteral("two\nlines"), fdBin);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), u"Can not create FileList item!");
    }
    EXPECT_EQ(list.Count(), 1);
}

TEST(FileList, ValuesFollowTheirEntries) {
    TQzFileList list;
    list.Add(QStringLiteral("a.dll"), fdBin);
    list.Add(QStringLiteral("b.frf"), fdReports);
    // Insert takes no folder kind, so the new entry starts with packed value 0 and b.frf moves
    // from index 1 to 2 together with its value.
    list.Insert(1, QStringLiteral("new.txt"));
    EXPECT_EQ(list.GetFileDir(0), fdBin);
    EXPECT_EQ(list.GetPacked(1), 0u);
    EXPECT_EQ(list.GetFileDir(2), fdReports);
    list.Delete(0);
    EXPECT_EQ(list[0], u"new.txt");
    EXPECT_EQ(list.GetFileDir(1), fdReports);

    TQzFileList copy;
    copy.Assign(list);
    EXPECT_EQ(copy.ToStringList(), list.ToStringList());
    EXPECT_EQ(copy.GetFileDir(1), fdReports);
    TStringList plain({QStringLiteral("x"), QStringLiteral("y")});
    // Entry 1 of the copy held fdReports until now. Assigning a plain string list must reset it to
    // 0 and not leave the old value under the new name.
    copy.Assign(plain);
    EXPECT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.GetPacked(1), 0u);
    copy.Clear();
    EXPECT_EQ(copy.Count(), 0);
}

TEST(FileList, ClearingAndPickingByFolderKind) {
    TQzFileList list;
    list.Add(QStringLiteral("a.frf"), fdReports); // 0
    list.Add(QStringLiteral("b.FRF"), fdReports); // 1
    list.Add(QStringLiteral("c.dll"), fdBin);     // 2
    list.Add(QStringLiteral("d.frp"), fdReports); // 3
    list.Add(QStringLiteral("noext"), fdReports); // 4
    list.Add(QStringLiteral("e.frf"), fdBin);     // 5
    list.SetPacked(5, 0x00140000);                // kind 20: never picked

    QList<TQzFileListEntry> picked{{QStringLiteral("old"), 9}};
    // With false as the last argument the matches go after what is already in the list, each with
    // its index in the file list. b.FRF is missing because extensions are compared
    // case-sensitively.
    list.GetStringsByFileDir(&picked, FileDirSet({fdReports}), QStringLiteral(".frf;.frp"), false);
    // A name without an extension matches any list: its empty extension and ";" are in every one.
    EXPECT_EQ(picked, (QList<TQzFileListEntry>{{QStringLiteral("old"), 9},
                                               {QStringLiteral("a.frf"), 0},
                                               {QStringLiteral("d.frp"), 3},
                                               {QStringLiteral("noext"), 4}}));
    // True empties the target first, and an empty extension list lets every name through, so
    // entries 0 to 4 remain. Entry 5 drops out by its kind.
    list.GetStringsByFileDir(&picked, FileDirSet({fdReports, fdBin}), QString(), true);
    EXPECT_EQ(picked.size(), 5);
    list.GetStringsByFileDir(&picked, 0xFFFF, QStringLiteral(".dll;"), true);
    EXPECT_EQ(picked, (QList<TQzFileListEntry>{{QStringLiteral("c.dll"), 2}, {QStringLiteral("noext"), 4}}));
    // A null target is accepted; the test only needs the call to return.
    list.GetStringsByFileDir(nullptr, 0xFFFF, QString(), true);

    // Unlike picking, clearing by an extension spares noext. Only a.frf goes, since b.FRF differs
    // in case and e.frf has kind 20.
    list.ClearByFileDir(fdReports, QStringLiteral(".frf"));
    EXPECT_EQ(list.ToStringList(),
              (QStringList{QStringLiteral("b.FRF"), QStringLiteral("c.dll"), QStringLiteral("d.frp"),
                           QStringLiteral("noext"), QStringLiteral("e.frf")}));
    // An empty extension deletes every entry of the kind. d.frp and noext are neighbours, so an
    // entry skipped while indexes shift would show here.
    list.ClearByFileDir(fdReports, QString());
    EXPECT_EQ(list.ToStringList(), (QStringList{QStringLiteral("c.dll"), QStringLiteral("e.frf")}));
}

} // namespace
