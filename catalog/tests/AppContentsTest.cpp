// Distribution files: built and installed for real in a temporary install root, older layouts,
// name lists, updates, backups, registry keys and the ini script; and the files that must be
// refused with nothing installed: names that climb out of their folder, links, damaged bytes.

#include "support/IsolatedSettings.h"

#include <catalog/QzAppContents.h>
#include <corelib/BlockCiphers.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/IniFiles.h>
#include <registry/TRegistry.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Gives the four bytes of the value, lowest first, whatever the host's byte order:
// Le32(0x00020002) is 02 00 02 00. The QByteArray constructor copies the bytes, so nothing points
// at the local once it returns.
QByteArray Le32(quint32 value) {
    const quint32 le = qToLittleEndian(value);
    return QByteArray(reinterpret_cast<const char*>(&le), 4);
}

// A zlib stream: what qCompress gives after its 4-byte length.
QByteArray Zlib(const QByteArray& bytes) {
    // An empty input gives an empty result rather than a zlib stream, because qCompress then
    // returns the four length bytes alone. The tests that build entries by hand therefore give
    // them some data.
    return qCompress(bytes, 9).mid(4);
}

// One entry as the format describes it, written here field by field.
QByteArray Entry(const QByteArray& name, quint32 kind, const QByteArray& data, bool dated = true) {
    const QByteArray packed = Zlib(data);
    // The name's length counts bytes, not characters, so a name outside ASCII must be passed
    // already encoded. The unpacked size comes before the packed one; a reader needs the second to
    // find where the next entry starts.
    QByteArray entry = Le32(quint32(name.size())) + name + Le32(kind) + Le32(quint32(data.size())) +
                       Le32(quint32(packed.size()));
    // The high half of the stamp holds the date and the low half the time: 0x5A8C splits into 45
    // (years from 1980), 4 and 12, and 0x6000 is 12 hours with no minutes or seconds. Entries of
    // the older layouts leave out these twelve bytes, so the data follows the packed size
    // directly.
    if (dated) entry += Le32(0x5A8C6000) + QByteArray(8, '\0'); // 2025-04-12 12:00:00
    return entry + packed;
}

// A file that can't be opened reads as empty bytes, just like an empty file. A comparison with
// real text fails for a missing file, but a check for emptiness needs a separate check that the
// file is there.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the parent folders first and replaces what the file held. It returns void because
// ASSERT_TRUE needs that, and a failed open leaves just this helper: the calling test is marked
// failed but runs on.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Lists folders and links as well as files, as sorted paths relative to the folder, so a
// comparison also catches a stray empty folder. Links are listed but not entered, since
// FollowSymlinks isn't given. A folder that doesn't exist gives an empty list.
QStringList FilesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order, so the names are sorted. The order goes by character code,
    // which puts Cyrillic names after Latin ones: "unit1.pas" comes before "Склад.dll".
    files.sort();
    return files;
}

// Expects the cipher text alone: the caller cuts off the "QCFS" mark first. The input is copied
// because QBuffer needs an array it may change.
QByteArray Decipher(const QByteArray& enciphered, const TGUID& key) {
    QByteArray bytes = enciphered;
    QBuffer in(&bytes), out;
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    TDESCipher(key.ToBytes()).DecryptStream(in, out);
    return out.data();
}

