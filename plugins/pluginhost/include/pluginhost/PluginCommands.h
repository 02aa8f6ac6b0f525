#pragma once
// The commands of a console plug-in. Each command becomes an action of the console when the
// plug-in registers its commands: an action (and its bar button) of the command's name, in the
// bar sub-item of SubMenuName, or, when the name is already a console action's name, that
// action itself. In a page plug-in (TQzContentsFormPlugin) a command named after a catalog
// action (actAddFolder, actNodeProps ...) stands for that catalog action instead and registers
// nothing.
//
// Whenever the console refreshes the state of its actions, the action of every command that is
// updated (UpdateCommandMode) takes the command's Enabled, and a console action its Visible. Executing the
// action runs the command's OnExecute with the command as sender.
//
// The collection owns its commands; they live as long as their plug-in. Main thread only.

#include <corelib/ConsoleActions.h>

#include <variant/TObject.h>

#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TCustomQzConsolePlugin;

enum TUpdateCommandMode { ucmAlways, ucmNever };

// Which actions service a command's action belongs to.
enum TCommandActionKind { cakNone, cakConsole, cakContents };

// Sender is the command; set `handled` when the action needs nothing further.
using TQzCommandExecuteEvent = std::function<void(TObject* sender, bool& handled)>;

class TQzPluginCommand : public TObject {
public:
    virtual ~TQzPluginCommand() override;

    QString Name;
    QString Caption;
    QString Category;
    QString Hint;
    QImage Bitmap;
    // A key combination (QKeyCombination::toCombined); 0 for none.
    int ShortCut = 0;
    QString SubMenuName;
    bool Enabled = true;
    // A console action that is not visible shows in no menu or bar and answers no key.
    bool Visible = true;
    int Tag = 0;
    TUpdateCommandMode UpdateCommandMode = ucmAlways;
    TQzCommandExecuteEvent OnExecute;

    // The code of the action the command is bound to, and of which service; -1 and cakNone
    // until the plug-in registered its commands.
    int ActionID() const noexcept { return m_actionID; }
    TCommandActionKind ActionKind() const noexcept { return m_actionKind; }

    // The catalog action the command stands for: -1 for a command of a plain plug-in.
    virtual int CatalogActionCode() const { return -1; }

private:
    friend class TCustomQzConsolePlugin;
    void Bind(TCommandActionKind kind, int code) {
        m_actionKind = kind;
        m_actionID = code;
    }

    int m_actionID = -1;
    TCommandActionKind m_actionKind = cakNone;
};

// A command of a page plug-in: named after a catalog action, it stands for that action.
class TQzContentsPluginCommand : public TQzPluginCommand {
public:
    // The code of the catalog action of that name (ignoring case) in the console's catalog
    // services, else in the catalog pane's own table; -1 when no catalog action has the name.
    int CatalogActionCode() const override;
};

class TQzPluginCommands {
public:
    // `contentsCommands`: the items are TQzContentsPluginCommand (a page plug-in's commands).
    explicit TQzPluginCommands(bool contentsCommands = false) : m_contentsCommands(contentsCommands) {}
    TQzPluginCommands(const TQzPluginCommands&) = delete;
    TQzPluginCommands& operator=(const TQzPluginCommands&) = delete;

    // A new command of the collection's item class, appended.
    TQzPluginCommand* Add();
    bool ContentsCommands() const noexcept { return m_contentsCommands; }
    int Count() const { return static_cast<int>(m_items.size()); }
    // Raises EListError outside 0..Count-1.
    TQzPluginCommand* GetItem(int index) const;
    // The command of that name, ignoring case; nullptr when none.
    TQzPluginCommand* ByName(const QString& name) const;
    // The command bound to the action `code`: in a page plug-in's collection the command that
    // stands for that catalog action, else the command bound to that console action; nullptr
    // when none.
    TQzPluginCommand* CommandByActionID(TConsoleAction code) const;
    // The command bound to the action `code` of the service `kind`.
    TQzPluginCommand* CommandByAction(TCommandActionKind kind, int code) const;

private:
    bool m_contentsCommands;
    std::vector<std::unique_ptr<TQzPluginCommand>> m_items;
};
