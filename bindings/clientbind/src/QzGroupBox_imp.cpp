// Import unit of the caption group box: the box classes (widgets, reached through handles) and
// the look of the caption while the focus is inside the box.

#include "ImportUnits.h"

#include <clientkit/QzGroupBox.h>

void Register_QzGroupBox_imp(TBindingUnit& u) {
    // Create: options of the script's own, to copy into a box's HighlightOptions.
    u.Class<THighlightOptions>(QStringLiteral("THighlightOptions"), QStringLiteral("TPersistent"))
        .Constructor(
            QStringLiteral("Create"), [](TScriptArgs&) { return ScriptObject(new THighlightOptions); }, 0, 0);
    for (const char* name : {"TQzCustomGroupBox", "TQzGroupBox"})
        AddHandleClass(QString::fromLatin1(name));
    u.NamedClass(QStringLiteral("TQzCustomGroupBox"), QStringLiteral("TCustomControl"));
    u.NamedClass(QStringLiteral("TQzGroupBox"), QStringLiteral("TQzCustomGroupBox"));
}
