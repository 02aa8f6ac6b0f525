// The catalog tree and its node classes: defaults, adding nodes, lookups, document kinds, help
// references, visibility, copies, and the console reached through the base library's globals.

#include "support/FakeConsole.h"
#include "support/LinkNode.h"

#include <catalog/ContentsPropsWriters.h>
#include <catalog/QzContents.h>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(ContentsTree, NewCatalogDefaults) {
    TQzContents contents;
    EXPECT_EQ(AppVersionToStr(contents.GetAppVersion()), u"1.0.0.0");
    // Each byte is printed in decimal, the highest first: 0A, 0B, 0C, 0D becomes 10.11.12.13.
    EXPECT_EQ(AppVersionToStr(0x0A0B0C0D), u"10.11.12.13");
    EXPECT_EQ(contents.Signature(), u"QFTC");
    EXPECT_EQ(contents.Version(), 0x40015u);
    EXPECT_TRUE(contents.TypedNodes());
    EXPECT_EQ(&contents.DefaultNodeClass(), &TQzModuleNode::StaticClass());
    EXPECT_EQ(&contents.GetDefaultDocumentClass(), &TCustomQzDocumentNode::StaticClass());
    EXPECT_EQ(contents.GetContentsType(), ctDefault);
    // Null means that the catalog has no key of its own; the key used for the stream is then
    // chosen elsewhere.
    EXPECT_EQ(contents.GetCryptGUID(), GUID_NULL);
    EXPECT_FALSE(contents.GetFormFolderSwitch());
    TQzContentsRootNode* root = contents.GetRootNode();
    EXPECT_EQ(root->ClassName(), u"TQzContentsRootNode");
    EXPECT_NE(root->ID(), GUID_NULL);
    EXPECT_TRUE(root->Visible());
    EXPECT_EQ(root->GetFlag(), 0);
    EXPECT_TRUE(contents.GetIcon(0).isEmpty());
    // An index with no icon behind it reads as empty and is ignored on writing; neither raises an
    // error.
    EXPECT_TRUE(contents.GetIcon(7).isEmpty());
    contents.SetIcon(7, "x"); // nothing
    EXPECT_TRUE(contents.GetIcon(7).isEmpty());

    const TGUID key = NewGUID();
    EXPECT_EQ(TQzContents(key).GetCryptGUID(), key);
    // Two catalogs get different root GUIDs, nodes new GUIDs of their own.
    EXPECT_NE(TQzContents().GetID(), contents.GetID());
}

TEST(ContentsTree, AddingThroughTheRoot) {
    TQzContents contents;
    TQzContentsRootNode* root = contents.GetRootNode();
    TCustomQzContentNode* folder =
        root->AddFolder(nullptr, QStringLiteral("Справочники"), QStringLiteral("подсказка"));
    EXPECT_TRUE(TCustomQzContents::IsFolderNode(folder));
    EXPECT_EQ(folder->Hint(), u"подсказка");
    // A node at the top level reports no parent, although it was added through the root. Code that
    // walks upwards ends at null and does not meet the root node.
    EXPECT_EQ(folder->GetParent(), nullptr);

    TQzParams params;
    params
        .CreateParamEx(TFieldType::ftString, QStringLiteral("pQzDB"), QString(), QString(), 0,
                       TParamType::ptInput)
        ->SetValue(Variant(QStringLiteral("main")));
    TCustomQzDocumentNode* module =
        root->AddModule(folder, QStringLiteral("Отчёт"), QString(), drmModal, &params);
    EXPECT_TRUE(TCustomQzContents::IsModuleNode(module));
    EXPECT_EQ(module->GetParent(), folder);
    EXPECT_EQ(module->GetRunMode(), drmModal);
    EXPECT_EQ(module->Params()->ParamByName(QStringLiteral("pQzDB"))->Value().ToString(), u"main");
    // The module copies the parameters into a list of its own, so the caller may change or drop
    // the one it passed.
    EXPECT_NE(module->Params(), &params);

    // The null class falls back to the catalog's default document class, as the root has none set
    // yet.
    TCustomQzDocumentNode* document =
        root->AddDocumentNode(nullptr, nullptr, QStringLiteral("Документ"), QString());
    EXPECT_EQ(document->ClassName(), u"TCustomQzDocumentNode");

    try {
        // Only the parent is wrong here. The error names the class of the node that was asked to
        // take a child.
        root->AddDocumentNode(module, nullptr, QStringLiteral("x"), QString());
        FAIL() << "a document took a child";
    } catch (const EQzTreeError& e) {
        EXPECT_EQ(e.Message(), u"Class TQzModuleNode can't contain children!");
    }
    // The folder class is a catalog node but no document, so it cannot be passed where a document
    // class is expected.
    EXPECT_THROW(root->AddDocumentNode(folder, &TQzFolderNode::StaticClass(), QString(), QString()),
                 EQzTreeError);

    // The root's own classes win over the catalog's defaults.
    root->SetDocumentClass(&TQzFavNode::StaticClass());
    root->SetModuleClass(&TTestLinkNode::StaticClass());
    EXPECT_EQ(root->AddDocumentNode(nullptr, nullptr, QString(), QString())->ClassName(), u"TQzFavNode");
    EXPECT_EQ(root->AddModule(nullptr, QString(), QString(), drmNormal)->ClassName(), u"TTestLinkNode");
    // A default folder class need not be a folder; a catalog node class is accepted. TQzTextNode
    // below is none and is refused at once, not when a folder is next added.
    contents.SetDefaultFolderClass(TCustomQzDocumentNode::StaticClass());
    EXPECT_EQ(root->AddFolder(nullptr, QString(), QString())->ClassName(), u"TCustomQzDocumentNode");
    EXPECT_THROW(contents.SetDefaultFolderClass(TQzTextNode::StaticClass()), EQzTreeError);
}

