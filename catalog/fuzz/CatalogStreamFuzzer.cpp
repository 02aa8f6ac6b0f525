// Reads any bytes as a catalog stream. Bytes as they come rarely get past the cipher, so the
// first byte chooses how the input is used:
//   0     the whole rest as a catalog stream (header probe, old format, the container)
//   1     one node record: the next byte chooses the node kind (the forms-and-queries and
//         scenario nodes), the one after the stream version (0x3FFFF to 0x40015), the rest is
//         the record; a record that reads must write a record that reads back to the same bytes
//   2     the same with a valid record of a filled node (the next byte chooses a table, query
//         or scenario node, the one after the version) changed at the places the rest names:
//         pairs of a 16-bit offset and a byte that replaces the byte there
//   other a stream put together around the input: a valid header with one of the versions the
//         readers test, then the next two bytes as the length n of the plain properties record,
//         n bytes of it and the rest as the plain body, both enciphered with the built-in key
// A readable catalog must save and load again. Only the system's own errors may come out.

#include "catalog/MDTrees.h"
#include "catalog/QzActTree.h"
#include "catalog/QzContents.h"

#include <corelib/BlockCiphers.h>

#include <QBuffer>
#include <QtEndian>
#include <cstdlib>

namespace {

const quint32 Versions[] = {0x3FFFF, 0x40001, 0x40002, 0x4000B, 0x4000C, 0x4000D,
                            0x4000F, 0x40013, 0x40014, 0x40015, 0x40016};

QByteArray Encipher(const QByteArray& plain) {
    QByteArray source = plain;
    QBuffer in(&source), out;
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    TDESCipher(Qz_INTERNAL_GUID.ToBytes()).EncryptStream(in, out);
    return out.data();
}

QByteArray Assemble(const QByteArray& input) {
    if (input.size() < 3) return input;
    const quint32 version = Versions[quint8(input[0]) % std::size(Versions)];
    const qsizetype length =
        std::min<qsizetype>(qFromLittleEndian<quint16>(input.constData() + 1), input.size() - 3);
    const QByteArray properties = Encipher(input.mid(3, length));
    QByteArray stream;
    QBuffer out(&stream);
    out.open(QIODevice::WriteOnly);
    TWriter writer(out);
    writer.WriteString(ContentsSignature);
    writer.WriteInteger(version);
    const quint32 size = qToLittleEndian(quint32(properties.size()));
    writer.Write(&size, 4);
    writer.Write(properties);
    writer.Write(Encipher(input.mid(3 + length)));
    return stream;
}

const TClassInfo* const RecordClasses[] = {
    &TMDTableNode::StaticClass(),      &TMDViewNode::StaticClass(),
    &TMDInsertNode::StaticClass(),     &TMDAssignNode::StaticClass(),
    &TMDExtProcNode::StaticClass(),    &TMDExternalViewNode::StaticClass(),
    &TMDProviderNode::StaticClass(),   &TCustomMDDocumentNode::StaticClass(),
    &TQzExecActionsNode::StaticClass()};

std::unique_ptr<TCustomQzNode> NewNode(const TClassInfo& nodeClass) {
    std::unique_ptr<TObject> object = nodeClass.Create();
    return std::unique_ptr<TCustomQzNode>(dynamic_cast<TCustomQzNode*>(object.release()));
}

QByteArray Record(const TCustomQzNode& node) {
    TWriter writer;
    node.WriteNode(writer);
    return writer.Data();
}

void FuzzRecord(const QByteArray& input) {
    if (input.size() < 2) return;
    const TClassInfo& nodeClass = *RecordClasses[quint8(input[0]) % std::size(RecordClasses)];
    const quint32 version = 0x3FFFF + quint8(input[1]) % 0x17;
    std::unique_ptr<TCustomQzNode> node = NewNode(nodeClass);
    try {
        TReader reader(input.mid(2));
        node->ReadNode(reader, version);
    } catch (const Exception&) {
        return;
    }
    const QByteArray written = Record(*node);
    std::unique_ptr<TCustomQzNode> again = NewNode(nodeClass);
    TReader reader(written);
    again->ReadNode(reader, ContentsVersion::Current);
    if (reader.Position() != written.size() || Record(*again) != written) std::abort();
}

// Filled nodes whose records the second record mode changes.
std::vector<QByteArray> SampleRecords() {
    TMDTableNode table;
    table.SetText(QStringLiteral("Товары"));
    table.SetCommandText(QStringLiteral("SELECT * FROM GOODS"));
    auto* link = static_cast<TMDLinkedItem*>(table.LinkedItems()->Add());
    link->SetID(NewGUID());
    link->BindMap()->Add(QStringLiteral("a=b"));
    link->SetAction(3);
    link->SetActionStop(true);
    auto* column = static_cast<TMDColumnItem*>(table.Columns()->Add());
    column->SetName(QStringLiteral("colName"));
    column->SetEditControl(ectDictList);
    column->SetBoolValue(cbDictValidate, true);
    column->CustomEditor()->SetID(NewGUID());
    column->SetLookupNodeID(NewGUID());
    table.LinkedProcs()->Add();
    table.Navigator()->SetNodeID(NewGUID());
    table.Navigator()->BindMap()->Add(QStringLiteral("x=y"));
    table.SetGridColors(QByteArrayLiteral("colours"));

    TMDViewNode view;
    view.SetJoinsData(QByteArrayLiteral("joins"));
    view.Columns()->Add();

    TQzExecActionsNode scenario;
    TQzActionTree& tree = *scenario.Actions();
    auto* group = tree.AddChild(nullptr, &TQzActionsGroupNode::StaticClass());
    auto* run =
        static_cast<TQzRunConsoleAppNode*>(tree.AddChild(group, &TQzRunConsoleAppNode::StaticClass()));
    run->LinkedItem()->SetID(NewGUID());
    auto* command =
        static_cast<TQzConsoleActionNode*>(tree.AddChild(group, &TQzConsoleActionNode::StaticClass()));
    command->SetParam(Variant(5));
    static_cast<TQzRunScriptNode*>(tree.AddChild(nullptr, &TQzRunScriptNode::StaticClass()))
        ->SetScriptLanguage(QStringLiteral("VBScript"));
    return {Record(table), Record(view), Record(scenario)};
}

void FuzzSample(const QByteArray& input) {
    static const std::vector<QByteArray> samples = SampleRecords();
    static const char places[] = {0, 1, 8}; // of the samples' classes in RecordClasses
    if (input.size() < 2) return;
    const size_t kind = quint8(input[0]) % samples.size();
    QByteArray record = samples[kind];
    for (qsizetype i = 2; i + 2 < input.size(); i += 3)
        record[qFromLittleEndian<quint16>(input.constData() + i) % record.size()] = input[i + 2];
    FuzzRecord(QByteArray(1, places[kind]) + input[1] + record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    SetContentsSiteKey(Qz_INTERNAL_GUID);
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    if (data[0] == 1 || data[0] == 2) {
        data[0] == 1 ? FuzzRecord(rest) : FuzzSample(rest);
        return 0;
    }
    QByteArray stream = data[0] == 0 ? rest : Assemble(rest);
    TQzContents contents;
    try {
        QBuffer in(&stream);
        in.open(QIODevice::ReadOnly);
        contents.LoadFromStream(in);
    } catch (const Exception&) {
        return 0;
    }
    QBuffer saved;
    saved.open(QIODevice::WriteOnly);
    contents.SaveToStream(saved);
    TQzContents again;
    saved.close();
    saved.open(QIODevice::ReadOnly);
    again.LoadFromStream(saved);
    if (again.Count() != contents.Count()) std::abort();
    return 0;
}
