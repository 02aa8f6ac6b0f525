/*
 * Finds switches and the values after them in a list of program arguments. Two functions search a
 * list given by the caller; the other two read the arguments of the running process from
 * /proc/self/cmdline on each call and pass them on.
 */
#include "corelib/Systems.h"

#include <QFile>

namespace {

bool IsSwitch(const QString& arg, const TSysCharSet& chars) { return !arg.isEmpty() && chars.Contains(arg[0]); }

// The index of the first argument naming the switch; -1 when there is none.
qsizetype FindSwitch(const QStringList& args, const QString& name, const TSysCharSet& chars, bool ignoreCase) {
    const Qt::CaseSensitivity cs = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // Argument 0 is the program itself. One leading character is dropped and the rest must match
    // as a whole, so "-out=x" does not count as "out".
    for (qsizetype i = 1; i < args.size(); ++i)
        if (IsSwitch(args[i], chars) && QStringView(args[i]).mid(1).compare(name, cs) == 0) return i;
    return -1;
}

}  // namespace

QStringList CmdLineArguments() {
    QFile f(QStringLiteral("/proc/self/cmdline"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray all = f.readAll();
    // Each argument ends with a zero byte, so the last one would make split() add an empty
    // argument. Only one is cut, which keeps a genuine empty argument at the end.
    if (all.endsWith('\0')) all.chop(1);
    QStringList args;
    for (const QByteArray& arg : all.split('\0')) args << QFile::decodeName(arg);
    return args;
}

bool CmdLineSwitchExistsIn(const QStringList& args, const QString& name, const TSysCharSet& chars, bool ignoreCase) {
    return FindSwitch(args, name, chars, ignoreCase) >= 0;
}

QString GetCmdLineSwitchFrom(const QStringList& args, const QString& name, const QString& def,
                             const TSysCharSet& chars, bool ignoreCase) {
    const qsizetype i = FindSwitch(args, name, chars, ignoreCase);
    // A switch at the end, or one followed by another switch, has no value and yields def.
    if (i < 0 || i + 1 >= args.size() || IsSwitch(args[i + 1], chars)) return def;
    return args[i + 1];
}

bool CmdLineSwitchExists(const QString& name, const TSysCharSet& chars, bool ignoreCase) {
    return CmdLineSwitchExistsIn(CmdLineArguments(), name, chars, ignoreCase);
}

QString GetCmdLineSwitch(const QString& name, const QString& def, const TSysCharSet& chars, bool ignoreCase) {
    return GetCmdLineSwitchFrom(CmdLineArguments(), name, def, chars, ignoreCase);
}
