#pragma once
// A tiny SMTP server for tests: listens on a loopback port of its own (port 0), answers every
// client in turn on a thread of its own, offers AUTH PLAIN (and no STARTTLS), and keeps what it
// was told: the commands and each message's data. A message's parts can be read back decoded.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// One part of a received MIME message: its file name (empty for the text) and decoded bytes.
struct TMailPart {
    QString FileName;
    QByteArray Data;
};

struct TReceivedMail {
    QByteArray Raw;     // the DATA as sent, dot-stuffing undone
    QByteArray Headers; // the message's own header lines
    std::vector<TMailPart> Parts;
    QString Text() const; // the part without a file name
    const TMailPart* Attachment(const QString& fileName) const;
};

class TSmtpSink {
public:
    TSmtpSink();
    ~TSmtpSink();
    TSmtpSink(const TSmtpSink&) = delete;
    TSmtpSink& operator=(const TSmtpSink&) = delete;

    quint16 Port() const noexcept { return m_port; }
    // Waits until `count` messages have arrived (a generous deadline only against a hang);
    // false when they did not.
    bool WaitForMail(std::size_t count);
    std::vector<TReceivedMail> Mail() const;
    // Every command line received, AUTH lines included.
    QStringList Commands() const;
    int Connections() const noexcept { return m_connections.load(); }

private:
    void Serve();
    void ServeClient(int socket);

    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_lock; // guards m_mail and m_commands
    std::condition_variable m_arrived;
    std::vector<TReceivedMail> m_mail;
    QStringList m_commands;
    std::thread m_thread;
};
