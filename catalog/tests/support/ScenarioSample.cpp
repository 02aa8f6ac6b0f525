/*
 * Adds a scenario with a small action tree to a catalog that FillMDSample has already filled, and
 * writes scenario records by hand for a given version. In the handmade record the tree is a block
 * of bytes from the caller, copied unchanged.
 */
#include "support/ScenarioSample.h"
#include "support/StreamBytes.h"

#include <corelib/QzParams.h>

#include <QtEndian>

namespace {

// T gives both the class to create and the type of the cast, so the two cannot disagree.
template <class T> T* AddStep(TQzActionTree& tree, TCustomQzNode* parent, const QString& name, int id) {
    auto* step = static_cast<T*>(tree.AddChild(parent, &T::StaticClass()));
    step->SetName(name);
    step->SetComments(QStringLiteral("о шаге ") + name);
    step->SetActID(id);
    return step;
}

} // namespace

ScenarioSample FillScenarioSample(TCustomQzContents& contents, const MDSample& sample) {
    ScenarioSample s;
    s.scenario = static_cast<TQzExecActionsNode*>(
        contents.GetRootNode()->AddDocumentNode(sample.folder, &TQzExecActionsNode::StaticClass(),
                                                QStringLiteral("Закрытие"), QStringLiteral("месяца")));
    s.scenario->SetChooseActions(true);
    s.scenario->Params()->CreateParamEx(TFieldType::ftString, QStringLiteral("pKind"), QString(), QString(),
                                        0, TParamType::ptInput);
    TQzActionTree& tree = *s.scenario->Actions();
    // The IDs run from 1 to 7 in order of creation, each used once. Steps outside this group are
    // added with a null parent.
    s.group = AddStep<TQzActionsGroupNode>(tree, nullptr, QStringLiteral("Начало"), 1);
    s.group->SetIgnoreFailure(true);
    // The returned step is not kept in the result, so a test reaches it only through the tree.
    AddStep<TQzCommentActionNode>(tree, s.group, QStringLiteral("Пояснение"), 2);
    s.command = AddStep<TQzConsoleActionNode>(tree, s.group, QStringLiteral("Обновить"), 3);
    s.command->SetConsoleAction(7);
    s.command->SetParam(Variant(QStringLiteral("параметр")));
    s.command->SetPause(250);
    s.message = AddStep<TQzActMessageNode>(tree, s.group, QStringLiteral("Сообщить"), 4);
    s.message->SetMsg(QStringLiteral("Готово"));
    s.message->SetMsgType(1);
    s.message->SetEnabled(false);
    s.run = AddStep<TQzRunConsoleAppNode>(tree, nullptr, QStringLiteral("Открыть"), 5);
    // `sample` must come from the same catalog: its folder holds the scenario, and its table is
    // the node this step refers to.
    s.run->LinkedItem()->SetID(sample.table->ID());
    s.run->LinkedItem()->SetCaption(QStringLiteral("Товары"));
    s.run->LinkedItem()->BindMap()->Add(QStringLiteral("pKind=pKind"));
    s.run->LinkedItem()->SetFormStyle(mfsModal);
    s.script = AddStep<TQzRunScriptNode>(tree, nullptr, QStringLiteral("Проверить"), 6);
    s.script->SetScript(QStringLiteral("procedure Execute(Action, ActionResult); begin end;"));
    s.script->SetScriptLanguage(QStringLiteral("VBScript"));
    s.question = AddStep<TQzAskQuestionNode>(tree, nullptr, QStringLiteral("Спросить"), 7);
    s.question->SetQuestion(QStringLiteral("Продолжить?"));
    s.question->SetFailMode(afmYesOrOk);
    s.question->SetUseYesNo(false);
    return s;
}

// Each call takes a new GUID, so two records made from equal arguments still differ in their ID
// bytes.
QByteArray LegacyScenarioRecord(quint32 version, bool choose, const QByteArray& tree) {
    return LegacyDocumentPart(version, QStringLiteral("TQzExecActionsNode"), NewGUID(),
                              QStringLiteral("Сценарий")) +
           Written([&](TWriter& w) {
               // Up to 0x40000 `choose` is ignored and only a length precedes the tree. From
               // 0x40001 a flag byte and a 16-bit little-endian length do: with `choose` true and
               // a tree of 300 bytes they are 01 2C 01. The tree may then hold at most 65535
               // bytes.
               if (version < 0x40001) {
                   w.WriteInteger(tree.size());
               } else {
                   const quint8 flag = choose ? 1 : 0;
                   w.Write(&flag, 1);
                   const quint16 length = qToLittleEndian(quint16(tree.size()));
                   w.Write(&length, 2);
               }
               w.Write(tree);
           });
}
