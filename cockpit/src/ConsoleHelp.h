#pragma once
// The console's help for module windows: when the active window is a module's form without a
// help file of its own, and the module's catalog node is a document with a help reference, that
// reference decides what the help shows instead of the standard help:
//
//   "file:42"     context 42 of the file (kHelpContext)
//   "file:topic"  the page "topic" of the file, ".htm" added unless it ends in ".htm" or ".html"
//                 (kDisplayTopic)
//
// The file is the node's help file in the help folder (a name with a folder part is refused: the
// catalog comes from the server), else the console's own help file.

#include <QString>
#include <functional>
#include <optional>

class QWidget;
class TCustomQzNode;

enum THtmlHelpCommand { kDisplayTopic = 0, kHelpContext = 15 };

struct THtmlHelpRequest {
    QString file;
    THtmlHelpCommand command = kDisplayTopic;
    int context = 0;
    QString topic; // with kDisplayTopic: "<file>::/<page>"

    bool operator==(const THtmlHelpRequest&) const = default;
};

// What the node's help reference asks for; nothing when the node is no document with a help
// reference, or its help file leaves the help folder.
std::optional<THtmlHelpRequest> NodeHelpRequest(TCustomQzNode* node, const QString& helpFolder,
                                                const QString& consoleHelpFile);

// The help of the module window `form` (see the top of this file); nothing for another window.
std::optional<THtmlHelpRequest> ModuleFormHelpRequest(QWidget* form, const QString& helpFolder,
                                                      const QString& consoleHelpFile);

// Shows a help request: by default the file with the desktop's viewer (the page as the
// address's fragment); tests put their own viewer in place.
using THtmlHelpViewer = std::function<void(const THtmlHelpRequest&)>;
void ShowHtmlHelp(const THtmlHelpRequest& request);
void SetHtmlHelpViewer(THtmlHelpViewer viewer);
