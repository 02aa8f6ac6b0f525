// The catalog stream: round trips of every node kind and root property, the container bytes and
// the built-in key, keys chosen by catalog, handler and site, older versions and the old format,
// and damaged streams reported as errors.

#include "support/LegacyStreams.h"
#include "support/LinkNode.h"
#include "support/StreamBytes.h"

#include <catalog/QzContents.h>
#include <corelib/BlockCiphers.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/QzAppServerTree.h>
#include <corelib/QzIniFiles.h>

#include <QBuffer>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Each call loads into a catalog of its own, so a failed attempt leaves nothing for the next one.
// An empty result means that the load raised no Exception; callers test isEmpty() for success or
// failure and compare the text where the exact message matters. With the default GUID_NULL the
// catalog has no key of its own and the site key set in SetUp applies.
QString LoadError(QByteArray bytes, const TGUID& key = GUID_NULL) {
    TQzContents contents(key);
    try {
        Load(contents, bytes);
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}

// Flattens a parameter list into one string, so that two lists can be compared, and shown on
// failure, by a single EXPECT_EQ. Order counts: the same parameters in another order give another
// text. An empty list gives an empty string.
QString ParamsText(const TQzParams& params) {
    QString text;
    for (int i = 0; i < params.Count(); ++i) {
        const TQzParam* p = params.Items(i);
        // The first arg() call fills %1 to %3 at once; each later call fills the lowest marker
        // still left, so the type must come before the options.
        text += QStringLiteral("%1:%2:%3:%4:%5;")
                    .arg(p->Name(), p->Value().ToString(), p->OwnDisplayName())
                    .arg(int(p->DataType()))
                    .arg(p->Options());
    }
    return text;
}

// The single odd pixel at column 3, row 5 shows that pixels keep their place and their alpha. The
// format is not premultiplied, so the colour 1, 2, 3 survives beside an alpha of 4; premultiplied
// storage would round such small values away.
QImage Picture(QRgb colour) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(colour);
    image.setPixel(3, 5, qRgba(1, 2, 3, 4));
    return image;
}

// Node classes of other packages register by name, as TTestLinkNode does here.
class ContentsStream : public ::testing::Test {
protected:
    // The site key is shared by the whole process. Fixing it to the built-in key makes the results
    // independent of the settings of the machine on which the tests run.
    void SetUp() override {
        SetContentsSiteKey(Qz_INTERNAL_GUID);
        // Loading finds node classes by name, so without this every stream made by Fill would be
        // refused at its link node.
        RegisterNodeClass(TTestLinkNode::StaticClass());
    }
    // Undoes both registrations, as they outlive the fixture. Setting GUID_NULL drops the fixed
    // key, and the next use looks into the settings again. This runs after the test body, so
    // locals such as a temporary machine hive are gone by then.
    void TearDown() override {
        UnregisterNodeClass(TTestLinkNode::StaticClass());
        SetContentsSiteKey(GUID_NULL);
    }

