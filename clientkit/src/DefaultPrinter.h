#pragma once
// The desktop's default printer as a paint device. Qt Print Support lives in a module of its own
// that is opened at the first print, so that a console start maps neither it nor the printing
// system it brings.

#include <QPagedPaintDevice>
#include <memory>

inline constexpr char PrinterModuleFile[] = "libvorna_printer.so";
inline constexpr char OpenDefaultPrinterEntry[] = "VornaOpenDefaultPrinter";
// The module's entry: a new device on the default printer, null when none is set up.
using TOpenDefaultPrinter = QPagedPaintDevice* (*)();

// A device on the default printer; EPrinterError when none is set up or the printing module
// cannot be opened (the reason goes to the log).
std::unique_ptr<QPagedPaintDevice> OpenDefaultPrinter();
