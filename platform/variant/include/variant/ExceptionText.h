#pragma once
// The text of a caught exception, as a user or a log line reads it.

#include <QString>
#include <exception>

// The message of one of the system's exceptions (Exceptions.h), else the UTF-8 text of what().
// The text is a copy of its own: the exception may come from a package that is about to be
// unloaded, and a literal message would go with it.
QString ExceptionText(const std::exception& error);