TEST(ContentsTree, NodesByIDAndFullText) {
    TQzContents contents;
    contents.SetCaption(QStringLiteral("Склад"));
    TQzContentsRootNode* root = contents.GetRootNode();
    TCustomQzContentNode* folder = root->AddFolder(nullptr, QStringLiteral("Документы"), QString());
    TCustomQzContentNode* sub = root->AddFolder(folder, QStringLiteral("Приход"), QString());
    TCustomQzDocumentNode* doc = root->AddModule(sub, QStringLiteral("Накладная"), QString(), drmMDIChild);

    EXPECT_EQ(root->GetNodeByID(doc->ID()), doc);
    EXPECT_EQ(root->GetNodeByID(folder->ID()), folder);
    // The search covers the nodes below the root. The root's own identity, which is also the
    // catalog's, finds nothing.
    EXPECT_EQ(root->GetNodeByID(contents.GetID()), nullptr);
    EXPECT_EQ(root->GetNodeByID(NewGUID()), nullptr);
    // The search starts from the catalog of the node, not from its children: a child finds its own
    // parent.
    EXPECT_EQ(doc->FindNode(sub->ID()), sub);
    EXPECT_EQ(doc->FindNode(NewGUID()), nullptr); // no console

    // The path starts with the catalog's caption and goes down to the node, joined by hyphens.
    EXPECT_EQ(root->GetFullNodeText(doc, false), u"Склад-Документы-Приход-Накладная");
    EXPECT_EQ(root->GetFullNodeText(folder, true), u"Склад-Документы");
    EXPECT_EQ(doc->GetContentsRootNode(), root);
    EXPECT_EQ(root->GetContentsRootNode(), root);
    EXPECT_EQ(doc->GetContents(), &contents);
    EXPECT_EQ(contents.GetFirst(), folder);
    EXPECT_EQ(contents.GetNext(sub), doc);
    EXPECT_EQ(contents.GetLast(), doc);
    // A node that belongs to no catalog has no root, so callers must be ready for null.
    EXPECT_EQ(TQzModuleNode().GetContentsRootNode(), nullptr);
}

