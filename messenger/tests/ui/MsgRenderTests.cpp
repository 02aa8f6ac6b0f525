// A message as tokens: what the log builds of a text, how the tokens break into lines, and the
// time badge and a disabled colour pixel by pixel.

#include "support/MessengerFixture.h"

#include "messenger/MsgRender.h"
#include "messenger/MsgUtils.h"

#include <variant/SysUtils.h>

#include <QDateTime>
#include <QPainter>

namespace {

class MsgRender : public MessengerTest {
protected:
    // The tokens of a received message as "kind:text".
    QStringList Tokens(const QString& text) {
        renderer = std::make_unique<TMsgRenderer>();
        BuildMessageTokens(*renderer, TMessageData(45000.5, text, Variant::Null(), 0, mtInBound), MessengerSettings());
        QStringList kinds;
        for (const auto& token : renderer->Tokens()) {
            if (dynamic_cast<TTimeToken*>(token.get()))
                kinds << Q("time");
            else if (dynamic_cast<TLongDateToken*>(token.get()))
                kinds << Q("date");
            else if (auto* link = dynamic_cast<TLinkToken*>(token.get()))
                kinds << (link->IsMail ? Q("mail:") : Q("link:")) + link->Text;
            else if (auto* word = dynamic_cast<TTextToken*>(token.get()))
                kinds << Q("text:") + word->Text;
            else if (dynamic_cast<TNLToken*>(token.get()))
                kinds << Q("nl");
        }
        return kinds;
    }

