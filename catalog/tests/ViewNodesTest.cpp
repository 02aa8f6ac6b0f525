// View and dictionary nodes: records that read back byte for byte (also older ones without the
// links), the single-provider rule, wrappers through their blobs, document kinds and references.

#include "support/LegacyStreams.h"
#include "support/StreamBytes.h"

#include <catalog/DictNodes.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzReportTree.h>
#include <corelib/ConsoleIntf.h>

#include <QImage>
#include <gtest/gtest.h>

namespace {

// A view setup of the views runner, as such classes plug into the catalog.
class TTestChartWrapper : public TCustomReportWrapper {
    // The macro declares StaticClass, which is defined below the class. Nothing else in the class
    // body declares it.
    VORNA_PERSISTENT(TTestChartWrapper)

    using TCustomReportWrapper::TCustomReportWrapper;
    const QString& Title() const noexcept { return m_title; }
    void SetTitle(const QString& title) { m_title = title; }

private:
    // The one value this class adds. It travels through the blob as the Title property, so the
    // tests can tell a rebuilt wrapper from a freshly made one.
    QString m_title;
};

const TClassInfo& TTestChartWrapper::StaticClass() {
    using T = TTestChartWrapper;
    // Built once, on the first call, and then shared. The parent's class data is fetched inside
    // the initialiser, so it exists before this one is built on it. The getter and setter named in
    // Property are what carry the title in and out of a stream.
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TTestChartWrapper"), &TCustomReportWrapper::StaticClass())
            .Creatable()
            .Property(QStringLiteral("Title"), TypeInfoOf<QString>(), &T::Title, &T::SetTitle)
            .Build();
    return info;
}

// The record after the document record, field by field as older catalogs hold it.
QByteArray ViewFields(int kind, bool multi, const QByteArray& blob, bool withLinks) {
    // The order of these writes is the record layout itself: kind, flag, providers, blob size,
    // blob, then the optional links. The same bytes serve as input for ReadNode and as the
    // expected tail of WriteNode, so a change here affects both directions.
    return Written([&](TWriter& w) {
        w.WriteInteger(kind);
        w.WriteBoolean(multi);
        // A collection marker followed at once by a list end is an empty collection, two bytes in
        // all. The provider list is always written empty here.
        w.WriteValue(vaCollection);
        w.WriteListEnd();
        w.WriteInteger(blob.size());
        w.Write(blob);
        if (withLinks) {
            w.WriteValue(vaCollection);
            // Opens the single link item. Of the two list ends after it, the first closes the item
            // and the second closes the collection.
            w.WriteListBegin();
            w.WriteStr(QStringLiteral("MasterDataSetName"));
            w.WriteString(QStringLiteral("Заказы"));
            w.WriteListEnd();
            w.WriteListEnd();
        }
    });
}

// The record of an empty view up to its own fields.
QByteArray DocumentRecord() {
    // A fresh node has kind 0, the flag off, no providers and no blob, so its own fields have the
    // same length as ViewFields(0, false, {}, false).
    TQzReportNode document;
    const QByteArray record = Written([&](TWriter& w) { document.WriteNode(w); });
    // The extra 2 are the bytes of the empty links collection that a written record ends with.
    // What is left can be joined with any ViewFields result to form a whole record.
    return record.left(record.size() - ViewFields(0, false, {}, false).size() - 2);
}

class ViewNodes : public ::testing::Test {
protected:
    void SetUp() override {
        // The key is set outside any one catalog and so outlives a test, which is why TearDown
        // sets it again.
        SetContentsSiteKey(Qz_INTERNAL_GUID);
        // ReadWrapper finds the class to create through this registration. Without it the call
        // ends in EClassNotFound, as the Wrappers test shows.
        RegisterClass(TTestChartWrapper::StaticClass());
    }
    void TearDown() override {
        UnRegisterClass(TTestChartWrapper::StaticClass());
        SetContentsSiteKey(GUID_NULL);
    }

