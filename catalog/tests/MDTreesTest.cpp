// Forms-and-queries document nodes: every kind through the enciphered catalog stream, the record
// layout byte for byte, older layouts by version, damaged records, and the nodes' own rules
// (names, document types, connections, dependencies, form files, service items, copies).

#include "support/FakeConsole.h"
#include "support/MDSampleNodes.h"
#include "support/StreamBytes.h"

#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzReportTree.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/QzParams.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Fixture for the tests that need the site key. The key is set through a free function, so it
// outlives a single test: SetUp puts in Qz_INTERNAL_GUID before the body runs and TearDown sets
// GUID_NULL again, so the next test does not inherit it. The caption table test below is a plain
// TEST because it neither saves nor loads a catalog.
class MDTrees : public ::testing::Test {
protected:
    void SetUp() override { SetContentsSiteKey(Qz_INTERNAL_GUID); }
    void TearDown() override { SetContentsSiteKey(GUID_NULL); }
};

// Matches a node of one catalog to its counterpart in another. After a load the two catalogs hold
// different objects, so the ID is the link between them and pointers from the sample cannot be
// used. The search starts at the root node, and the result is a bare pointer that stays tied to
// the life of contents.
TCustomQzContentNode* FindIn(const TCustomQzContents& contents, const TGUID& id) {
    return contents.GetRootNode()->GetNodeByID(id);
}

// A table node with the fields of `f` set through its own setters (empty collections).
std::unique_ptr<TMDTableNode> TableOf(const MDTableFields& f) {
    auto node = std::make_unique<TMDTableNode>();
    node->SetID(f.id);
    node->SetText(f.caption);
    node->SetCommandText(f.commandText);
    node->SetProviderName(f.providerName);
    node->SetUseAsSource(f.useAsSource != 0);
    node->SetProtectSQLKinds(f.protectKinds);
    node->SetDBConnection(f.dbConnection);
    node->SetDataModuleRef(f.dataModule);
    node->SetProviderText(f.providerText);
    node->SetLinksBar(TLinksNavStyle(f.linksBar));
    node->SetGroupFields(f.groupFields);
    node->SetGridColors(f.gridColors);
    // Entry i of the field set has to land on string property i, because the version tests read
    // the properties back by the same index, tsString8 being index 8.
    for (int i = 0; i < MDTableStringCount; ++i)
        node->SetStrProp(i, f.strings[i]);
    node->SetUseOptions(f.useOptions);
    node->SetUserRights(f.userRights);
    node->SetImportSource(f.importSource);
    node->SetImportBindMap(f.importBindMap);
    node->SetViewStyle(TMDTableNodeViewStyle(f.viewStyle));
    node->SetPagesStyle(TMDTableNodePagesStyle(f.pagesStyle));
    node->SetTableOptions(f.tableOptions);
    node->SetConditionsData(f.conditions);
    node->SetUpdConditionsData(f.updConditions);
    node->SetDelConditionsData(f.delConditions);
    // The navigator, its bind map and the copy field map are reached through pointers the node
    // hands out and are changed in place; there is no setter that takes a whole new one.
    node->Navigator()->SetNodeID(f.navigator);
    node->Navigator()->BindMap()->SetText(f.navigatorLines);
    node->Navigator()->SetText(f.navigatorText);
    node->SetCopySource(f.copySource);
    node->CopyFieldMap()->SetText(f.copyLines);
    return node;
}

// The four GUIDs are fresh and differ from one another, so a reader or writer that mixed up two of
// them would show in a comparison. The other fields keep the defaults of MDTableFields. The
// navigator must not be null here, since a null one changes which parts of the record follow it.
MDTableFields SampleTableFields() {
    MDTableFields f;
    f.id = NewGUID();
    f.importSource = NewGUID();
    f.navigator = NewGUID();
    f.copySource = NewGUID();
    return f;
}

} // namespace

