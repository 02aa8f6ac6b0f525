#pragma once
// The design-time side of the standard controls: the palette page "Стандартные", the classes
// forms stream, and the editors of their enumerated and colour properties.

namespace stdctrls {

// Run when a designer asks (the package hands it to RegisterForInstant).
void RegisterStdDesign();

} // namespace stdctrls