    static TQzReportNode* AddView(TQzContents& contents, const QString& caption) {
        // The cast relies on the class passed in the same call: the node added is of the type
        // whose StaticClass is given.
        return static_cast<TQzReportNode*>(contents.GetRootNode()->AddDocumentNode(
            nullptr, &TQzReportNode::StaticClass(), caption, QString()));
    }

    // Numbers run from 0, so a count of 3 gives pvdGoods0 to pvdGoods2. The tests look providers
    // up by these exact names.
    static void FillProviders(TCustomProviders& providers, int count) {
        for (int i = 0; i < count; ++i) {
            TCustomProviderItem* item = providers.Add();
            item->SetName(QStringLiteral("Источник%1").arg(i));
            item->SetBusinessModule(QStringLiteral("MDBROWSER"));
            item->SetProviderName(QStringLiteral("pvdGoods%1").arg(i));
        }
    }
};

TEST_F(ViewNodes, CatalogWithViewsReadsBackByteForByte) {
    TQzContents contents;
    TQzReportNode* chart = AddView(contents, QStringLiteral("Продажи по месяцам"));
    chart->SetReportKind(rkTeeChart);
    // Switched on before the list is filled, because a view with the flag off is held to one
    // provider.
    chart->SetIsMultiProviders(true);
    FillProviders(*chart->Providers(), 3);
    TQzDataSetLinkItem* link = chart->Providers()->DataSetLinks()->Add();
    link->SetMasterDataSetName(QStringLiteral("Источник0"));
    link->SetDetailDataSetName(QStringLiteral("Источник1"));
    link->SetMasterFields(QStringLiteral("ID"));
    TTestChartWrapper wrapper;
    wrapper.SetName(QStringLiteral("Chart"));
    wrapper.SetTitle(QStringLiteral("Выручка"));
    // Turns the component into bytes held by the node, so the name and title have to be set before
    // this call.
    chart->WriteWrapper(&wrapper);
    // A kind number from a later version is kept as it was read.
    AddView(contents, QStringLiteral("Будущее"))->SetReportKind(9);

    const QByteArray saved = Saved(contents);
    TQzContents again;
    Load(again, saved);
    // The chart was added first, so it comes back first, and GetNext then leads to the view of
    // kind 9.
    auto* read = dynamic_cast<TQzReportNode*>(again.GetFirst());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetReportKind(), rkTeeChart);
    EXPECT_TRUE(read->GetIsMultiProviders());
    ASSERT_EQ(read->Providers()->Count(), 3);
    EXPECT_EQ(read->Providers()->Items(2)->ProviderName(), u"pvdGoods2");
    ASSERT_EQ(read->Providers()->DataSetLinks()->Count(), 1);
    EXPECT_EQ(read->Providers()->DataSetLinks()->Items(0)->DetailDataSetName(), u"Источник1");
    EXPECT_EQ(read->GetWrapperData(), chart->GetWrapperData());
    EXPECT_EQ(read->GetModuleName(), GUIDToString(chart->ID()));
    // Each read builds a new component from the blob, and the smart pointer owns it.
    TComponentPtr<TCustomReportWrapper> copy = read->ReadWrapper();
    ASSERT_NE(dynamic_cast<TTestChartWrapper*>(copy.get()), nullptr);
    EXPECT_EQ(static_cast<TTestChartWrapper*>(copy.get())->Title(), u"Выручка");
    EXPECT_EQ(dynamic_cast<TQzReportNode*>(again.GetNext(read))->GetReportKind(), 9);
    // Comparing whole streams also catches a lost or reordered field that none of the checks above
    // names.
    EXPECT_EQ(Saved(again), saved);
}