// Shows how a module's type index follows from its name alone: a web prefix is looked at first,
// then the extension, both without regard to case, and 0 is given when nothing fits.
TEST(ContentsTree, ModuleDocumentTypes) {
    struct Case {
        const char16_t* name;
        int type;
    };
    const Case cases[] = {
        {u"HTTP://server/page", 4}, {u"ftp://host/file.frf", 4},
        {u"Отчёт.FRP", 1},          {u"report.frf", 1},
        {u"data.cub", 2},           {u"plan.chart", 3},
        {u"page.htm", 4},           {u"page.shtml", 0},
        {u"page.html", 0},          {u"book.xls", 4},
        {u"letter.doc", 4},         {u"movie.swf", 4},
        {u"noextension", 0},        {u"", 0},
        {u"c:\\dir.cub\\file", 0},  {u"a.fr", 1},
        {u"PLAN.CHART", 3},         {u"movie.\u017Fwf", 0}, // a long s lowers to itself, not to "s"
    };
    for (const Case& c : cases) {
        TQzModuleNode node;
        node.SetModuleName(QString::fromUtf16(c.name));
        EXPECT_EQ(node.GetDocTypeIndex(), c.type) << QString::fromUtf16(c.name).toStdString();
        // Lower case is used for the comparison only; the name itself is kept as given.
        EXPECT_EQ(node.GetModuleName(), QString::fromUtf16(c.name));
    }
    // A plain document has no type derived from a name and answers -1, which differs from the 0 of
    // a module whose name is not recognised.
    EXPECT_EQ(TCustomQzDocumentNode().GetDocTypeIndex(), -1);
}

TEST(ContentsTree, HelpReferences) {
    TQzContents contents;
    // The catalog's file stands in wherever a reference names none.
    contents.SetHelpFile(QStringLiteral("app.chm"));
    TCustomQzDocumentNode* doc =
        contents.GetRootNode()->AddModule(nullptr, QString(), QString(), drmMDIChild);
    struct Case {
        const char* reference;
        const char* file;
        int context;
        const char* topic;
    };
    // The text is split at the first colon only, so "a:b:c" gives the file "a" and the topic
    // "b:c". The part after it is a context if it is a number, else a topic, and the other of the
    // two stays 0 or empty. Without a colon, "1250" is a context in the catalog's file. Blanks
    // around the file name are dropped.
    const Case cases[] = {
        {"guide.chm:orders", "guide.chm", 0, "orders"},
        {"1250", "app.chm", 1250, ""},
        {" guide.chm :42", "guide.chm", 42, ""},
        {":intro", "app.chm", 0, "intro"},
        {"a:b:c", "a", 0, "b:c"},
        {"", "app.chm", 0, ""},
    };
    for (const Case& c : cases) {
        // The same node is used throughout, so each reference must also clear what the one before
        // it gave.
        doc->SetHelpReference(QString::fromUtf8(c.reference));
        EXPECT_EQ(doc->GetHelpFile(), QString::fromUtf8(c.file)) << c.reference;
        EXPECT_EQ(doc->GetHelpContext(), c.context) << c.reference;
        EXPECT_EQ(doc->GetTopicID(), QString::fromUtf8(c.topic)) << c.reference;
    }
}

TEST(ContentsTree, OptionsRunModeAndPictures) {
    TQzContents contents;
    TCustomQzDocumentNode* doc =
        contents.GetRootNode()->AddModule(nullptr, QString(), QString(), drmMDIChild);
    EXPECT_FALSE(doc->GetAllowMultiInstance());
    // Another option is set first to show that switching multi-instance on and off changes its own
    // bit and leaves the rest.
    doc->SetOptions(cdoAutoRun);
    doc->SetAllowMultiInstance(true);
    EXPECT_EQ(doc->GetOptions(), cdoAutoRun | cdoMultiInstance);
    doc->SetAllowMultiInstance(false);
    EXPECT_EQ(doc->GetOptions(), cdoAutoRun);
    // A byte that matches no run mode is read as drmMDIChild, but the byte itself is kept, so a
    // catalog from elsewhere is not altered by loading and saving it.
    doc->SetRunModeByte(9);
    EXPECT_EQ(doc->GetRunMode(), drmMDIChild);
    EXPECT_EQ(doc->GetRunModeByte(), 9);

    // Pictures: the document type's below 0, else the catalog's after the document types.
    doc->SetModuleName(QStringLiteral("x.chart"));
    EXPECT_EQ(doc->GetImageIndex(), -1);
    // With no picture of its own the document shows that of its type, and ".chart" is type 3.
    EXPECT_EQ(doc->GetImageListIndex(), 3);
    doc->SetImageIndex(2);
    // The picture list holds those of the document types first and the catalog's after them, so
    // the catalog's picture 2 lies at the number of types plus 2.
    EXPECT_EQ(doc->GetImageListIndex(), ConsoleDocTypes().Count() + 2);

    const int before = ConsoleDocTypes().Count();
    // The list of types is shared by the whole process, so the added one must be deleted again at
    // the end of the test.
    const int index = ConsoleDocTypes().Add(QStringLiteral("TTestFavType"), QImage());
    TQzFavNode fav;
    // A favourite shows the picture of its document type even when an image index is set, as the
    // check of the list index below shows.
    fav.SetImageIndex(5);
    EXPECT_EQ(fav.GetDocTypeIndex(), 0);
    // Types are looked up without regard to case; until a name is set the index is 0.
    fav.SetDocTypeName(QStringLiteral("ttestfavtype"));
    EXPECT_EQ(fav.GetDocTypeIndex(), index);
    EXPECT_EQ(fav.GetImageListIndex(), index);
    ConsoleDocTypes().Delete(index);
    EXPECT_EQ(ConsoleDocTypes().Count(), before);
}

