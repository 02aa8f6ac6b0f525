/*
 * Serves one address at a time from memory: Start fetches the whole answer, Read hands it out in
 * pieces and Terminate frees it. The answer and the read position live in the handler between
 * calls, so Start must come first. A separate flag for the whole process tells viewers whether the
 * namespace is on.
 */
#include "QzWebNSHandler.h"

#include <dataclient/QzDBClient.h>

#include <QBuffer>
#include <QObject>
#include <cstring>

namespace {

bool nameSpaceRegistered = false;

QString WebNSPrefix() {
    return QStringLiteral("http://%1/").arg(WebNSHost);
}

} // namespace

QString WebNSPath(const QString& address) {
    const QString prefix = WebNSPrefix();
    if (!address.startsWith(prefix, Qt::CaseInsensitive)) return {};
    return address.mid(prefix.size());
}

bool TQzWebNSHandler::SessionFetch(const QString& path, QIODevice* stream) {
    TIntrConnectionBroker* broker = GetBrokerEntry();
    return broker && broker->GetConnected() && broker->GetURLStream(path, stream);
}

TQzWebNSHandler::TStartResult TQzWebNSHandler::Start(const QString& address) {
    m_readCount = 0;
    m_answer.clear();
    const QString path = WebNSPath(address);
    // The bare host with nothing after its slash also gives an empty path and is left to the
    // default loader.
    if (path.isEmpty()) return TStartResult::srUseDefault;
    QBuffer buffer(&m_answer);
    buffer.open(QIODevice::WriteOnly);
    // Offline, or for a path the server does not know, the answer is an empty document.
    if (!m_fetch || !m_fetch(path, &buffer)) m_answer.clear();
    return TStartResult::srServed;
}

// With 100000 bytes held and a count of 65536, the first call copies 65536 and returns rrMore, the
// second copies 34464 and returns rrFinished. The finishing call can thus carry data.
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
