// Import unit of the folder picker.

#include "ImportUnits.h"
#include <bindings/ObjectHandles.h>

#include <coreui/QzBrowseFolder.h>

// Gives scripts the folder picker in two forms: a dialog object reached through a handle, and a
// single BrowseForFolder call that needs no object. The object's members resolve self to the
// native dialog and forward to it. The enums and event signatures at the end supply the names and
// parameter lists for script code.
void Register_QzBrowseFolder_imp(TBindingUnit& u) {
    const QString cls = QStringLiteral("TQzBrowseFolderDialog");
    AddHandleClass(cls);
    u.NamedClass(cls)
        .Method(
            QStringLiteral("SetStatusText"),
            [](TObject& self, TScriptArgs& a) {
                // The script name differs from the native one: SetStatusText ends up in
                // ShowStatusText.
                HandleSelf<TQzBrowseFolderDialog>(self).ShowStatusText(a[0].ToString());
                return Variant();
            },
            1, 1)
        .Method(
            QStringLiteral("SetOkEnabled"),
            [](TObject& self, TScriptArgs& a) {
                HandleSelf<TQzBrowseFolderDialog>(self).SetOkEnabled(a[0].ToBool());
                return Variant();
            },
            1, 1)
        // The picker's window while it runs, else nil.
        .Property(QStringLiteral("Handle"), [](TObject& self, const TScriptArgs&) {
            return HandleOf(HandleSelf<TQzBrowseFolderDialog>(self).DialogWindow(),
                            QStringLiteral("TWinControl"));
        });
    u.Proc(
        QStringLiteral("BrowseForFolder"),
        [](TScriptArgs& a) {
            // Argument 2 is both input and output. The native call works on this local copy, and
            // the script's variable is written only after a choice, so a cancelled picker leaves
            // the caller's directory as it was.
            QString directory = a[2].ToString();
            const bool chosen = BrowseForFolder(a[0].ToString(), a[1].ToBool(), directory);
            if (chosen) a.Set(2, Variant(directory));
            return Variant(chosen);
        },
        3, 3);
    // Only names are passed, so a member's position is its ordinal: fdRootFolder is 0,
    // fdRecycleBin 1. Inserting a name in the middle shifts those after it.
    u.Enum(QStringLiteral("TFromDirectory"),
           {QStringLiteral("fdRootFolder"), QStringLiteral("fdRecycleBin"), QStringLiteral("fdControlPanel"),
            QStringLiteral("fdDesktop"), QStringLiteral("fdDesktopDirectory"), QStringLiteral("fdMyComputer"),
            QStringLiteral("fdFonts"), QStringLiteral("fdNetHood"), QStringLiteral("fdNetWork"),
            QStringLiteral("fdPersonal"), QStringLiteral("fdPrinters"), QStringLiteral("fdPrograms"),
            QStringLiteral("fdRecent"), QStringLiteral("fdSendTo"), QStringLiteral("fdStartMenu"),
            QStringLiteral("fdStartup"), QStringLiteral("fdTemplates")});
    u.Enum(QStringLiteral("TQzFolderPos"),
           {QStringLiteral("fpDefault"), QStringLiteral("fpScreenCenter"), QStringLiteral("fpFormCenter"),
            QStringLiteral("fpTopLeft"), QStringLiteral("fpTopRight"), QStringLiteral("fpBottomLeft"),
            QStringLiteral("fpBottomRight")});
    u.Enum(QStringLiteral("TOptionDirectory"),
           {QStringLiteral("odBrowseForComputer"), QStringLiteral("odOnlyDirectory"),
            QStringLiteral("odOnlyPrinters"), QStringLiteral("odNoBelowDomain"),
            QStringLiteral("odSystemAncestorsOnly"), QStringLiteral("odFileSystemDirectoryOnly"),
            QStringLiteral("odStatusAvailable"), QStringLiteral("odIncludeFiles"),
            QStringLiteral("odIncludeUrls"), QStringLiteral("odEditBox"), QStringLiteral("odNewDialogStyle"),
            QStringLiteral("odShareable")});
    // The "var" prefix marks Accept as a parameter the handler can change; Sender and NewFolder
    // are plain inputs.
    u.Event(QStringLiteral("TQzBrowseAcceptChange"),
            {QStringLiteral("Sender"), QStringLiteral("NewFolder"), QStringLiteral("var Accept")});
    u.Event(QStringLiteral("TQzDirChange"), {QStringLiteral("Sender"), QStringLiteral("Directory")});
}
