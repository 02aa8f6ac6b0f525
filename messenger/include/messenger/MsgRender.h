#pragma once
// Unit MsgRender: a message as a chain of tokens (time badge, date badge, words, links, line
// breaks) that are measured, broken into lines and painted.
//
// A token has a size (0 x 0 until measured) and the place of its last drawing (-1, -1 until
// drawn); IsInPos includes its edges.
//
//   token             measures                              draws
//   TNLToken          0 x 0                                 nothing: a line break
//   TTextToken        its text in its font (none: the       its text, transparent, in its colour
//                     canvas font)
//   TLinkToken        as a text                             as a text; IsMail for an e-mail
//   TNickToken        its text, small bold                  its text in $202020
//   TTimeToken        33 x 13                               the time badge "hh:nn" in seven-segment
//                                                           digits, corners left empty
//   TDateToken,       the month abbreviation's width x 15    a date leaf: the day in bold over
//   TLongDateToken    (framed: +5, +2)                       the month
//   TShortDateToken   17 x 15                               a smaller date leaf
//   TThumbToken       its picture's size                    the picture centred in its box
//   TButtonToken      its picture's size + 2                as a thumb; clicking calls OnClick
//
// Layout (TMsgRenderer::Measure with the canvas font and the width available): every token is
// measured; the renderer is as wide as the width available or its widest token. Tokens go on a
// line while they fit (a space between two), a line break token ends a line, and a line closed
// gives its tokens its height. Painting follows the same lines.
//
// BuildMessageTokens makes the tokens of one message as the message log shows it: the time and
// date badges, then the words of the text (split at #8 #9 #10 #13 space ","), #13 a line break,
// a link word a link (unless it is of a kind the log never opens, which stays text), a comma
// joined to the text or link before it.

#include "messenger/MessengerIntf.h"
#include "messenger/MessengerSettings.h"

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class TCustomImageList;

class TToken {
public:
    TToken() = default;
    virtual ~TToken() = default;
    TToken(const TToken&) = delete;
    TToken& operator=(const TToken&) = delete;

    int Width = 0;
    int Height = 0;
    int X = -1;
    int Y = -1;

    // Sets Width and Height; `canvasFont` is the font of the canvas measured for.
    virtual void doMeasure(const QFont& canvasFont);
    // doMeasure when forced or not measured yet.
    virtual void Measure(const QFont& canvasFont, bool force);
    // Here: keeps `pos` as the place of the drawing.
    virtual void Draw(QPainter& canvas, const QPoint& pos);
    virtual QString GetHint() const { return QString(); }
    bool IsInPos(int x, int y) const;
};

class TNLToken : public TToken {
public:
    void doMeasure(const QFont&) override {}
};

class TStrToken : public TToken {
public:
    explicit TStrToken(const QString& text = QString()) : Text(text) {}
    QString Text;
};

class TTextToken : public TStrToken {
public:
    TTextToken(const QString& text, const QFont* font, const QColor& color = QColor())
        : TStrToken(text), Font(font), Color(color) {}
    // Not owned; nullptr: the canvas font.
    const QFont* Font = nullptr;
    // Invalid: the canvas pen's colour.
    QColor Color;

    void doMeasure(const QFont& canvasFont) override;
    void Draw(QPainter& canvas, const QPoint& pos) override;
};

class TLinkToken : public TTextToken {
public:
    TLinkToken(const QString& text, const QFont* font, const QColor& color, bool isMail)
        : TTextToken(text, font, color), IsMail(isMail) {}
    bool IsMail = false;
};

class TNickToken : public TStrToken {
public:
    using TStrToken::TStrToken;
    void doMeasure(const QFont& canvasFont) override;
    void Draw(QPainter& canvas, const QPoint& pos) override;

private:
    static QFont NickFont();
};

class TDateTimeToken : public TToken {
public:
    TColor TextColor = 0;
    bool Transparent = false;
    bool Framed = false;
    TColor FrameColor = 0;
    TColor BgColor = 0xFFFFFF;
    double Stamp = 0; // the platform's date-time
    // The stamp as date and time in the locale's format.
    QString GetHint() const override;
};

class TTimeToken : public TDateTimeToken {
public:
    static constexpr int BadgeWidth = 33;
    static constexpr int BadgeHeight = 13;
    void doMeasure(const QFont&) override;
    void Draw(QPainter& canvas, const QPoint& pos) override;
};

class TDateToken : public TDateTimeToken {
public:
    TColor MonthColor = 0;
    int FontSize = 6;
    void doMeasure(const QFont& canvasFont) override;
    void Draw(QPainter& canvas, const QPoint& pos) override;

protected:
    // The small font of the leaf at FontSize points.
    QFont LeafFont() const;
    QString MonthText() const;
    QString DayText() const;
};

class TShortDateToken : public TDateToken {
public:
    void doMeasure(const QFont&) override;
    void Draw(QPainter& canvas, const QPoint& pos) override;
};

class TLongDateToken : public TDateToken {};

class TThumbToken : public TStrToken {
public:
    using TStrToken::TStrToken;
    const TCustomImageList* Images = nullptr; // not owned
    int ImageIndex = -1;
    void doMeasure(const QFont& canvasFont) override;
    void Draw(QPainter& canvas, const QPoint& pos) override;
    QString GetHint() const override { return Text; }
};

class TButtonToken : public TThumbToken {
public:
    using TThumbToken::TThumbToken;
    std::function<void(TButtonToken* token)> OnClick;
    void doMeasure(const QFont& canvasFont) override;
};

class TMsgRenderer {
public:
    TMsgRenderer() = default;
    TMsgRenderer(const TMsgRenderer&) = delete;
    TMsgRenderer& operator=(const TMsgRenderer&) = delete;

    // -1 until set.
    TColor BgColor = -1;
    int Width = 0;
    int Height = 0;
    int SpaceWidth = 0;

    // The renderer owns what it is given.
    TToken* Add(std::unique_ptr<TToken> token);
    TToken* AddFirst(std::unique_ptr<TToken> token);
    // Frees the token; nothing when it is not in the chain.
    void Delete(TToken* token);
    void Clear() { m_tokens.clear(); }
    void ClearList() { Clear(); }
    TToken* GetLastToken() const { return m_tokens.empty() ? nullptr : m_tokens.back().get(); }
    const std::vector<std::unique_ptr<TToken>>& Tokens() const noexcept { return m_tokens; }
    // The first token whose box holds the point; nullptr for negative coordinates or none.
    TToken* GetToken(int x, int y) const;
    QString GetHint(int x, int y) const;

    void Measure(const QFont& canvasFont, int maxWidth, bool force);
    void Draw(QPainter& canvas, const QPoint& pos);

private:
    std::vector<std::unique_ptr<TToken>> m_tokens;
};

// The tokens of `msg` as the message log shows it, with the colours and fonts of `settings`.
void BuildMessageTokens(TMsgRenderer& renderer, const IMessageData& msg, const TMessengerSettings& settings);
// The tooltip background the time badge is drawn on.
TColor InfoBkColor();
