/*
 * Builds, stores and runs the steps of a scenario, a document node that owns a tree of action
 * nodes. Executing a step calls its InternalExecute, lets pending events through and, after a
 * success, waits out its pause; the bool that comes back tells success from failure. Steps reach
 * the scenario's parameters through the owner of their tree, so a detached step has none. The
 * whole tree is saved as one blob inside the document's record. Node classes are registered during
 * static initialisation, while the document type waits for the application object.
 */
#include "catalog/QzActTree.h"

#include "catalog/MDTrees.h"
#include "catalog/NodeRecords.h"
#include "catalog/QzContents.h"
#include "catalog/QzReportTree.h"

#include <corelib/AppEndRoutine.h>
#include <corelib/ContentsIntf.h>
#include <corelib/ExecScriptIntf.h>
#include <corelib/QzActTreeIntf.h>
#include <corelib/QzParams.h>
#include <variant/SysUtils.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QtEndian>

namespace {

// Steps can also run in a process without an application object; there are no events to let
// through then.
void ProcessEvents() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

const TTypeInfo& AskQuestionFailModeTypeInfo() {
    static const TTypeInfo t = EnumTypeInfo(
        QStringLiteral("TAskQuestionFailMode"),
        {QStringLiteral("afmNoOrCancel"), QStringLiteral("afmYesOrOk"), QStringLiteral("afmPutInVar")});
    return t;
}

// TQzRunScriptNode leaves ScriptLanguage unstored while it equals this text, so changing the text
// changes which nodes store the property.
const QString DefaultScriptLanguage = QStringLiteral("DelphiScript");

// The parameter of that name in `list`, made (a hidden input parameter of `type`) when missing.
TQzParam* HiddenParam(TQzParams& list, const QString& name, TFieldType type) {
    // A parameter that exists is returned as it stands: `type` and poHidden apply only to a new
    // one.
    if (TQzParam* param = list.FindParam(name)) return param;
    return list.CreateParamEx(type, name, QString(), QString(), poHidden, TParamType::ptInput);
}

// The kind a bound text is converted to: the kind of the parameter's value, or of its data
// type while it has no value.
TVarType PresentKind(const TQzParam& param) {
    return param.IsNull() ? FieldTypeToVarType(param.DataType()) : param.Value().VarType();
}

// Text that does not parse raises no error: a date falls back to today and an integer to 0, so
// "12" bound to a varInteger parameter gives 12 and "abc" gives 0. Kinds outside the switch, such
// as strings, receive the text itself.
Variant ConvertBoundText(const TQzParam& param, const QString& text) {
    const TVarType kind = PresentKind(param);
    if (kind == varDate) {
        double date = 0;
        return Variant::FromDate(TryStrToDate(text, date) ? date : Date());
    }
    switch (kind) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varBoolean:
        return Variant::OfOrdinal(kind, StrToIntDef(text, 0));
    default:
        return Variant(text);
    }
}

