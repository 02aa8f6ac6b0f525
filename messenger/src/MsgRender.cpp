/*
 * Turns one message into a list of tokens and lays these out as wrapped lines on a painter.
 * BuildMessageTokens fills a TMsgRenderer with a time badge, a date and the words of the text.
 * Measure then gives the tokens their sizes and adds up the height of the lines, and Draw walks
 * the same list, wraps it at the measured Width and leaves in the drawn tokens the place where
 * they were put. GetToken and GetHint search those places, so they answer for the last drawing.
 * The order is therefore build, Measure, Draw, look up.
 */
#include "messenger/MsgRender.h"

#include "messenger/MsgUtils.h"
#include "messenger/words.h"

#include <coreui/ImgList.h>
#include <variant/SysUtils.h>

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

namespace {

// Points at 96 dots per inch, the pixel size the badges were drawn at.
int PixelsOfPoints(int points) {
    // Adding 36, half of 72, rounds to the nearest pixel: 8 points give (768 + 36) / 72 = 11, and
    // 6 points give exactly 8.
    return (points * 96 + 36) / 72;
}

QColor QtColor(TColor color) {
    return ColorOfTColor(color);
}

} // namespace

// --- TToken ---

void TToken::doMeasure(const QFont&) {}

// A token that already has a size is left alone unless force is set. TMsgRenderer::Measure
// overwrites Height with the height of a line, so force is also the way back to a token's own
// height.
void TToken::Measure(const QFont& canvasFont, bool force) {
    if (force || (Width == 0 && Height == 0)) doMeasure(canvasFont);
}

// The base only records the place, which IsInPos needs later. Overriding methods call it first for
// that reason.
void TToken::Draw(QPainter&, const QPoint& pos) {
    X = pos.x();
    Y = pos.y();
}

// The right and bottom edges count as inside, so a token 10 wide at X = 5 takes x from 5 to 15.
// Where two tokens share an edge, GetToken returns the earlier one.
bool TToken::IsInPos(int x, int y) const {
    return X <= x && x <= X + Width && Y <= y && y <= Y + Height;
}

void TTextToken::doMeasure(const QFont& canvasFont) {
    // A token without a font of its own is measured with the canvas font. Draw likewise leaves the
    // painter's font in place then, so both have to be given the same font.
    const QFontMetrics metrics(Font ? *Font : canvasFont);
    Width = metrics.horizontalAdvance(Text);
    Height = metrics.height();
}

void TTextToken::Draw(QPainter& canvas, const QPoint& pos) {
    TToken::Draw(canvas, pos);
    canvas.save();
    if (Font) canvas.setFont(*Font);
    // An invalid Color keeps the pen that the caller has set, which is how plain text takes the
    // colour of the row.
    if (Color.isValid()) canvas.setPen(Color);
    canvas.setBackgroundMode(::Qt::TransparentMode);
    canvas.drawText(QRect(pos.x(), pos.y(), Width, Height), ::Qt::AlignLeft | ::Qt::AlignTop | ::Qt::TextSingleLine,
                    Text);
    canvas.restore();
}

QFont TNickToken::NickFont() {
    QFont font;
    font.setPixelSize(PixelsOfPoints(8));
    font.setBold(true);
    return font;
}

// The canvas font is ignored here and in Draw. Both ask NickFont, so the measured width fits the
// bold text that is drawn.
void TNickToken::doMeasure(const QFont&) {
    const QFontMetrics metrics(NickFont());
    Width = metrics.horizontalAdvance(Text);
    Height = metrics.height();
}

void TNickToken::Draw(QPainter& canvas, const QPoint& pos) {
    TToken::Draw(canvas, pos);
    canvas.save();
    canvas.setFont(NickFont());
    canvas.setPen(QtColor(0x202020));
    canvas.setBackgroundMode(::Qt::TransparentMode);
    canvas.drawText(QRect(pos.x(), pos.y(), Width, Height), ::Qt::AlignLeft | ::Qt::AlignTop, Text);
    canvas.restore();
}

QString TDateTimeToken::GetHint() const {
    return MessengerLocale().toString(DateTimeToQDateTime(Stamp), QLocale::ShortFormat);
}

// --- The time badge ---

void TTimeToken::doMeasure(const QFont&) {
    Width = BadgeWidth;
    Height = BadgeHeight;
}

