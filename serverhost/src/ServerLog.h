#pragma once
// The server's log: one line per event, "date-time: text", where the text is a context such as
// "dmServer GetFile: " followed by the exception's message. Lines go to the standard error
// stream (the service manager's journal) and to the handler set for the process, if any.

#include <QString>
#include <functional>

void WriteServerLog(const QString& text);
// Receives every line as written (the main window's log page, tests); empty: none.
void SetServerLogHandler(std::function<void(const QString& line)> handler);
