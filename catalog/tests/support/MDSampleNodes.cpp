/*
 * Supplies forms-and-queries nodes to the streaming tests from two sides. FillMDSample creates
 * linked live nodes and sets them through their setters, and NodeRecordOf and ReadRecord pass a
 * node through its own WriteNode and ReadNode. The Legacy functions put records together by hand
 * instead: each starts with LegacyDocumentPart and appends the provider, visual and query parts
 * its kind has. In those records the order of the writes is the format, so a moved line changes
 * the layout.
 */
#include "support/MDSampleNodes.h"
#include "support/LegacyStreams.h"
#include "support/StreamBytes.h"

#include <corelib/QzParams.h>

#include <QBuffer>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

template <class T> void Raw(TWriter& w, T value) {
    const T le = qToLittleEndian(value);
    w.Write(&le, sizeof le);
}

// The length takes 16 bits, so `bytes` may hold at most 65535 bytes.
void Blob(TWriter& w, const QByteArray& bytes) {
    Raw<quint16>(w, quint16(bytes.size()));
    w.Write(bytes);
}

// The end marker follows the start marker at once, which makes a collection without items.
void EmptyCollection(TWriter& w) {
    w.WriteValue(vaCollection);
    w.WriteValue(vaNull);
}

// Document, command text, simple provider and provider parts of a provider node record.
void ProviderPart(TWriter& w, quint32 version, const MDTableFields& f) {
    w.WriteString(f.commandText);
    w.WriteString(f.providerName);
    Raw<quint8>(w, f.useAsSource);
    Raw<quint8>(w, f.protectKinds);
    EmptyCollection(w);
    // At 0x40004 neither the connection nor the data module is written, at 0x40005 both are, and
    // from 0x40006 the provider text follows them.
    if (version > 0x40004) {
        w.WriteString(f.dbConnection);
        Raw<qint16>(w, f.dataModule);
    }
    if (version > 0x40005) w.WriteString(f.providerText);
}

void VisualPart(TWriter& w, quint32 version, const MDTableFields& f) {
    // Up to 0x40004 this part is empty. Later versions only append to it: the links bar from
    // 0x40005, the group fields from 0x4000A and the grid colors from 0x40012.
    if (version > 0x40004) Raw<quint8>(w, f.linksBar);
    if (version > 0x40009) w.WriteString(f.groupFields);
    if (version > 0x40011) Blob(w, f.gridColors);
}

void QueryBlobs(TWriter& w, quint32 version, const MDQueryFields& f) {
    Raw<quint8>(w, f.flag);
    for (const QByteArray& blob : {f.joins, f.results, f.conditions}) {
        // Only the form of the length differs: WriteInteger up to 0x40000, a raw 16-bit number
        // from 0x40001. The bytes after it are the same.
        if (version < 0x40001) {
            w.WriteInteger(blob.size());
            w.Write(blob);
        } else {
            Blob(w, blob);
        }
    }
}

} // namespace

void FillLinkedItem(TMDLinkedItem& item, const TGUID& target) {
    item.SetID(target);
    item.SetAutoRefresh(true);
    item.SetAutoSave(true);
    item.BindMap()->SetText(QStringLiteral("pKind=KIND\r\npName=NAME\r\n"));
    item.SetCaption(QStringLiteral("Остатки"));
    item.SetFormStyle(mfsStayOnTop);
    item.SetEditMode(emEnabled);
    item.SetAutoClose(true);
    item.SetAvlExpr(QStringLiteral("KIND > 0"));
    item.SetAvlMsg(QStringLiteral("Нет вида"));
    item.SetViewStyle(tvsGridOnly);
    item.SetAction(12);
    item.SetActionStop(true);
    item.SetPageLayout(lplLeft);
    item.SetStandalone(true);
    item.SetShowInTasks(true);
    item.SetHidden(true);
    item.SetGroupName(QStringLiteral("Склад"));
}

