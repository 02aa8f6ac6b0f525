#pragma once
// How a second start of a single-instance program reaches the instance that runs: the running
// one listens on a local socket "<runtime folder>/<instance name>.show" beside its single-instance
// lock (InstanceLock.h), open to the user's own processes only. A second start connects, sends
// the one request it knows,
//
//   "SHOW\n"  ->  "OK\n"   (the running instance brings its main window to the front)
//
// and ends. Nothing else is read from the socket: any other request closes it unanswered.

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;
class QLocalSocket;

inline const QByteArray ShowRequest = QByteArrayLiteral("SHOW\n");
inline const QByteArray ShowAnswer = QByteArrayLiteral("OK\n");

// The socket's path for the instance of that name in that runtime folder.
QString InstanceShowSocketName(const QString& instanceName, const QString& runtimeFolder);

class TInstanceShowListener : public QObject {
    Q_OBJECT
public:
    // `show` runs on the main thread for every request.
    explicit TInstanceShowListener(std::function<void()> show, QObject* parent = nullptr);
    ~TInstanceShowListener() override;

    // Listens on `name` (a socket file left by an instance that ended is removed first: only the
    // holder of the single-instance lock calls this). False with the reason when it cannot.
    bool Listen(const QString& name, QString& reason);

private:
    void Accept();
    void Read(QLocalSocket* socket);

    std::function<void()> m_show;
    QLocalServer* m_server;
};

// Asks the instance listening on `name` to show its window; true when it answered within
// `timeoutMs`, else false with the reason.
bool AskRunningInstanceToShow(const QString& name, int timeoutMs, QString& reason);