TEST(ContentsTree, VisibleItems) {
    TQzContents contents;
    TQzContentsRootNode* root = contents.GetRootNode();
    TCustomQzContentNode* folder = root->AddFolder(nullptr, QString(), QString());
    TCustomQzContentNode* a = root->AddFolder(folder, QStringLiteral("a"), QString());
    TCustomQzContentNode* b = root->AddFolder(folder, QStringLiteral("b"), QString());
    TCustomQzContentNode* c = root->AddFolder(folder, QStringLiteral("c"), QString());
    TCustomQzNode* plain = contents.AddChild(folder, &TQzTextNode::StaticClass()); // no interface: visible
    // With b hidden, the visible items are a, c and the plain node, numbered 0 to 2 without a gap.
    // A visible index is therefore not a child index.
    b->SetVisible(false);

    EXPECT_EQ(folder->GetVisibleCount(), 3);
    EXPECT_EQ(folder->GetVisibleItem(0), a);
    EXPECT_EQ(folder->GetVisibleItem(1), c);
    EXPECT_EQ(folder->GetVisibleItem(2), plain);
    // The first index past the end and the one before the start; both must raise the error and not
    // return null.
    for (int bad : {3, -1}) {
        try {
            folder->GetVisibleItem(bad);
            FAIL() << bad;
        } catch (const EQzTreeError& e) {
            EXPECT_EQ(e.Message(), u"Item index out of bounds!");
        }
    }
    folder->SetVisibleItem(0, b); // does nothing
    EXPECT_EQ(folder->GetVisibleItem(0), a);
}

TEST(ContentsTree, InterfacesAreTheNodeItself) {
    TQzContents contents;
    TCustomQzContentNode* folder =
        contents.GetRootNode()->AddFolder(nullptr, QStringLiteral("Папка"), QStringLiteral("h"));
    // Asks the node for the interface by its identifier and wraps the answer in a typed reference.
    // The caption, hint and identity read through it are the node's own.
    auto document = Supports<IContentsDocument>(folder->QueryInterface(IContentsDocument::IID));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->GetObjectInstance(), folder);
    EXPECT_EQ(document->GetCaption(), u"Папка");
    EXPECT_EQ(document->GetHint(), u"h");
    EXPECT_EQ(document->GetID(), GUIDToString(folder->ID()));
    EXPECT_TRUE(document->GetCanContainChild());
    EXPECT_FALSE(document->GetRunEnabled());
    EXPECT_FALSE(document->GetReadOnly());
    EXPECT_TRUE(Supports<IContentsVisibility>(folder->QueryInterface(IContentsVisibility::IID)));
    // A folder counts as a simple document but not as a common one, so callers must check the
    // answer before using it.
    EXPECT_TRUE(folder->QueryInterface(ISimpleDocument::IID));
    EXPECT_FALSE(folder->QueryInterface(ICommonDocument::IID));
    document.reset(); // the reference never frees the node
    EXPECT_EQ(folder->GetText(), u"Папка");
}