void FillColumn(TMDColumnItem& column, const TGUID& lookup, const TGUID& editor) {
    column.SetCaption(QStringLiteral("Наименование"));
    column.SetHint(QStringLiteral("Полное наименование"));
    column.SetDisplayFormat(QStringLiteral("#,##0"));
    column.SetHidden(true);
    column.SetImageIndex(4);
    column.SetName(QStringLiteral("colName"));
    column.SetGroupHeaderSummary(true);
    column.SetSummaryFormat(QStringLiteral("Итого %d"));
    column.SetSummaryType(stAvg);
    column.SetWidth(120);
    column.SetSummaryField(QStringLiteral("NAME"));
    // Just the flag at cbDictValidate is true, so flags read back one position off give a
    // different pattern.
    for (int i = 0; i < MDColumnBoolCount; ++i)
        column.SetBoolValue(i, i == cbDictValidate);
    // Each string carries its own index ("s0", "s1" and so on), so two swapped properties can be
    // told apart.
    for (int i = 0; i < MDColumnStringCount; ++i)
        column.SetStrProp(i, QStringLiteral("s%1").arg(i));
    column.SetColumnType(ctExpression);
    column.SetEditControl(ectDictList);
    column.SetOrderType(otDesc);
    column.CustomEditor()->SetID(editor);
    column.CustomEditor()->SetCaption(QStringLiteral("Редактор"));
    column.CustomEditor()->BindMap()->Add(QStringLiteral("p=NAME"));
    // Custom editor and details share one ID, so they differ only in their other properties: the
    // caption and bind map there, the view style here.
    column.Details()->SetID(editor);
    column.Details()->SetViewStyle(tvsFormOnly);
    column.SetImageIndexes(QStringLiteral("1,2"));
    column.SetEditMask(QStringLiteral("999;0;_"));
    column.SetLookupNodeID(lookup);
}