TEST_F(ViewNodes, RecordsWithAndWithoutTheLinks) {
    const QByteArray documentRecord = DocumentRecord();

    for (bool withLinks : {false, true}) {
        SCOPED_TRACE(withLinks);
        // The blob "abc" is no component stream. That does no harm, since ReadNode only stores the
        // bytes and parsing waits for ReadWrapper.
        const QByteArray record = documentRecord + ViewFields(rkFastReport, false, "abc", withLinks);
        TQzReportNode node;
        TReader reader(record);
        // Both rounds pass the same version, so whether links are there has to be told from the
        // record's own bytes, not from the version.
        node.ReadNode(reader, ContentsVersion::Current);
        EXPECT_EQ(node.GetReportKind(), rkFastReport);
        EXPECT_EQ(node.GetWrapperData(), "abc");
        EXPECT_EQ(node.Providers()->DataSetLinks()->Count(), withLinks ? 1 : 0);
        // Nothing stored, yet a single-provider view has its one provider once asked.
        EXPECT_EQ(node.Providers()->Count(), 0);
        // The getter changes the list: with the flag off it adds the missing provider. That is why
        // the count of 0 is checked before this call and the count of 1 after it.
        EXPECT_FALSE(node.GetIsMultiProviders());
        EXPECT_EQ(node.Providers()->Count(), 1);
    }
    // A written record always carries the links; an empty list is an empty collection.
    TQzReportNode empty;
    // The length 2 is given because the literal holds a zero byte. Without it the array would stop
    // after \x0E and the expected tail would be one byte short.
    const QByteArray fields = ViewFields(0, false, {}, false) + QByteArray("\x0E\x00", 2);
    EXPECT_TRUE(Written([&](TWriter& w) { empty.WriteNode(w); }).endsWith(fields));
}

// A catalog of version 0x4000B (before image indexes, change times and flags) holding a view
// whose record ends after its blob, as such catalogs were written.
TEST_F(ViewNodes, OlderCatalogWithAView) {
    constexpr quint32 version = 0x4000B;
    const TGUID id = NewGUID();
    // Written by hand rather than with WriteNode, which produces the current layout. The order of
    // the fields is what the reader for this version expects.
    const QByteArray record = Written([&](TWriter& w) {
                                  w.WriteValue(vaNull);
                                  w.WriteString(QStringLiteral("Остатки"));
                                  w.WriteString(QStringLiteral("по складам"));
                                  w.Write(id.ToBytes());
                                  w.Write(QByteArray(1, '\x01')); // Visible
                                  w.WriteString(QStringLiteral("ignored.frf"));
                                  w.WriteValue(vaCollection);
                                  w.WriteListEnd();
                                  w.WriteString(QString());
                                  w.Write(QByteArray("\x00\x01\x00", 3)); // reserved, options, run mode
                              }) +
                              ViewFields(rkDCube, false, "cube", false);
    const QByteArray body = Written([&](TWriter& w) {
        w.WriteInteger(1);
        w.WriteInteger(1);
        w.WriteInteger(1);
        w.WriteString(QStringLiteral("TQzReportNode"));
        // The record's size goes in front of it, so the view's fields have to be part of the
        // record before this is written.
        w.WriteInteger(record.size());
        w.Write(record);
    });
    LegacyRoot root;
    root.id = NewGUID();
    TQzContents contents;
    Load(contents, LegacyStream(version, LegacyProperties(version, root), body, true, Qz_INTERNAL_GUID));
    auto* view = dynamic_cast<TQzReportNode*>(contents.GetFirst());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetText(), u"Остатки");
    EXPECT_EQ(view->ID(), id);
    EXPECT_EQ(view->GetReportKind(), rkDCube);
    EXPECT_EQ(view->GetWrapperData(), "cube");
    // The record holds no image index, so the node reports -1.
    EXPECT_EQ(view->GetImageIndex(), -1);
    // The options byte stored above is 1. The getter answers the other way round from the option,
    // hence false.
    EXPECT_FALSE(view->GetAllowMultiInstance());
    EXPECT_EQ(view->Providers()->DataSetLinks()->Count(), 0);
    EXPECT_EQ(view->GetModuleName(), GUIDToString(id));

    // Written again in the current layout, it reads back the same.
    const QByteArray saved = Saved(contents);
    TQzContents again;
    Load(again, saved);
    EXPECT_EQ(Saved(again), saved);
}

