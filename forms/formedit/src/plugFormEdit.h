#pragma once
// The forms editor's console plug-in: it adds no command and no page of its own (its hooking
// is done by MDRegAddDocItems.h); it makes the package known to the console as a plug-in of the
// group "Утилиты".

#include <pluginhost/ContentsFormPlugin.h>

inline const QString FormEditPluginID = QStringLiteral("{8F325BEE-C740-4BE2-A011-0DE1D9C4E387}");

class TConsolePlugin : public TQzContentsFormPlugin {
    Q_OBJECT
public:
    TConsolePlugin();
};

// The one plug-in while the package is loaded, else nullptr.
TConsolePlugin* FormEditConsolePlugin();