// Installs the whole package (a null list names no selection) and turns the outcome into text: an
// empty string means that no Exception came. Throwables of other types pass through to the test
// framework.
QString InstallError(TQzAppContents& contents, const QString& appFile, const QString& folder) {
    try {
        contents.ExtractFiles(appFile, nullptr, folder);
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}

// Gives each test isolated settings and a known site key, plus helpers that make packages in two
// ways: Build uses the real builder, while PackageHead, Entry and Package put one together from
// bytes, so that single fields can be wrong.
class AppContents : public IsolatedSettings {
protected:
    void SetUp() override {
        IsolatedSettings::SetUp();
        // The key is set through a free function and so outlives the fixture object; TearDown puts
        // GUID_NULL back. The Defaults test relies on this value, as a new TQzAppContents reports
        // it as its install GUID.
        SetContentsSiteKey(Qz_INTERNAL_GUID);
        DeskClientSettings().Load(true);
    }
    void TearDown() override {
        SetContentsSiteKey(GUID_NULL);
        IsolatedSettings::TearDown();
        // The settings are loaded again after the base class has torn down, mirroring SetUp, where
        // the load also comes after the base class has done its part.
        DeskClientSettings().Load(false);
    }

    // The tests join file names straight onto the result, so they count on it ending with a
    // separator.
    static QString Folder(TQzFileDir kind) { return DeskClientSettings().GetPaths(kind); }

    // A catalog with a library, a ciphered unit with its form, an excluded file, an empty file,
    // an SQL script and a file in a subfolder, the files in place in their folders (unless
    // they are there already).
    void Fill(TCustomQzContents& catalog) {
        catalog.SetCaption(QStringLiteral("Склад"));
        catalog.SetHint(QStringLiteral("Учёт товаров"));
        catalog.SetAppVersion(0x02000000);
        // This one folder is what the tests count later: an installed catalog has Count() 1, while
        // the catalog of an update package has 0.
        catalog.GetRootNode()->AddFolder(nullptr, QStringLiteral("Справочники"), QString());
        // The order of the list matters: BuildAndInstall expects files to be extracted and
        // recorded in it. Add returns the index that SetFileFlags takes. The form unit1.dfm isn't
        // listed, because it joins the package through unit1.pas.
        TQzFileList files;
        files.Add(QStringLiteral("Склад.dll"), fdBin);
        files.SetFileFlags(files.Add(QStringLiteral("unit1.pas"), fdUnits), cfCrypted);
        files.SetFileFlags(files.Add(QStringLiteral("readme.txt"), fdHelp), cfExcludeFromInstall);
        files.Add(QStringLiteral("empty.txt"), fdBin);
        files.Add(QStringLiteral("create.sql"), fdDatabase);
        files.Add(QStringLiteral("forms\\main.xml"), fdAppData);
        catalog.SetFileList(files);
        // The library stands for the whole set. Returning here keeps what a test has changed
        // since: after the library is rewritten as "library v2", the next Build packs that text
        // instead of putting "library v1" back. It also means that another file a test removed
        // isn't restored by a later Fill.
        if (QFileInfo::exists(Folder(fdBin) + u"Склад.dll")) return;
        WriteAll(Folder(fdBin) + u"Склад.dll", "library v1");
        WriteAll(Folder(fdUnits) + u"unit1.pas", "unit unit1; end.");
        WriteAll(Folder(fdUnits) + u"unit1.dfm", "object Form1 end");
        WriteAll(Folder(fdHelp) + u"readme.txt", "help");
        WriteAll(Folder(fdBin) + u"empty.txt", "");
        WriteAll(Folder(fdDatabase) + u"create.sql", "create table GOODS (ID integer);");
        WriteAll(Folder(fdAppData) + u"forms/main.xml", "<form/>");
    }

    // Packs the source files as they are on disk at the moment of the call, using a catalog object
    // of its own. A test that wants other contents in the package must write them before calling.
    QString Build(const QString& name, TQzInstallType type = itInstall) {
        TQzAppContents contents;
        Fill(contents);
        const QString path = Path(name);
        contents.BuildAppFile(path, type);
        return path;
    }

    // The header and catalog of a real package, to put hand-made entries after.
    QByteArray PackageHead(quint32 version = AppContentsVersion) {
        // The result is the signature (13 bytes), the version (4), the install type (1), the
        // options (1), the catalog's length (4) and the catalog. The type is thus at offset 17,
        // the length at 19 and the catalog at 23. Other tests cut the head at these numbers, so a
        // change of layout here must be followed there.
        TQzContents catalog;
        catalog.SetCaption(QStringLiteral("Склад"));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        catalog.SaveToStream(buffer);
        return AppContentsSignature + Le32(version) + char(itInstall) + char(3) +
               Le32(quint32(buffer.data().size())) + buffer.data();
    }

    // Writing under a name already used replaces the earlier package, which lets the loops below
    // reuse one name for case after case.
    QString Package(const QString& name, const QByteArray& bytes) {
        const QString path = Path(name);
        WriteAll(path, bytes);
        return path;
    }
};

TEST_F(AppContents, Defaults) {
    TQzAppContents contents;
    EXPECT_EQ(contents.GetState(), csReady);
    EXPECT_EQ(contents.GetInstallType(), itInstall);
    EXPECT_EQ(contents.GetInstallOptions(), ioUpdateAppInfo | ioShowAppInList);
    EXPECT_TRUE(contents.GetSaveOldFiles());
    // The catalog's stream key: here the site key.
    EXPECT_EQ(contents.GetInstallGUID(), GUIDToString(Qz_INTERNAL_GUID));
    EXPECT_THROW(contents.SetInstallGUID(QStringLiteral("{not a GUID}")), EConvertError);
    const TGUID key = NewGUID();
    // A GUID in lower case is accepted and comes back in the form GUIDToString gives.
    contents.SetInstallGUID(GUIDToString(key).toLower());
    EXPECT_EQ(contents.GetInstallGUID(), GUIDToString(key));
    // The install GUID and the crypt GUID are separate: setting the first leaves the second at the
    // site key.
    EXPECT_EQ(contents.DoGetCryptGUID(), Qz_INTERNAL_GUID);
}

TEST_F(AppContents, BuildAndInstall) {
    {
        // This object is used just to put the source files on disk, so that the library's time can
        // be set before the build. Build calls Fill again, which finds the library and leaves it
        // and its new time alone.
        TQzAppContents placed;
        Fill(placed);
    }
    // A source time between two steps of the package's two-second clock.
    QFile source(Folder(fdBin) + u"Склад.dll");
    // setFileTime works on an open file only; opening for reading is enough and leaves the
    // contents as they are.
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    ASSERT_TRUE(source.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(10, 20, 31, 700)),
                                   QFileDevice::FileModificationTime));
    source.close();
    const QString app = Build(QStringLiteral("sklad.app"));
    const QByteArray bytes = ReadAll(app);
    EXPECT_TRUE(
        bytes.startsWith(QByteArray(AppContentsSignature + Le32(0x00020002) + char(itInstall) + char(3))));
    EXPECT_FALSE(bytes.contains("help")); // excluded from installation; not even packed

    TQzAppContents contents;
    QStringList extracted, progressFiles;
    QList<int> progress;
    QStringList regErrors;
    // The handler gets a path, and just its last part is kept, so forms/main.xml appears as
    // "main.xml" in the list compared below.
    contents.OnFileExtracted = [&](TQzAppContents*, const QString& name) {
        extracted << QFileInfo(name).fileName();
    };
    contents.OnProgressFile = [&](TQzAppContents*, const QString& name, int percent) {
        // A file may be reported at several percentages; keeping the 100 alone records the files
        // that were finished.
        if (percent == 100) progressFiles << name;
    };
    contents.OnProgress = [&](TQzAppContents*, int percent) { progress << percent; };
    contents.OnRegFileError = [&](TQzAppContents*, const QString&, const QString& message) {
        regErrors << message;
    };
    const QString folder = Path(QStringLiteral("install"));
    // With a folder given, the files land in it whatever their folder kind; an empty folder
    // string, as in the next test, sends them to the folders of their kinds.
    contents.ExtractFiles(app, nullptr, folder);

    // The catalog file takes its name from the package: sklad.app gives sklad.svr. The excluded
    // readme.txt and the script create.sql are absent, and "forms" is listed because folders count
    // too.
    EXPECT_EQ(FilesBelow(folder), (QStringList{"empty.txt", "forms", "forms/main.xml", "sklad.svr",
                                               "unit1.dfm", "unit1.pas", "Склад.dll"}));
    EXPECT_EQ(ReadAll(folder + u"/Склад.dll"), "library v1");
    EXPECT_EQ(QFileInfo(folder + u"/empty.txt").size(), 0);
    EXPECT_EQ(ReadAll(folder + u"/forms/main.xml"), "<form/>");
    // The ciphered unit and, by its rule, its form carry the mark and the install key's DES.
    const TGUID key = StringToGUID(contents.GetInstallGUID());
    for (const auto& [name, text] :
         {std::pair{"unit1.pas", "unit unit1; end."}, {"unit1.dfm", "object Form1 end"}}) {
        const QByteArray stored = ReadAll(folder + u'/' + QLatin1String(name));
        // The mark takes the first four bytes and the cipher text starts right after it, hence
        // mid(4) below. ASSERT stops the test here, as deciphering a file without the mark would
        // tell nothing.
        ASSERT_TRUE(stored.startsWith("QCFS")) << name;
        EXPECT_EQ(Decipher(stored.mid(4), key), text);
    }
    // SQL scripts stay in memory.
    ASSERT_NE(contents.FindSQLStream(QStringLiteral("CREATE.SQL")), nullptr);
    // The lookup ignores case, as the upper-case name above shows, and gives null for a name it
    // doesn't hold. The null check has to come before this line, which reads through the pointer.
    EXPECT_EQ(*contents.FindSQLStream(QStringLiteral("create.sql")), "create table GOODS (ID integer);");
    EXPECT_EQ(contents.FindSQLStream(QStringLiteral("other.sql")), nullptr);
    // The catalog file, with the install GUID as its key.
    TQzContents installed(key);
    installed.LoadFromFile(folder + u"/sklad.svr");
    EXPECT_EQ(installed.GetCaption(), u"Склад");
    EXPECT_EQ(installed.Count(), 1);

    // The form follows its unit directly. The script and the catalog file aren't reported through
    // this event, though the script does reach 100 percent in OnProgressFile.
    EXPECT_EQ(extracted, (QStringList{"Склад.dll", "unit1.pas", "unit1.dfm", "empty.txt", "main.xml"}));
    EXPECT_TRUE(progressFiles.contains(u"create.sql"));
    // Six entries are packed: the six listed files, less readme.txt, plus unit1.dfm. One of six is
    // 16.7 percent, rounded to 17. value(0) gives 0 when no progress came, so the check fails
    // cleanly instead of indexing an empty list.
    EXPECT_EQ(progress.value(0), 17);
    // The library is put down for registration, and the attempt is reported through OnRegFileError
    // rather than thrown: the extraction still completes, with one message.
    EXPECT_EQ(contents.RegFiles(), QStringList{QDir(folder).absolutePath() + u"/Склад.dll"});
    ASSERT_EQ(regErrors.size(), 1);
    EXPECT_TRUE(regErrors[0].contains(u"не поддерживается")) << regErrors[0].toStdString();
    // The file's date came with it, down to the two seconds the package keeps.
    EXPECT_EQ(QFileInfo(folder + u"/Склад.dll").lastModified(),
              QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)));

    // The installed-files tree, and its file read back with the folders' records.
    TQzTextTree& tree = contents.InstalledTree();
    auto* top = dynamic_cast<TQzAppFolder*>(tree.GetFirst());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->GetText(), u"Склад");
    EXPECT_EQ(top->GetHint(), u"Учёт товаров");
    QStringList texts;
    // Walks the nodes after the top one, parents before their children, and indents each text by
    // its level. One comparison thus checks names, order and nesting: two spaces for a group,
    // three for a file in it.
    for (TQzTextNode* node = tree.GetNext(top); node; node = tree.GetNext(node))
        texts << QString(node->Level(), u' ') + node->GetText();
    EXPECT_EQ(texts, (QStringList{"  Приложения", "   sklad.svr", "  Установленные файлы", "   Склад.dll",
                                  "   unit1.pas", "   unit1.dfm", "   empty.txt", "   main.xml",
                                  "  Зарегистрированные объекты", "   Склад.dll"}));
    // The tree must be saved before it is read back: sklad.tree is then found in the folder that
    // CheckUpdatePath puts into its argument.
    contents.SaveInstalledTree();
    QString backups;
    ASSERT_TRUE(contents.CheckUpdatePath(backups));
    TQzTextTree reread;
    reread.LoadFromFile(backups + u"sklad.tree");
    // The node after the first is its first child, the applications group. Its folder type and
    // catalog ID must survive saving and loading, and the cast fails if it comes back as a plain
    // text node.
    auto* folderNode = dynamic_cast<TQzAppFolder*>(reread.GetNext(reread.GetFirst()));
    ASSERT_NE(folderNode, nullptr);
    EXPECT_EQ(folderNode->GetFolderType(), aftApplication);
    EXPECT_EQ(folderNode->GetCatalogID(), contents.GetID());
    EXPECT_EQ(reread.Count(), tree.Count());
}