// Saves the sample, loads it into a second catalog and compares the two node by node through their
// records, then saves the second one again. The per-node records point to the class at fault when
// something differs, while the second save also covers order and structure of the whole stream.
TEST_F(MDTrees, EveryKindThroughTheCatalogStream) {
    TQzContents contents;
    const MDSample s = FillMDSample(contents);
    const QByteArray saved = Saved(contents);
    TQzContents loaded;
    Load(loaded, saved);
    // The loop below walks the original catalog and looks for counterparts, so a surplus node in
    // the loaded one would go unseen there. Equal counts close that gap.
    ASSERT_EQ(loaded.Count(), contents.Count());
    for (TCustomQzContentNode* node = contents.GetFirst(); node; node = contents.GetNext(node)) {
        TCustomQzContentNode* back = FindIn(loaded, node->ID());
        ASSERT_NE(back, nullptr) << node->GetText().toStdString();
        // ClassType returns a reference to the class description, so comparing the addresses asks
        // for the very same class and not merely an equal name.
        EXPECT_EQ(&back->ClassType(), &node->ClassType());
        EXPECT_EQ(NodeRecordOf(*back), NodeRecordOf(*node)) << node->ClassName().toStdString();
    }
    EXPECT_EQ(Saved(loaded), saved); // written again byte for byte

    // Equal records do not prove that a value was saved: a field left out by WriteNode would be
    // absent from both sides and still compare equal. The values below are therefore checked one
    // by one on the loaded nodes.
    auto* table = static_cast<TMDTableNode*>(FindIn(loaded, s.table->ID()));
    EXPECT_EQ(table->GetStrProp(tsString8), QStringLiteral("строка 8"));
    EXPECT_EQ(table->Columns()->Count(), 2);
    // The expected pointer comes from the loaded catalog. A lookup that still led to the node of
    // the original catalog would have the right ID but fail here, so this shows that references
    // are resolved by ID in the catalog the node now belongs to.
    EXPECT_EQ(table->Columns()->Item(0)->GetLookupNode(), FindIn(loaded, s.lookup->ID()));
    EXPECT_EQ(table->LinkedItems()->Item(0)->GetLinkNode(), FindIn(loaded, s.view->ID()));
    EXPECT_EQ(table->LinkedProcs()->Item(0)->Mode(), imUnpost);
    EXPECT_EQ(table->Navigator()->Text(), QStringLiteral("К видам"));
    // 65535 is the largest blob length a record takes; one byte more is refused in
    // OversizedBlobIsRefused. The sample keeps this blob right at the limit, so the longest
    // permitted length makes the whole trip.
    EXPECT_EQ(table->DelConditionsData().size(), 65535);
    EXPECT_EQ(table->TableOptions(), tnoReadOnly | tnoShowHeader | tnoRefreshAfterSave);
    // A negative reference checks that the sign survives the stream.
    EXPECT_EQ(table->DataModuleRef(), -2);
    auto* insert = static_cast<TMDInsertNode*>(FindIn(loaded, s.insert->ID()));
    EXPECT_EQ(insert->TargetTable(), s.table->ID());
    EXPECT_EQ(insert->InsertOptions(), inoSilentMode);
    EXPECT_EQ(static_cast<TMDViewNode*>(FindIn(loaded, s.view->ID()))->ResultsData(),
              QByteArrayLiteral("results"));
}

// The record's module name holds the script file a node names; a node that names none holds its
// ID there, as catalogs always have, and reads it back as its script's name.
TEST_F(MDTrees, TheScriptFileANodeNamesGoesThroughTheCatalogStream) {
    TQzContents contents;
    auto* named = static_cast<TMDTableNode*>(contents.GetRootNode()->AddDocumentNode(
        nullptr, &TMDTableNode::StaticClass(), QStringLiteral("Товары"), QString()));
    named->SetScriptFile(QStringLiteral("Shop\\Goods.pas"));
    auto* none = static_cast<TMDViewNode*>(contents.GetRootNode()->AddDocumentNode(
        nullptr, &TMDViewNode::StaticClass(), QStringLiteral("Запрос"), QString()));
    // Makes sure the name is empty before saving. Otherwise the GUID found after loading could
    // have been there from the start and would say nothing about the stream.
    ASSERT_TRUE(none->ScriptFile().isEmpty());
    TQzContents loaded;
    Load(loaded, Saved(contents));
    auto* namedBack = static_cast<TMDTableNode*>(FindIn(loaded, named->ID()));
    auto* noneBack = static_cast<TMDViewNode*>(FindIn(loaded, none->ID()));
    ASSERT_TRUE(namedBack && noneBack);
    EXPECT_EQ(namedBack->ScriptFile(), QStringLiteral("Shop\\Goods.pas"));
    EXPECT_EQ(noneBack->ScriptFile(), GUIDToString(none->ID()));
    // Either way the runner finds the node by its ID.
    EXPECT_EQ(namedBack->GetModuleName(), GUIDToString(named->ID()));
}