    // A catalog with every node kind, root flags, version, icons, pictures, parameters and files.
    void Fill(TQzContents& c) {
        c.SetCaption(QStringLiteral("Торговля"));
        c.SetHint(QStringLiteral("Учёт продаж"));
        c.SetHelpFile(QStringLiteral("trade.chm"));
        c.SetIniFiles({QStringLiteral("[Cockpit.ini]"), QStringLiteral("Theme=2")});
        // A negative number, so that a reading as unsigned would show.
        c.SetReserved(-77);
        // One byte for each part of the version, the highest first: 04, 02, 01, 07 reads as
        // 4.2.1.7.
        c.SetAppVersion(0x04020107);
        // The empty last string must come back as an entry of its own and not vanish as a trailing
        // line end.
        c.SetParamStrings({QStringLiteral("[Dictionaries]"), QStringLiteral("Goods=1"), QString()});
        c.SetIcon(0, QByteArray(766, '\x11'));
        // The length is given because the data starts with zero bytes, at which a constructor
        // without a length would stop. Ten bytes are the four leading ones, the five letters and
        // the literal's closing zero.
        c.SetIcon(1, QByteArray("\0\0\1\0small", 10));
        TQzFileList files;
        files.Add(QStringLiteral("trade.frf"), fdReports);
        files.Add(QStringLiteral("Склад.dll"), fdBin);
        files.SetFileFlags(1, cfRemoteModule | cfCrypted);
        files.Add(QStringLiteral("readme.txt"), fdHelp);
        // The packed value holds the directory in its upper 16 bits and the flags in its lower 16,
        // so this also replaces the fdHelp given to Add above.
        files.SetPacked(2, 0xFF00FF00 | cfExcludeFromInstall); // every byte kept
        c.SetFileList(files);

        TQzContentsRootNode* root = c.GetRootNode();
        root->Params()
            ->CreateParamEx(TFieldType::ftString, QStringLiteral("pQzDB"), QStringLiteral("База"), QString(),
                            poHidden, TParamType::ptInput)
            ->SetValue(Variant(QStringLiteral("main")));
        // This parameter has a group but no display name, the one before a display name but no
        // group, so a mix-up of the two texts on reading would show in the display name.
        root->UserParams()
            ->CreateParamEx(TFieldType::ftInteger, QStringLiteral("Limit"), QString(),
                            QStringLiteral("Группа"), 0, TParamType::ptInput)
            ->SetValue(Variant(250));
        // The list gets an opaque picture, a transparent one, one of the wrong size and a null
        // one. EverythingRoundTrips refers to them by the indexes 0 to 3.
        root->GetImages()->Add(Picture(qRgba(200, 10, 10, 255)));
        root->GetImages()->Add(Picture(qRgba(0, 0, 0, 0)));
        QImage wide(40, 8, QImage::Format_RGB32);
        wide.fill(Qt::blue);
        root->GetImages()->Add(wide); // cut and padded to 16x16
        // A null picture still takes a place in the list. It comes back as 16x16 transparent
        // pixels, so the indexes of other pictures do not shift.
        root->GetImages()->Add(QImage());
        // A new root is visible and has flag 0. Both are changed here, since a field lost on the
        // way would otherwise look like a correct default.
        root->SetVisible(false);
        root->SetFlag(1);

        TCustomQzContentNode* folder =
            root->AddFolder(nullptr, QStringLiteral("Документы"), QStringLiteral("папка"));
        // A quarter of a day has an exact binary form, so the loaded time can be compared with
        // plain equality.
        folder->SetUpTime(45123.25);
        folder->SetFlag(0x80);
        // The list is local. AddModule gives the node a parameter list of its own, so this one may
        // end with the function.
        TQzParams params;
        params
            .CreateParamEx(TFieldType::ftDate, QStringLiteral("Дата"), QString(), QString(), poFavorities,
                           TParamType::ptInput)
            ->SetValue(Variant::FromDate(45000.0));
        TCustomQzDocumentNode* module =
            root->AddModule(folder, QStringLiteral("Отчёт"), QString(), drmModal, &params);
        // The document type follows from the extension without regard to case: ".FRF" gives type
        // 1, which the round trip checks after loading.
        module->SetModuleName(QStringLiteral("sales.FRF"));
        module->SetHelpReference(QStringLiteral("trade.chm:sales"));
        module->SetOptions(cdoMultiInstance | cdoAutoRun);
        module->SetReserved(9);
        module->SetImageIndex(1);
        module->SetVisible(false);
        // A null class asks for the default document class, here TCustomQzDocumentNode, so the
        // catalog also holds a document that is no module.
        TCustomQzDocumentNode* document =
            root->AddDocumentNode(folder, nullptr, QStringLiteral("Документ"), QString());
        // The stream has to keep the raw byte and not only a run mode derived from it, so a large
        // value is used.
        document->SetRunModeByte(200);
        // The cast is valid because the class passed in decides which node is created. The same
        // holds for the link node below.
        auto* fav = static_cast<TQzFavNode*>(root->AddDocumentNode(nullptr, &TQzFavNode::StaticClass(),
                                                                   QStringLiteral("Избранное"), QString()));
        // A favourite refers to its target by two identities, the node's and its catalog's, and
        // holds no pointer. Both must be saved unchanged for the reference to hold after loading.
        fav->SetNodeID(module->ID());
        fav->SetContentsID(c.GetID());
        fav->SetDocTypeName(QStringLiteral("mdtTable"));
        auto* link = static_cast<TTestLinkNode*>(root->AddDocumentNode(nullptr, &TTestLinkNode::StaticClass(),
                                                                       QStringLiteral("Ссылка"), QString()));
        link->target = fav->ID();
        // The largest blob that a node can write, 65535 bytes. One byte more is refused, as
        // BlobsOverTheirLengthFieldAreRefused shows.
        link->blob = QByteArray(MaxNodeBlobSize, 'b');
        // Added last, but under the first folder, so a walk meets it before the favourite and the
        // link. The link thus stays the last node of the catalog, on which DamagedStreamsAreErrors
        // relies.
        root->AddFolder(folder, QStringLiteral("Пустая"), QString());
    }
};