MDSample FillMDSample(TCustomQzContents& contents) {
    TQzContentsRootNode* root = contents.GetRootNode();
    MDSample s;
    s.folder = static_cast<TQzFolderNode*>(root->AddFolder(nullptr, QStringLiteral("Склад"), QString()));
    // The results of `add` are cast without a run-time check, so the class passed in and the type
    // in the cast must agree on each line below.
    const auto add = [&](const TClassInfo& cls, const QString& caption) {
        return root->AddDocumentNode(s.folder, &cls, caption, QStringLiteral("подсказка ") + caption);
    };
    s.table = static_cast<TMDTableNode*>(add(TMDTableNode::StaticClass(), QStringLiteral("Товары")));
    s.lookup = static_cast<TMDTableNode*>(add(TMDTableNode::StaticClass(), QStringLiteral("Виды")));
    s.view = static_cast<TMDViewNode*>(add(TMDViewNode::StaticClass(), QStringLiteral("Остатки")));
    s.insert = static_cast<TMDInsertNode*>(add(TMDInsertNode::StaticClass(), QStringLiteral("Провести")));
    s.assign = static_cast<TMDAssignNode*>(add(TMDAssignNode::StaticClass(), QStringLiteral("Связь")));
    s.extProc = static_cast<TMDExtProcNode*>(add(TMDExtProcNode::StaticClass(), QStringLiteral("Пересчёт")));
    s.externalView =
        static_cast<TMDExternalViewNode*>(add(TMDExternalViewNode::StaticClass(), QStringLiteral("Внешний")));

    // The nodes are all created before this point, because the table stores the IDs of the view,
    // lookup, insert, procedure and external view nodes.
    TMDTableNode& t = *s.table;
    t.SetCommandText(QStringLiteral("SELECT * FROM GOODS WHERE KIND = :pKind"));
    t.SetProviderName(QStringLiteral("pvdGoods"));
    t.SetUseAsSource(true);
    t.SetProtectSQLKinds(pskCommandText | pskDelete);
    t.LinkedItems()->Add();
    // Index 0 is the item just added, as the list of a new table starts out empty.
    FillLinkedItem(*t.LinkedItems()->Item(0), s.view->ID());
    t.SetDBConnection(QStringLiteral("Склад"));
    t.SetDataModuleRef(-2);
    t.SetProviderText(QStringLiteral("провайдер"));
    t.SetLinksBar(lnsRight);
    t.SetGroupFields(QStringLiteral("KIND"));
    // 300 bytes do not fit a one-byte count: a length cut to 8 bits would come back as 44.
    t.SetGridColors(QByteArray(300, '\x5A'));
    for (int i = 0; i < MDTableStringCount; ++i)
        t.SetStrProp(i, QStringLiteral("строка %1").arg(i));
    FillColumn(*static_cast<TMDColumnItem*>(t.Columns()->Add()), s.lookup->ID(), s.extProc->ID());
    // The second column gets nothing but a name, so the table holds one fully set column and one
    // close to its defaults.
    static_cast<TMDColumnItem*>(t.Columns()->Add())->SetName(QStringLiteral("colPlain"));
    t.SetUseOptions(usePostings | usePermissions);
    t.SetUserRights(urtEdit | urtPost);
    t.SetImportSource(s.externalView->ID());
    t.SetImportBindMap(QStringLiteral("A=B,C=D"));
    t.SetViewStyle(tvsFormOnly);
    t.SetPagesStyle(tpsLeft);
    t.SetTableOptions(tnoReadOnly | tnoShowHeader | tnoRefreshAfterSave);
    t.SetConditionsData(QByteArrayLiteral("conditions"));
    t.SetUpdConditionsData(QByteArrayLiteral("update conditions"));
    // 65535 is the largest size a 16-bit blob length can state, so this value sits right at the
    // limit.
    t.SetDelConditionsData(QByteArray(65535, '\x01'));
    auto* proc = static_cast<TLinkedProcItem*>(t.LinkedProcs()->Add());
    proc->SetID(s.insert->ID());
    proc->SetMode(imUnpost);
    t.Navigator()->SetNodeID(s.lookup->ID());
    t.Navigator()->BindMap()->Add(QStringLiteral("pKind=KIND"));
    t.Navigator()->SetText(QStringLiteral("К видам"));
    t.SetCopySource(s.lookup->ID());
    t.CopyFieldMap()->Add(QStringLiteral("NAME=NAME"));
    // Matches the `:pKind` placeholder in the command text set above; rename both together.
    t.Params()->CreateParamEx(TFieldType::ftInteger, QStringLiteral("pKind"), QStringLiteral("Вид"),
                              QString(), 0, TParamType::ptInput);

    // Four references lead to this node: the first column's lookup, the table's navigator and copy
    // source, and the second node of `assign`. Replacing it in the sample affects all four.
    s.lookup->SetUseOptions(useAsDictionary);
    s.lookup->SetStrProp(tsDBTable, QStringLiteral("KINDS"));

    s.view->SetCommandText(QStringLiteral("SELECT KIND, SUM(QTY) FROM MOVES GROUP BY KIND"));
    s.view->SetViewFlag(3);
    s.view->SetJoinsData(QByteArrayLiteral("joins"));
    s.view->SetResultsData(QByteArrayLiteral("results"));
    s.view->SetConditionsData(QByteArrayLiteral("conditions"));
    s.view->Columns()->Add();
    s.view->Columns()->Item(0)->SetCaption(QStringLiteral("Вид"));

    s.insert->SetInsertFlag(1);
    s.insert->SetJoinsData(QByteArrayLiteral("j"));
    // Closes a cycle, since the table already names this node in its linked procedures. Code that
    // follows references through the sample can come back to where it started.
    s.insert->SetTargetTable(s.table->ID());
    s.insert->SetInsertOptions(inoSilentMode);

    s.assign->SetFirstNode(s.table->ID());
    s.assign->SetSecondNode(s.lookup->ID());
    s.extProc->SetProcedureText(QStringLiteral("EXECUTE PROCEDURE RECALC"));
    s.externalView->SetExternalViewText(QStringLiteral("V_GOODS"));
    s.externalView->SetProviderName(QStringLiteral("Внешний вид"));

    return s;
}

// WriteNode takes no version, so the record has the layout the node writes now, and ReadRecord
// must be given the version that matches it.
QByteArray NodeRecordOf(const TCustomQzNode& node) {
    TWriter writer;
    node.WriteNode(writer);
    return writer.Data();
}

// `nodeClass` must be creatable and derive from TCustomQzNode, because the result of the cast is
// used without a check. The node is read on its own, outside a catalog.
std::unique_ptr<TCustomQzNode> ReadRecord(const TClassInfo& nodeClass, const QByteArray& record,
                                          quint32 version) {
    std::unique_ptr<TObject> object = nodeClass.Create();
    std::unique_ptr<TCustomQzNode> node(dynamic_cast<TCustomQzNode*>(object.release()));
    TReader reader(record);
    node->ReadNode(reader, version);
    // A reader that skips a field at the end could finish without an error; comparing the position
    // with the record size reveals it. EXPECT is used because the ASSERT macros of GoogleTest need
    // a function that returns void.
    EXPECT_EQ(reader.Position(), record.size())
        << "bytes left in the record of " << nodeClass.Name().toStdString();
    return node;
}