void TTimeToken::Draw(QPainter& canvas, const QPoint& pos) {
    TToken::Draw(canvas, pos);
    const int x = pos.x();
    // Measure may have stretched Height to that of the line, so the badge is centred in it: with 5
    // pixels to spare it moves down by 2.
    const int y = pos.y() + (Height - BadgeHeight) / 2;
    const QRect inner(x + 1, y + 1, 31, 11);
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    if (!Transparent) canvas.fillRect(inner, QtColor(BgColor));
    if (Framed) {
        // A framed transparent badge is filled with the painter's current brush. The caller has to
        // set that brush to the colour wanted behind the digits.
        if (Transparent) canvas.fillRect(inner, canvas.brush().color());
        canvas.setPen(QPen(QtColor(FrameColor), 1));
        // The outline leaves its four corner pixels open. DrawPolyline does not paint the last
        // point of a line, so ending at (x, y) draws the left edge only up to y + 1.
        const QPoint outline[] = {{x + 1, y},      {x + 31, y},      {x + 32, y + 1}, {x + 32, y + 11},
                                  {x + 31, y + 12}, {x + 1, y + 12}, {x, y + 11},     {x, y}};
        DrawPolyline(canvas, outline, 8);
    }
    canvas.setPen(QPen(QtColor(TextColor), 1));
    // DrawDigit7 moves this pen on by itself: 6 pixels for a digit and 4 for the colon. The last
    // digit of "hh:mm" thus starts 6 + 6 + 4 + 6 = 22 pixels after the first, inside the 31 pixel
    // wide inner area.
    QPoint pen(x + 3, y + 3);
    for (const QChar ch : DateTimeToQDateTime(Stamp).toString(QStringLiteral("hh:mm")))
        DrawDigit7(canvas, pen, ch);
    canvas.restore();
}

// --- The date leaf ---

QFont TDateToken::LeafFont() const {
    QFont font;
    // The floor of 6 pixels keeps the text from vanishing, and keeps zero or negative sizes away
    // from QFont, which does not accept them.
    font.setPixelSize(std::max(PixelsOfPoints(FontSize), 6));
    return font;
}

// The standalone form is the month's name as it is written without a day number, which differs
// from the other form in some languages. Day and month are drawn as separate texts.
QString TDateToken::MonthText() const {
    return MessengerLocale().standaloneMonthName(DateTimeToQDateTime(Stamp).date().month(), QLocale::ShortFormat);
}

QString TDateToken::DayText() const {
    return QString::number(DateTimeToQDateTime(Stamp).date().day());
}

// The width follows the month alone, since the day is centred over it in Draw. A frame adds 5 to
// the width and 2 to the height, which makes room for the inset and shift used there.
void TDateToken::doMeasure(const QFont&) {
    Width = QFontMetrics(LeafFont()).horizontalAdvance(MonthText());
    Height = 15;
    if (Framed) {
        Width += 5;
        Height += 2;
    }
}

void TDateToken::Draw(QPainter& canvas, const QPoint& pos) {
    TToken::Draw(canvas, pos);
    const QRect box(pos.x(), pos.y(), Width, Height);
    canvas.save();
    if (!Transparent) canvas.fillRect(box.adjusted(1, 1, -1, -1), QtColor(BgColor));
    if (Framed) {
        // This has to come before the brush is set to NoBrush below, because the fill takes its
        // colour from the brush the caller left in the painter.
        if (Transparent) canvas.fillRect(box.adjusted(1, 1, -1, -1), canvas.brush().color());
        canvas.setPen(QtColor(FrameColor));
        canvas.setBrush(::Qt::NoBrush);
        // QPainter draws a rectangle one pixel wider and higher than its size with a thin pen, so
        // the box is shrunk by one to keep the frame within Width and Height.
        canvas.drawRect(box.adjusted(0, 0, -1, -1));
    }
    const int inset = Framed ? 2 : 0;
    const int shift = Framed ? 1 : 0;
    QFont font = LeafFont();
    canvas.setBackgroundMode(::Qt::TransparentMode);
    const int monthWidth = QFontMetrics(font).horizontalAdvance(MonthText());
    QFont bold = font;
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    canvas.setFont(bold);
    canvas.setPen(QtColor(TextColor));
    // The bold day is centred over the month: with an inset of 2, a month 20 wide and a day 8 wide
    // it starts at 2 + (20 - 8) / 2 = 8. Should the day be the wider one, it sticks out to the
    // left.
    const int dayX = pos.x() + inset + (monthWidth - boldMetrics.horizontalAdvance(DayText())) / 2;
    canvas.drawText(QPoint(dayX, pos.y() - 1 + shift + boldMetrics.ascent()), DayText());
    canvas.setFont(font);
    canvas.setPen(QtColor(MonthColor));
    // The month sits 6 pixels below the day's top and is drawn second, so it covers the day where
    // the two overlap.
    canvas.drawText(QPoint(pos.x() + inset, pos.y() + 5 + shift + QFontMetrics(font).ascent()), MonthText());
    canvas.restore();
}