// Values are checked in two ways: against literals, which catches a field that Fill could not set
// in the first place, and against the original catalog node by node. The final second save covers
// whatever the getters do not show.
TEST_F(ContentsStream, EverythingRoundTrips) {
    TQzContents original;
    Fill(original);
    const QByteArray saved = Saved(original);

    TQzContents loaded;
    Load(loaded, saved);
    EXPECT_EQ(loaded.GetCaption(), u"Торговля");
    EXPECT_EQ(loaded.GetHint(), u"Учёт продаж");
    EXPECT_EQ(loaded.GetHelpFile(), u"trade.chm");
    EXPECT_EQ(loaded.GetID(), original.GetID());
    EXPECT_EQ(loaded.GetIniFiles(), original.GetIniFiles());
    EXPECT_EQ(loaded.GetReserved(), -77);
    EXPECT_EQ(AppVersionToStr(loaded.GetAppVersion()), u"4.2.1.7");
    EXPECT_EQ(loaded.GetParamStrings(), original.GetParamStrings());
    EXPECT_EQ(loaded.GetIcon(0), original.GetIcon(0));
    EXPECT_EQ(loaded.GetIcon(1), original.GetIcon(1));
    EXPECT_EQ(loaded.GetInternalSignature(), u"QDS");
    EXPECT_EQ(loaded.GetInternalVersion(), 0x10000u);
    const TQzFileList& files = loaded.GetFileList();
    ASSERT_EQ(files.Count(), 3);
    EXPECT_EQ(files[1], u"Склад.dll");
    EXPECT_EQ(files.GetFileDir(1), fdBin);
    EXPECT_EQ(files.GetFileFlags(1), cfRemoteModule | cfCrypted);
    // 0xFF00FF00 with cfExcludeFromInstall, which is 1, gives 0xFF00FF01.
    EXPECT_EQ(files.GetPacked(2), 0xFF00FF01u);
    TQzContentsRootNode* root = loaded.GetRootNode();
    EXPECT_FALSE(root->Visible());
    EXPECT_EQ(root->GetFlag(), 1);
    TQzParam* db = root->Params()->ParamByName(QStringLiteral("pQzDB"));
    EXPECT_EQ(db->Value().ToString(), u"main");
    EXPECT_EQ(db->OwnDisplayName(), u"База");
    EXPECT_EQ(db->Options(), poHidden);
    EXPECT_EQ(root->UserParams()->ParamByName(QStringLiteral("Limit"))->Value().ToInt(), 250);
    ASSERT_EQ(root->GetImages()->Count(), 4);
    EXPECT_EQ(root->GetImages()->Image(2).size(), QSize(16, 16));
    // The 40x8 source loses its columns from 16 on and gains rows 8 to 15. Pixel (15, 7) is
    // therefore the last one taken from the source, opaque blue, and (15, 8) just below it is
    // transparent padding.
    EXPECT_EQ(root->GetImages()->Image(2).pixel(15, 7), qRgb(0, 0, 255));
    EXPECT_EQ(qAlpha(root->GetImages()->Image(2).pixel(15, 8)), 0);
    EXPECT_EQ(root->GetImages()->Image(3).pixel(15, 15), qRgba(0, 0, 0, 0));
    EXPECT_EQ(root->GetImages()->Image(0), original.GetRootNode()->GetImages()->Image(0));
    EXPECT_EQ(root->GetImages()->Image(1).pixel(3, 5), qRgba(1, 2, 3, 4));

    // Stops the test on different counts, as the loop below walks both catalogs in step and ends
    // only by the original's nodes.
    ASSERT_EQ(loaded.Count(), original.Count());
    for (TCustomQzContentNode *a = original.GetFirst(), *b = loaded.GetFirst(); a;
         a = original.GetNext(a), b = loaded.GetNext(b)) {
        ASSERT_TRUE(b);
        EXPECT_EQ(b->ClassName(), a->ClassName());
        // Equal levels at each step of the walk mean that the two trees have the same shape, so
        // parents need no check of their own.
        EXPECT_EQ(b->Level(), a->Level());
        EXPECT_EQ(b->GetText(), a->GetText());
        EXPECT_EQ(b->Hint(), a->Hint());
        EXPECT_EQ(b->ID(), a->ID());
        EXPECT_EQ(b->Visible(), a->Visible());
        EXPECT_EQ(b->GetUpTime(), a->GetUpTime());
        EXPECT_EQ(b->GetFlag(), a->GetFlag());
        // Folders fail this cast and are done at this point; the fields below belong to documents.
        if (auto* da = dynamic_cast<TCustomQzDocumentNode*>(a)) {
            auto* db = dynamic_cast<TCustomQzDocumentNode*>(b);
            EXPECT_EQ(db->GetModuleName(), da->GetModuleName());
            EXPECT_EQ(db->GetDocTypeIndex(), da->GetDocTypeIndex());
            EXPECT_EQ(db->GetHelpReference(), da->GetHelpReference());
            EXPECT_EQ(db->GetReserved(), da->GetReserved());
            EXPECT_EQ(db->GetOptions(), da->GetOptions());
            EXPECT_EQ(db->GetRunModeByte(), da->GetRunModeByte());
            EXPECT_EQ(db->GetImageIndex(), da->GetImageIndex());
            EXPECT_EQ(ParamsText(*db->Params()), ParamsText(*da->Params()));
        }
    }
    // The first node is the folder, and the walk goes from a node to its first child, which is the
    // module.
    auto* module = dynamic_cast<TQzModuleNode*>(loaded.GetNext(loaded.GetFirst()));
    ASSERT_TRUE(module);
    EXPECT_EQ(module->GetDocTypeIndex(), 1);
    EXPECT_EQ(module->Params()->ParamByName(QStringLiteral("Дата"))->Value().ToDouble(), 45000.0);
    // A null parent stands for the top level. Its last child is the link and the sibling before
    // that is the favourite.
    auto* fav = dynamic_cast<TQzFavNode*>(loaded.GetPrevSibling(loaded.GetLastChild(nullptr)));
    ASSERT_TRUE(fav);
    EXPECT_EQ(fav->GetNodeID(), module->ID());
    // The reference still fits because the catalog's own identity is saved and restored too.
    EXPECT_EQ(fav->GetContentsID(), loaded.GetID());
    EXPECT_EQ(fav->GetDocTypeName(), u"mdtTable");
    auto* link = dynamic_cast<TTestLinkNode*>(loaded.GetLastChild(nullptr));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->target, fav->ID());
    EXPECT_EQ(link->blob.size(), MaxNodeBlobSize);

    // Saving what was read gives the same bytes again.
    EXPECT_EQ(Saved(loaded), saved);
}