// The object a parameter value carries: an object value, or an interface implemented by one.
TObject* ObjectOf(const Variant& value) {
    if (TObject* object = value.ToObject()) return object;
    // The cross-cast succeeds only when the class behind the interface also derives from TObject;
    // an empty interface or a foreign implementation gives null.
    if (value.BaseType() == varUnknown || value.BaseType() == varDispatch)
        return dynamic_cast<TObject*>(value.ToInterface().get());
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- TCustomQzActionNode

const TClassInfo& TCustomQzActionNode::StaticClass() {
    using T = TCustomQzActionNode;
    // Being a function-local static, the description is built on first use, after its parent's.
    // This lets the package object further down ask for class descriptions during static
    // initialisation without depending on the order of globals.
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TCustomQzActionNode"), &TCustomQzNode::StaticClass())
            .Property("Name", TypeInfoOf<QString>(), &T::Name, &T::SetName)
            .Property("Comments", TypeInfoOf<QString>(), &T::Comments, &T::SetComments)
            .Property("ActID", TypeInfoOf<int>(), &T::ActID, &T::SetActID)
            .Build();
    return info;
}

// Events are let through after a failed step as well as a successful one, but not when
// InternalExecute throws. Handlers run inside this call, and TQzActionNode still reads its pause
// afterwards, so they must not destroy the running step.
bool TCustomQzActionNode::Execute(const std::shared_ptr<IActionNodeContext>& context) {
    const bool result = InternalExecute(context);
    ProcessEvents();
    return result;
}

// Null for a step that is in no tree or in a tree of another kind; the methods that use this
// result test for it.
TQzActionTree* TCustomQzActionNode::GetActionsTree() const {
    return dynamic_cast<TQzActionTree*>(GetParentTree());
}

TQzParams* TCustomQzActionNode::GetParentParams() const {
    TQzActionTree* tree = GetActionsTree();
    return tree && tree->GetOwnerNode() ? tree->GetOwnerNode()->Params() : nullptr;
}

// Looks at the ancestors only, not at the step's own Enabled flag. One disabled ancestor at any
// depth is enough for false; ancestors that are not TQzActionNode, such as comments, have no flag
// and are passed over.
bool TCustomQzActionNode::ParentEnabled() const {
    for (const TCustomQzNode* node = GetParent(); node; node = node->GetParent())
        if (auto* action = dynamic_cast<const TQzActionNode*>(node); action && !action->Enabled())
            return false;
    return true;
}

void TCustomQzActionNode::Assign(const TPersistent& source) {
    // A source that is not a tree node is left to the inherited Assign.
    if (!dynamic_cast<const TCustomQzNode*>(&source)) return TCustomQzNode::Assign(source);
    // Every published property but the owning tree, which stays the tree of this step.
    AssignProperties(source, *this, [](const TPropInfo& prop) { return prop.Name == u"ActionsTree"; });
}

// ---------------------------------------------------------------- TQzActionNode

const TClassInfo& TQzActionNode::StaticClass() {
    using T = TQzActionNode;
    // Default and Stored qualify the property named just before them. ActionsTree is derived from
    // the step's place in the tree, so it is published read-only and kept out of storage.
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TQzActionNode"), &TCustomQzActionNode::StaticClass())
            .Property("Enabled", TypeInfoOf<bool>(), &T::Enabled, &T::SetEnabled)
            .Default(1)
            .Property("IgnoreFailure", TypeInfoOf<bool>(), &T::IgnoreFailure, &T::SetIgnoreFailure)
            .Default(0)
            .Property("Pause", TypeInfoOf<int>(), &T::Pause, &T::SetPause)
            .Default(0)
            .ReadOnly("ActionsTree", ObjectTypeInfo(&TQzActionTree::StaticClass()), &T::GetActionsTree)
            .Stored(false)
            .Build();
    return info;
}

// The pause, in milliseconds, follows a success only; a failed step returns at once.
bool TQzActionNode::Execute(const std::shared_ptr<IActionNodeContext>& context) {
    const bool result = TCustomQzActionNode::Execute(context);
    if (!result || m_pause == 0) return result;
    QElapsedTimer timer;
    timer.start();
    // Sleeping in slices of at most 10 ms keeps the interface responsive. The remainder is taken
    // from the clock, so time spent in event handlers counts towards the pause: with 25 ms and
    // idle events the sleeps are about 10, 10 and 5. A negative pause never enters the loop.
    for (qint64 left = m_pause; left > 0; left = m_pause - timer.elapsed()) {
        ProcessEvents();
        QThread::msleep(quint64(std::min<qint64>(left, 10)));
    }
    return result;
}

// ---------------------------------------------------------------- comment and group

const TClassInfo& TQzCommentActionNode::StaticClass() {
    static const TClassInfo info = TClassBuilder<TQzCommentActionNode>(QStringLiteral("TQzCommentActionNode"),
                                                                       &TCustomQzActionNode::StaticClass())
                                       .Creatable()
                                       .Build();
    return info;
}

const TClassInfo& TQzActionsGroupNode::StaticClass() {
    static const TClassInfo info = TClassBuilder<TQzActionsGroupNode>(QStringLiteral("TQzActionsGroupNode"),
                                                                      &TQzActionNode::StaticClass())
                                       .Creatable()
                                       .Build();
    return info;
}

// ---------------------------------------------------------------- console command

const TClassInfo& TQzConsoleActionNode::StaticClass() {
    using T = TQzConsoleActionNode;
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TQzConsoleActionNode"), &TQzActionNode::StaticClass())
            .Creatable()
            .Property("ConsoleAction", TypeInfoOf<int>(), &T::ConsoleAction, &T::SetConsoleAction)
            .Property("Param", TypeInfoOf<Variant>(), &T::Param, &T::SetParam)
            .Stored([](const T& node) { return !node.Param().IsNull(); })
            .Build();
    return info;
}

bool TQzConsoleActionNode::InternalExecute(const std::shared_ptr<IActionNodeContext>&) {
    if (!ConsoleInterface) return false;
    try {
        // The action works on a local variable, so the step's stored Param is the same on its next
        // run.
        Variant params = m_param;
        ConsoleInterface->ExecuteAction(m_action, params);
        return true;
    } catch (...) {
        // Whatever was thrown becomes a plain failure and its text is dropped, whereas the script
        // step shows the message of an Exception.
        return false;
    }
}

// ---------------------------------------------------------------- run module

const TClassInfo& TQzRunConsoleAppLinkItem::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TQzRunConsoleAppLinkItem>(QStringLiteral("TQzRunConsoleAppLinkItem"),
                                                &TCustomMDLinkedItem::StaticClass())
            .Creatable()
            .Build();
    return info;
}