// The size is fixed because only the day number is shown. The month's width plays no part.
void TShortDateToken::doMeasure(const QFont&) {
    Width = 17;
    Height = 15;
}

void TShortDateToken::Draw(QPainter& canvas, const QPoint& pos) {
    TToken::Draw(canvas, pos);
    const QRect box(pos.x(), pos.y(), Width, Height);
    canvas.save();
    if (!Transparent) canvas.fillRect(box.adjusted(1, 1, -1, -1), QtColor(BgColor));
    if (Framed) {
        canvas.setPen(QtColor(FrameColor));
        canvas.setBrush(::Qt::NoBrush);
        canvas.drawRect(box.adjusted(0, 0, -1, -1));
    }
    QFont font;
    font.setPixelSize(7);
    font.setBold(true);
    canvas.setFont(font);
    canvas.setPen(QtColor(TextColor));
    canvas.drawText(box, ::Qt::AlignCenter, DayText());
    canvas.restore();
}

// --- Pictures ---

void TThumbToken::doMeasure(const QFont&) {
    // Without an image list the size stays as it was, so nothing is divided or centred around a
    // missing picture.
    if (!Images) return;
    Width = Images->Width();
    Height = Images->Height();
}

void TThumbToken::Draw(QPainter& canvas, const QPoint& pos) {
    TToken::Draw(canvas, pos);
    // A negative index draws no picture, yet the token keeps the room it was measured with.
    if (!Images || ImageIndex < 0) return;
    Images->Draw(canvas, pos.x() + (Width - Images->Width()) / 2, pos.y() + (Height - Images->Height()) / 2,
                 ImageIndex);
}

void TButtonToken::doMeasure(const QFont& canvasFont) {
    TThumbToken::doMeasure(canvasFont);
    // The margin is added only after the base has set a fresh size. Without this return, a button
    // with no image list would grow by 2 at each measuring.
    if (!Images) return;
    Width += 2;
    Height += 2;
}

// --- TMsgRenderer ---

TToken* TMsgRenderer::Add(std::unique_ptr<TToken> token) {
    // The renderer owns the token and the returned pointer is only lent. It stays good while the
    // vector grows, since the vector moves the owners and not the tokens, and ends with Delete or
    // the renderer.
    m_tokens.push_back(std::move(token));
    return m_tokens.back().get();
}

TToken* TMsgRenderer::AddFirst(std::unique_ptr<TToken> token) {
    m_tokens.insert(m_tokens.begin(), std::move(token));
    return m_tokens.front().get();
}

void TMsgRenderer::Delete(TToken* token) {
    std::erase_if(m_tokens, [token](const std::unique_ptr<TToken>& t) { return t.get() == token; });
}

TToken* TMsgRenderer::GetToken(int x, int y) const {
    if (x < 0 || y < 0) return nullptr;
    for (const auto& token : m_tokens)
        if (token->IsInPos(x, y)) return token.get();
    return nullptr;
}

QString TMsgRenderer::GetHint(int x, int y) const {
    const TToken* token = GetToken(x, y);
    return token ? token->GetHint() : QString();
}

void TMsgRenderer::Measure(const QFont& canvasFont, int maxWidth, bool force) {
    SpaceWidth = QFontMetrics(canvasFont).horizontalAdvance(u' ');
    Width = maxWidth;
    Height = 0;
    for (const auto& token : m_tokens) {
        token->Measure(canvasFont, force);
        // Width starts at maxWidth and never falls below it. A token wider than that, such as a
        // long unbroken word, widens the whole message.
        if (SpaceWidth + token->Width > Width) Width = std::max(token->Width, Width);
    }
    int w = 0, h = 0, total = 0;
    // A start equal to the token count means that no line is open, so closing then changes no
    // token and only adds to the total.
    size_t lineStart = m_tokens.size();
    // A closed line gives its tokens, from its start on, its height.
    const auto closeLine = [&] {
        total += h + 1;
        for (size_t i = lineStart; i < m_tokens.size(); ++i)
            m_tokens[i]->Height = h;
    };
    for (size_t i = 0; i < m_tokens.size(); ++i) {
        TToken& token = *m_tokens[i];
        if (dynamic_cast<TNLToken*>(&token)) {
            closeLine();
            w = 0;
            h = 0;
            lineStart = m_tokens.size();
        } else if (w == 0) {
            closeLine();
            w = token.Width;
            h = token.Height;
            lineStart = i;
        } else if (w + SpaceWidth + token.Width <= maxWidth) {
            w += SpaceWidth + token.Width;
            h = std::max(h, token.Height);
        } else {
            closeLine();
            w = token.Width;
            h = token.Height;
            lineStart = i;
        }
    }
    Height = total + h;
}