// Each installation keeps what it replaced in a backup folder of its own.
TEST_F(AppContents, InstallIntoTheFoldersOfTheirKindsKeepsEachInstallationsBackups) {
    const QString first = Build(QStringLiteral("sklad.app"));
    const QString dll = Folder(fdBin) + u"Склад.dll";
    TQzAppContents contents;
    // The install folders are the ones Fill put the sources in, so even this first installation
    // replaces existing files and has something to back up.
    contents.ExtractFiles(first, nullptr, QString());
    EXPECT_TRUE(QFileInfo::exists(DeskClientSettings().GetCommonFullPath(1) + u"sklad.svr"));
    EXPECT_EQ(ReadAll(Folder(fdAppData) + u"forms/main.xml"), "<form/>");
    const QString backups = contents.BackupFolder();
    ASSERT_FALSE(backups.isEmpty());
    QString root;
    ASSERT_TRUE(contents.CheckUpdatePath(root));
    EXPECT_TRUE(backups.startsWith(root));
    EXPECT_EQ(ReadAll(backups + u"Склад.dll"), "library v1");
    // Backups are kept read-only for their owner; the missing script below has no backup because
    // it isn't written to disk.
    EXPECT_FALSE(QFileInfo(backups + u"Склад.dll").permissions() & QFileDevice::WriteOwner);
    EXPECT_FALSE(QFileInfo::exists(backups + u"create.sql"));

    WriteAll(dll, "library v2");
    const QString second = Build(QStringLiteral("sklad2.app"));
    // The order of these steps gives each copy its own text: the package holds "library v2", the
    // disk holds "changed by hand" when the second installation starts, and the first backup still
    // holds "library v1". The checks below can therefore tell which copy went where.
    WriteAll(dll, "changed by hand");
    TQzAppContents again;
    again.ExtractFiles(second, nullptr, QString());
    EXPECT_EQ(ReadAll(dll), "library v2");
    EXPECT_EQ(ReadAll(backups + u"Склад.dll"), "library v1");
    ASSERT_NE(again.BackupFolder(), backups);
    EXPECT_EQ(ReadAll(again.BackupFolder() + u"Склад.dll"), "changed by hand");
    // Files that were there before count as updated.
    QStringList folders;
    for (TQzTextNode* node = again.InstalledTree().GetFirst(); node;
         node = again.InstalledTree().GetNext(node))
        if (node->Level() == 2) folders << node->GetText();
    EXPECT_TRUE(folders.contains(u"Обновленные файлы"));
}