// A link with no ID resolves to null. Otherwise the contents that hold the scenario are searched
// first, so a module there is preferred; a missing node, or one that is not a document node, falls
// through to the general lookup.
TCustomQzDocumentNode* TQzRunConsoleAppLinkItem::GetLinkNode() const {
    if (ID() == GUID_NULL) return nullptr;
    if (TQzExecActionsNode* scenario = m_step ? m_step->GetScenarioNode() : nullptr)
        if (TQzContentsRootNode* root = scenario->GetContentsRootNode())
            if (auto* node = dynamic_cast<TCustomQzDocumentNode*>(root->GetNodeByID(ID()))) return node;
    return LookUp(nullptr, ID());
}

const TClassInfo& TQzRunConsoleAppNode::StaticClass() {
    using T = TQzRunConsoleAppNode;
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TQzRunConsoleAppNode"), &TQzActionNode::StaticClass())
            .Creatable()
            .ReadOnly("LinkedItem", ObjectTypeInfo(&TQzRunConsoleAppLinkItem::StaticClass()), &T::LinkedItem)
            .Build();
    return info;
}

// The link item receives the step itself because it needs the step to find the scenario and its
// contents. The step owns the item, so that back reference does not outlive its target.
TQzRunConsoleAppNode::TQzRunConsoleAppNode()
    : m_linkedItem(std::make_unique<TQzRunConsoleAppLinkItem>(this)) {}

TQzRunConsoleAppNode::~TQzRunConsoleAppNode() = default;

TQzExecActionsNode* TQzRunConsoleAppNode::GetScenarioNode() const {
    TQzActionTree* tree = GetActionsTree();
    return tree ? tree->GetOwnerNode() : nullptr;
}