    std::unique_ptr<TMsgRenderer> renderer;
};

TEST_F(MsgRender, TokensOfATextWithLinksCommasAndLineBreaks) {
    EXPECT_EQ(Tokens(Q("see www.a.ru, ok")),
              (QStringList{Q("time"), Q("date"), Q("text:see"), Q("link:www.a.ru,"), Q("text:ok")}));
    EXPECT_EQ(Tokens(Q("a,b")), (QStringList{Q("time"), Q("date"), Q("text:a,"), Q("text:b")}));
    EXPECT_EQ(Tokens(Q("раз\r\nдва mailto:i@h.ru")),
              (QStringList{Q("time"), Q("date"), Q("text:раз"), Q("nl"), Q("text:два"), Q("mail:i@h.ru")}));
    // Links the log never opens stay words.
    EXPECT_EQ(Tokens(Q("\\\\srv\\share file:///etc")),
              (QStringList{Q("time"), Q("date"), Q("text:\\\\srv\\share"), Q("text:file:///etc")}));
    EXPECT_EQ(renderer->BgColor, MessengerSettings().IncomingBgColor());
}

TEST_F(MsgRender, LinesBreakAtLineBreaksAndAWideWordStandsAlone) {
    const QFont font;
    Tokens(Q("раз\r\nдва"));
    renderer->Measure(font, 400, true);
    QImage canvas(400, 200, QImage::Format_ARGB32);
    QPainter painter(&canvas);
    painter.setFont(font);
    renderer->Draw(painter, QPoint(0, 0));
    const auto* tokens = &renderer->Tokens();
    // Badges and the first word on the first line, the second word alone below it.
    EXPECT_EQ((*tokens)[2]->Y, (*tokens)[0]->Y);
    EXPECT_GT((*tokens)[4]->Y, (*tokens)[2]->Y);
    EXPECT_EQ((*tokens)[4]->X, 0);
    EXPECT_EQ(renderer->Width, 400);

    const QString wide(80, u'ж');
    Tokens(Q("а ") + wide + Q(" б"));
    renderer->Measure(font, 100, true);
    const int wideWidth = QFontMetrics(font).horizontalAdvance(wide);
    EXPECT_EQ(renderer->Width, wideWidth); // the renderer widens to the word
    renderer->Draw(painter, QPoint(0, 0));
    tokens = &renderer->Tokens();
    const TToken* word = (*tokens)[3].get();
    EXPECT_EQ(word->X, 0);
    EXPECT_GT(word->Y, (*tokens)[2]->Y);
    EXPECT_GT((*tokens)[4]->Y, word->Y); // and nothing beside it
    EXPECT_EQ(renderer->GetToken(-1, 5), nullptr);
    EXPECT_EQ(renderer->GetToken(word->X + 1, word->Y + 1), word);
    painter.end();
}

TEST_F(MsgRender, TheTimeBadgePixelByPixel) {
    TTimeToken badge;
    badge.Stamp = QDateTimeToDateTime(QDateTime(QDate(2024, 5, 6), QTime(12, 34)));
    badge.TextColor = 0x000080;
    badge.BgColor = 0xE0FFFF;
    badge.FrameColor = clBlack;
    badge.Framed = true;
    badge.Measure(QFont(), true);
    ASSERT_EQ(badge.Width, 33);
    ASSERT_EQ(badge.Height, 13);
    QImage canvas(33, 13, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    badge.Draw(painter, QPoint(0, 0));
    painter.end();

    const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0), maroon = qRgb(128, 0, 0);
    const QRgb ground = ColorOfTColor(0xE0FFFF).rgb();
    for (const QPoint corner : {QPoint(0, 0), QPoint(32, 0), QPoint(0, 12), QPoint(32, 12)})
        EXPECT_EQ(canvas.pixel(corner), white) << corner.x() << "," << corner.y();
    EXPECT_EQ(canvas.pixel(1, 0), black);
    EXPECT_EQ(canvas.pixel(31, 0), black);
    EXPECT_EQ(canvas.pixel(32, 1), black);
    EXPECT_EQ(canvas.pixel(0, 11), black);
    EXPECT_EQ(canvas.pixel(1, 1), ground);
    // "1" at x 3: one stroke down the column 6 from row 3 to row 9 (its end point left out).
    for (int y = 3; y <= 9; ++y)
        EXPECT_EQ(canvas.pixel(6, y), maroon) << y;
    EXPECT_EQ(canvas.pixel(6, 10), ground);
    // "2" at x 9: its top stroke (1,0)-(3,0) and the bottom (1,6)-(4,6) without its end.
    EXPECT_EQ(canvas.pixel(10, 3), maroon);
    EXPECT_EQ(canvas.pixel(12, 3), maroon);
    EXPECT_EQ(canvas.pixel(12, 9), maroon);
    EXPECT_EQ(canvas.pixel(13, 9), ground);
    // ":" at x 15: (1,1)-(1,3) and (1,4)-(1,6), each without its end.
    EXPECT_EQ(canvas.pixel(16, 4), maroon);
    EXPECT_EQ(canvas.pixel(16, 6), ground);
    EXPECT_EQ(canvas.pixel(16, 7), maroon);
    EXPECT_EQ(canvas.pixel(16, 9), ground);
    // "3" at x 19 and "4" at x 25: the last stroke of the "4" runs down column 29 to row 9.
    EXPECT_EQ(canvas.pixel(20, 3), maroon);
    EXPECT_EQ(canvas.pixel(29, 9), maroon);
    EXPECT_EQ(canvas.pixel(29, 10), ground);
}

// The date leaf and the dates of a message read in Russian on a desktop set to English.
TEST_F(MsgRender, DatesAreRussianWhateverTheDesktopsLanguage) {
    struct TLeaf : TDateToken {
        using TDateToken::MonthText;
    };
    const QLocale desktop;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TLeaf leaf;
    leaf.Stamp = QDateTimeToDateTime(QDateTime(QDate(2024, 12, 6), QTime(9, 5)));
    const QString month = leaf.MonthText();
    const QString hint = leaf.GetHint();
    QLocale::setDefault(desktop);
    EXPECT_EQ(month, Q("дек."));
    EXPECT_EQ(hint, Q("06.12.2024 09:05"));
}

} // namespace
