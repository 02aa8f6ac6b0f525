/*
 * Tests the two limits a message must pass: the length of its text with the attached data, and the
 * number of messages a sender queues within a time window. Refusal turns the exception of Check
 * into a string the tests can compare. Check alone uses up no allowance; Count records a message,
 * so the tests call it after a successful Check. Both take the time as an argument, so no test has
 * to wait.
 */
#include "MessageLimits.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using TClock = TMessageLimits::TClock;

const TGUID Seller = TGUID::Parse("{11111111-2222-3333-4444-555555555555}");
const TGUID Other = TGUID::Parse("{66666666-7777-8888-9999-000000000000}");

// What Check raised, empty when the message may go.
QString Refusal(TMessageLimits& limits, const TGUID& sender, const QString& text, const Variant& data,
                TClock::time_point now) {
    try {
        limits.Check(sender, text, data, now);
        return QString();
    } catch (const EMessageLimitError& e) {
        return e.Message();
    }
}

TEST(MessageLimits, TheAttachedDataCountsWithTheText) {
    TServerHostMessengerSettings settings;
    settings.MaxMessageLength = 100;
    TMessageLimits limits(settings);
    const auto now = TClock::now();
    // Exactly at the limit still passes, and the null attachment adds nothing to the 100 letters.
    EXPECT_EQ(Refusal(limits, Seller, QString(100, u'я'), Variant::Null(), now), QString());
    const Variant data = Variant::FromBytes(QByteArray(200, 'x'));
    const qint64 length = TMessageLimits::MessageLength(QStringLiteral("ок"), data);
    EXPECT_GT(length, 200);
    EXPECT_EQ(Refusal(limits, Seller, QStringLiteral("ок"), data, now),
              QStringLiteral("Сообщение слишком длинное (знаков: %1, допустимо не больше 100). Разделите его на части.")
                  .arg(length));
    settings.MaxMessageLength = 0; // off
    TMessageLimits unbounded(settings);
    EXPECT_EQ(Refusal(unbounded, Seller, QString(100000, u'я'), data, now), QString());
}

TEST(MessageLimits, TheRateCountsQueuedMessagesOfEachSenderWithinTheWindow) {
    TServerHostMessengerSettings settings;
    settings.SendRateMessages = 3;
    settings.SendRateSeconds = 10;
    TMessageLimits limits(settings);
    const auto start = TClock::now();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Refusal(limits, Seller, QStringLiteral("m"), Variant(), start + i * 1s), QString()) << i;
        limits.Count(Seller, start + i * 1s);
    }
    const QString tooFast =
        QStringLiteral("Слишком много сообщений подряд (допустимо не больше 3 за 10 с). Повторите отправку чуть позже.");
    // The messages counted at 0, 1 and 2 s all lie within the last 10 s, so a fourth is refused.
    EXPECT_EQ(Refusal(limits, Seller, QStringLiteral("m"), Variant(), start + 9s), tooFast);
    // The other sender has a count of its own, still at zero.
    EXPECT_EQ(Refusal(limits, Other, QStringLiteral("m"), Variant(), start + 9s), QString());
    // The first one leaves the window: one more may go, and then the window is full again.
    EXPECT_EQ(Refusal(limits, Seller, QStringLiteral("m"), Variant(), start + 10s), QString());
    // Leaves the messages of 1, 2 and 10 s in the window, again three.
    limits.Count(Seller, start + 10s);
    EXPECT_EQ(Refusal(limits, Seller, QStringLiteral("m"), Variant(), start + 10s), tooFast);
    // Long quiet: the sender is forgotten and starts afresh.
    EXPECT_EQ(Refusal(limits, Seller, QStringLiteral("m"), Variant(), start + 60s), QString());
}

} // namespace
