#pragma once
// The kind editors of the views editor (pivot, chart, organisation chart, spreadsheet report)
// put on the view wizard's last page while the package is loaded.

void RegisterWrapperKindEditors();
void UnregisterWrapperKindEditors();