// Fills a parameter list in a fixed order (caption, dialog flag, bindings, table or report extras,
// scenario objects), then has the console run the module with it. The same list carries the
// module's error text back.
bool TQzRunConsoleAppNode::InternalExecute(const std::shared_ptr<IActionNodeContext>&) {
    TCustomQzDocumentNode* target = m_linkedItem->GetLinkNode();
    if (!target) {
        RequireActionNodeServices()->ErrorMsgFmt(QStringLiteral("Модуль \"%s\" не найден"),
                                                 {Variant(m_linkedItem->Caption())}, 0);
        return false;
    }
    TQzParams list;
    // Every later change goes to this local list, which starts from the module's own parameters.
    list.Assign(*target->Params());
    const TQzParams* scenario = GetParentParams();

    HiddenParam(list, QStringLiteral("_ForceModuleCaption_"), TFieldType::ftString)
        ->SetValue(Variant(m_linkedItem->Caption()));
    // The module's own SkipParamsDialog takes precedence; the scenario's is handed on, hidden,
    // only when the module has none.
    if (scenario && !list.FindParam(QStringLiteral("SkipParamsDialog")))
        if (const TQzParam* skip = scenario->FindParam(QStringLiteral("SkipParamsDialog")))
            HiddenParam(list, skip->Name(), TFieldType::ftString)->SetValue(skip->Value());

    const TStrings& bindMap = *m_linkedItem->BindMap();
    for (int i = 0; i < bindMap.Count(); ++i) {
        const QString line = bindMap[i];
        // The first '=' splits the line: "Date=StartDate" binds Date to StartDate, and "A=B=C"
        // binds A to "B=C". A line without '=' names a parameter with an empty binding.
        const qsizetype eq = line.indexOf(u'=');
        const QString name = eq < 0 ? line : line.left(eq);
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        TQzParam* param = list.FindParam(name);
        // A binding to a parameter the module does not have is skipped without failing the step.
        if (!param) continue;
        // The right side is tried as the name of a scenario parameter first and as literal text
        // second. If the scenario has a parameter Region, "Area=Region" passes its value; if not,
        // Area receives the word "Region". Either way the parameter becomes hidden, since its
        // value is settled.
        if (const TQzParam* source = scenario ? scenario->FindParam(value) : nullptr) {
            param->SetValue(source->Value());
            param->SetDisplayValue(source->DisplayValue());
            param->SetOptions(param->Options() | poHidden);
        } else if (!value.trimmed().isEmpty()) {
            param->SetValue(ConvertBoundText(*param, value));
            param->SetOptions(param->Options() | poHidden);
            param->SetDisplayValue(value);
        } else {
            // An empty or blank binding removes the value the module's list came with, and leaves
            // the parameter's options alone.
            param->Clear();
        }
    }

    // The flag is set for tables that are not read-only too, as false. Comparing with 0 turns the
    // option mask into a real boolean before it enters the Variant.
    if (auto* table = dynamic_cast<TMDTableNode*>(target))
        HiddenParam(list, QStringLiteral("_MDBrowserReadOnly_"), TFieldType::ftBoolean)
            ->SetValue(Variant((table->TableOptions() & tnoReadOnly) != 0));
    // For a report the caption parameter is renamed, not added twice. This has to come after the
    // bindings, which may still address it by its first name.
    if (dynamic_cast<TQzReportNode*>(target))
        if (TQzParam* caption = list.FindParam(QStringLiteral("_ForceModuleCaption_")))
            caption->SetName(QStringLiteral("DD_RepCaption"));

    // Scenario parameters that carry objects are passed on by name without any binding; plain
    // values need one. This runs last, so an object replaces the value of a parameter with the
    // same name even if a binding has just set it.
    if (scenario)
        for (int i = 0; i < scenario->Count(); ++i) {
            const TQzParam* source = scenario->Items(i);
            TObject* object = ObjectOf(source->Value());
            if (!object) continue;
            TParam* copy = list.FindParam(source->Name());
            if (!copy) {
                copy = list.Add();
                copy->SetName(source->Name());
            }
            copy->SetValue(ActionScriptingServices ? ActionScriptingServices->VarFromObject(object)
                                                   : Variant::FromObject(object));
        }

    // Outside the console nothing can be opened: the step fails.
    if (!ContentsInterface) return false;
    ContentsInterface->RunNodeByID(m_linkedItem->ID(), GUID_NULL, &list, m_linkedItem->FormStyle(),
                                   TQzRunParamsMode(0));
    // Read only after the run, from the list the console was given. A missing or empty
    // `_ModuleError_` means success.
    const TQzParam* error = list.FindParam(QStringLiteral("_ModuleError_"));
    return !error || error->AsString().isEmpty();
}

// ---------------------------------------------------------------- run script

const TClassInfo& TQzRunScriptNode::StaticClass() {
    using T = TQzRunScriptNode;
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TQzRunScriptNode"), &TQzActionNode::StaticClass())
            .Creatable()
            .Property("Script", TypeInfoOf<QString>(), &T::Script, &T::SetScript)
            .Property("ScriptLanguage", TypeInfoOf<QString>(), &T::ScriptLanguage, &T::SetScriptLanguage)
            .Stored([](const T& node) { return node.ScriptLanguage() != DefaultScriptLanguage; })
            .Build();
    return info;
}

bool TQzRunScriptNode::InternalExecute(const std::shared_ptr<IActionNodeContext>& context) {
    // This shared pointer keeps the scripting services alive until the method returns, even if the
    // global is reset while the script runs.
    const std::shared_ptr<IActionScriptingServices> scripting = ActionScriptingServices;
    if (!scripting || !context) return false;
    try {
        const std::shared_ptr<IScriptContainer> container = scripting->CreateScriptContainer();
        container->SetName(QStringLiteral("Execute"));
        container->SetScript(m_script);
        const std::shared_ptr<IScriptParams> params = container->GetParams();
        params->CreateParam(QStringLiteral("Action"), sptVar, scripting->VarFromObject(this));
        // The outcome starts as true, so a script that never touches ActionResult succeeds; it
        // must assign false or raise an exception to fail the step.
        const std::shared_ptr<IScriptParam> result =
            params->CreateParam(QStringLiteral("ActionResult"), sptVar, Variant(true));
        result->SetValue(Variant(true));
        // Both objects have to be added before ExecuteScript so that the script can use them by
        // name. Either pointer is null when the step does not belong to a scenario's tree.
        context->AddObjectToScript(GetParentParams(), QStringLiteral("RunParams"), false);
        context->AddObjectToScript(GetActionsTree(), QStringLiteral("ActionsTree"), false);
        context->ExecuteScript(container);
        return result->GetValue().ToBool();
    } catch (const Exception& e) {
        // The message is shown here and the step fails. Something thrown that does not derive from
        // Exception passes on to the caller.
        RequireActionNodeServices()->ErrorMsg(e.Message(), 0);
        return false;
    }
}

