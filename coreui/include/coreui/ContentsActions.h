#pragma once
// Unit ContentsActions: the catalog pane's own actions, by catalog action code 0..15, with the
// action component name and the name of its picture (empty where it has none), both at most
// 24 characters. They are executed through ExecuteAction of ContentsInterface.

#include <array>

struct TInternalContentsAction {
    const char* ActionName;
    const char* ImageName;
};

inline constexpr int cInternalContentsActionCount = 16;

extern const std::array<TInternalContentsAction, cInternalContentsActionCount> cInternalContentsActions;