TEST(ContentsTree, FileRootProtection) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("app.cli"));
    TQzContents programs;
    auto* fileRoot =
        static_cast<TQzContentsFileNode*>(programs.AddChild(nullptr, &TQzContentsFileNode::StaticClass()));
    // With a null parent the folder goes below the file node itself. Under the catalog's ordinary
    // root the same call gives a node whose parent is null.
    TCustomQzContentNode* inside = fileRoot->AddFolder(nullptr, QStringLiteral("Внутри"), QString());
    EXPECT_EQ(inside->GetParent(), fileRoot);
    EXPECT_EQ(inside->GetContentsRootNode(), fileRoot);

    // The path names a file that does not exist yet. A path without a file and without a key makes
    // the file node protected, and nodes inside take the answer from it.
    fileRoot->SetPath(path);
    EXPECT_TRUE(fileRoot->IsProtected());
    EXPECT_TRUE(inside->IsProtected());
    // A key alone lifts the protection while the file is still missing.
    fileRoot->SetCryptGUID(NewGUID());
    EXPECT_FALSE(inside->IsProtected());
    fileRoot->SetCryptGUID(GUID_NULL);
    QFile file(path);
    // Creating the file, even empty, is the other way to lift it. The answer changes without any
    // call on the node, so it is worked out on each request and not stored.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(inside->IsProtected());
    EXPECT_FALSE(programs.GetRootNode()->IsProtected());
}

TEST(ContentsTree, ConsoleFindsAndRuns) {
    TQzContents contents;
    TCustomQzDocumentNode* doc =
        contents.GetRootNode()->AddModule(nullptr, QString(), QString(), drmMDIChild);
    TCustomQzContentNode* folder = contents.GetRootNode()->AddFolder(nullptr, QString(), QString());
    EXPECT_EQ(doc->RunNode(), nullptr); // no console

    // Installs the fake console as the one reached through the globals; the lines above ran
    // without any.
    ConsoleScope scope;
    TQzContents other;
    TCustomQzContentNode* elsewhere = other.GetRootNode()->AddFolder(nullptr, QString(), QString());
    // The fake knows only this node, which lies in another catalog. A search from doc can reach it
    // through the console and in no other way.
    scope.console->nodes.insert(elsewhere->ID(), elsewhere);
    EXPECT_EQ(doc->FindNode(elsewhere->ID()), elsewhere);
    // The fake does not know this folder, so a node of the same catalog is found without its help.
    EXPECT_EQ(doc->FindNode(folder->ID()), folder);
    EXPECT_EQ(doc->FindNode(NewGUID()), nullptr);

    doc->Run();
    // Running a folder does nothing, which is why only one run is recorded below.
    folder->Run();
    ASSERT_EQ(scope.console->runs.size(), 1u);
    EXPECT_EQ(scope.console->runs[0], doc);
}

TEST(ContentsTree, DependedNodes) {
    TQzContents contents;
    TQzContentsRootNode* root = contents.GetRootNode();
    TCustomQzContentNode* target = root->AddFolder(nullptr, QString(), QString());
    // This link is also a child of its target. What makes it dependent is the target field set
    // below, not its place in the tree.
    auto* first = static_cast<TTestLinkNode*>(
        root->AddDocumentNode(target, &TTestLinkNode::StaticClass(), QString(), QString()));
    root->AddModule(nullptr, QString(), QString(), drmMDIChild);
    auto* second = static_cast<TTestLinkNode*>(
        root->AddDocumentNode(nullptr, &TTestLinkNode::StaticClass(), QString(), QString()));
    first->target = target->ID();
    second->target = target->ID();

    // The list starts with an unrelated entry to show that the call replaces the contents and does
    // not add to them.
    std::vector<TCustomQzContentNode*> list{root};
    target->GetDependedNodesList(list);
    // The dependent nodes come in the order of the tree. The module between them refers to nothing
    // and is left out.
    EXPECT_EQ(list, (std::vector<TCustomQzContentNode*>{first, second}));
    // Nothing refers to this link, and the two entries from the call before must go.
    first->GetDependedNodesList(list);
    EXPECT_TRUE(list.empty());
}

