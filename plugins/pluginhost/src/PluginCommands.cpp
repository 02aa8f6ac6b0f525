/*
 * Keeps a plug-in's commands in the order they were added and finds them by name or by the action
 * they are bound to. One flag of the collection decides both what Add creates and which kind of
 * action CommandByActionID searches. The collection owns the commands and hands out plain
 * pointers; a failed search gives nullptr, while a bad index throws.
 */
#include "pluginhost/PluginCommands.h"

#include "ListIndex.h"

#include <corelib/ContentsIntf.h>
#include <coreui/ContentsActions.h>

TQzPluginCommand::~TQzPluginCommand() = default;

int TQzContentsPluginCommand::CatalogActionCode() const {
    if (Name.isEmpty()) return -1;
    // A live catalog's answer is final; the built-in table serves only without one, where
    // "ActNodeProps" gives 10.
    if (const auto contents = ContentsInterface) return contents->IndexOfActionName(Name);
    for (int code = 0; code < cInternalContentsActionCount; ++code)
        if (Name.compare(QLatin1String(cInternalContentsActions[size_t(code)].ActionName),
                         Qt::CaseInsensitive) == 0)
            return code;
    return -1;
}

TQzPluginCommand* TQzPluginCommands::Add() {
    if (m_contentsCommands)
        m_items.push_back(std::make_unique<TQzContentsPluginCommand>());
    else
        m_items.push_back(std::make_unique<TQzPluginCommand>());
    return m_items.back().get();
}

TQzPluginCommand* TQzPluginCommands::GetItem(int index) const {
    CheckListIndex(index, Count());
    return m_items[size_t(index)].get();
}

TQzPluginCommand* TQzPluginCommands::ByName(const QString& name) const {
    for (const auto& command : m_items)
        if (command->Name.compare(name, Qt::CaseInsensitive) == 0) return command.get();
    return nullptr;
}

TQzPluginCommand* TQzPluginCommands::CommandByActionID(TConsoleAction code) const {
    return CommandByAction(m_contentsCommands ? cakContents : cakConsole, code);
}

// Kind and code must both match: searching cakConsole for 11 misses a command bound to catalog
// action 11.
TQzPluginCommand* TQzPluginCommands::CommandByAction(TCommandActionKind kind, int code) const {
    for (const auto& command : m_items)
        if (command->ActionKind() == kind && command->ActionID() == code) return command.get();
    return nullptr;
}