// Compares what WriteNode produces with records put together by the Legacy helpers. A round trip
// cannot notice a change made to the writer and the reader alike, but such a change would make
// existing catalogs unreadable; here it shows as a difference in bytes.
TEST_F(MDTrees, RecordLayoutOfTheCurrentVersion) {
    const MDTableFields f = SampleTableFields();
    // TableOf returns a temporary unique_ptr. It lives until the end of the full expression, so
    // the node is still there while NodeRecordOf writes it.
    EXPECT_EQ(NodeRecordOf(*TableOf(f)), LegacyTableRecord(ContentsVersion::Current, f));

    MDQueryFields q;
    q.id = NewGUID();
    q.target = NewGUID();
    const MDTableFields provider; // the provider part LegacyViewRecord writes
    TMDViewNode view;
    TMDInsertNode insert;
    // Both casts are needed: the elements of a braced list in a range-based for must have one
    // type, and TMDViewNode* and TMDInsertNode* would not agree on one. The loop sets just the
    // part the two classes inherit from TMDProviderNode.
    for (TMDProviderNode* node :
         {static_cast<TMDProviderNode*>(&view), static_cast<TMDProviderNode*>(&insert)}) {
        node->SetID(q.id);
        node->SetCommandText(provider.commandText);
        node->SetProviderName(provider.providerName);
        node->SetUseAsSource(true);
        node->SetProtectSQLKinds(provider.protectKinds);
        node->SetDBConnection(provider.dbConnection);
        node->SetDataModuleRef(provider.dataModule);
        node->SetProviderText(provider.providerText);
    }
    view.SetText(QStringLiteral("Запрос"));
    view.SetLinksBar(TLinksNavStyle(provider.linksBar));
    view.SetGroupFields(provider.groupFields);
    view.SetGridColors(provider.gridColors);
    view.SetViewFlag(q.flag);
    view.SetJoinsData(q.joins);
    view.SetResultsData(q.results);
    view.SetConditionsData(q.conditions);
    EXPECT_EQ(NodeRecordOf(view), LegacyViewRecord(ContentsVersion::Current, q));
    // The insert node gets a target table and options where the view above got a links bar, group
    // fields and grid colours. The flag and the three blobs have the same values in both.
    insert.SetText(QStringLiteral("Процедура"));
    insert.SetInsertFlag(q.flag);
    insert.SetJoinsData(q.joins);
    insert.SetResultsData(q.results);
    insert.SetConditionsData(q.conditions);
    insert.SetTargetTable(q.target);
    insert.SetInsertOptions(q.options);
    EXPECT_EQ(NodeRecordOf(insert), LegacyInsertRecord(ContentsVersion::Current, q));
}

TEST_F(MDTrees, TableRecordsOfOlderVersions) {
    // The list holds both sides of each limit used below, the last version without a field and the
    // first with it. For example, 0x4000F and 0x40010 surround the pages style, and 0x4000D and
    // 0x4000E the update and delete conditions. A new limit needs its two neighbours added here,
    // or an error of one version would pass unnoticed.
    const quint32 versions[] = {0x40000, 0x40001, 0x40002, 0x40003, 0x40004, 0x40005,
                                0x40006, 0x40007, 0x40008, 0x40009, 0x4000A, 0x4000D,
                                0x4000E, 0x4000F, 0x40010, 0x40011, 0x40012, 0x40015};
    const MDTableFields f = SampleTableFields();
    for (quint32 v : versions) {
        SCOPED_TRACE(QStringLiteral("version %1").arg(v, 0, 16).toStdString());
        // The same v goes to the builder and to the reader. The builder is given the full field
        // set for every version, so where an old layout has no place for a field, the expectation
        // below is the default of a new node and not the value in f.
        const auto node = ReadRecord(TMDTableNode::StaticClass(), LegacyTableRecord(v, f), v);
        auto& t = static_cast<TMDTableNode&>(*node);
        EXPECT_EQ(t.ID(), f.id);
        EXPECT_EQ(t.CommandText(), f.commandText);
        EXPECT_EQ(t.ProviderText(), f.providerText); // among the strings below 0x40006
        // The strings up to tsCaptionExpr are expected in every version of the list; tsString8
        // came with 0x40008, so at 0x40007 it has to read as empty.
        for (int i = 0; i <= tsCaptionExpr; ++i)
            EXPECT_EQ(t.GetStrProp(i), f.strings[i]) << i;
        EXPECT_EQ(t.GetStrProp(tsString8), v > 0x40007 ? f.strings[8] : QString());
        EXPECT_EQ(t.DBConnection(), v > 0x40004 ? f.dbConnection : QString());
        EXPECT_EQ(t.DataModuleRef(), v > 0x40004 ? f.dataModule : 0);
        EXPECT_EQ(int(t.LinksBar()), v > 0x40004 ? f.linksBar : 0);
        EXPECT_EQ(t.GroupFields(), v > 0x40009 ? f.groupFields : QString());
        EXPECT_EQ(t.GridColors(), v > 0x40011 ? f.gridColors : QByteArray());
        EXPECT_EQ(t.ImportBindMap(), v > 0x40010 ? f.importBindMap : QString());
        EXPECT_EQ(int(t.PagesStyle()), v > 0x4000F ? f.pagesStyle : int(tpsTop));
        // Below 0x40009 the header bit is cleared on reading and the remaining bits are kept. With
        // tnoReadOnly and tnoShowHeader in the field set, 0x40008 gives tnoReadOnly alone, while
        // 0x40009 gives both.
        EXPECT_EQ(t.TableOptions(), v >= 0x40009 ? f.tableOptions : (f.tableOptions & ~tnoShowHeader));
        EXPECT_EQ(t.UpdConditionsData(), v > 0x4000D ? f.updConditions : QByteArray());
        EXPECT_EQ(t.DelConditionsData(), v > 0x4000D ? f.delConditions : QByteArray());
        EXPECT_EQ(t.Navigator()->NodeID(), v > 0x40002 ? f.navigator : GUID_NULL);
        // The literal line holds for both ways of storing it. At 0x40003 the reader makes the line
        // from separate navigator strings, as OldNavigatorStrings shows, whereas newer records
        // hold it as text; the result has to be the same.
        EXPECT_EQ(t.Navigator()->BindMap()->Text(),
                  v > 0x40002 ? QStringLiteral("pNode=pID\r\n") : QString());
        EXPECT_EQ(t.Navigator()->Text(), v > 0x40003 ? f.navigatorText : QString());
        EXPECT_EQ(t.CopySource(), v > 0x40006 ? f.copySource : GUID_NULL);
        EXPECT_EQ(t.CopyFieldMap()->Text(), v > 0x40006 ? f.copyLines : QString());
        EXPECT_EQ(t.UserRights(), f.userRights);
        EXPECT_EQ(int(t.ViewStyle()), f.viewStyle);
    }
}

