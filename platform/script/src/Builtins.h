#pragma once
// The routines and constants the language brings itself: string, number, date and variant
// routines of the runtime library, Inc/Dec, ShowMessage (through the host). A script's own
// declarations hide them; the host's names come after them.

#include <variant/Variant.h>

#include <QString>

namespace script {

class Runtime;

struct Builtin {
    const char* name;
    int minArgs;
    int maxArgs;
    unsigned varArgs;  // bit i set: argument i is a var parameter, written back after the call
    Variant (*fn)(Runtime& rt, Variant* args, int count);
};

const Builtin* FindBuiltin(const QString& key);
// True, False, Null, Unassigned, MaxInt, the variant type codes, the exception classes.
bool FindBuiltinConstant(const QString& key, Variant& value);

}  // namespace script