TEST_F(AppContents, UpdatePackage) {
    const QString app = Build(QStringLiteral("upd.app"), itUpdate);
    TQzAppContents loaded;
    // Loading reads the header and catalog into the object without installing files. The catalog
    // of an update keeps its caption but not its nodes, hence the count of 0 although Fill added a
    // folder.
    loaded.LoadFromAppFile(app);
    EXPECT_EQ(loaded.GetInstallType(), itUpdate);
    EXPECT_EQ(loaded.GetCaption(), u"Склад");
    EXPECT_EQ(loaded.Count(), 0);
    EXPECT_EQ(loaded.GetAppFileName(), u"upd.app");
    EXPECT_EQ(loaded.GetFormatVersion(), AppContentsVersion);

    const QString folder = Path(QStringLiteral("install"));
    TQzAppContents contents;
    contents.ExtractFiles(app, nullptr, folder);
    EXPECT_TRUE(QFileInfo::exists(folder + u"/Склад.dll"));
    // An update installs its files but no catalog file, unlike an installation.
    EXPECT_FALSE(QFileInfo::exists(folder + u"/upd.svr"));
}

TEST_F(AppContents, NameListsAndSingleFiles) {
    const QString app = Build(QStringLiteral("sklad.app"));
    const QString onlyCatalog = Path(QStringLiteral("a"));
    // Names in the list are matched without regard to case, Cyrillic ones included. The catalog
    // file can be chosen by name like the rest, and is left out when the list doesn't name it.
    const QStringList svr{QStringLiteral("SKLAD.SVR")};
    TQzAppContents contents;
    contents.ExtractFiles(app, &svr, onlyCatalog);
    EXPECT_EQ(FilesBelow(onlyCatalog), QStringList{"sklad.svr"});

    const QString one = Path(QStringLiteral("b"));
    const QStringList dll{QStringLiteral("склад.DLL")};
    contents.ExtractFiles(app, &dll, one);
    EXPECT_EQ(FilesBelow(one), QStringList{"Склад.dll"});

    const QString single = Path(QStringLiteral("c"));
    // Each call adds to the folder and leaves what is already there, so the second one ends with
    // both files.
    contents.ExtractFile(app, QStringLiteral("empty.txt"), single);
    EXPECT_EQ(FilesBelow(single), QStringList{"empty.txt"});
    contents.ExtractFile(app, QStringLiteral("sklad.svr"), single);
    EXPECT_EQ(FilesBelow(single), (QStringList{"empty.txt", "sklad.svr"}));
    try {
        contents.ExtractFile(app, QStringLiteral("missing.txt"), single);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"File \"missing.txt\" not Found!");
    }

    QFile file(app);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TQzAppContents reader;
    // Leaves the file at the catalog's length field. The test reads those four bytes itself and
    // steps over the catalog to reach the first entry.
    reader.GetAppFileHeader(file);
    char length[4];
    file.read(length, 4);
    file.seek(file.pos() + qFromLittleEndian<quint32>(length));
    EXPECT_EQ(reader.GetExFileHeader(file, true).FileName, u"Склад.dll");
    // The search goes forward from the current position and stops before the header of the entry
    // it finds, which is why the header can be read next.
    EXPECT_TRUE(reader.SeekToFile(file, QStringLiteral("EMPTY.TXT")));
    const TQzAppContentsExFileHeader header = reader.GetExFileHeader(file, false);
    EXPECT_EQ(header.Size, 0u);
    // An empty file still has a packed stream: two bytes of zlib header, two for an empty deflate
    // block and four of checksum. The reader is now at these bytes, so moving on by PackedSize
    // reaches the next entry.
    EXPECT_EQ(header.PackedSize, 8u);
    EXPECT_EQ(header.FileDir, quint32(fdBin));
    file.seek(file.pos() + header.PackedSize);
    EXPECT_FALSE(reader.SeekToFile(file, QStringLiteral("nothing")));
    // The failed search has gone through the remaining entries, so there is nothing left to skip
    // and the answer is false rather than an exception.
    EXPECT_FALSE(reader.SkipFile(file));
}