// Fixes the layout of the container, so that a change that still round trips but could not read
// existing catalogs is noticed. The steps follow the stream: 11 plain bytes, a length of 4 bytes,
// the enciphered properties, then the enciphered body up to the end.
TEST_F(ContentsStream, ContainerBytesAndBuiltInKey) {
    TQzContents contents;
    contents.SetCaption(QStringLiteral("Каталог"));
    const QByteArray saved = Saved(contents);
    EXPECT_EQ(saved.left(11), QByteArray::fromHex("0604514654430415000400"));
    // The length covers the enciphered properties, padding included, and is little endian. They
    // start at 11 + 4 = 15.
    const qint64 length = qFromLittleEndian<quint32>(saved.constData() + 11);
    ASSERT_GT(length, 0);
    // The cipher works on blocks of 8 bytes.
    EXPECT_EQ(length % 8, 0);
    const QByteArray properties = DesDecipher(Qz_INTERNAL_GUID, saved.mid(15, length));
    EXPECT_EQ(properties.left(10), QByteArray::fromHex("06035144530400000100"));
    EXPECT_EQ(properties.mid(10, 16), contents.GetID().ToBytes());
    // The body has no length of its own and takes all that follows the properties. The three
    // letters mark it as packed.
    EXPECT_TRUE(DesDecipher(Qz_INTERNAL_GUID, saved.mid(15 + length)).startsWith("LZH"));
}

TEST_F(ContentsStream, KeysOfCatalogAndHandler) {
    const TGUID key = NewGUID();
    TQzContents secret(key);
    secret.SetCaption(QStringLiteral("Ключ"));
    const QByteArray saved = Saved(secret);
    // A catalog without a key tries the site key and the built-in one, and neither fits a catalog
    // saved under its own key.
    EXPECT_FALSE(LoadError(saved).isEmpty());
    EXPECT_FALSE(LoadError(saved, NewGUID()).isEmpty());
    EXPECT_TRUE(LoadError(saved, key).isEmpty());

    // A handler replaces the key for saving and for loading alike.
    const TGUID storeKey = NewGUID();
    TQzContents handled;
    // The handler receives the key that would be used otherwise, here the built-in one fixed in
    // SetUp, and whatever it leaves in guid is used instead.
    handled.OnGetCryptGUID = [&](TObject* sender, TGUID& guid) {
        EXPECT_EQ(sender, &handled);
        EXPECT_EQ(guid, Qz_INTERNAL_GUID);
        guid = storeKey;
    };
    handled.SetCaption(QStringLiteral("Хранилище"));
    const QByteArray stored = Saved(handled);
    TQzContents reader;
    reader.OnGetCryptGUID = [&](TObject*, TGUID& guid) { guid = storeKey; };
    Load(reader, stored);
    EXPECT_EQ(reader.GetCaption(), u"Хранилище");
    // Without a handler the same bytes stay unreadable, so the replaced key was really the one
    // used for saving.
    EXPECT_FALSE(LoadError(stored).isEmpty());
}