TEST_F(ViewNodes, BlobSizeBeyondTheRecordIsRefused) {
    const QByteArray record = DocumentRecord() + Written([](TWriter& w) {
                                  w.WriteInteger(0);
                                  w.WriteBoolean(false);
                                  w.WriteValue(vaCollection);
                                  w.WriteListEnd();
                                  // The record ends right after this size of 4294967280, with no
                                  // blob behind it. The 64-bit type keeps the number positive; as
                                  // a signed 32-bit value it would be -16.
                                  w.WriteInteger(qint64(0xFFFFFFF0u));
                              });
    TQzReportNode node;
    TReader reader(record);
    EXPECT_THROW(node.ReadNode(reader, ContentsVersion::Current), EReadError);
}

TEST_F(ViewNodes, SingleProviderRule) {
    TQzReportNode node;
    node.SetIsMultiProviders(true);
    FillProviders(*node.Providers(), 3);
    // Turning the flag off cuts the list at once. Of pvdGoods0, pvdGoods1 and pvdGoods2 the first
    // one stays.
    node.SetIsMultiProviders(false);
    ASSERT_EQ(node.Providers()->Count(), 1);
    EXPECT_EQ(node.Providers()->Items(0)->ProviderName(), u"pvdGoods0");
    // With the flag on, the list is left as it is.
    node.SetIsMultiProviders(true);
    node.Providers()->Clear();
    // The same getter that fills an empty list for a single-provider view must leave it empty
    // here.
    EXPECT_TRUE(node.GetIsMultiProviders());
    EXPECT_EQ(node.Providers()->Count(), 0);
}

TEST_F(ViewNodes, MultiInstanceIsTheOtherWayRound) {
    TQzReportNode node;
    EXPECT_TRUE(node.GetAllowMultiInstance());
    // The setter sets the option bit as given, while the getter reads true on a new node and false
    // once the bit is set. Code that copies the value from getter to setter would therefore flip
    // it.
    node.SetAllowMultiInstance(true);
    EXPECT_EQ(node.GetOptions() & cdoMultiInstance, cdoMultiInstance);
    EXPECT_FALSE(node.GetAllowMultiInstance());
}

TEST_F(ViewNodes, Wrappers) {
    TQzReportNode node;
    // A node without a blob gives null instead of throwing, so callers have to check the result.
    EXPECT_EQ(node.ReadWrapper(), nullptr);
    TTestChartWrapper wrapper;
    wrapper.SetTitle(QStringLiteral("Остатки"));
    node.WriteWrapper(&wrapper);
    const QByteArray blob = node.GetWrapperData();
    // TPF0 is the signature that opens a binary component stream.
    EXPECT_TRUE(blob.startsWith("TPF0"));
    // Null leaves a view's blob untouched. A dictionary node behaves differently: there null
    // empties it.
    node.WriteWrapper(nullptr);
    EXPECT_EQ(node.GetWrapperData(), blob);

    // A class the component streams do not know fails, and the blob stays for a later try.
    UnRegisterClass(TTestChartWrapper::StaticClass());
    EXPECT_THROW(node.ReadWrapper(), EClassNotFound);
    EXPECT_EQ(node.GetWrapperData(), blob);
    // Registered again for the read below and so that TearDown finds the class to unregister.
    RegisterClass(TTestChartWrapper::StaticClass());
    EXPECT_NE(node.ReadWrapper(), nullptr);

    // The former blob is dropped, and the new one has the given size and is filled with zeros.
    node.RecreateWrapperData(5);
    EXPECT_EQ(node.GetWrapperData(), QByteArray(5, '\0'));
    node.FreeAndNilWrapperData();
    EXPECT_EQ(node.GetWrapperSize(), 0u);

    // A component that is not a view setup is not handed out as one.
    TMDProviderDictWrapper dictionary;
    TDictNode dictNode;
    // The dictionary node serves to produce a well-formed blob of another component. Its class can
    // be created, so the failure below comes from the type check, EConvertError, and not from an
    // unknown class.
    dictNode.WriteWrapper(&dictionary);
    TQzReportNode foreign;
    TReader reader(DocumentRecord() + ViewFields(rkDCube, false, dictNode.GetWrapperData(), false));
    foreign.ReadNode(reader, ContentsVersion::Current);
    EXPECT_THROW(foreign.ReadWrapper(), EConvertError);

    // Copying wrappers: views do nothing, anything else fails as component copies do.
    TTestChartWrapper target;
    // The source has a title and the target has none, so an empty title afterwards shows that
    // nothing was copied.
    target.Assign(wrapper);
    EXPECT_TRUE(target.Title().isEmpty());
    EXPECT_THROW(dictionary.Assign(wrapper), EConvertError);
}

