#pragma once
// What a form does for the user's clicks: an error the action raises is shown to the user as a
// message (ErrorMsg) instead of leaving the event handler, and the form stays as it was.

#include <functional>
#include <vector>

class TQzButtonsPanel;

void RunShowingErrors(const std::function<void()>& action);
// The buttons of the panel run the handlers of their positions (an empty handler: nothing).
void BindButtons(TQzButtonsPanel& panel, std::vector<std::function<void()>> handlers);