TEST_F(MDTrees, OldNavigatorStrings) {
    MDTableFields f = SampleTableFields();
    // Three blanks and not an empty string, so the reader has to trim the name before it decides
    // whether there is a line to add. Without that the bind map would get a line with blanks for
    // its target.
    f.navigatorB = QStringLiteral("   "); // no target parameter: no line
    const auto node = ReadRecord(TMDTableNode::StaticClass(), LegacyTableRecord(0x40003, f), 0x40003);
    EXPECT_EQ(static_cast<TMDTableNode&>(*node).Navigator()->BindMap()->Count(), 0);

    f.navigator = GUID_NULL; // without a navigator no strings follow its GUID
    // One version from each side of the change in the navigator's layout. A reader that still
    // looked for strings after a null GUID would fall out of step with the record, which shows in
    // the copy source at 0x40015. At 0x40003 the copy source is expected to be null anyway, so
    // what counts there is mostly that the record can be read.
    for (quint32 v : {0x40003u, 0x40015u}) {
        const auto plain = ReadRecord(TMDTableNode::StaticClass(), LegacyTableRecord(v, f), v);
        EXPECT_EQ(static_cast<TMDTableNode&>(*plain).CopySource(), v > 0x40006 ? f.copySource : GUID_NULL);
    }
}

// The flag, the three blobs and the target table must come out the same in all seven versions,
// however the layout stores them. The insert options are the one value that depends on the
// version: 0 at 0x3FFFF and 0x40000, and the stored value from 0x40001 on.
TEST_F(MDTrees, QueryAndInsertRecordsOfOlderVersions) {
    MDQueryFields q;
    q.id = NewGUID();
    q.target = NewGUID();
    for (quint32 v : {0x3FFFFu, 0x40000u, 0x40001u, 0x40004u, 0x40005u, 0x40006u, 0x40015u}) {
        SCOPED_TRACE(QStringLiteral("version %1").arg(v, 0, 16).toStdString());
        const auto view = ReadRecord(TMDViewNode::StaticClass(), LegacyViewRecord(v, q), v);
        auto& vn = static_cast<TMDViewNode&>(*view);
        EXPECT_EQ(vn.ViewFlag(), q.flag);
        EXPECT_EQ(vn.JoinsData(), q.joins);
        EXPECT_EQ(vn.ResultsData(), q.results);
        EXPECT_EQ(vn.ConditionsData(), q.conditions);
        const auto insert = ReadRecord(TMDInsertNode::StaticClass(), LegacyInsertRecord(v, q), v);
        auto& in = static_cast<TMDInsertNode&>(*insert);
        EXPECT_EQ(in.ConditionsData(), q.conditions);
        EXPECT_EQ(in.TargetTable(), q.target);
        EXPECT_EQ(in.InsertOptions(), v > 0x40000 ? q.options : 0);
    }
}

