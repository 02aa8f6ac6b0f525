#pragma once
// Unit QzActTree: the scenario ("Сценарий") — a catalog document that runs a sequence of steps
// without a window of its own: console commands, questions, messages, scripts and the opening
// of other catalog documents. The scenario node owns a tree of action nodes; each kind of step
// knows how to execute itself. The scenario runner walks the tree, decides which steps run and
// stops on a failure unless the step ignores it; it also fills the two service pointers the
// steps use (ActionNodeServices of QzActTreeIntf.h, ActionScriptingServices of ExecScriptIntf.h).
//
// Scenario record, after the document record (QzContentNodes.h):
//   below 0x40001   tree length n (filer integer); no flag
//   from 0x40001    choose-actions flag (1 byte), tree length n (2 bytes, little-endian)
//   then            n bytes: the action tree's own stream (QzTree.h), when n > 0
// A tree of more than 65535 bytes is refused when writing (its length field holds 16 bits).
// When n is 0 the tree keeps its nodes.
//
// Action nodes carry nothing but their published properties (the tree base's node record), in
// declaration order with what is left out:
//   TCustomQzActionNode    Name, Comments, ActID (always)
//   TQzActionNode          Enabled (true), IgnoreFailure (false), Pause (0 ms), ActionsTree
//                          (never)
//   TQzConsoleActionNode   ConsoleAction (always), Param (not when Null)
//   TQzRunConsoleAppNode   LinkedItem (as "LinkedItem.<name>": a forms-and-queries link)
//   TQzRunScriptNode       Script, ScriptLanguage (not when "DelphiScript")
//   TQzAskQuestionNode     FailMode (afmNoOrCancel), Question, UseYesNo (true)
//   TQzActMessageNode      Msg, MsgType (0)
//
// Steps run on the main thread; a step's end and its pause process pending events.

#include "catalog/ActionNodeContext.h"
#include "catalog/MDLinkedItems.h"
#include "catalog/QzContentNodes.h"

#include <corelib/ConsoleActions.h>
#include <corelib/QzTree.h>

#include <variant/Variant.h>

#include <QString>
#include <memory>

class TQzActionTree;
class TQzExecActionsNode;

namespace ActTreeVersion {
inline constexpr quint32 ChooseActions = 0x40001; // from this version on: the flag, a 2-byte length
}

class TCustomQzActionNode : public TCustomQzNode {
    VORNA_PERSISTENT(TCustomQzActionNode)

    const QString& Name() const noexcept { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    const QString& Comments() const noexcept { return m_comments; }
    void SetComments(const QString& comments) { m_comments = comments; }
    int ActID() const noexcept { return m_actID; }
    void SetActID(int id) { m_actID = id; }

    // The step's name for users ("Комментарий", "Группа" ...).
    virtual QString GetActionName() const = 0;
    // Whether the step may hold other steps (groups only).
    virtual bool GetCanContainChild() const { return false; }

    // Runs the step and answers its success: InternalExecute, then pending events are processed.
    virtual bool Execute(const std::shared_ptr<IActionNodeContext>& context);

    TQzActionTree* GetActionsTree() const;
    // The Params of the scenario node that owns the tree; nullptr outside one.
    TQzParams* GetParentParams() const;
    // False when an ancestor step is disabled.
    bool ParentEnabled() const;

    // The published properties of a step (the owning tree excepted).
    void Assign(const TPersistent& source) override;

protected:
    virtual bool InternalExecute(const std::shared_ptr<IActionNodeContext>& context) = 0;

private:
    QString m_name;
    QString m_comments;
    int m_actID = 0;
};

class TQzActionNode : public TCustomQzActionNode {
    VORNA_PERSISTENT(TQzActionNode)

    bool Enabled() const noexcept { return m_enabled; }
    void SetEnabled(bool value) { m_enabled = value; }
    bool IgnoreFailure() const noexcept { return m_ignoreFailure; }
    void SetIgnoreFailure(bool value) { m_ignoreFailure = value; }
    // Milliseconds to wait after the step succeeded.
    quint16 Pause() const noexcept { return m_pause; }
    void SetPause(quint16 ms) { m_pause = ms; }

