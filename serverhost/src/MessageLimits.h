#pragma once
// TMessageLimits: what the server checks of a message before its queue sees it, whatever module
// keeps the queue: how long the message is, and how many its sender sent lately. How many wait
// unread is the queue's own check, as only it knows them.
//
// The length is the text's characters and the bytes of the attached data, together. The rate is
// a sliding window: a sender may have SendRateMessages queued within any SendRateSeconds; only
// queued messages count, so the next one goes as soon as the oldest counted one leaves the
// window. Not thread-safe: the server calls it under its messenger lock.

#include <srvcore/SvrIni.h>
#include <variant/Exceptions.h>
#include <variant/Guid.h>
#include <variant/Variant.h>

#include <chrono>
#include <deque>
#include <unordered_map>

VORNA_EXCEPTION(EMessageLimitError, Exception)

class TMessageLimits {
public:
    using TClock = std::chrono::steady_clock;

    explicit TMessageLimits(const TServerHostMessengerSettings& settings);

    // Raises EMessageLimitError with the text the sender reads when the message is too long or
    // the sender is over the rate at `now`.
    void Check(const TGUID& sender, const QString& text, const Variant& ownerData, TClock::time_point now);
    // The queue took a message of the sender's at `now`.
    void Count(const TGUID& sender, TClock::time_point now);

    // Characters of the text and bytes of the attached data in their stored form.
    static qint64 MessageLength(const QString& text, const Variant& ownerData);

private:
    bool RateLimited() const;
    // Forgets the senders whose every counted message has left the window.
    void DropQuietSenders(TClock::time_point now);

    TServerHostMessengerSettings m_settings;
    TClock::duration m_window;
    std::unordered_map<TGUID, std::deque<TClock::time_point>> m_sent; // per sender, oldest first
    TClock::time_point m_lastSweep;
};