// ---------------------------------------------------------------- question and message

const TClassInfo& TQzAskQuestionNode::StaticClass() {
    using T = TQzAskQuestionNode;
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TQzAskQuestionNode"), &TQzActionNode::StaticClass())
            .Creatable()
            .Property("FailMode", AskQuestionFailModeTypeInfo(), &T::FailMode, &T::SetFailMode)
            .Default(afmNoOrCancel)
            .Property("Question", TypeInfoOf<QString>(), &T::Question, &T::SetQuestion)
            .Property("UseYesNo", TypeInfoOf<bool>(), &T::UseYesNo, &T::SetUseYesNo)
            .Default(1)
            .Build();
    return info;
}

bool TQzAskQuestionNode::InternalExecute(const std::shared_ptr<IActionNodeContext>&) {
    const std::shared_ptr<IActionNodeServices> services = RequireActionNodeServices();
    // `yes` stands for either positive answer, Yes or OK. With afmNoOrCancel it is the result
    // itself, so Yes succeeds; with afmYesOrOk it is inverted, so Yes fails the step and No lets
    // it succeed.
    const bool yes = m_useYesNo ? services->YesNoMsg(m_question) : services->OkCancelMsg(m_question);
    return m_failMode == afmYesOrOk ? !yes : yes;
}

const TClassInfo& TQzActMessageNode::StaticClass() {
    using T = TQzActMessageNode;
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TQzActMessageNode"), &TQzActionNode::StaticClass())
            .Creatable()
            .Property("Msg", TypeInfoOf<QString>(), &T::Msg, &T::SetMsg)
            .Property("MsgType", TypeInfoOf<int>(), &T::MsgType, &T::SetMsgType)
            .Default(0)
            .Build();
    return info;
}

// The type decides the result as well as the look: 0 and 1 show a message and succeed, 2 shows an
// error and fails the step. Any other number shows nothing and succeeds.
bool TQzActMessageNode::InternalExecute(const std::shared_ptr<IActionNodeContext>&) {
    switch (m_msgType) {
    case 0:
        RequireActionNodeServices()->InfoMsg(m_msg);
        return true;
    case 1:
        RequireActionNodeServices()->WarningMsg(m_msg);
        return true;
    case 2:
        RequireActionNodeServices()->ErrorMsg(m_msg, 0);
        return false;
    default:
        return true;
    }
}

// ---------------------------------------------------------------- TQzActionTree

const TClassInfo& TQzActionTree::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TQzActionTree>(QStringLiteral("TQzActionTree"), &TCustomQzTree::StaticClass()).Build();
    return info;
}

// The tree keeps a reference to the scenario node that owns it, which is how steps find their
// parameters. Nodes are typed because steps of different classes share one tree.
TQzActionTree::TQzActionTree(TQzExecActionsNode* owner) : m_owner(owner) {
    SetDefaultNodeClass(&TQzActionsGroupNode::StaticClass());
    SetTypedNodes(true);
    SetSignature(QStringLiteral("QzActionTree"));
    SetVersion(1);
}

namespace {
// Gives null for a node that is not an action. Loops over the getters below take null as the end,
// so they rely on the tree holding action nodes only, which ReadBody enforces for loaded trees.
TCustomQzActionNode* AsAction(TCustomQzNode* node) {
    return dynamic_cast<TCustomQzActionNode*>(node);
}
} // namespace