TEST_F(ContentsStream, SiteKeyFromTheSettingsWithFallbackToTheBuiltInKey) {
    // The machine hive of this test alone.
    struct Hive {
        // Members are set up in this order before the constructor body runs, so the old value is
        // kept before the variable is replaced. On the way out the destructor body restores the
        // variable first, and only then is the directory removed.
        QTemporaryDir dir;
        const QByteArray saved = qgetenv("VORNA_MACHINE_HIVE");
        Hive() {
            qputenv("VORNA_MACHINE_HIVE", QFile::encodeName(dir.filePath(QStringLiteral("machine.hive"))));
        }
        ~Hive() { qputenv("VORNA_MACHINE_HIVE", saved); }
    } hive;
    // SetUp fixed the built-in key. Dropping it lets the next use read the settings, from the
    // empty hive made above.
    SetContentsSiteKey(GUID_NULL);

    TQzContents builtIn;
    builtIn.SetCaption(QStringLiteral("До смены ключа"));
    const QByteArray before = Saved(builtIn); // no setting: the built-in key

    const TGUID site = NewGUID();
    CreateRegKey(TDeskClientSettings::GetRegistryBase(0), ContentsKeyValueName, GUIDToString(site),
                 HKEY_LOCAL_MACHINE);
    // The setting must be written before the key is dropped here, as the key is looked up anew
    // after this call.
    SetContentsSiteKey(GUID_NULL);
    EXPECT_EQ(ContentsSiteKey(), site);
    TQzContents siteCatalog;
    siteCatalog.SetCaption(QStringLiteral("После"));
    const QByteArray after = Saved(siteCatalog);
    EXPECT_FALSE(LoadError(after, Qz_INTERNAL_GUID).isEmpty()); // another installation cannot read it
    // The site key given as the catalog's own key opens the stream too, so nothing in it depends
    // on where the key came from.
    EXPECT_TRUE(LoadError(after, site).isEmpty());
    TQzContents reader;
    Load(reader, after);
    EXPECT_EQ(reader.GetCaption(), u"После");
    // The site key is in force and does not fit these bytes, so the load succeeds only by trying
    // the built-in key afterwards. The reader also drops the catalog it held from the load before.
    Load(reader, before); // written before the key was set
    EXPECT_EQ(reader.GetCaption(), u"До смены ключа");

    CreateRegKey(TDeskClientSettings::GetRegistryBase(0), ContentsKeyValueName, QStringLiteral("не ключ"),
                 HKEY_LOCAL_MACHINE);
    SetContentsSiteKey(GUID_NULL);
    // An unusable setting is an error that quotes the text found. It does not lead to the built-in
    // key, which would hide the wrong setting.
    EXPECT_EQ(LoadError(after), u"Недопустимый ключ шифрования содержания в настройках: \"не ключ\"");
}

TEST_F(ContentsStream, BodyWithoutPackingAndTheOldFormat) {
    const quint32 v = ContentsVersion::Current;
    LegacyRoot root;
    root.caption = QStringLiteral("Без упаковки");
    LegacyNode folder;
    folder.caption = QStringLiteral("Папка");
    folder.id = NewGUID();
    LegacyNode module;
    module.level = 2;
    module.className = QStringLiteral("TQzModuleNode");
    module.caption = QStringLiteral("Модуль");
    // The extension ".chart" gives document type 3, checked below.
    module.moduleName = QStringLiteral("a.chart");
    const QByteArray body = LegacyBody(v, {folder, module});

    TQzContents contents;
    // The false asks for a body that is enciphered but not packed; the reader has to tell the two
    // kinds apart by itself.
    Load(contents, LegacyStream(v, LegacyProperties(v, root), body, false, Qz_INTERNAL_GUID));
    EXPECT_EQ(contents.GetCaption(), u"Без упаковки");
    ASSERT_EQ(contents.Count(), 2);
    EXPECT_EQ(contents.GetFirst()->ID(), folder.id);
    EXPECT_EQ(static_cast<TQzModuleNode*>(contents.GetLast())->GetDocTypeIndex(), 3);

    // The records are built for the same version as the stream header below, since the version
    // decides which fields a record has.
    const QByteArray oldBody = LegacyBody(0x40005, {folder, module});
    // The old format was written under several signatures, all of which load as a catalog. A new
    // catalog is used for each, so the count of 2 cannot come from an earlier round.
    for (const char* signature : {"QzContents", "QzUserReport", "QzDBModel", "QFTC"}) {
        TQzContents old;
        Load(old, OldFormatStream(QString::fromLatin1(signature), 0x40005, oldBody, Qz_INTERNAL_GUID));
        EXPECT_EQ(old.Count(), 2) << signature;
        EXPECT_EQ(old.GetLast()->GetText(), u"Модуль");
        // Records of version 0x40005 have no image index, so the node keeps its default of -1.
        EXPECT_EQ(static_cast<TQzModuleNode*>(old.GetLast())->GetImageIndex(), -1);
    }
    // The signature alone decides this; the body is the one that loaded four times above.
    EXPECT_EQ(LoadError(OldFormatStream(QStringLiteral("QzTree"), 1, oldBody, Qz_INTERNAL_GUID)),
              u"Недопустимая сигнатура потока дерева: \"QzTree\"");
}