TEST_F(AppContents, OlderLayouts) {
    // Cuts off the signature, version, type and options (13 + 4 + 1 + 1 bytes) and keeps the
    // catalog with its length, so that each older header can be put in front.
    const QByteArray catalog = PackageHead().mid(19);
    const QByteArray entries =
        Entry("old.txt", fdBin, "old", false) + Entry("script.sql", fdDatabase, "select 1", false);
    struct Case {
        const char* what;
        QByteArray header;
        TQzInstallType type;
        int options;
    };
    // The first header is 13 + 4 + 3 + 1 + 3 = 24 bytes with the type at offset 20. It has no
    // options the test sets, so the expected 3 is the default pair of flags. The second has the
    // present header's shape and its own options byte, 1; its version alone tells that the entries
    // have no dates.
    for (const Case& c :
         {Case{"24-byte header",
               AppContentsSignature + Le32(1) + QByteArray(3, '\0') + char(itUpdate) + QByteArray(3, '\0'),
               itUpdate, 3},
          Case{"dateless entries", AppContentsSignature + Le32(0x00020001) + char(itInstall) + char(1),
               itInstall, 1}}) {
        SCOPED_TRACE(c.what);
        const QString app = Package(QStringLiteral("old.app"), c.header + catalog + entries);
        // The first two letters make a folder for each case, old-24 and old-da, so files from one
        // can't satisfy the checks of the other.
        const QString folder = Path(QStringLiteral("old-") + QLatin1String(c.what).left(2));
        TQzAppContents contents;
        contents.ExtractFiles(app, nullptr, folder);
        EXPECT_EQ(contents.GetInstallType(), c.type);
        EXPECT_EQ(contents.GetInstallOptions(), c.options);
        EXPECT_EQ(ReadAll(folder + u"/old.txt"), "old");
        ASSERT_NE(contents.FindSQLStream(QStringLiteral("script.sql")), nullptr);
    }
}