    // The step; after a success with a pause, waits that long processing events.
    bool Execute(const std::shared_ptr<IActionNodeContext>& context) override;

private:
    bool m_enabled = true;
    bool m_ignoreFailure = false;
    quint16 m_pause = 0;
};

// "Комментарий": succeeds at once, without processing events or pausing.
class TQzCommentActionNode : public TCustomQzActionNode {
    VORNA_PERSISTENT(TQzCommentActionNode)

    QString GetActionName() const override { return QStringLiteral("Комментарий"); }
    bool Execute(const std::shared_ptr<IActionNodeContext>&) override { return true; }

protected:
    bool InternalExecute(const std::shared_ptr<IActionNodeContext>&) override { return true; }
};

// "Группа": holds steps (the runner runs them); succeeds at once, without a pause.
class TQzActionsGroupNode : public TQzActionNode {
    VORNA_PERSISTENT(TQzActionsGroupNode)

    QString GetActionName() const override { return QStringLiteral("Группа"); }
    bool GetCanContainChild() const override { return true; }
    bool Execute(const std::shared_ptr<IActionNodeContext>& context) override {
        return TCustomQzActionNode::Execute(context);
    }

protected:
    bool InternalExecute(const std::shared_ptr<IActionNodeContext>&) override { return true; }
};

// "Команда Консоли": the console action with Param; fails when it raises or without a console.
class TQzConsoleActionNode : public TQzActionNode {
    VORNA_PERSISTENT(TQzConsoleActionNode)

    TConsoleAction ConsoleAction() const noexcept { return m_action; }
    void SetConsoleAction(TConsoleAction action) { m_action = action; }
    const Variant& Param() const noexcept { return m_param; }
    void SetParam(const Variant& value) { m_param = value; }

    QString GetActionName() const override { return QStringLiteral("Команда Консоли"); }

protected:
    bool InternalExecute(const std::shared_ptr<IActionNodeContext>& context) override;

private:
    TConsoleAction m_action = 0;
    Variant m_param = Variant::Null();
};

class TQzRunConsoleAppNode;

// The link of a run-module step: its target is looked up in the scenario's own catalog first.
class TQzRunConsoleAppLinkItem : public TCustomMDLinkedItem {
    VORNA_PERSISTENT(TQzRunConsoleAppLinkItem)

    TQzRunConsoleAppLinkItem() = default;
    explicit TQzRunConsoleAppLinkItem(TQzRunConsoleAppNode* step) : m_step(step) {}

    TCustomQzDocumentNode* GetLinkNode() const override;

private:
    TQzRunConsoleAppNode* m_step = nullptr;
};

// "Модуль": opens a catalog document with parameters built from the step's link.
class TQzRunConsoleAppNode : public TQzActionNode {
    VORNA_PERSISTENT(TQzRunConsoleAppNode)

    TQzRunConsoleAppNode();
    ~TQzRunConsoleAppNode() override;

    TQzRunConsoleAppLinkItem* LinkedItem() const noexcept { return m_linkedItem.get(); }
    // The scenario node whose tree holds the step; nullptr outside one.
    TQzExecActionsNode* GetScenarioNode() const;

    QString GetActionName() const override { return QStringLiteral("Модуль"); }

protected:
    bool InternalExecute(const std::shared_ptr<IActionNodeContext>& context) override;

private:
    std::unique_ptr<TQzRunConsoleAppLinkItem> m_linkedItem;
};

// "Скрипт": runs the routine "Execute" of Script with the step and the result flag.
class TQzRunScriptNode : public TQzActionNode {
    VORNA_PERSISTENT(TQzRunScriptNode)

    const QString& Script() const noexcept { return m_script; }
    void SetScript(const QString& script) { m_script = script; }
    const QString& ScriptLanguage() const noexcept { return m_language; }
    void SetScriptLanguage(const QString& language) { m_language = language; }

    QString GetActionName() const override { return QStringLiteral("Скрипт"); }

protected:
    bool InternalExecute(const std::shared_ptr<IActionNodeContext>& context) override;

private:
    QString m_script;
    QString m_language = QStringLiteral("DelphiScript");
};

enum TAskQuestionFailMode { afmNoOrCancel, afmYesOrOk, afmPutInVar };

// "Вопрос": fails on No/Cancel (afmNoOrCancel, afmPutInVar) or on Yes/OK (afmYesOrOk).
class TQzAskQuestionNode : public TQzActionNode {
    VORNA_PERSISTENT(TQzAskQuestionNode)