TEST_F(ContentsStream, OlderVersionsLoadWithTheirDefaults) {
    // Each flag tells whether a stream of that version carries the field. Where it is false, the
    // loaded catalog must show the default and not the value given to the helper.
    struct Case {
        quint32 version;
        bool rootVisibleRead, rootFlagRead, nodeFlagRead, upTimeRead, imageIndexRead, paramsRead;
    };
    // The rows lie on both sides of the versions at which fields were added: the root's
    // visibility, for instance, is read at 0x40014 but not at 0x40012. The root flag is false in
    // every row, as even 0x40014 does not carry it.
    const Case cases[] = {
        {0x40014, true, false, true, true, true, true},
        {0x40012, false, false, false, true, true, true},
        {0x4000E, false, false, false, false, true, true},
        {0x4000B, false, false, false, false, false, true},
        {0x40001, false, false, false, false, false, false},
        {0x3FFFF, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::number(c.version, 16).toStdString());
        LegacyRoot root;
        root.id = NewGUID();
        root.caption = QStringLiteral("Старый");
        root.fileNames = QStringLiteral("a.frf\r\nb.dll\r\n");
        // Values belong to the names by position. 0x00070000 has directory 7 in its upper half;
        // 0x00010004 has flags 4 in its lower half.
        root.fileValues = {0x00070000, 0x00010004};
        root.largeIcon = "icon";
        root.paramName = QStringLiteral("pQzDB");
        root.visible = false;
        root.flag = true;
        LegacyNode node;
        node.className = QStringLiteral("TQzModuleNode");
        node.caption = QStringLiteral("Модуль");
        node.id = NewGUID();
        node.moduleName = QStringLiteral("x.frp");
        node.upTime = 44000.5;
        node.flag = 3;
        node.imageIndex = 4;
        node.runMode = drmNormal;

        // A catalog that held other values before keeps none of them.
        TQzContents contents;
        // These stale values differ from the defaults. A reader that merely skipped the fields
        // missing from an old stream would leave them in place and fail the checks below.
        contents.GetRootNode()->SetVisible(false);
        contents.GetRootNode()->SetFlag(1);
        contents.GetRootNode()->UserParams()->CreateParamEx(TFieldType::ftInteger, QStringLiteral("stale"),
                                                            QString(), QString(), 0, TParamType::ptInput);
        contents.GetRootNode()->GetImages()->Add(Picture(0));
        Load(contents, LegacyStream(c.version, LegacyProperties(c.version, root),
                                    LegacyBody(c.version, {node}), true, Qz_INTERNAL_GUID));
        TQzContentsRootNode* r = contents.GetRootNode();
        EXPECT_EQ(contents.GetCaption(), u"Старый");
        EXPECT_EQ(contents.GetID(), root.id);
        EXPECT_EQ(contents.GetFileList().GetFileDir(0), 7);
        EXPECT_EQ(contents.GetFileList().GetFileFlags(1), 4);
        EXPECT_EQ(contents.GetIcon(0), "icon");
        // The record says hidden and the default is visible. A version that carries the field
        // gives false, one that does not gives true, hence the negation.
        EXPECT_EQ(r->Visible(), !c.rootVisibleRead);
        EXPECT_EQ(r->GetFlag(), c.rootFlagRead ? 1 : 0);
        EXPECT_EQ(r->Params()->Count(), c.paramsRead ? 1 : 0);
        EXPECT_EQ(r->UserParams()->Count(), 0);
        EXPECT_EQ(r->GetImages()->Count(), 0);
        auto* module = dynamic_cast<TQzModuleNode*>(contents.GetFirst());
        ASSERT_TRUE(module);
        EXPECT_EQ(module->ID(), node.id);
        EXPECT_EQ(module->GetDocTypeIndex(), 1);
        EXPECT_EQ(module->GetRunMode(), drmNormal);
        // The checks of node fields follow one pattern: the value given above if the version has
        // the field, else the default of a new node, which is 0, 0 and -1.
        EXPECT_EQ(module->GetUpTime(), c.upTimeRead ? 44000.5 : 0.0);
        EXPECT_EQ(module->GetFlag(), c.nodeFlagRead ? 3 : 0);
        EXPECT_EQ(module->GetImageIndex(), c.imageIndexRead ? 4 : -1);
    }
}

// The first part, 0xC8 or 200, sets the highest bit of the 32-bit value. Were it handled as a
// signed number on its way through the stream, the version could come back altered.
TEST_F(ContentsStream, ApplicationVersionsWithATopBitRoundTrip) {
    TQzContents contents;
    contents.SetAppVersion(0xC8010203);
    TQzContents loaded;
    Load(loaded, Saved(contents));
    EXPECT_EQ(AppVersionToStr(loaded.GetAppVersion()), u"200.1.2.3");
}

TEST_F(ContentsStream, BlobsOverTheirLengthFieldAreRefused) {
    TQzContents contents;
    auto* link = static_cast<TTestLinkNode*>(contents.GetRootNode()->AddDocumentNode(
        nullptr, &TTestLinkNode::StaticClass(), QStringLiteral("Связь"), QString()));
    // One byte over the limit, 65536 in all, which a 16-bit length would wrap round to 0.
    link->blob = QByteArray(MaxNodeBlobSize + 1, 'x');
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    try {
        contents.SaveToStream(buffer);
        FAIL() << "a blob over 65535 bytes was written";
    } catch (const EWriteError& e) {
        EXPECT_EQ(
            e.Message(),
            u"Данные \"blob\" узла \"Связь\" занимают 65536 байт, а в содержании помещается не более 65535");
    }
    // The whole catalog is thus checked before the first byte goes to the device, and a file being
    // saved is not left with a header and no body.
    EXPECT_TRUE(buffer.data().isEmpty()); // nothing half-written
}

