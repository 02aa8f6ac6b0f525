/*
 * Refuses messages that are too long or come too fast. Check only tests and throws; the caller
 * reports through Count once a message is queued, so a refused one does not use up the sender's
 * rate. Both work on a list of send times per sender, which Check trims as the window moves on.
 */
#include "MessageLimits.h"

#include <corelib/Filer.h>

#include <algorithm>

namespace {

// What the sender reads.
QString TooLongText(qint64 length, int limit) {
    return QStringLiteral("Сообщение слишком длинное (знаков: %1, допустимо не больше %2). Разделите его на части.")
        .arg(length)
        .arg(limit);
}

QString TooFastText(int messages, int seconds) {
    return QStringLiteral("Слишком много сообщений подряд (допустимо не больше %1 за %2 с). Повторите отправку чуть позже.")
        .arg(messages)
        .arg(seconds);
}

} // namespace

TMessageLimits::TMessageLimits(const TServerHostMessengerSettings& settings)
    : m_settings(settings), m_window(std::chrono::seconds(std::max(settings.SendRateSeconds, 0))) {}

qint64 TMessageLimits::MessageLength(const QString& text, const Variant& ownerData) {
    if (ownerData.IsEmptyOrNull()) return text.size();
    TWriter writer;
    writer.WriteVariant(ownerData);
    return text.size() + writer.Data().size();
}

// Either setting at 0 or below turns the rate check off, and Count then stores nothing.
bool TMessageLimits::RateLimited() const {
    return m_settings.SendRateMessages > 0 && m_window > TClock::duration::zero();
}

void TMessageLimits::Check(const TGUID& sender, const QString& text, const Variant& ownerData,
                           TClock::time_point now) {
    const int maxLength = m_settings.MaxMessageLength;
    // The text alone may already tell, without encoding the attached data.
    if (maxLength > 0 && (text.size() > maxLength || MessageLength(text, ownerData) > maxLength))
        throw EMessageLimitError(TooLongText(MessageLength(text, ownerData), maxLength));
    if (!RateLimited()) return;
    DropQuietSenders(now);
    const auto found = m_sent.find(sender);
    if (found == m_sent.end()) return;
    std::deque<TClock::time_point>& sent = found->second;
    // With 3 messages per 10 s, sent at 0, 4 and 8, a fourth is refused at 9; at 10 the first time
    // drops out, two remain and it passes.
    while (!sent.empty() && now - sent.front() >= m_window)
        sent.pop_front();
    if (sent.size() >= size_t(m_settings.SendRateMessages))
        throw EMessageLimitError(TooFastText(m_settings.SendRateMessages, m_settings.SendRateSeconds));
}

void TMessageLimits::Count(const TGUID& sender, TClock::time_point now) {
    if (RateLimited()) m_sent[sender].push_back(now);
}

void TMessageLimits::DropQuietSenders(TClock::time_point now) {
    // At most one sweep per window, so that not every Check walks all senders. The last time in a
    // list is the newest: once it has expired, so has the whole list.
    if (now - m_lastSweep < m_window) return;
    m_lastSweep = now;
    std::erase_if(m_sent,
                  [&](const auto& entry) { return entry.second.empty() || now - entry.second.back() >= m_window; });
}