TEST_F(AppContents, ClimbingNamesAreRefusedWithNothingInstalled) {
    const QString folder = Path(QStringLiteral("install"));
    const QString outside = Path(QStringLiteral("outside"));
    QDir().mkpath(outside);
    QDir().mkpath(folder);
    // A link inside the install folder that leads out of it: "link/evil.txt" has no dots to give
    // it away, and is outside only once the link is followed. "link" alone names the link itself.
    ASSERT_TRUE(QFile::link(outside, folder + u"/link"));
    WriteAll(folder + u"/good.txt", "before");
    for (const QByteArray& name :
         {QByteArray("../outside/evil.txt"), QByteArray("..\\outside\\evil.txt"),
          QByteArray("sub/../../outside/evil.txt"), (Path(QStringLiteral("outside/evil.txt"))).toUtf8(),
          QByteArray("C:\\evil.txt"), QByteArray("a//b.txt"), QByteArray("./x.txt"),
          QByteArray("bad\nname.txt"), QByteArray("link/evil.txt"), QByteArray("link")}) {
        SCOPED_TRACE(name.toStdString());
        // The refused name comes last, after an entry that would replace good.txt and one that
        // would add new.txt. Names must therefore be checked before the first file is written;
        // checking each as its turn comes would fail the comparisons below.
        const QString app = Package(QStringLiteral("evil.app"),
                                    PackageHead() + Entry("good.txt", fdBin, "after") +
                                        Entry("new.txt", fdBin, "x") + Entry(name, fdBin, "evil"));
        TQzAppContents contents;
        const QString error = InstallError(contents, app, folder);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(FilesBelow(outside), QStringList());
        EXPECT_EQ(FilesBelow(folder), (QStringList{"good.txt", "link"}));
        EXPECT_EQ(ReadAll(folder + u"/good.txt"), "before");
    }
    // An unknown folder kind is refused too, and so is an ini file that climbs.
    TQzAppContents contents;
    const QString app = Package(QStringLiteral("kind.app"), PackageHead() + Entry("x.txt", 200, "x"));
    EXPECT_TRUE(InstallError(contents, app, QString()).contains(u"неизвестная папка 200"));
    // A line between colons names the ini file that the following lines change, and that name is
    // held to the same rule as names in a package.
    contents.SetIniFiles({QStringLiteral(":../evil.ini:"), QStringLiteral("[A]"), QStringLiteral("B=1")});
    EXPECT_THROW(contents.UpdateIniFiles(), EQzAppContentsError);
    EXPECT_FALSE(QFileInfo::exists(Folder(fdBin) + u"../evil.ini"));
}

TEST_F(AppContents, CorruptFilesAreRefusedWithNothingInstalled) {
    const QByteArray head = PackageHead();
    const QByteArray good = Entry("good.txt", fdBin, "after");
    const QByteArray packed = Zlib("twelve bytes");
    // Builds a dated entry whose two sizes are given apart from its data, so that they can
    // disagree. The name is fixed at seven bytes to match the length written before it.
    auto entry = [&](quint32 size, quint32 packedSize, const QByteArray& data) -> QByteArray {
        return Le32(7) + "bad.txt" + Le32(fdBin) + Le32(size) + Le32(packedSize) + Le32(0) +
               QByteArray(8, '\0') + data;
    };
    struct Case {
        const char* what;
        QByteArray bytes;
        const char16_t* error;
    };
    // Cases that damage the head replace bytes at its fixed offsets: 17 for the type, 19 to 22 for
    // the catalog's length. The others put the bad entry after a good one, to show that the good
    // one isn't installed either. The packed text is 12 bytes long, so announcing 5 or 20 is wrong
    // in each direction while 12 is right.
    const Case cases[] = {
        {"magic", "QzAppContentz" + head.mid(13), u"Invalid File Format!"},
        {"short header", head.left(10), u"Invalid File Format!"},
        {"catalog beyond the end", head.left(19) + Le32(0x7FFFFFFF) + head.mid(23), u"содержание обрезано"},
        {"damaged catalog", head.left(head.size() - 3) + "xyz", u"содержание не читается"},
        {"install type", head.left(17) + char(5) + head.mid(18), u"неизвестный вид установки"},
        {"cut entry header", head + good + Le32(7) + "bad", u"Invalid File Header!"},
        {"huge name", head + good + Le32(0xFFFFFFF0) + "bad.txt", u"Invalid File Header!"},
        {"packed beyond the end", head + good + entry(12, 0x10000, packed), u"обрезаны"},
        {"cut data", head + good + entry(12, quint32(packed.size()), packed.left(5)), u"обрезаны"},
        {"not zlib", head + good + entry(12, 12, "twelve bytes"), u"испорчены"},
        {"longer than announced", head + good + entry(5, quint32(packed.size()), packed), u"испорчены"},
        {"shorter than announced", head + good + entry(20, quint32(packed.size()), packed), u"испорчены"},
        {"bytes after the stream", head + good + entry(12, quint32(packed.size()) + 2, packed + "zz"),
         u"испорчены"},
        {"huge script",
         head + good + Le32(7) + "bad.sql" + Le32(fdBin) + Le32(0xFFFFFFFF) + Le32(quint32(packed.size())) +
             Le32(0) + QByteArray(8, '\0') + packed,
         u"больше"},
    };
    const QString folder = Path(QStringLiteral("install"));
    WriteAll(folder + u"/good.txt", "before");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TQzAppContents contents;
        const QString error = InstallError(contents, Package(QStringLiteral("bad.app"), c.bytes), folder);
        // Compares a part of the message, which ties each case to the check meant to catch it; a
        // refusal for some other reason fails.
        EXPECT_TRUE(error.contains(QStringView(c.error))) << error.toStdString();
        EXPECT_EQ(FilesBelow(folder), QStringList{"good.txt"});
        EXPECT_EQ(ReadAll(folder + u"/good.txt"), "before");
        // A failed extraction must put the state back to ready, or the object couldn't be used
        // again.
        EXPECT_EQ(contents.GetState(), csReady);
    }
}