// Nodes read take the identity of their records. A body that breaks off inside a record, before
// that node's identity, leaves the nodes read with identities of their own, and nodes made after
// the failed reading draw new ones again.
TEST_F(ContentsStream, NodesTakeTheIdentityOfTheirRecords) {
    const quint32 version = ContentsVersion::Current;
    LegacyNode first, second;
    first.caption = QStringLiteral("Первый");
    // A fixed identity, so that the one loaded can be told from any that a new node draws by
    // chance.
    first.id = TGUID::Parse("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
    second.caption = QStringLiteral("Второй");
    second.id = NewGUID();
    TQzContents read;
    Load(read, LegacyStream(version, LegacyProperties(version, LegacyRoot()), LegacyBody(version, {first}),
                            true, Qz_INTERNAL_GUID));
    ASSERT_NE(read.GetFirst(), nullptr);
    EXPECT_EQ(read.GetFirst()->ID(), first.id);

    // The second record without its identity and what follows it (16 + 1 + 8 + 1 bytes).
    const QByteArray cut = LegacyNodeRecord(version, second).chopped(26);
    // The body is put together by hand because the helper would write whole records only. Each
    // node is its level, its class name, the size of its record and the record.
    const QByteArray body = Written([&](TWriter& w) {
        w.WriteInteger(1);
        w.WriteInteger(2);
        for (const auto& [node, record] :
             {std::pair{first, LegacyNodeRecord(version, first)}, std::pair{second, cut}}) {
            w.WriteInteger(node.level);
            w.WriteString(node.className);
            // The size is that of the shortened record, so the framing around it is correct and
            // reading fails inside the record, not at its border.
            w.WriteInteger(record.size());
            w.Write(record);
        }
    });
    TQzContents broken;
    EXPECT_THROW(Load(broken, LegacyStream(version, LegacyProperties(version, LegacyRoot()), body, true,
                                           Qz_INTERNAL_GUID)),
                 EReadError);
    // A node joins the catalog before its record has been read to the end, so the broken one is
    // present too, with the caption that came before the cut.
    ASSERT_EQ(broken.Count(), 2);
    EXPECT_EQ(broken.GetFirst()->ID(), first.id);
    EXPECT_EQ(broken.GetLast()->GetText(), second.caption);
    EXPECT_NE(broken.GetLast()->ID(), GUID_NULL);
    EXPECT_NE(TQzFolderNode().ID(), GUID_NULL);
}

TEST_F(ContentsStream, NodeClassesAreFoundByName) {
    TQzContents contents;
    contents.GetRootNode()->AddDocumentNode(nullptr, &TTestLinkNode::StaticClass(), QStringLiteral("Связь"),
                                            QString());
    const QByteArray saved = Saved(contents);
    UnregisterNodeClass(TTestLinkNode::StaticClass());
    EXPECT_EQ(LoadError(saved), u"Класс узла TTestLinkNode не зарегистрирован");
    // Loading succeeds again with the same bytes, so the failure above was due to the registration
    // alone. TearDown also expects the class to be registered.
    RegisterNodeClass(TTestLinkNode::StaticClass());
    EXPECT_TRUE(LoadError(saved).isEmpty());

    // A registered class that is no catalog node is refused.
    TQzTextTree tree;
    // Typed nodes carry their class name in the stream. It must be set before saving, as a
    // catalog's body always names the class of each node.
    tree.SetTypedNodes(true);
    tree.AddChild(nullptr, &TQzAppServerModuleNode::StaticClass());
    // What is left after the header has the form of a catalog body, so it can be placed in a
    // catalog container and reach the check of the node class.
    const QByteArray alienBody = Saved(tree).mid(10); // past the header: "QzTree", version 1
    EXPECT_EQ(LoadError(LegacyStream(ContentsVersion::Current,
                                     LegacyProperties(ContentsVersion::Current, LegacyRoot()), alienBody,
                                     true, Qz_INTERNAL_GUID)),
              u"Поток содержания повреждён: узел класса TQzAppServerModuleNode не является узлом содержания");
}

TEST_F(ContentsStream, DamagedStreamsAreErrors) {
    TQzContents contents;
    Fill(contents);
    // Without the pictures and the link with its blob of 65535 bytes the stream is short, which
    // matters for the loop below that loads one prefix after another.
    contents.GetRootNode()->GetImages()->Clear();
    TCustomQzContentNode* link = contents.GetLast();
    contents.Delete(link);
    const QByteArray saved = Saved(contents);
    const qint64 length = qFromLittleEndian<quint32>(saved.constData() + 11);

    // Every shorter stream fails, whatever its length.
    for (qsizetype n = 0; n < saved.size(); n += (n < 64 ? 1 : 37))
        EXPECT_FALSE(LoadError(saved.left(n)).isEmpty()) << n;

    // Returns a copy of the good stream in which only the four length bytes at offset 11 differ.
    const auto withLength = [&](quint32 value) {
        QByteArray bytes = saved;
        qToLittleEndian(value, bytes.data() + 11);
        return bytes;
    };
    // The size of the whole stream is always too much, since 15 of its bytes lie before the
    // properties.
    EXPECT_TRUE(LoadError(withLength(quint32(saved.size()))).contains(u"больше оставшихся данных"));
    // Zero divides by 8, yet an empty part is refused with the same message, as even empty data
    // would need a block of padding.
    EXPECT_EQ(LoadError(withLength(0)), u"Ciphertext length is not a multiple of 8.");
    // Still whole blocks, so the length check passes. The last block with the padding is cut off
    // and the body starts 8 bytes too early.
    EXPECT_FALSE(LoadError(withLength(quint32(length - 8))).isEmpty());

    // Bytes after a catalog join its body and make it unreadable.
    for (const QByteArray& tail :
         {QByteArray(1, 'x'), QByteArray(8, '\0'), DesEncipher(Qz_INTERNAL_GUID, "tail")})
        EXPECT_FALSE(LoadError(saved + tail).isEmpty()) << tail.toHex().toStdString();

    // A pad count outside 1..8 in a part enciphered with the right key.
    const QByteArray plainProperties = DesDecipher(Qz_INTERNAL_GUID, saved.mid(15, length));
    // Zeros fill up to the last byte of a block, and that byte is the pad count. For 45 bytes of
    // properties, 45 % 8 is 5, so 2 zeros and the 9 make 48.
    QByteArray badPad = plainProperties + QByteArray(7 - plainProperties.size() % 8, '\0') + char(9);
    QByteArray padded = saved.left(11);
    padded += QByteArray(4, '\0');
    qToLittleEndian(quint32(badPad.size()), padded.data() + 11);
    // The bare block cipher is used because DesEncipher would add a correct padding of its own.
    TDESCipher cipher(Qz_INTERNAL_GUID.ToBytes());
    for (qsizetype at = 0; at < badPad.size(); at += 8)
        cipher.EncryptBlock(badPad.data() + at);
    EXPECT_EQ(LoadError(padded + badPad + saved.mid(15 + length)),
              u"Ciphertext padding count 9 is out of range.");

    // An inner signature other than "QDS"; properties with bytes left over.
    LegacyRoot root;
    root.innerSignature = QStringLiteral("QDX");
    const QByteArray body = LegacyBody(ContentsVersion::Current, {});
    EXPECT_EQ(
        LoadError(LegacyStream(ContentsVersion::Current, LegacyProperties(ContentsVersion::Current, root),
                               body, true, Qz_INTERNAL_GUID)),
        u"Invalid Signature!");
    // The extra byte is added before enciphering, so it deciphers well and is noticed only once
    // all properties have been read.
    EXPECT_EQ(LoadError(LegacyStream(ContentsVersion::Current,
                                     LegacyProperties(ContentsVersion::Current, LegacyRoot()) + "x", body,
                                     true, Qz_INTERNAL_GUID)),
              u"Поток содержания повреждён: после свойств остались лишние данные (1 байт)");
    // The body is left unpacked here, so the two extra bytes directly follow the nodes in what the
    // reader sees.
    EXPECT_EQ(LoadError(LegacyStream(ContentsVersion::Current,
                                     LegacyProperties(ContentsVersion::Current, LegacyRoot()), body + "yz",
                                     false, Qz_INTERNAL_GUID)),
              u"Поток содержания повреждён: после узлов остались лишние данные (2 байт)");
    // A file list with more names than values.
    LegacyRoot missing;
    missing.fileNames = QStringLiteral("a\r\nb\r\n");
    missing.fileValues = {1};
    EXPECT_FALSE(
        LoadError(LegacyStream(ContentsVersion::Current, LegacyProperties(ContentsVersion::Current, missing),
                               body, true, Qz_INTERNAL_GUID))
            .isEmpty());
}

TEST_F(ContentsStream, FileNamesWithLineBreaksAreNotWritten) {
    TQzContents contents;
    TQzFileList files;
    // Calls the base class on purpose, as the list's own Add refuses such a name. File names are
    // stored as lines of one text, so "a\r\nb" would be read back as two names and leave them out
    // of step with their values.
    files.TStrings::Add(QStringLiteral("a\r\nb"));
    contents.SetFileList(files);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_THROW(contents.SaveToStream(buffer), EWriteError);
    // The list's own Add is the earlier guard, and a single line feed is enough for it to refuse.
    EXPECT_THROW(files.Add(QStringLiteral("c\nd"), fdBin), EListError);
}

} // namespace
