#pragma once
// A loopback relay in front of a server's plain (TlsPlain) socket port that breaks the line once,
// at a chosen call: the blocks pass both ways untouched until a call whose body holds the marker
// comes; then the line to both sides is closed, either before that call reaches the server or
// after the server answered it, its answer lost. Later connections pass untouched.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TCuttingRelay {
public:
    enum class TCut { BeforeCall, AfterAnswer };

    explicit TCuttingRelay(quint16 serverPort);
    ~TCuttingRelay();
    TCuttingRelay(const TCuttingRelay&) = delete;
    TCuttingRelay& operator=(const TCuttingRelay&) = delete;

    quint16 Port() const noexcept { return m_port; }
    // The next call whose body holds `text` (as the wire writes strings, or as bytes of UTF-8)
    // breaks the line.
    void CutAt(const QString& text, TCut cut);
    // Every call passes untouched from now on.
    void PassAll();
    // Whether the line was broken since the last CutAt or PassAll.
    bool HasCut() const noexcept { return m_cut; }

private:
    void Accept();
    void Relay(int client);
    bool TakeMarked(const QByteArray& body, TCut& cut);

    quint16 m_serverPort = 0;
    quint16 m_port = 0;
    int m_listener = -1;
    int m_stop[2] = {-1, -1};
    std::mutex m_mutex;
    std::vector<QByteArray> m_markers;
    TCut m_cutKind = TCut::BeforeCall;
    bool m_armed = false;
    std::atomic<bool> m_cut{false};
    std::vector<std::thread> m_lines;
    std::thread m_acceptor;
};
