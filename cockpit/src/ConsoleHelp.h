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
// catalog comes from the server), else the console's own help file. How a request is shown on
// this system: HtmlHelpPage below.

#include <QString>
#include <functional>
#include <optional>

class QUrl;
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

// The help of this system is HTML, shown by the console's help viewer (HelpViewer.h). Where a
// request leads: the
// page (a compiled ".chm" name, as older catalogs give it, is looked for as ".html", then ".htm",
// beside it) and the anchor in it: "context-<n>" for a context; for a topic, the topic's own page
// in the folder of the help file when there is one, else the help file at the anchor of the
// topic's name.
struct THtmlHelpPage {
    QString file;
    QString anchor;

    bool operator==(const THtmlHelpPage&) const = default;
};
THtmlHelpPage HtmlHelpPage(const THtmlHelpRequest& request);

// A help file as a catalog or a form names it, made a page this system can show: a page the
// server keeps as the site's own, in its help folder ("http://vornaserver/Help/Guide/Shop.html",
// FileNames.h), stays as it is; a plain file name is the file of the help folder; a full path
// stays as it is. Empty for a name that would lead out of the help folder, and for a page of the
// server's public folder: any user may write those, so none is shown as the site's help.
QString HelpFilePath(const QString& file, const QString& helpFolder);
// Whether `file` names a page of the server ("http://vornaserver/...").
bool IsServerHelpPage(const QString& file);
// Whether `file` names a page of the server's help folder ("http://vornaserver/Help/...").
bool IsSiteHelpPage(const QString& file);

// What "Вызов справки..." (F1) shows outside a document that has help of its own. An
// administrator, and a console without a session, get the console's help file: it describes the
// console and its administration. Any other user gets the help of the application he works in:
// the help file its catalog names ("Файл справки:" of the application's properties), when
// that is a page that can be shown here (a file of the help folder that exists, or a page of the
// server's help folder while the viewer answers such addresses); else the console's.
struct THelpSession {
    bool connected = false;
    bool administrator = false;
    QString applicationHelpFile; // the help file of the catalog the user works in; empty for none
};
QString SessionHelpFile(const THelpSession& session, const QString& helpFolder,
                        const QString& consoleHelpFile);

inline const QString HelpFileMissingText = QStringLiteral("Файл справки \"%1\" не найден.");
inline const QString HelpViewerMissingText =
    QStringLiteral("Не удается открыть справку \"%1\": не найдена программа для просмотра HTML-страниц.");

// Shows a help request; a page that does not exist, or a viewer that cannot show it, is said in
// an error box naming the page's file, never its folder. A page of the server's public folder
// goes to the viewer while it answers such addresses. True when the page was handed to the viewer.
bool ShowHtmlHelp(const THtmlHelpRequest& request);
// The viewer of the pages: by default the console's help viewer; tests put their own in place.
// It answers whether the page was opened.
using THtmlHelpViewer = std::function<bool(const QUrl&)>;
void SetHtmlHelpViewer(THtmlHelpViewer viewer);
