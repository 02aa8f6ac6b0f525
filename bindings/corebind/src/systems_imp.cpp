// Import unit of the base utilities: GUIDs and their text forms, tagged variants, rounding,
// tick counts, command-line switches, registry copies and the memory status.

#include "ImportUnits.h"
#include "Records.h"

#include <corelib/GuidForms.h>
#include <corelib/SysErrors.h>
#include <corelib/Systems.h>
#include <corelib/TaggedVariants.h>

#include <QThread>

namespace {

// A registry root given by a script: the handle values of the platform's two roots, or the
// platform's own ordinals.
RegRoot RootArg(const TScriptArgs& a, int index) {
    // A missing root means the current user's, so CopyRegKey with two arguments copies within that
    // root.
    if (!HasArg(a, index)) return HKEY_CURRENT_USER;
    // Keeps the low 32 bits, so a handle value that reached the script as a negative number still
    // matches: -2147483647 becomes 0x80000001.
    const qint64 v = a[index].ToInt64() & 0xFFFFFFFF;
    if (v == 0x80000001 || v == 1) return HKEY_CURRENT_USER;
    if (v == 0x80000002 || v == 2) return HKEY_LOCAL_MACHINE;
    // Any other value is refused, 0 included, rather than replaced by a default root. The message
    // shows the number after masking.
    throw ESysRegistryError(QStringLiteral("Неизвестный корневой раздел реестра: %1").arg(v));
}

} // namespace