void TMsgRenderer::Draw(QPainter& canvas, const QPoint& pos) {
    // Draw takes the space from the painter's font, so the painter has to carry the font that
    // Measure was given, or the lines break elsewhere.
    SpaceWidth = QFontMetrics(canvas.font()).horizontalAdvance(u' ');
    const int x0 = pos.x();
    const int right = x0 + Width;
    int lineHeight = 0;
    int x = pos.x(), y = pos.y();
    for (const auto& token : m_tokens) {
        if (dynamic_cast<TNLToken*>(token.get())) {
            y += lineHeight + 1;
            lineHeight = 0;
            x = x0;
            continue;
        }
        // At the left edge the token opens a line, and y moves past the line before. After a break
        // lineHeight is 0, so only the one pixel of spacing is added.
        if (x == x0 || x + SpaceWidth + token->Width > right) {
            y += lineHeight + 1;
            token->Draw(canvas, QPoint(x0, y));
            x = x0 + token->Width;
        } else {
            x += SpaceWidth;
            token->Draw(canvas, QPoint(x, y));
            x += token->Width;
        }
        // Measure has given the tokens of a closed line one common height, so the last one drawn
        // can stand for the line.
        lineHeight = token->Height;
    }
}

TColor InfoBkColor() {
    return TColorOf(QToolTip::palette().color(QPalette::ToolTipBase));
}

void BuildMessageTokens(TMsgRenderer& renderer, const IMessageData& msg, const TMessengerSettings& settings) {
    const bool received = msg.GetMsgType() == mtInBound;
    renderer.BgColor = received ? settings.IncomingBgColor() : settings.OutgoingBgColor();
    // This is the address of the settings' own font, handed on to the text tokens below.
    const QFont* font = received ? &settings.IncomingFont() : &settings.OutgoingFont();

    auto time = std::make_unique<TTimeToken>();
    time->Stamp = msg.GetStamp();
    // TColor keeps red in its low byte, so 0x000080 is a dark red and the date's 0x800000 a dark
    // blue.
    time->TextColor = 0x000080;
    time->BgColor = InfoBkColor();
    time->Framed = true;
    time->Transparent = false;
    time->FrameColor = clBlack;
    renderer.Add(std::move(time));

    auto date = std::make_unique<TLongDateToken>();
    date->Stamp = msg.GetStamp();
    date->TextColor = 0x800000;
    date->MonthColor = clBlack;
    date->BgColor = clWhite;
    date->FrameColor = 0xFF0000;
    date->FontSize = 6;
    date->Framed = false;
    date->Transparent = true;
    renderer.Add(std::move(date));

    TWords words;
    words.SetKeepSeparators(true);
    // Carriage returns and commas come back as items of their own and are treated below, while the
    // other delimiters only part the words.
    words.SetSeparators({QChar(u'\r'), QChar(u',')});
    words.AddWords(msg.GetMsgText(), QStringLiteral("\b\t\n\r ,"));
    // The item is a copy because CheckHyperLink may cut "mailto:" out of it.
    for (QString item : words.Items()) {
        if (item == QStringLiteral("\r")) {
            renderer.Add(std::make_unique<TNLToken>());
            continue;
        }
        const THyperLinkType link = CheckHyperLink(item);
        if (link != htNOTLink && LinkActionOf(item, link == htMail).Kind != lakNone) {
            renderer.Add(std::make_unique<TLinkToken>(item, &settings.LinkFont(), settings.LinkColor(), link == htMail));
            continue;
        }
        if (item == QStringLiteral(",")) {
            if (auto* text = dynamic_cast<TTextToken*>(renderer.GetLastToken())) {
                // The comma is joined to the word before it, as a token of its own would be set
                // off by a space. LinkActionOf drops it again from a link.
                text->Text += item;
                continue;
            }
        }
        renderer.Add(std::make_unique<TTextToken>(item, font));
    }
}