TEST_F(AppContents, AbortAndFailedBuild) {
    const QString app = Build(QStringLiteral("sklad.app"));
    const QString folder = Path(QStringLiteral("install"));
    TQzAppContents contents;
    // Stops at the first progress report. The abort surfaces from ExtractFiles as EAbort, and the
    // install folder must not be there afterwards.
    contents.OnProgress = [&](TQzAppContents* sender, int) { sender->AbortCurrentOperation(); };
    EXPECT_THROW(contents.ExtractFiles(app, nullptr, folder), EAbort);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(contents.GetState(), csReady);
    contents.AbortCurrentOperation(); // nothing runs: no effect
    EXPECT_EQ(contents.GetState(), csReady);

    // A file of the list that is missing: the error, and no package.
    TQzAppContents builder;
    Fill(builder);
    // Removed after Fill, which has already entered the name in the list, so the builder meets a
    // listed file that it can't open. No half-written package may remain.
    QFile::remove(Folder(fdBin) + u"empty.txt");
    EXPECT_THROW(builder.BuildAppFile(Path(QStringLiteral("broken.app")), itInstall), EFOpenError);
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("broken.app"))));

    // The dialog answers the name; without one there is nothing to ask.
    EXPECT_FALSE(BuildAppFileDlg(builder, QStringLiteral("x.app")));
    // Written by hand because Fill wouldn't restore it: it returns early while the library exists.
    WriteAll(Folder(fdBin) + u"empty.txt", "");
    TAppFileDialogRequest asked;
    // The callback stands in for a file dialog: it keeps the request for the checks below and
    // answers with a name other than the suggested x.app, which shows that the answer decides
    // where the package goes.
    SetAppFileDialog([&](const TAppFileDialogRequest& request, QString& fileName) {
        asked = request;
        fileName = Path(QStringLiteral("chosen.app"));
        return true;
    });
    EXPECT_TRUE(BuildAppFileDlg(builder, QStringLiteral("x.app")));
    // The callback holds references to locals of this test and is set through a free function, so
    // it must be taken away before they go out of scope.
    SetAppFileDialog({});
    EXPECT_EQ(asked.Title, u"Создание дистрибутива приложения");
    EXPECT_EQ(asked.Filter, u"Дистрибутивы приложений (*.app)|*.app");
    EXPECT_EQ(asked.InitialDir, DeskClientSettings().GetBinPath());
    TQzAppContents chosen;
    chosen.LoadFromAppFile(Path(QStringLiteral("chosen.app")));
    EXPECT_EQ(chosen.GetCaption(), u"Склад");
}

TEST_F(AppContents, RegistryKeys) {
    TQzAppContents contents;
    Fill(contents);
    // Loading gives the object the package's file name, which UpdateRegistry then writes as
    // FileName.
    contents.LoadFromAppFile(Build(QStringLiteral("sklad.app")));
    EXPECT_FALSE(contents.CheckRegistry());
    contents.UpdateRegistry();
    EXPECT_TRUE(contents.CheckRegistry());

    TRegistry registry(HKEY_LOCAL_MACHINE);
    const QString key =
        QStringLiteral("\\SOFTWARE\\VORNA\\4.0\\Applications\\") + GUIDToString(contents.GetID());
    ASSERT_TRUE(registry.OpenKeyReadOnly(key));
    EXPECT_EQ(registry.ReadString(QStringLiteral("FileName")), u"sklad.app");
    EXPECT_EQ(registry.ReadString(QStringLiteral("Caption")), u"Склад");
    EXPECT_EQ(registry.ReadString(QStringLiteral("Hint")), u"Учёт товаров");
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("Version")), 0x02000000);
    EXPECT_GT(registry.ReadDateTime(QStringLiteral("Date")), 40000.0);
    registry.CloseKey();

    // The registry holds 0x02000000, one less than the object now has, so the application counts
    // as not installed in this version. The old number is put back below so that the next check
    // fails for its own reason.
    contents.SetAppVersion(0x02000001); // a newer version than the one installed
    EXPECT_FALSE(contents.CheckRegistry());
    contents.SetAppVersion(0x02000000);
    ASSERT_TRUE(registry.OpenKey(key, false));
    // Replaces the number with text under the same name. CheckRegistry must answer false and not
    // let the read error out.
    registry.WriteString(QStringLiteral("Version"), QStringLiteral("2.0"));
    registry.CloseKey();
    EXPECT_FALSE(contents.CheckRegistry()); // unreadable counts as not installed

    contents.ExtractFiles(Path(QStringLiteral("sklad.app")), nullptr, QString());
    const QString svr = DeskClientSettings().GetCommonFullPath(1) + u"sklad.svr";
    ASSERT_TRUE(QFileInfo::exists(svr));
    QList<int> progress;
    contents.OnProgress = [&](TQzAppContents*, int percent) { progress << percent; };
    contents.Remove(true, true, false);
    // Two steps of equal weight, reported as 50 and 100. Afterwards both the registry key and the
    // catalog file are gone.
    EXPECT_EQ(progress, (QList<int>{50, 100}));
    EXPECT_FALSE(registry.KeyExists(key));
    EXPECT_FALSE(QFileInfo::exists(svr));
}