TEST_F(ViewNodes, AssignCopiesEverything) {
    TQzReportNode source;
    source.SetText(QStringLiteral("Остатки"));
    source.SetReportKind(rkXLReport);
    source.SetIsMultiProviders(true);
    FillProviders(*source.Providers(), 2);
    source.Providers()->DataSetLinks()->Add()->SetMasterFields(QStringLiteral("ID"));
    TTestChartWrapper wrapper;
    source.WriteWrapper(&wrapper);

    TQzReportNode copy;
    copy.Assign(source);
    EXPECT_EQ(copy.GetText(), u"Остатки");
    EXPECT_EQ(copy.GetReportKind(), rkXLReport);
    EXPECT_TRUE(copy.GetIsMultiProviders());
    EXPECT_EQ(copy.Providers()->Count(), 2);
    EXPECT_EQ(copy.Providers()->DataSetLinks()->Count(), 1);
    EXPECT_EQ(copy.GetWrapperData(), source.GetWrapperData());
    // Equal records prove that every stored field was copied, including those not checked one by
    // one above.
    EXPECT_EQ(Written([&](TWriter& w) { copy.WriteNode(w); }),
              Written([&](TWriter& w) { source.WriteNode(w); }));
}

TEST_F(ViewNodes, DocumentTypes) {
    TConsoleDocTypes& types = ConsoleDocTypes();
    const int before = types.Count();
    EXPECT_EQ(GetReportDocTypeIndex(rkUnknown), types.IndexOf(QStringLiteral("rkUnknown")));
    // The type list is shared by the whole program, so both entries are removed at the end and the
    // count is compared with the one taken before.
    const int xl = types.Add(QStringLiteral("rkXLReport"), QImage());
    const int org = types.Add(QStringLiteral("rkOrgChart"), QImage());
    struct Case {
        int kind;
        int index;
    };
    // The first three kinds have fixed places in the list, while the next two are found under the
    // names just added. Kinds without a meaning, 17 and -1, fall back to index 0.
    for (const Case& c : {Case{rkDCube, 2}, Case{rkTeeChart, 3}, Case{rkFastReport, 1}, Case{rkXLReport, xl},
                          Case{rkOrgChart, org}, Case{17, 0}, Case{-1, 0}}) {
        TQzReportNode node;
        node.SetReportKind(c.kind);
        EXPECT_EQ(node.GetDocTypeIndex(), c.index) << c.kind;
    }
    // The later entry goes first. Deleting xl before it would move org down by one, and the saved
    // index would then point at the wrong place.
    types.Delete(org);
    types.Delete(xl);
    EXPECT_EQ(types.Count(), before);
    // Once its name is gone from the list, a known kind yields -1 here.
    EXPECT_EQ(GetReportDocTypeIndex(rkOrgChart), -1);
}