TEST(ContentsTree, CopiesOfNodesAndCatalogs) {
    TQzContents source;
    source.SetCaption(QStringLiteral("Источник"));
    // A key is set only to show that the copy does not take it over.
    source.SetCryptGUID(NewGUID());
    source.SetAppVersion(0x02000001);
    source.SetIniFiles({QStringLiteral("[a]")});
    source.SetReserved(7);
    source.SetIcon(0, "large");
    TQzContentsRootNode* root = source.GetRootNode();
    root->Params()->CreateParamEx(TFieldType::ftString, QStringLiteral("pQzDB"), QString(), QString(), 0,
                                  TParamType::ptInput);
    root->UserParams()->CreateParamEx(TFieldType::ftInteger, QStringLiteral("u"), QString(), QString(), 0,
                                      TParamType::ptInput);
    root->GetImages()->Add(QImage(16, 16, QImage::Format_ARGB32));
    root->FileList()->Add(QStringLiteral("a.frf"), fdReports);
    root->SetVisible(false);
    TCustomQzDocumentNode* doc =
        root->AddModule(nullptr, QStringLiteral("Модуль"), QStringLiteral("h"), drmStayOnTop);
    doc->SetModuleName(QStringLiteral("x.cub"));
    doc->SetHelpReference(QStringLiteral("f:1"));
    doc->SetImageIndex(3);
    doc->SetUpTime(45000.5);
    doc->SetFlag(2);

    TQzContents copy;
    copy.Assign(source);
    EXPECT_EQ(copy.GetCaption(), u"Источник");
    // The copy keeps the identity of the catalog and of its nodes, so references by identity fit
    // both. Two such catalogs cannot be told apart by their IDs.
    EXPECT_EQ(copy.GetID(), source.GetID());
    // The key is the one thing set above that stays behind; the copy would be saved without the
    // source's key unless it is given one.
    EXPECT_EQ(copy.GetCryptGUID(), GUID_NULL);
    EXPECT_EQ(copy.GetAppVersion(), 0x02000001u);
    EXPECT_EQ(copy.GetIniFiles(), source.GetIniFiles());
    EXPECT_EQ(copy.GetReserved(), 7);
    EXPECT_EQ(copy.GetIcon(0), "large");
    EXPECT_EQ(copy.GetRootNode()->Params()->Count(), 1);
    EXPECT_EQ(copy.GetRootNode()->UserParams()->Count(), 1);
    EXPECT_EQ(copy.GetRootNode()->GetImages()->Count(), 1);
    EXPECT_EQ(copy.GetFileList().GetFileDir(0), fdReports);
    EXPECT_FALSE(copy.GetRootNode()->Visible());
    auto* copied = dynamic_cast<TQzModuleNode*>(copy.GetFirst());
    ASSERT_TRUE(copied);
    // The nodes are new objects with the same identity, so the copy does not depend on the
    // source's nodes.
    EXPECT_NE(copied, doc);
    EXPECT_EQ(copied->ID(), doc->ID());
    EXPECT_EQ(copied->GetText(), u"Модуль");
    EXPECT_EQ(copied->Hint(), u"h");
    // The type is not set anywhere; it follows from the copied module name "x.cub".
    EXPECT_EQ(copied->GetDocTypeIndex(), 2);
    EXPECT_EQ(copied->GetRunMode(), drmStayOnTop);
    EXPECT_EQ(copied->GetHelpReference(), u"f:1");
    EXPECT_EQ(copied->GetImageIndex(), 3);
    EXPECT_EQ(copied->GetUpTime(), 45000.5);
    EXPECT_EQ(copied->GetFlag(), 2);

    TQzFavNode fav, favCopy;
    fav.SetNodeID(NewGUID());
    fav.SetContentsID(NewGUID());
    fav.SetDocTypeName(QStringLiteral("TQzModuleNode"));
    favCopy.Assign(fav);
    EXPECT_EQ(favCopy.GetNodeID(), fav.GetNodeID());
    EXPECT_EQ(favCopy.GetContentsID(), fav.GetContentsID());
    EXPECT_EQ(favCopy.GetDocTypeName(), fav.GetDocTypeName());
}

TEST(ContentsTree, CustomPropsWritersListedOnce) {
    // The methods are empty because the test deals with the list of writers only and never saves
    // or loads a catalog.
    struct Writer : TCustomContentsPropsWriter {
        void WriteProperties(const TCustomQzContents&, TWriter&) override {}
        void ReadProperties(TCustomQzContents&, TReader&, quint32) override {}
    };
    // The list is shared by the whole process and may hold writers already, so the checks count
    // from here and not from 0.
    const int before = CustomPropsWriterCount();
    auto writer = std::make_shared<Writer>();
    RegisterCustomPropsWriter(writer);
    // The second registration of the same writer is ignored, so its properties would not be
    // written twice. One removal below is then enough to restore the old count.
    RegisterCustomPropsWriter(writer);
    EXPECT_EQ(CustomPropsWriterCount(), before + 1);
    UnRegisterCustomPropsWriter(writer);
    EXPECT_EQ(CustomPropsWriterCount(), before);
}

} // namespace