TCustomQzActionNode* TQzActionTree::GetFirst() const {
    return AsAction(TCustomQzTree::GetFirst());
}
TCustomQzActionNode* TQzActionTree::GetNext(const TCustomQzNode* node) const {
    return AsAction(TCustomQzTree::GetNext(node));
}
TCustomQzActionNode* TQzActionTree::GetPrev(const TCustomQzNode* node) const {
    return AsAction(TCustomQzTree::GetPrev(node));
}
TCustomQzActionNode* TQzActionTree::GetLast() const {
    return AsAction(TCustomQzTree::GetLast());
}
TCustomQzActionNode* TQzActionTree::GetFirstChild(const TCustomQzNode* node) const {
    return AsAction(TCustomQzTree::GetFirstChild(node));
}
TCustomQzActionNode* TQzActionTree::GetLastChild(const TCustomQzNode* node) const {
    return AsAction(TCustomQzTree::GetLastChild(node));
}
TCustomQzActionNode* TQzActionTree::GetNextSibling(const TCustomQzNode* node) const {
    return AsAction(TCustomQzTree::GetNextSibling(node));
}
TCustomQzActionNode* TQzActionTree::GetPrevSibling(const TCustomQzNode* node) const {
    return AsAction(TCustomQzTree::GetPrevSibling(node));
}

// A linear walk in tree order: if several steps share an ID, the first one is returned.
TCustomQzActionNode* TQzActionTree::GetAction(int id) const {
    for (TCustomQzActionNode* node = GetFirst(); node; node = GetNext(node))
        if (node->ActID() == id) return node;
    return nullptr;
}

void TQzActionTree::ReadBody(TReader& reader, quint32 version) {
    TCustomQzTree::ReadBody(reader, version);
    // The walk uses the base getters on purpose. The getters of this class would turn a foreign
    // node into null and end the loop before the check could see it.
    for (const TCustomQzNode* node = TCustomQzTree::GetFirst(); node; node = TCustomQzTree::GetNext(node))
        if (!dynamic_cast<const TCustomQzActionNode*>(node))
            throw EQzTreeError(
                QStringLiteral("Поток действий сценария повреждён: узел класса %1 не является действием")
                    .arg(node->ClassName()));
}

// ---------------------------------------------------------------- TQzExecActionsNode

const TClassInfo& TQzExecActionsNode::StaticClass() {
    static const TClassInfo info = TClassBuilder<TQzExecActionsNode>(QStringLiteral("TQzExecActionsNode"),
                                                                     &TCustomQzDocumentNode::StaticClass())
                                       .Creatable()
                                       .Build();
    return info;
}

TQzExecActionsNode::TQzExecActionsNode() : m_actions(std::make_unique<TQzActionTree>(this)) {}

TQzExecActionsNode::~TQzExecActionsNode() = default;

int TQzExecActionsNode::GetDocTypeIndex() const {
    // This is -1 until the document type has been registered.
    return ScenarioDocTypeIndex();
}

// IDs are compared first, so that links are resolved only for steps that could match. The link
// must then lead to an existing document node with that ID; a dangling link does not count as use.
bool TQzExecActionsNode::IsUsedByNode(const TCustomQzContentNode* node) const {
    if (!node) return false;
    for (TCustomQzActionNode* step = m_actions->GetFirst(); step; step = m_actions->GetNext(step))
        if (auto* run = dynamic_cast<TQzRunConsoleAppNode*>(step);
            run && run->LinkedItem()->ID() == node->ID())
            if (TCustomQzDocumentNode* target = run->LinkedItem()->GetLinkNode();
                target && target->ID() == node->ID())
                return true;
    return false;
}

void TQzExecActionsNode::Assign(const TPersistent& source) {
    TCustomQzDocumentNode::Assign(source);
    // Steps and the flag are copied only from another scenario; other sources contribute what the
    // base class takes from them.
    if (auto* other = dynamic_cast<const TQzExecActionsNode*>(&source)) {
        m_actions->Assign(*other->m_actions);
        m_chooseActions = other->m_chooseActions;
    }
}

// The record is the base part, one flag byte, then the tree as a blob with a two-byte length.
// ReadNode depends on this order.
void TQzExecActionsNode::WriteNode(TWriter& writer) const {
    TCustomQzDocumentNode::WriteNode(writer);
    WriteRawByte(writer, m_chooseActions ? 1 : 0);
    QByteArray tree;
    // A scenario without steps is stored as a blob of length 0, with no tree data at all.
    if (m_actions->Count() > 0) {
        QBuffer buffer(&tree);
        buffer.open(QIODevice::WriteOnly);
        m_actions->SaveToStream(buffer);
    }
    // Throws EWriteError when the saved tree exceeds the blob limit. By then the base part and the
    // flag are already in the writer, so the caller cannot keep what was written as a full record.
    WriteBlob(writer, tree, GetText(), QStringLiteral("Действия сценария"));
}