TEST_F(ViewNodes, UsedByProviderNodesAndThePostingModule) {
    TQzContents contents;
    TQzReportNode* view = AddView(contents, QStringLiteral("Отчёт"));
    view->SetIsMultiProviders(true);
    FillProviders(*view->Providers(), 2);
    auto* source = static_cast<TMDProviderNode*>(contents.GetRootNode()->AddDocumentNode(
        nullptr, &TMDProviderNode::StaticClass(), QStringLiteral("Товары"), QString()));
    TCustomQzContentNode* posting =
        contents.GetRootNode()->AddFolder(nullptr, QStringLiteral("Проводки"), {});

    // Differs from the view's pvdGoods1 in case only, so the match has to ignore case.
    source->SetProviderName(QStringLiteral("PVDGOODS1"));
    EXPECT_TRUE(view->IsUsedByNode(source));
    source->SetProviderName(QStringLiteral("pvdStock"));
    EXPECT_FALSE(view->IsUsedByNode(source));
    // A provider node is judged by its provider name alone.
    view->Params()
        ->CreateParamEx(TFieldType::ftString, QStringLiteral("_PostModule_"), QString(), QString(), 0,
                        TParamType::ptInput)
        ->SetValue(Variant(GUIDToString(source->ID())));
    EXPECT_FALSE(view->IsUsedByNode(source));
    // Clears the parameter so that the next check starts without any link to a posting module.
    view->Params()->Clear();
    EXPECT_FALSE(view->IsUsedByNode(posting));

    view->Params()
        ->CreateParamEx(TFieldType::ftString, QStringLiteral("_PostModule_"), QString(), QString(), 0,
                        TParamType::ptInput)
        ->SetValue(Variant(GUIDToString(posting->ID()).toLower()));
    // The id was stored in lower case, so ids too are compared without regard to case.
    EXPECT_TRUE(view->IsUsedByNode(posting));
    std::vector<TCustomQzContentNode*> users;
    // The same question from the other side: the posting folder collects the nodes that use it.
    // The provider node stands in the same catalog but must not be listed.
    posting->GetDependedNodesList(users);
    EXPECT_EQ(users, std::vector<TCustomQzContentNode*>{view});
}

TEST_F(ViewNodes, DictionaryNodes) {
    TDictNode node;
    EXPECT_EQ(node.ReadWrapper(), nullptr);
    TMDProviderDictWrapper wrapper;
    wrapper.SetProviderName(QStringLiteral("pvdGoods"));
    wrapper.SetDisplayField(QStringLiteral("NAME"));
    wrapper.SetKeyField(QStringLiteral("ID"));
    node.WriteWrapper(&wrapper);
    // Set after the wrapper is written; the type is a separate byte in the record and not part of
    // the blob.
    node.SetNodeType(7);

    // Record: the document record, the type byte, a 16-bit length and the blob.
    const QByteArray record = Written([&](TWriter& w) { node.WriteNode(w); });
    const QByteArray blob = node.GetWrapperData();
    // The low byte of the length comes first: a blob of 300 bytes, 0x012C, would be preceded by
    // 0x2C and then 0x01.
    const QByteArray tail = QByteArray(1, 7) + char(blob.size() & 0xFF) + char(blob.size() >> 8) + blob;
    EXPECT_TRUE(record.endsWith(tail));
    TDictNode read;
    TReader reader(record);
    read.ReadNode(reader, ContentsVersion::Current);
    EXPECT_EQ(read.GetNodeType(), 7);
    EXPECT_EQ(Written([&](TWriter& w) { read.WriteNode(w); }), record);

    TComponentPtr<TCustomDictWrapper> copy = read.ReadWrapper();
    auto* provider = dynamic_cast<TMDProviderDictWrapper*>(copy.get());
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->ProviderName(), u"pvdGoods");
    EXPECT_EQ(provider->DisplayField(), u"NAME");
    EXPECT_EQ(provider->KeyField(), u"ID");
    TMDProviderDictWrapper assigned;
    // Dictionary wrappers do copy their fields on Assign, unlike view wrappers.
    assigned.Assign(*provider);
    EXPECT_EQ(assigned.KeyField(), u"ID");

    TDictNode copied;
    copied.Assign(read);
    EXPECT_EQ(copied.GetWrapperData(), blob);
    // Null empties the blob here, where a view would keep it.
    copied.WriteWrapper(nullptr);
    EXPECT_TRUE(copied.GetWrapperData().isEmpty());

    // A setup too long for the 16-bit length is refused at once; the former blob stays.
    wrapper.SetProviderName(QString(70000, u'x'));
    EXPECT_THROW(node.WriteWrapper(&wrapper), EWriteError);
    EXPECT_EQ(node.GetWrapperData(), blob);
}

} // namespace
