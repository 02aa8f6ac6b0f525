#pragma once
// Pages, pictures and reports kept by the application server, reached from the console's own
// viewers through ordinary "http" addresses on one fixed pseudo-host: "http://<WebNSHost>/<path>"
// is answered from the server through the current session; every other address is left to the
// viewer's own handling.
//
// A handler serves one address: Start decides whether the address is its own and, when it is,
// fetches the whole answer; Read hands it out in pieces; Terminate lets it go. The console
// registers the namespace for its viewers (its help viewer, the movie player's page) while its
// main window lives, when the console ini asks for it. Main thread only.
//
// What the server is asked for stays inside its public folder: the path's percent-encoding is
// undone once, and a path that then names a parent or the current folder (".." or "."), an empty
// folder, an absolute path, a drive, a backslash, a control character or a still encoded
// character is refused; nothing is fetched for it (WebNSServerPath).

#include <QByteArray>
#include <QString>
#include <functional>

class QIODevice;
class QObject;

// The pseudo-host: one lower-case word, fixed for the whole system, that stored documents name
// in their links.
inline const QString WebNSHost = QStringLiteral("vornaserver");

// The path of an address on the pseudo-host: what follows "http://<WebNSHost>/" (the prefix
// compared ignoring case), in its own letter case; empty for any other address.
QString WebNSPath(const QString& address);

// What the server is asked for a path of WebNSPath: the decoded path inside the public folder,
// with the address's query ("?a=1") kept; empty when the path is refused (see the top).
QString WebNSServerPath(const QString& path);

// What a viewer shows for a refused address.
inline const QString WebNSRefusedText =
    QStringLiteral("Страница не показана: ее адрес ведет за пределы общей папки сервера.");

class TQzWebNSHandler {
public:
    // Fetches the server's stream for a path into `stream`; false when there is none (then the
    // answer is an empty document, as it is when the fetch raises: the error is logged).
    using TFetch = std::function<bool(const QString& path, QIODevice* stream)>;

    enum class TStartResult {
        srServed,     // the answer is there, all of it
        srUseDefault, // not an address of the pseudo-host: the viewer's own handling applies
        srRefused,    // an address of the pseudo-host outside the public folder: nothing served
    };
    enum class TReadResult {
        rrMore,    // bytes remain
        rrFinished // the read reached the end of the answer
    };

    // The server's stream through the current session; false while it is not connected.
    static bool SessionFetch(const QString& path, QIODevice* stream);

    explicit TQzWebNSHandler(TFetch fetch = &SessionFetch) : m_fetch(std::move(fetch)) {}

    TStartResult Start(const QString& address);
    // Copies up to `count` bytes of the answer to `buffer` and sets `read` to their number.
    TReadResult Read(char* buffer, qint64 count, qint64& read);
    // Lets the answer go.
    void Terminate();

    qint64 Size() const { return m_answer.size(); }

private:
    TFetch m_fetch;
    QByteArray m_answer;
    qint64 m_readCount = 0;
};

// Whether the console's viewers answer the pseudo-host now.
bool HttpNameSpaceRegistered();
// Registers the namespace when `enabled` (the console ini's RegisterNameSpace) until `mainForm`
// is destroyed; does nothing when it is off.
void RegisterHttpNameSpace(QObject* mainForm, bool enabled);
void UnregisterHttpNameSpace();
