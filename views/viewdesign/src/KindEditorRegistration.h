#pragma once
// The kind editors of the views editor (pivot, chart, organisation chart, spreadsheet report and
// the band report's designer host) put on the view wizard's last page while the package is loaded.

void RegisterWrapperKindEditors();
void UnregisterWrapperKindEditors();