    TAskQuestionFailMode FailMode() const noexcept { return m_failMode; }
    void SetFailMode(TAskQuestionFailMode mode) { m_failMode = mode; }
    const QString& Question() const noexcept { return m_question; }
    void SetQuestion(const QString& question) { m_question = question; }
    bool UseYesNo() const noexcept { return m_useYesNo; }
    void SetUseYesNo(bool value) { m_useYesNo = value; }

    QString GetActionName() const override { return QStringLiteral("Вопрос"); }

protected:
    bool InternalExecute(const std::shared_ptr<IActionNodeContext>& context) override;

private:
    TAskQuestionFailMode m_failMode = afmNoOrCancel;
    QString m_question;
    bool m_useYesNo = true;
};

// "Сообщение": MsgType 0 information, 1 warning, 2 error (the step fails); other types show
// nothing and succeed.
class TQzActMessageNode : public TQzActionNode {
    VORNA_PERSISTENT(TQzActMessageNode)

    const QString& Msg() const noexcept { return m_msg; }
    void SetMsg(const QString& msg) { m_msg = msg; }
    int MsgType() const noexcept { return m_msgType; }
    void SetMsgType(int type) { m_msgType = type; }

    QString GetActionName() const override { return QStringLiteral("Сообщение"); }

protected:
    bool InternalExecute(const std::shared_ptr<IActionNodeContext>& context) override;

private:
    QString m_msg;
    int m_msgType = 0;
};

// The steps of one scenario, typed; it knows its scenario node.
class TQzActionTree : public TCustomQzTree {
    VORNA_PERSISTENT(TQzActionTree)

    explicit TQzActionTree(TQzExecActionsNode* owner = nullptr);

    TQzExecActionsNode* GetOwnerNode() const noexcept { return m_owner; }

    TCustomQzActionNode* GetFirst() const;
    TCustomQzActionNode* GetNext(const TCustomQzNode* node) const;
    TCustomQzActionNode* GetPrev(const TCustomQzNode* node) const;
    TCustomQzActionNode* GetLast() const;
    TCustomQzActionNode* GetFirstChild(const TCustomQzNode* node) const;
    TCustomQzActionNode* GetLastChild(const TCustomQzNode* node) const;
    TCustomQzActionNode* GetNextSibling(const TCustomQzNode* node) const;
    TCustomQzActionNode* GetPrevSibling(const TCustomQzNode* node) const;
    // The first step in tree order with that ActID; nullptr when none.
    TCustomQzActionNode* GetAction(int id) const;

    // Every node read must be a step (EQzTreeError otherwise).
    void ReadBody(TReader& reader, quint32 version) override;

private:
    TQzExecActionsNode* m_owner;
};

class TQzExecActionsNode : public TCustomQzDocumentNode {
    VORNA_PERSISTENT(TQzExecActionsNode)

    TQzExecActionsNode();
    ~TQzExecActionsNode() override;

    TQzActionTree* Actions() const noexcept { return m_actions.get(); }
    // Copies `tree` into the node's tree.
    void SetActions(const TQzActionTree& tree) { m_actions->Assign(tree); }
    // When set, the runner first lets the user tick the steps to run.
    bool ChooseActions() const noexcept { return m_chooseActions; }
    void SetChooseActions(bool value) { m_chooseActions = value; }

    // "TQzExecActionsNode": the scenario runner is registered for it.
    QString GetModuleName() const override { return QStringLiteral("TQzExecActionsNode"); }
    // Where the scenario document type stands in ConsoleDocTypes (-1 until it was added).
    int GetDocTypeIndex() const override;
    // True when a run-module step links to `node`.
    bool IsUsedByNode(const TCustomQzContentNode* node) const override;

    // The document's copy, then the tree and the flag.
    void Assign(const TPersistent& source) override;
    void WriteNode(TWriter& writer) const override;
    void ReadNode(TReader& reader, quint32 version) override;

private:
    std::unique_ptr<TQzActionTree> m_actions;
    bool m_chooseActions = false;
};

// The position of the scenario document type in ConsoleDocTypes, -1 while it is not there.
int ScenarioDocTypeIndex();
