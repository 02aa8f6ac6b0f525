#pragma once
// The server's log: one line per event, "date-time: text", where the text is a context such as
// "dmServer GetFile: " followed by the exception's message. Lines go to the standard error
// stream (the service manager's journal), to the log file when one is open, and to the handler
// set for the process, if any. Secrets are never written here.

#include <QString>
#include <exception>
#include <functional>

void WriteServerLog(const QString& text);
// The line of a caught error: `context` (such as "dmServer GetFile: ") and the exception's
// message.
void WriteServerError(const QString& context, const std::exception& error);
// Receives every line as written (the main window's log page, tests); empty: none.
void SetServerLogHandler(std::function<void(const QString& line)> handler);
// Appends every following line to `fileName` (made readable by its owner only when new, its
// folder too); an empty name closes the file. False, with no file open, when it cannot be
// opened.
bool SetServerLogFile(const QString& fileName);
// From now on the lines the libraries write through their logging categories ("vorna.srvcore",
// "vorna.corelib" ...) come here as "category [поток N]: message", N the kernel's number of the
// thread that wrote it; other messages go where they went before.
void RouteLibraryLogsToServerLog();