// The class name is not stored in the record; it only steers LegacyNodeRecord. It must not be
// TQzFolderNode, or the record would stop before the module name and the other document fields.
QByteArray LegacyDocumentPart(quint32 version, const QString& className, const TGUID& id,
                              const QString& caption) {
    LegacyNode node;
    node.className = className;
    node.caption = caption;
    node.id = id;
    node.moduleName = GUIDToString(id);
    return LegacyNodeRecord(version, node);
}

QByteArray LegacyTableRecord(quint32 version, const MDTableFields& f) {
    return LegacyDocumentPart(version, QStringLiteral("TMDTableNode"), f.id, f.caption) +
           Written([&](TWriter& w) {
               ProviderPart(w, version, f);
               VisualPart(w, version, f);
               // Before 0x40006 the provider text sits between the seventh and eighth strings.
               // From 0x40006 ProviderPart has already written it, so it appears exactly once in
               // either case.
               if (version < 0x40006) {
                   for (int i = 0; i <= 6; ++i)
                       w.WriteString(f.strings[i]);
                   w.WriteString(f.providerText);
                   w.WriteString(f.strings[7]);
               } else {
                   for (int i = 0; i <= 7; ++i)
                       w.WriteString(f.strings[i]);
               }
               // The ninth string exists from 0x40008; at 0x40007 the collection follows the
               // eighth directly.
               if (version > 0x40007) w.WriteString(f.strings[8]);
               EmptyCollection(w);
               Raw<quint8>(w, f.useOptions);
               Raw<quint8>(w, f.userRights);
               w.Write(f.importSource.ToBytes());
               if (version > 0x40010) w.WriteString(f.importBindMap);
               Raw<quint8>(w, f.viewStyle);
               if (version > 0x4000F) Raw<quint8>(w, f.pagesStyle);
               Raw<quint8>(w, f.tableOptions);
               Blob(w, f.conditions);
               if (version > 0x4000D) {
                   Blob(w, f.updConditions);
                   Blob(w, f.delConditions);
               }
               EmptyCollection(w);
               if (version > 0x40002) {
                   w.Write(f.navigator.ToBytes());
                   // A null ID ends the navigator part: no strings follow it, and a reader must
                   // not look for them.
                   if (f.navigator != GUID_NULL) {
                       // The else branch serves 0x40003 alone, since older versions never get
                       // here. It writes the two sides of a single binding, which later versions
                       // replace with map lines and a caption text.
                       if (version > 0x40003) {
                           w.WriteString(f.navigatorLines);
                           w.WriteString(f.navigatorText);
                       } else {
                           w.WriteString(f.navigatorA);
                           w.WriteString(f.navigatorB);
                       }
                   }
               }
               if (version > 0x40006) {
                   // Unlike the navigator's strings, the copy lines go out even when the copy
                   // source is null.
                   w.Write(f.copySource.ToBytes());
                   w.WriteString(f.copyLines);
               }
           });
}

QByteArray LegacyViewRecord(quint32 version, const MDQueryFields& q) {
    // Provider and visual parts take the defaults of MDTableFields, so a test compares them with a
    // default-constructed one; the caller controls only the ID and the query fields.
    const MDTableFields f;
    return LegacyDocumentPart(version, QStringLiteral("TMDViewNode"), q.id, QStringLiteral("Запрос")) +
           Written([&](TWriter& w) {
               ProviderPart(w, version, f);
               VisualPart(w, version, f);
               QueryBlobs(w, version, q);
               EmptyCollection(w);
           });
}

// Compared with the view record, this one has no visual part and no collection at the end.
QByteArray LegacyInsertRecord(quint32 version, const MDQueryFields& q) {
    const MDTableFields f;
    return LegacyDocumentPart(version, QStringLiteral("TMDInsertNode"), q.id, QStringLiteral("Процедура")) +
           Written([&](TWriter& w) {
               ProviderPart(w, version, f);
               QueryBlobs(w, version, q);
               // Below 0x40005 one more string stands before the target ID. At 0x40000 the record
               // therefore ends with blobs, this string and the target, and from 0x40001 the
               // options byte comes last.
               if (version < 0x40005) w.WriteString(QStringLiteral("старое значение"));
               w.Write(q.target.ToBytes());
               if (version > 0x40000) Raw<quint8>(w, q.options);
           });
}