TEST_F(AppContents, IniScript) {
    const QString bin = Folder(fdBin);
    DeskClientSettings().SetValue(TDeskValue::DBConnectionsIniFile,
                                  QStringLiteral("%InstallRoot%\\Bin\\dbconnect.ini"));
    WriteAll(bin + u"Cockpit.ini",
             "[MAIN]\nAutoConnect=none\nObsolete=1\n[Plugins]\nold.so\nkeep.so\n[Trash]\nA=1\n");
    TQzAppContents contents;
    Fill(contents);
    // Must run before UpdateIniFiles: it loads create.sql into memory, where the script's text is
    // looked up, and sets up the backup folder that is read at the end.
    contents.ExtractFiles(Build(QStringLiteral("sklad.app")), nullptr, Path(QStringLiteral("install")));
    // Lines before the first ":name:" are skipped. Sections match without regard to case;
    // "name=value" sets, a leading "-" deletes, and "[-Trash]" drops the section together with the
    // "B=2" under it. A bare line is added unless present, so KEEP.SO changes nothing. In
    // dbconnect.ini a value naming a loaded script is queued under its section; missing.sql isn't
    // loaded, so it isn't queued.
    contents.SetIniFiles({QStringLiteral("[ignored before a file]"), QStringLiteral(":Cockpit.ini:"),
                          QStringLiteral("[main]"), QStringLiteral("AutoConnect=Local"),
                          QStringLiteral("-Obsolete=1"), QString(), QStringLiteral("[Plugins]"),
                          QStringLiteral("viewrun.so"), QStringLiteral("KEEP.SO"), QStringLiteral("-old.so"),
                          QStringLiteral("[-Trash]"), QStringLiteral("B=2"),
                          QStringLiteral(":dbconnect.ini:"), QStringLiteral("[Main DB]"),
                          QStringLiteral("Script=create.sql"), QStringLiteral("Other=missing.sql")});
    contents.UpdateIniFiles();

    const QString text = QString::fromUtf8(ReadAll(bin + u"Cockpit.ini"));
    // The section keeps its spelling from the file, [MAIN], though the script says [main], and the
    // new plugin goes after those already there.
    EXPECT_EQ(text, u"[MAIN]\nAutoConnect=Local\n[Plugins]\nkeep.so\nviewrun.so\n");
    // Holds whether or not the file was made; if it was, the script's line must not be in it, as
    // it went to the queue instead.
    EXPECT_FALSE(QFileInfo::exists(bin + u"dbconnect.ini") &&
                 ReadAll(bin + u"dbconnect.ini").contains("Script"));
    ASSERT_EQ(contents.QueuedSQLScripts().size(), 1u);
    EXPECT_EQ(contents.QueuedSQLScripts()[0].first, u"Main DB");
    EXPECT_EQ(contents.QueuedSQLScripts()[0].second, "create table GOODS (ID integer);");
    // The file as it was is kept with the installation's backups, and each changed file is
    // recorded.
    EXPECT_TRUE(ReadAll(contents.BackupFolder() + u"Cockpit.ini").contains("Obsolete=1"));
    QStringList modified;
    // Walks the whole tree and reads the children of folders marked as modified files, so the
    // result doesn't depend on where that folder stands.
    for (TQzTextNode* node = contents.InstalledTree().GetFirst(); node;
         node = contents.InstalledTree().GetNext(node))
        if (auto* folder = dynamic_cast<TQzAppFolder*>(node);
            folder && folder->GetFolderType() == aftModFiles)
            for (TCustomQzNode* file = folder->GetFirstChild(); file; file = file->GetNextSibling())
                modified << static_cast<TQzTextNode*>(file)->GetText();
    EXPECT_EQ(modified, (QStringList{"Cockpit.ini", "dbconnect.ini"}));
}

} // namespace