TEST_F(MDTrees, DamagedRecordsAreErrors) {
    const MDTableFields f = SampleTableFields();
    MDQueryFields q;
    q.id = NewGUID();
    struct Kind {
        const TClassInfo* cls;
        QByteArray record;
        quint32 version;
    };
    const Kind kinds[] = {{&TMDTableNode::StaticClass(), LegacyTableRecord(0x40015, f), 0x40015},
                          {&TMDTableNode::StaticClass(), LegacyTableRecord(0x40003, f), 0x40003},
                          {&TMDViewNode::StaticClass(), LegacyViewRecord(0x40000, q), 0x40000},
                          {&TMDInsertNode::StaticClass(), LegacyInsertRecord(0x40004, q), 0x40004}};
    // Cuts each record after 0, 1, 2 and so on up to size - 1 bytes, and reading must throw every
    // time. The full length is left out because that record is valid. The base class Exception is
    // accepted, since the type may depend on the field the cut falls into.
    for (const Kind& kind : kinds)
        for (qsizetype size = 0; size < kind.record.size(); ++size) {
            // A new node for every cut, so that nothing read before the previous exception can
            // influence the next attempt.
            std::unique_ptr<TObject> node = kind.cls->Create();
            TReader reader(kind.record.left(size));
            EXPECT_THROW(static_cast<TCustomQzNode*>(dynamic_cast<TCustomQzNode*>(node.get()))
                             ->ReadNode(reader, kind.version),
                         Exception)
                << kind.cls->Name().toStdString() << " cut at " << size;
        }

    // A blob length of the oldest layout below zero or past the record.
    QByteArray negative = LegacyViewRecord(0x40000, q);
    // The length is found by its written form together with the text after it. The bytes of the
    // integer 5 alone might turn up earlier in the record, whereas 5 followed by its five letters
    // "joins" marks the blob itself.
    const QByteArray joinsLength = Written([](TWriter& w) { w.WriteInteger(5); });
    const qsizetype at = negative.indexOf(QByteArray(joinsLength + QByteArrayLiteral("joins")));
    // indexOf gives -1 when the pair is not found. Without this check the replacement below would
    // work on a wrong position and the test could pass for another reason.
    ASSERT_GT(at, 0);
    // Just the length is exchanged and the blob stays. The written form of -1 need not be as long
    // as that of 5, because replace moves the rest of the record along.
    negative.replace(at, joinsLength.size(), Written([](TWriter& w) { w.WriteInteger(-1); }));
    TMDViewNode view;
    TReader reader(negative);
    // Stricter than the loop above: a negative length has to be recognised as a read error, not
    // fail later in some other way.
    EXPECT_THROW(view.ReadNode(reader, 0x40000), EReadError);
}

TEST_F(MDTrees, OversizedBlobIsRefused) {
    TMDTableNode table;
    table.SetText(QStringLiteral("Большая"));
    // One byte above the limit of 65535. The setter stands outside the try block, so it is
    // expected to accept the blob; the refusal belongs to WriteNode.
    table.SetConditionsData(QByteArray(65536, 'x'));
    TWriter writer;
    // Written as try and catch because the message is checked as well: it must contain the node's
    // caption, so that the user can tell which document of a large catalog cannot be saved. If
    // WriteNode returns normally, FAIL ends the test.
    try {
        table.WriteNode(writer);
        FAIL() << "a blob over 65535 bytes was written";
    } catch (const EWriteError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Большая"))) << e.Message().toStdString();
    }
}

TEST_F(MDTrees, ValidNamesAndProviderNames) {
    // The pairs show a conversion of one character into one character. In "ЁЖИК-2, щука!" the
    // hyphen, the comma and the exclamation mark become X and the blank an underscore, which gives
    // EJIKX2X_sukaX, 13 characters on both sides. A tab is not treated as a blank and turns into
    // X, and empty text stays empty.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Товары на складе"), QStringLiteral("Tovary_na_sklade")},
        {QStringLiteral("ЁЖИК-2, щука!"), QStringLiteral("EJIKX2X_sukaX")},
        {QStringLiteral("Abc_09"), QStringLiteral("Abc_09")},
        {QStringLiteral("Объём\tЦЕН"), QStringLiteral("ObxemXCEN")},
        {QStringLiteral("€"), QStringLiteral("X")},
        {QString(), QString()},
    };
    for (const auto& [text, name] : cases)
        EXPECT_EQ(GetValidName(text), name) << text.toStdString();

    TMDTableNode table;
    // Without a provider name the node answers with the fixed "pvd", so callers get a usable name
    // and not an empty one. A name that was set goes through the same conversion as the pairs
    // above.
    EXPECT_EQ(table.GetValidProviderName(), QStringLiteral("pvd"));
    table.SetProviderName(QStringLiteral("Остатки товаров"));
    EXPECT_EQ(table.GetValidProviderName(), QStringLiteral("Ostatki_tovarov"));
    const auto source = std::dynamic_pointer_cast<IDbSourceItem>(table.QueryInterface(IDbSourceItem::IID));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetBusinessModule(), QStringLiteral("MDBROWSER"));
    EXPECT_EQ(source->GetDbSrcParams(), table.Params());
    // The caption changes after the interface was obtained and is still seen through it, so the
    // interface reads the node itself and not a copy taken earlier.
    table.SetText(QStringLiteral("Товары"));
    EXPECT_EQ(source->GetText(), QStringLiteral("Товары"));
    // An assign node offers no data source, and asking it for the interface gives a null pointer
    // and no exception.
    EXPECT_EQ(TMDAssignNode().QueryInterface(IDbSourceItem::IID), nullptr);
    EXPECT_EQ(table.GetModuleName(), GUIDToString(table.ID()));
}

