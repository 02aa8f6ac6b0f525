#pragma once
// A small SMTP server for tests: a QTcpServer on a loopback port of its own (port 0), answering
// its clients one after the other on a thread of its own. It offers AUTH PLAIN and LOGIN (and no
// STARTTLS), accepts or refuses every login as told, and keeps what it was told: the commands and
// each message's data. A message's headers and parts can be read back decoded.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class QThread;

// One part of a received MIME message: its file name (empty for the text) and decoded bytes.
struct TMailPart {
    QString FileName;
    QByteArray Data;
};

struct TReceivedMail {
    QByteArray Raw;     // the DATA as sent, dot-stuffing undone
    QByteArray Headers; // the message's own header lines
    QStringList Recipients; // the RCPT TO addresses of its envelope, without angle brackets
    std::vector<TMailPart> Parts;
    QString Text() const; // the part without a file name
    const TMailPart* Attachment(const QString& fileName) const;
    // A header's value, encoded words decoded; empty when the message has no such header.
    QString Header(const QByteArray& name) const;
};

class TSmtpSink {
public:
    TSmtpSink();
    ~TSmtpSink();
    TSmtpSink(const TSmtpSink&) = delete;
    TSmtpSink& operator=(const TSmtpSink&) = delete;

    quint16 Port() const noexcept { return m_port; }
    // Every later AUTH is answered "535" (refused).
    void RefuseLogin(bool refuse) { m_refuseLogin = refuse; }
    // Waits until `count` messages have arrived (a generous deadline only against a hang);
    // false when they did not.
    bool WaitForMail(std::size_t count);
    std::vector<TReceivedMail> Mail() const;
    // Every command line received, AUTH lines included.
    QStringList Commands() const;
    int Connections() const noexcept { return m_connections.load(); }

private:
    class Worker;
    friend class Worker;
    void Keep(TReceivedMail mail);
    void KeepCommand(const QString& line);

    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_refuseLogin{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_lock; // guards m_mail and m_commands
    std::condition_variable m_arrived;
    std::vector<TReceivedMail> m_mail;
    QStringList m_commands;
    std::unique_ptr<QThread> m_thread;
};