void TQzExecActionsNode::ReadNode(TReader& reader, quint32 version) {
    TCustomQzDocumentNode::ReadNode(reader, version);
    QByteArray tree;
    // Records below this version have no flag byte and store the tree's length with the reader's
    // own integer format. The flag then keeps the value the node already had.
    if (version < ActTreeVersion::ChooseActions) {
        const int size = reader.ReadInteger();
        // The length is signed in this format, so a negative one is rejected before it is used as
        // a byte count.
        if (size < 0) throw EReadError(QStringLiteral("Недопустимая длина действий сценария: %1").arg(size));
        tree = reader.ReadBytes(size);
    } else {
        m_chooseActions = ReadRawByte(reader) != 0;
        tree = ReadBlob(reader);
    }
    // Length 0 means no steps; there is no tree header to parse.
    if (tree.isEmpty()) return;
    QBuffer buffer(&tree);
    buffer.open(QIODevice::ReadOnly);
    m_actions->LoadFromStream(buffer);
}

// ---------------------------------------------------------------- package

namespace {

// A negative value means "not registered" to both the function that adds the type and the one that
// removes it.
int ScenarioDocType = -1;

// Registering and unregistering share this list, so the two cannot drift apart. A new step class
// that streams are to create has to be added here.
void ForEachScenarioClass(void (*proc)(const TClassInfo&)) {
    // The abstract step classes cannot be made by a reading tree and are not registered.
    for (const TClassInfo* nodeClass :
         {&TQzExecActionsNode::StaticClass(), &TQzCommentActionNode::StaticClass(),
          &TQzActionsGroupNode::StaticClass(), &TQzConsoleActionNode::StaticClass(),
          &TQzRunConsoleAppNode::StaticClass(), &TQzRunScriptNode::StaticClass(),
          &TQzAskQuestionNode::StaticClass(), &TQzActMessageNode::StaticClass()})
        proc(*nodeClass);
}

struct ScenarioPackage {
    ScenarioPackage() { ForEachScenarioClass(RegisterNodeClass); }
    ~ScenarioPackage() { ForEachScenarioClass(UnregisterNodeClass); }
};
// Registers the classes when the program or library loads and unregisters them at unload. The
// class descriptions are first built inside this constructor, so they are destroyed after this
// object and are still valid in its destructor.
const ScenarioPackage Package;

void RemoveScenarioDocType() {
    TConsoleDocTypes& types = ConsoleDocTypes();
    // The remembered position may hold another type by now if the list has changed, so the name is
    // checked before deleting.
    if (ScenarioDocType >= 0 && ScenarioDocType < types.Count() &&
        types.Name(ScenarioDocType) == QLatin1String("TQzExecActionsNode"))
        types.Delete(ScenarioDocType);
    ScenarioDocType = -1;
}

// Constructing this object schedules nothing; the removal is registered only once the type has
// been added.
TAppEndRoutine RemoveScenarioDocTypeAtEnd(RemoveScenarioDocType);

} // namespace

// The scenario document type joins the console's document types once the application object
// exists: after the base library's own types, which the console's pictures and the module
// nodes count on at fixed positions, whichever library the process happened to start first.
static void AddScenarioDocType() {
    // Qt calls startup functions for each application object created in the process; the check
    // keeps a second one from adding the type twice.
    if (ScenarioDocType >= 0) return;
    // Q_INIT_RESOURCE cannot be used inside a namespace, which is why this function is static at
    // file level. It comes first so that the bitmaps are available when the type is registered.
    Q_INIT_RESOURCE(CatalogBitmaps);
    // The address of ScenarioDocTypeIndex is passed, not its current value. The cast drops its
    // signature, so the compiler will not notice if that signature changes.
    ScenarioDocType = RegDocTypeByClassName(QStringLiteral("TQzExecActionsNode"),
                                            reinterpret_cast<void*>(&ScenarioDocTypeIndex),
                                            QStringLiteral("TQzEXECACTIONSNODE"));
    RemoveScenarioDocTypeAtEnd.Register();
}

Q_COREAPP_STARTUP_FUNCTION(AddScenarioDocType)

int ScenarioDocTypeIndex() {
    return ScenarioDocType;
}