TEST_F(MDTrees, DocumentTypes) {
    // The loop below uses the document type as an index into this array and into expected, so both
    // must stay in the order of the mdt values. A new type needs an entry in each.
    const TClassInfo* classes[] = {&TMDTableNode::StaticClass(),  &TMDViewNode::StaticClass(),
                                   &TMDInsertNode::StaticClass(), &TMDExtProcNode::StaticClass(),
                                   &TMDAssignNode::StaticClass(), &TMDExternalViewNode::StaticClass()};
    TConsoleDocTypes& types = ConsoleDocTypes();
    ASSERT_EQ(types.IndexOf(QStringLiteral("mdtTable")), -1)
        << "the base library's types are not loaded here";
    // Pads the list so that first is at least 7. The real positions then differ from the type
    // numbers 0 to 5 and from the fallback 0: with first equal to 7 a table must give 7, and code
    // that returned the type itself would fail.
    while (types.Count() < 7)
        types.Add(QStringLiteral("other%1").arg(types.Count()), QImage());
    const int first = types.Count();
    for (const char* name : {"mdtTable", "mdtView", "mdtInsert", "mdtExternalView"})
        types.Add(QString::fromLatin1(name), QImage());
    // An external procedure shares the entry of an insert node, hence first + 2 twice. An assign
    // node has no entry among the names added above and gets 0.
    const int expected[] = {first, first + 1, first + 2, first + 2, 0, first + 3};
    for (int type = mdtTable; type <= mdtExternalView; ++type) {
        EXPECT_EQ(GetClassByMDDocType(type), classes[type]);
        std::unique_ptr<TObject> object = classes[type]->Create();
        auto* node = dynamic_cast<TCustomMDDocumentNode*>(object.get());
        EXPECT_EQ(node->GetMDDocType(), type);
        EXPECT_EQ(node->GetDocTypeIndex(), expected[type]) << type;
    }
    // One past the last type and one before the first: both give null, so a caller with a type
    // number from outside has to check the result.
    EXPECT_EQ(GetClassByMDDocType(6), nullptr);
    EXPECT_EQ(GetClassByMDDocType(-1), nullptr);
    try {
        // TMDProviderNode is a common base and has no document type of its own. Asking it is an
        // error that names the class, and no default type is returned that could be mistaken for a
        // real one.
        TMDProviderNode().GetMDDocType();
        FAIL();
    } catch (const EMDTreeError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unknown metadata document class TMDProviderNode"));
    }
    // The two base classes are registered by name along with the six document kinds.
    for (const char* name : {"TCustomMDDocumentNode", "TMDProviderNode", "TMDTableNode", "TMDViewNode",
                             "TMDInsertNode", "TMDAssignNode", "TMDExtProcNode", "TMDExternalViewNode"})
        EXPECT_NE(FindNodeClass(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(cMDTypeCaptions.value(mdtTable), QStringLiteral("Форма"));
}

// The caption tables are indexed by enum value, so a table of the wrong length puts captions on
// the wrong values. The counts come from the last enumerator, apart from the first table with its
// plain 6. A value inserted before that enumerator raises the count and fails until a caption is
// added; one appended after it needs a new last name here too.
TEST(MDCaptionTables, OneCaptionPerValue) {
    const struct {
        const char* name;
        const QStringList& table;
        int count;
        const char* last;
    } tables[] = {
        {"cMDTypeCaptions", cMDTypeCaptions, 6, "???"},
        {"cColumnTypeDesc", cColumnTypeDesc, ctView + 1, "Представление"},
        {"cEditControlTypeDesc", cEditControlTypeDesc, ectSpin + 1, "Поле со счетчиком"},
        {"cSummaryTypeDesc", cSummaryTypeDesc, stAvg + 1, "Среднее"},
        {"cOrderTypeDesc", cOrderTypeDesc, otDesc + 1, "по убыванию"},
        {"cMDTableNodeViewStyleDesc", cMDTableNodeViewStyleDesc, tvsGridOnly + 1, "Только Обзор"},
        {"cMDTableNodePagesStyleDesc", cMDTableNodePagesStyleDesc, tpsRight + 1, "Справа"},
        {"cReportKindDesc", cReportKindDesc, rkOrgChart + 1, "Организационная диаграмма"},
    };
    for (const auto& t : tables) {
        EXPECT_EQ(t.table.size(), t.count) << t.name;
        // value returns an empty string for an index outside the list, so a table that is too
        // short is reported as a wrong caption and does not stop the program.
        EXPECT_EQ(t.table.value(t.count - 1), QString::fromUtf8(t.last)) << t.name;
    }
    // Pins an entry from inside the table. Size and last caption would still be right if two
    // entries in the middle had changed places.
    EXPECT_EQ(cEditControlTypeDesc.value(ectCustomEditor), QStringLiteral("Модуль"));
    for (const QString& caption : cSummaryTypeDesc)
        EXPECT_LE(caption.size(), 20) << caption.toStdString();
}

TEST_F(MDTrees, ConnectionsAndProtection) {
    TQzContents contents;
    auto* table = static_cast<TMDTableNode*>(
        contents.GetRootNode()->AddDocumentNode(nullptr, &TMDTableNode::StaticClass(), "Товары", ""));
    // Neither the node nor the root has a connection yet, so the answer is empty. The steps below
    // go up the order of precedence: the root's pQzDB parameter is used when the node has nothing
    // of its own, and the node's own connection comes before it.
    EXPECT_EQ(table->GetDbConnection(), QString());
    contents.GetRootNode()
        ->Params()
        ->CreateParamEx(TFieldType::ftString, QStringLiteral("pQzDB"), QString(), QString(), 0,
                        TParamType::ptInput)
        ->SetAsString("Склад");
    // A connection made of blanks counts as not set, so the root parameter is used and not a
    // connection named by two blanks.
    table->SetDBConnection(QStringLiteral("  "));
    EXPECT_EQ(table->GetDbConnection(), QStringLiteral("Склад"));
    table->SetDBConnection(QStringLiteral("Касса"));
    EXPECT_EQ(table->GetDbConnection(), QStringLiteral("Касса"));
    table->SetProtectCommandText(true);
    EXPECT_EQ(table->ProtectSQLKinds(), pskCommandText);
    // Two bits are set so that clearing one can be seen to leave the other: pskUpdate must remain
    // after the command text is released.
    table->SetProtectSQLKinds(pskCommandText | pskUpdate);
    table->SetProtectCommandText(false);
    EXPECT_EQ(table->ProtectSQLKinds(), pskUpdate);
    EXPECT_EQ(table->UserRights(), AllUserRights);
}

TEST_F(MDTrees, DependenciesAndHelperLists) {
    TQzContents contents;
    const MDSample s = FillMDSample(contents);
    const auto dependents = [](TCustomQzContentNode* node) {
        std::vector<TCustomQzContentNode*> list;
        node->GetDependedNodesList(list);
        return list;
    };
    using List = std::vector<TCustomQzContentNode*>;
    EXPECT_EQ(dependents(s.view), List{s.table});         // a linked item
    EXPECT_EQ(dependents(s.lookup), List{s.table});       // a column's lookup
    EXPECT_EQ(dependents(s.extProc), List{s.table});      // a column's editor
    EXPECT_EQ(dependents(s.externalView), List{s.table}); // the import source
    EXPECT_EQ(dependents(s.insert), List{s.table});       // a procedure, with postings
    // The procedure link itself is not removed. Clearing the use options is enough for the insert
    // node to lose its dependent, so the list follows what the table really uses and not every
    // link it holds.
    s.table->SetUseOptions(0);
    EXPECT_TRUE(dependents(s.insert).empty());
    EXPECT_TRUE(dependents(s.table).empty());

    TMDHelper helper(&contents);
    TStringList list;
    helper.GetDictionaries(list);
    EXPECT_EQ(list.ToStringList(), QStringList{QStringLiteral("Виды")});
    EXPECT_EQ(list.GetObject(0), s.lookup);
    // The same list is filled again without being cleared here. The expected names do not include
    // "Виды" from the first call, so GetNodesList has to empty the list before it adds. The types
    // are passed as a mask with one bit each.
    helper.GetNodesList(list,
                        MDDocTypeBit(mdtView) | MDDocTypeBit(mdtAssign) | MDDocTypeBit(mdtExternalView));
    EXPECT_EQ(list.ToStringList(), (QStringList{"Остатки", "Связь", "Внешний"}));
    // The third argument is a node to leave out, useful when a document must not be offered as its
    // own target. With s.table excluded nothing of that type is left.
    helper.GetNodesList(list, MDDocTypeBit(mdtTable), s.table);
    EXPECT_TRUE(list.ToStringList().isEmpty());
}

TEST_F(MDTrees, ServiceItemsOfTheLinksBar) {
    TQzContents contents;
    const MDSample s = FillMDSample(contents);
    TMDLinkedItems& links = *s.table->LinkedItems();
    // Three links are set up after this: one to the insert node, one to an ID that is in no
    // catalog, and one to the view marked as shown on the form. The view then gets a link of its
    // own to the external procedure.
    links.Clear();
    const auto link = [&](const TGUID& target, bool onForm) {
        auto* item = static_cast<TMDLinkedItem*>(links.Add());
        item->SetID(target);
        item->SetShowOnForm(onForm);
        return item;
    };
    TMDLinkedItem* toInsert = link(s.insert->ID(), false);
    link(NewGUID(), false); // its target is missing
    link(s.view->ID(), true);
    auto* viewLink = static_cast<TMDLinkedItem*>(s.view->LinkedItems()->Add());
    viewLink->SetID(s.extProc->ID());

    // One of the three links counts. The second has no target, and the third is shown on the form
    // and so is no service item of the bar.
    EXPECT_EQ(s.table->GetServiceItemCount(), 1);
    EXPECT_EQ(s.table->GetServiceItems(0), toInsert);
    EXPECT_EQ(s.table->GetServiceItems(1), nullptr);
    // This count also takes in the links of documents shown on the form: the view's own link to
    // the external procedure joins the first one, which makes 2. The link to the view itself is
    // still not an item, and an index past the end gives null.
    EXPECT_EQ(s.table->GetAllServiceItemCount(), 2);
    EXPECT_EQ(s.table->GetAllServiceItems(0), toInsert);
    EXPECT_EQ(s.table->GetAllServiceItems(1), viewLink);
    EXPECT_EQ(s.table->GetAllServiceItems(2), nullptr);
}

TEST_F(MDTrees, FormFiles) {
    QTemporaryDir dir;
    TQzContents contents;
    auto* fileRoot =
        static_cast<TQzContentsFileNode*>(contents.AddChild(nullptr, &TQzContentsFileNode::StaticClass()));
    auto* table = static_cast<TMDTableNode*>(contents.AddChild(fileRoot, &TMDTableNode::StaticClass()));
    const QString name = GUIDToString(table->ID()) + QStringLiteral(".dfm");
    // The default place of a form file: the common folder, then a folder named by the catalog's
    // ID, then the table's ID with .dfm. No separator is added before the catalog's ID, so
    // GetCommonFullPath has to return a path that ends with one.
    const QString common = DeskClientSettings().GetCommonFullPath(21) + GUIDToString(contents.GetID()) +
                           QStringLiteral("/") + name;
    EXPECT_EQ(TMDTableNode().GetFormFileName(), QString()); // outside a catalog
    EXPECT_EQ(table->GetFormFileName(), common);
    // Stores the path with backslashes on every platform, while the results below are expected
    // with Qt's forward slashes. GetFormFileName therefore has to convert the path and replace the
    // file name app.svr by the form's name.
    fileRoot->SetPath(QDir::toNativeSeparators(dir.filePath(QStringLiteral("app.svr"))).replace(u'/', u'\\'));
    contents.SetFormFolderSwitch(true);
    EXPECT_EQ(table->GetFormFileName(), common); // the folder has no such file
    // An empty file is enough, since the choice depends on the file being there and not on what it
    // holds.
    QFile form(dir.filePath(name));
    ASSERT_TRUE(form.open(QIODevice::WriteOnly));
    form.close();
    EXPECT_EQ(table->GetFormFileName(), dir.filePath(name));
    // The file still exists, but with the switch off the common folder is used again. Both
    // conditions are needed for the folder beside the catalog file.
    contents.SetFormFolderSwitch(false);
    EXPECT_EQ(table->GetFormFileName(), common);
}

TEST_F(MDTrees, CopiesOfEveryKind) {
    TQzContents contents;
    const MDSample s = FillMDSample(contents);
    s.table->SetBoolValue(2, true);
    for (TCustomQzContentNode* node = contents.GetFirst(); node; node = contents.GetNext(node)) {
        // The copy is created from the class description and not from a known type, so a newly
        // added kind in the sample is tested without a change here. A field forgotten in its
        // Assign shows up as a difference between the two records.
        std::unique_ptr<TObject> object = node->ClassType().Create();
        auto* copy = dynamic_cast<TCustomQzContentNode*>(object.get());
        copy->Assign(*node);
        EXPECT_EQ(NodeRecordOf(*copy), NodeRecordOf(*node)) << node->ClassName().toStdString();
        if (auto* table = dynamic_cast<TMDTableNode*>(copy)) {
            EXPECT_FALSE(table->GetBoolValue(2)); // run-time only
        }
    }
    TQzContents copy;
    copy.Assign(contents);
    // The whole copy is compared by length and not by bytes, so this asks for the same amount of
    // content and leaves open whether the streams agree in detail.
    EXPECT_EQ(Saved(copy).size(), Saved(contents).size());
}

TEST_F(MDTrees, SqlSyntaxParams) {
    TSQLSyntaxParams params;
    EXPECT_EQ(params.Mode(), 0);
    const struct {
        int mode;
        const char *open, *close, *valuesOpen, *valuesClose;
    } cases[] = {{0, "[", "]", "SELECT", ""},
                 {1, "[", "]", "SELECT", ""},
                 {2, "", "", "VALUES (", ")"},
                 {3, "", "", "SELECT", ""}};
    for (const auto& c : cases) {
        // The same object goes through the modes in turn, so SetMode has to replace all of the
        // strings; a bracket left over from mode 1 would show in mode 2.
        params.SetMode(c.mode);
        EXPECT_EQ(params.GetOpenBracket(), QLatin1String(c.open)) << c.mode;
        EXPECT_EQ(params.GetCloseBracket(), QLatin1String(c.close)) << c.mode;
        EXPECT_EQ(params.GetValuesOpen(), QLatin1String(c.valuesOpen)) << c.mode;
        EXPECT_EQ(params.GetValuesClose(), QLatin1String(c.valuesClose)) << c.mode;
        EXPECT_EQ(params.IncludeBrackets(QStringLiteral("NAME")),
                  QLatin1String(c.open) + QStringLiteral("NAME") + QLatin1String(c.close));
    }
    TMDTableNode table;
    EXPECT_EQ(TSQLSyntaxParams(&table).Mode(), 0);
}
