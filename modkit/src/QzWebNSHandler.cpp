/*
 * Answers a viewer's requests for pages under the program's own web host from the server
 * connection. Start turns the address into a checked server path and fetches the whole answer into
 * memory, Read then hands it out in pieces, and Terminate drops it. A flag beside this tells
 * whether the name space is registered, and it falls when the main form is destroyed.
 */
#include "modkit/QzWebNSHandler.h"

#include <dataclient/QzDBClient.h>

#include <QBuffer>
#include <QLoggingCategory>
#include <QObject>
#include <QRegularExpression>
#include <cstring>
#include <exception>

namespace {

Q_LOGGING_CATEGORY(lcWebNS, "vorna.modkit.webns")

bool nameSpaceRegistered = false;

QString WebNSPrefix() {
    return QStringLiteral("http://%1/").arg(WebNSHost);
}

} // namespace

// Empty for a foreign address and also for the bare host, so Start leaves both to the default
// handling.
QString WebNSPath(const QString& address) {
    const QString prefix = WebNSPrefix();
    if (!address.startsWith(prefix, Qt::CaseInsensitive)) return {};
    return address.mid(prefix.size());
}

bool TQzWebNSHandler::SessionFetch(const QString& path, QIODevice* stream) {
    TIntrConnectionBroker* broker = GetBrokerEntry();
    return broker && broker->GetConnected() && broker->GetURLStream(path, stream);
}

// Decodes the file part once and checks it in the form the server will get; the query is passed on
// unchecked and still encoded. For example "docs/a%20b.htm?x=1#top" gives "docs/a b.htm?x=1". An
// empty result means refused.
QString WebNSServerPath(const QString& path) {
    // The fragment is the viewer's; the query goes to the server as it came.
    QString file = path.section(u'#', 0, 0);
    const qsizetype query = file.indexOf(u'?');
    const QString parameters = query < 0 ? QString() : file.mid(query);
    if (query >= 0) file.truncate(query);
    file = QString::fromUtf8(QByteArray::fromPercentEncoding(file.toUtf8()));
    static const QRegularExpression stillEncoded(QStringLiteral("%[0-9A-Fa-f]{2}"));
    const auto refuse = [&path](const char* why) {
        qCWarning(lcWebNS, "Refused the server page \"%s\": %s", qUtf8Printable(path), why);
        return QString();
    };
    if (file.isEmpty()) return refuse("no file named");
    // "%252e" decodes to "%2e"; a server that decoded again would see a dot that the checks below
    // never saw.
    if (file.contains(stillEncoded)) return refuse("encoded twice");
    for (const QChar c : file)
        if (c.unicode() < 0x20 || c == u'\\' || c == u':' || c.unicode() == 0x7F)
            return refuse("a character no file name of the public folder holds");
    if (file.startsWith(u'/')) return refuse("an absolute path");
    // Splitting "a//b" or "a/" yields an empty part, so doubled and trailing slashes are refused
    // along with "." and "..".
    for (const QString& part : file.split(u'/'))
        if (part.isEmpty() || part == u"." || part == u"..") return refuse("leaves or names a folder");
    return file + parameters;
}

TQzWebNSHandler::TStartResult TQzWebNSHandler::Start(const QString& address) {
    m_readCount = 0;
    m_answer.clear();
    const QString path = WebNSPath(address);
    if (path.isEmpty()) return TStartResult::srUseDefault;
    const QString serverPath = WebNSServerPath(path);
    if (serverPath.isEmpty()) return TStartResult::srRefused;
    QBuffer buffer(&m_answer);
    buffer.open(QIODevice::WriteOnly);
    // Offline, or for a path the server does not know or will not give, the answer is an empty
    // document: a viewer asks from inside its drawing, where no error may pass.
    bool fetched = false;
    try {
        fetched = m_fetch && m_fetch(serverPath, &buffer);
    } catch (const std::exception& e) {
        qCWarning(lcWebNS, "The server did not give \"%s\": %s", qUtf8Printable(serverPath), e.what());
    }
    // A fetch that failed halfway may have left bytes in the buffer.
    if (!fetched) m_answer.clear();
    return TStartResult::srServed;
}

// Copies at most what is left and reports the end together with the last piece: 10 bytes read 4 at
// a time come as 4, 4 and 2, the third with rrFinished. An empty answer finishes on the first call
// with nothing read.
TQzWebNSHandler::TReadResult TQzWebNSHandler::Read(char* buffer, qint64 count, qint64& read) {
    read = qBound<qint64>(0, count, Size() - m_readCount);
    if (read > 0) std::memcpy(buffer, m_answer.constData() + m_readCount, size_t(read));
    m_readCount += read;
    return m_readCount >= Size() ? TReadResult::rrFinished : TReadResult::rrMore;
}

void TQzWebNSHandler::Terminate() {
    m_answer.clear();
    m_answer.squeeze();
    m_readCount = 0;
}

bool HttpNameSpaceRegistered() {
    return nameSpaceRegistered;
}

void RegisterHttpNameSpace(QObject* mainForm, bool enabled) {
    if (!enabled || !mainForm) return;
    nameSpaceRegistered = true;
    QObject::connect(mainForm, &QObject::destroyed, [] { UnregisterHttpNameSpace(); });
}

void UnregisterHttpNameSpace() {
    nameSpaceRegistered = false;
}