// Sets up the exception classes, variant type constants and records first, then the routines.
// CoreBind's tests expect this unit to be the first one registered and pin the numbers of
// routines, constants and records, so an addition here has to be matched there.
void Register_systems_imp(TBindingUnit& u) {
    // The base class is registered ahead of ESysRegistryError, which names it as its parent.
    u.ExceptionClass(QStringLiteral("ESystemError"));
    u.ExceptionClass(QStringLiteral("ESysRegistryError"), QStringLiteral("ESystemError"));

    u.Const(QStringLiteral("varExtended"), Variant(int(varExtended)));
    u.Const(QStringLiteral("varGUID"), Variant(int(varGUID)));
    u.Const(QStringLiteral("varUser"), Variant(int(varUser)));
    u.Const(QStringLiteral("varObject"), Variant(int(varObject)));

    RegisterGuidRecord(u);
    // VarRecOfRecord reads these fields by the same names. The closing false means that scripts
    // get no creator for TVarRec, unlike for the two records below.
    u.Record(kTVarRec,
             {QStringLiteral("VInteger"), QStringLiteral("VType"), QStringLiteral("VBoolean"),
              QStringLiteral("VChar"), QStringLiteral("VObject"), QStringLiteral("VWideChar")},
             false);
    u.Record(QStringLiteral("TActiveThreadRecord"),
             {QStringLiteral("ThreadID"), QStringLiteral("RecursionCount")}, true);
    // Registered by name alone, with an empty field list.
    u.Record(QStringLiteral("TSex"), {}, true);

    u.Proc(
        QStringLiteral("CreateOleObjectVar"),
        [](TScriptArgs& a) { return CreateOleObjectVar(a[0].ToString()); }, 1, 1);
    u.Proc(
        QStringLiteral("GetActiveOleObjectVar"),
        [](TScriptArgs& a) { return GetActiveOleObjectVar(a[0].ToString()); }, 1, 1);
    // Locking and unlocking are two separate script calls and nothing here joins them, so a script
    // that makes the first one has to make the second itself.
    u.Proc(
        QStringLiteral("LockSysUtils"),
        [](TScriptArgs&) {
            LockSysUtils();
            return Variant();
        },
        0, 0);
    u.Proc(
        QStringLiteral("UnlockSysUtils"),
        [](TScriptArgs&) {
            UnlockSysUtils();
            return Variant();
        },
        0, 0);
    u.Proc(
        QStringLiteral("IsUnique"), [](TScriptArgs& a) { return Variant(IsUnique(a[0].ToString())); }, 1, 1);
    u.Proc(
        QStringLiteral("Sign"), [](TScriptArgs& a) { return Variant(Sign(a[0].ToDouble())); }, 1, 1);
    u.Proc(
        QStringLiteral("RoundFloat"), [](TScriptArgs& a) { return Variant(RoundFloat(a[0].ToDouble())); }, 1,
        1);
    u.Proc(
        QStringLiteral("RoundPrecision"),
        [](TScriptArgs& a) { return Variant(RoundPrecision(a[0].ToDouble(), a[1].ToInt())); }, 2, 2);
    u.Proc(
        QStringLiteral("TruncPrecision"),
        [](TScriptArgs& a) { return Variant(TruncPrecision(a[0].ToDouble(), a[1].ToInt())); }, 2, 2);
    u.Proc(
        QStringLiteral("ComparePrecision"),
        [](TScriptArgs& a) {
            return Variant(ComparePrecision(a[0].ToDouble(), a[1].ToDouble(), a[2].ToInt()));
        },
        3, 3);
    u.Proc(
        QStringLiteral("CreateGUID"), [](TScriptArgs&) { return NewGuidRecord(CreateGUID()); }, 0, 0);
    u.Proc(
        QStringLiteral("CreateGUIDStr"), [](TScriptArgs&) { return Text(CreateGUIDStr()); }, 0, 0);
    u.Proc(
        QStringLiteral("IsNullGUID"),
        [](TScriptArgs& a) {
            TGUID g;
            // GuidOfRecord comes first, so g is examined only once it has been filled. A value
            // that is no GUID, such as 5, gives False and not an error.
            return Variant(GuidOfRecord(a[0], g) && IsNullGUID(g));
        },
        1, 1);
    u.Proc(
        QStringLiteral("CompareGUID"),
        [](TScriptArgs& a) {
            TGUID x, y;
            // Values that are not GUIDs compare as 0, the same answer as for two equal GUIDs. A
            // script that must tell these cases apart has to check its values beforehand.
            if (!GuidOfRecord(a[0], x) || !GuidOfRecord(a[1], y)) return Variant(0);
            return Variant(CompareGUID(x, y));
        },
        2, 2);
    u.Proc(
        QStringLiteral("CreateNameByGUID"),
        [](TScriptArgs& a) { return Text(CreateNameByGUID(ArgText(a, 0))); }, 0, 1);
    // The buffer of a script is a text (its UTF-8 bytes) or a byte array.
    u.Proc(
        QStringLiteral("VarFromBuffer"),
        [](TScriptArgs& a) {
            const QByteArray bytes = a[0].IsByteArray() ? a[0].RawArrayData() : a[0].ToString().toUtf8();
            // The count a script gives is capped by the real length, so a count of 100 with a
            // 10-byte buffer reads 10 bytes. The explicit qint64 brings both operands of min to
            // one type.
            return VarFromBuffer(bytes.constData(), std::min<qint64>(a[1].ToInt64(), bytes.size()));
        },
        2, 2);
    u.Proc(
        QStringLiteral("VarToBuffer"),
        [](TScriptArgs& a) {
            // A negative count is treated as 0, and the next line caps the allocation at 16777216
            // bytes.
            const int count = std::max(0, a[2].ToInt());
            QByteArray bytes(std::min(count, 1 << 24), '\0');
            const int copied = VarToBuffer(a[0], bytes.data(), bytes.size());
            // Cuts the array to what was really copied, so its length and the returned number
            // agree. HexToBuffer differs here: it leaves its array at the requested size.
            bytes.truncate(copied);
            a.Set(1, Variant::FromBytes(bytes));
            return Variant(copied);
        },
        3, 3);
    u.Proc(
        QStringLiteral("VarTypeEx"), [](TScriptArgs& a) { return Variant(int(VarTypeEx(a[0]))); }, 1, 1);
    u.Proc(
        QStringLiteral("VarIsArrayEx"), [](TScriptArgs& a) { return Variant(VarIsArrayEx(a[0])); }, 1, 1);
    u.Proc(
        QStringLiteral("VarIsEqual"), [](TScriptArgs& a) { return Variant(VarIsEqual(a[0], a[1])); }, 2, 2);
    u.Proc(
        QStringLiteral("SafeVarToStr"), [](TScriptArgs& a) { return Text(SafeVarToStr(a[0])); }, 1, 1);
    u.Proc(
        QStringLiteral("VarIsEmptyParam"), [](TScriptArgs& a) { return Variant(VarIsEmptyParam(a[0])); }, 1,
        1);
    u.Proc(
        QStringLiteral("VarIsObject"), [](TScriptArgs& a) { return Variant(VarIsObject(a[0])); }, 1, 1);
    // Script objects already travel as Variants, so an object is handed back as it is, and
    // anything else becomes the Variant of a null object. VarToObject does the same, because in a
    // script both directions have the same form.
    u.Proc(
        QStringLiteral("VarFromObject"),
        [](TScriptArgs& a) { return a[0].IsObject() ? a[0] : VarFromObject(nullptr); }, 1, 1);
    u.Proc(
        QStringLiteral("VarToObject"),
        [](TScriptArgs& a) { return a[0].IsObject() ? a[0] : VarFromObject(nullptr); }, 1, 1);
    u.Proc(
        QStringLiteral("VarIsFloat"), [](TScriptArgs& a) { return Variant(VarIsFloat(a[0])); }, 1, 1);
    u.Proc(
        QStringLiteral("VarFromFloat"), [](TScriptArgs& a) { return VarFromFloat(a[0].ToDouble()); }, 1, 1);
    u.Proc(
        QStringLiteral("VarToFloat"), [](TScriptArgs& a) { return Variant(double(VarToFloat(a[0]))); }, 1, 1);
    u.Proc(
        QStringLiteral("VarIsGUID"), [](TScriptArgs& a) { return Variant(VarIsGUID(a[0])); }, 1, 1);
    // GuidArg also takes the text of a GUID: VarFromGUID(GUIDToStringEx(G)) works and VarToGUID
    // brings back the same value.
    u.Proc(
        QStringLiteral("VarFromGUID"), [](TScriptArgs& a) { return VarFromGUID(GuidArg(a[0])); }, 1, 1);
    u.Proc(
        QStringLiteral("VarToGUID"), [](TScriptArgs& a) { return NewGuidRecord(VarToGUID(a[0])); }, 1, 1);
    // This routine and the two after it rebuild a TVarRec from the script's record and pass it on
    // only if that succeeded. For another value they answer with an empty text, 0 and False in
    // turn, with no exception.
    u.Proc(
        QStringLiteral("VarRecString"),
        [](TScriptArgs& a) {
            TVarRec rec;
            return Text(VarRecOfRecord(a[0], rec) ? VarRecString(rec) : QString());
        },
        1, 1);
    u.Proc(
        QStringLiteral("VarRecInteger"),
        [](TScriptArgs& a) {
            TVarRec rec;
            return Variant(VarRecOfRecord(a[0], rec) ? VarRecInteger(rec) : 0);
        },
        1, 1);
    u.Proc(
        QStringLiteral("VarRecBoolean"),
        [](TScriptArgs& a) {
            TVarRec rec;
            return Variant(VarRecOfRecord(a[0], rec) && VarRecBoolean(rec));
        },
        1, 1);
    // The tick count is cut to 32 unsigned bits, the width the library takes, so -1 is read as
    // 4294967295. The result is widened to qint64 so that values above 2147483647 do not turn
    // negative in the script.
    u.Proc(
        QStringLiteral("TickCountElapsed"),
        [](TScriptArgs& a) { return Variant(qint64(TickCountElapsed(quint32(a[0].ToInt64())))); }, 1, 1);
    u.Proc(
        QStringLiteral("DelayTimeout"),
        [](TScriptArgs& a) {
            // Negative delays are raised to 0 before the cast; otherwise -1 would turn into
            // 4294967295, an enormous timeout.
            return Variant(qint64(DelayTimeout(quint32(std::max<qint64>(0, a[0].ToInt64())))));
        },
        1, 1);
    u.Proc(
        QStringLiteral("SetupResourceModule"),
        [](TScriptArgs& a) {
            SetupResourceModule(quint32(a[0].ToInt64()), nullptr);
            return Variant();
        },
        1, 2);
    u.Proc(
        QStringLiteral("SetupResourceModules"),
        [](TScriptArgs& a) {
            SetupResourceModules(quint32(a[0].ToInt64()));
            return Variant();
        },
        1, 1);
    u.Proc(
        QStringLiteral("CmdLineSwitchExists"),
        [](TScriptArgs& a) {
            // With only a name given, the switch characters are '-' and '/' and the flag is true.
            // GetCmdLineSwitch below uses the same defaults; keep them equal so that both routines
            // look for a switch in the same way.
            return Variant(
                CmdLineSwitchExists(a[0].ToString(), CharSetArg(a, 1, u"-/"), ArgBool(a, 2, true)));
        },
        1, 3);
    u.Proc(
        QStringLiteral("GetCmdLineSwitch"),
        [](TScriptArgs& a) {
            return Text(GetCmdLineSwitch(a[0].ToString(), ArgText(a, 1), CharSetArg(a, 2, u"-/"),
                                         ArgBool(a, 3, true)));
        },
        1, 4);
    u.Proc(
        QStringLiteral("CopyRegKey"),
        [](TScriptArgs& a) {
            // Both roots are resolved while the arguments are evaluated, so an unknown one raises
            // ESysRegistryError before anything is copied.
            CopyRegKey(a[0].ToString(), a[1].ToString(), RootArg(a, 2), RootArg(a, 3));
            return Variant();
        },
        2, 4);
    u.Proc(
        QStringLiteral("GUIDToSixString"),
        [](TScriptArgs& a) { return Text(GUIDToSixString(GuidArg(a[0]))); }, 1, 1);
    // Reads the 22-character form, the one that GUIDToStringEx(G, 22) writes: converting there and
    // back gives an equal GUID.
    u.Proc(
        QStringLiteral("SixStringToGUID"),
        [](TScriptArgs& a) { return NewGuidRecord(SixStringToGUID(a[0].ToString())); }, 1, 1);
    u.Proc(
        QStringLiteral("GUIDToSexString"),
        [](TScriptArgs& a) { return Text(GUIDToSexString(GuidArg(a[0]))); }, 1, 1);
    u.Proc(
        QStringLiteral("SexStringToGUID"),
        [](TScriptArgs& a) { return NewGuidRecord(SexStringToGUID(a[0].ToString())); }, 1, 1);
    u.Proc(
        QStringLiteral("GUIDToStringEx"),
        [](TScriptArgs& a) {
            TGUID g;
            // A value that is no GUID yields an empty text instead of an exception.
            if (!GuidOfRecord(a[0], g)) return Text(QString());
            // The default length of 38 is the braced form: 32 hexadecimal digits, 4 hyphens and 2
            // braces. The length selects the form, so 32 gives the bare digits.
            return Text(GUIDToStringEx(g, ArgInt(a, 1, 38)));
        },
        1, 2);
    u.Proc(
        QStringLiteral("StringToGUIDEx"),
        [](TScriptArgs& a) { return NewGuidRecord(StringToGUIDEx(a[0].ToString())); }, 1, 1);
    u.Proc(
        QStringLiteral("VarArrayToStrings"),
        [](TScriptArgs& a) {
            // The library fills a plain list, and SetLinesArg then delivers it to the script's
            // second argument; the list starts empty, so lines already held there are not read.
            QStringList lines;
            VarArrayToStrings(a[0], lines);
            SetLinesArg(a, 1, lines);
            return Variant();
        },
        2, 2);
    u.Proc(
        QStringLiteral("AddMemoryStatusToStrings"),
        [](TScriptArgs& a) {
            // Unlike the routine above, this one starts from the lines the script already has,
            // passes them through the library and writes the whole list back to the same argument.
            QStringList lines = LinesArg(a, 0);
            AddMemoryStatusToStrings(&lines);
            SetLinesArg(a, 0, lines);
            return Variant();
        },
        1, 1);
}
