/*
 * Gathers the helpers shared by the messenger's windows: links, colours, disabled pictures, pixel
 * drawing and text search. A link passes through three steps: CheckHyperLink judges by its look,
 * LinkActionOf decides what it may open, and OpenLink carries that out, through a replaceable
 * opener if one is set. The colour functions work on TColor values with red in the low byte, and
 * the disabled pictures are built on them. DrawPolyline sets single pixels and is the base of the
 * digits drawn by DrawDigit7.
 */
#include "messenger/MsgUtils.h"

#include "messenger/MessengerClasses.h"
#include "messenger/words.h"

#include <corelib/ContentsIntf.h>
#include <coreui/ImgList.h>
#include <coreui/QzModalDialog.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <cmath>

namespace {

// Compiled once; "." matches line breaks as well.
const QRegularExpression& LinkExpression(int number) {
    static const QRegularExpression::PatternOptions options = QRegularExpression::DotMatchesEverythingOption;
    // In order: an address with a scheme, one that starts with www, a network path such as
    // \\server\share, and a mail address.
    static const QRegularExpression expressions[] = {
        QRegularExpression(QStringLiteral(R"([a-z0-9\+\.\-]*\:\/\/[^ \r\n]*)"), options),
        QRegularExpression(QStringLiteral(R"([wW][wW][wW]\..+\..+)"), options),
        QRegularExpression(QStringLiteral(R"(\\\\.+\\+.*)"), options),
        QRegularExpression(QStringLiteral(R"(.+@.+\.*)"), options),
    };
    // The numbers run from 1 to 4 and are not checked, so any other value would read outside the
    // array.
    return expressions[number - 1];
}

// The first match from the start of `s` is the whole of it.
bool MatchesWhole(const QRegularExpression& expression, const QString& s) {
    const QRegularExpressionMatch match = expression.match(s);
    return match.hasMatch() && match.capturedStart() == 0 && match.capturedLength() == s.size();
}

int Red(TColor c) {
    return c & 0xFF;
}
int Green(TColor c) {
    return (c >> 8) & 0xFF;
}
int Blue(TColor c) {
    return (c >> 16) & 0xFF;
}
// The parts are not masked, so each has to lie within 0 to 255, or it spills into its neighbours.
TColor Rgb(int r, int g, int b) {
    return TColor(r | (g << 8) | (b << 16));
}

// The glyphs of the time badge, relative to the pen position.
struct TGlyph {
    char Char;
    int Count;
    // Fifteen points are the most a glyph may have, and '8' uses them all. DrawDigit7 has a buffer
    // of the same size, so a longer glyph needs both enlarged.
    QPoint Points[15];
};
// Since DrawPolyline leaves out the end of a line, open strokes run one pixel further than they
// show: the '1' ends at row 7 but fills rows 0 to 6. A closed shape such as '0' repeats its first
// point.
const TGlyph Digits[] = {
    {'0', 9, {{1, 0}, {3, 0}, {4, 1}, {4, 5}, {3, 6}, {1, 6}, {0, 5}, {0, 1}, {1, 0}}},
    {'1', 2, {{3, 0}, {3, 7}}},
    {'2', 10, {{1, 0}, {3, 0}, {4, 1}, {4, 2}, {3, 3}, {1, 3}, {0, 4}, {0, 5}, {1, 6}, {4, 6}}},
    {'3', 11, {{1, 0}, {3, 0}, {4, 1}, {4, 2}, {3, 3}, {1, 3}, {3, 3}, {4, 4}, {4, 5}, {3, 6}, {0, 6}}},
    {'4', 10, {{0, 0}, {0, 2}, {1, 3}, {3, 3}, {4, 2}, {4, 0}, {4, 2}, {3, 3}, {4, 4}, {4, 7}}},
    {'5', 10, {{3, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 3}, {3, 3}, {4, 4}, {4, 5}, {3, 6}, {0, 6}}},
    {'6', 12, {{3, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 3}, {3, 3}, {4, 4}, {4, 5}, {3, 6}, {1, 6}, {0, 5}, {0, 2}}},
    {'7', 4, {{1, 0}, {3, 0}, {4, 1}, {4, 7}}},
    {'8', 15, {{1, 3}, {3, 3}, {4, 4}, {4, 5}, {3, 6}, {1, 6}, {0, 5}, {0, 4}, {1, 3}, {0, 2}, {0, 1}, {1, 0}, {3, 0},
               {4, 1}, {4, 3}}},
    {'9', 10, {{3, 3}, {1, 3}, {0, 2}, {0, 1}, {1, 0}, {3, 0}, {4, 1}, {4, 5}, {3, 6}, {0, 6}}},
};

TUrlOpener& UrlOpener() {
    static TUrlOpener opener;
    return opener;
}

const QString DocumentLinkPrefix = QStringLiteral("cockpit://RunDocument?DocId='");

} // namespace

THyperLinkType CheckHyperLink(QString& s) {
    for (int number : {1, 2, 3})
        if (MatchesWhole(LinkExpression(number), s)) return htURL;
    if (MatchesWhole(LinkExpression(4), s)) {
        const qsizetype at = s.indexOf(QStringLiteral("mailto:"), 0, Qt::CaseInsensitive);
        if (at >= 0) s.remove(at, 7);
        return htMail;
    }
    return htNOTLink;
}

// Ratio 0 gives c1 and ratio 1 gives c2, and it has to stay between them for the channels to
// remain in range. A channel of 100 mixed with 176 at 0.3 gives 70 + 52.8, rounded to 123.
TColor MixColor(TColor c1, TColor c2, double ratio) {
    const auto mix = [ratio](int a, int b) { return int(std::lround(a * (1 - ratio) + b * ratio)); };
    return Rgb(mix(Red(c1), Red(c2)), mix(Green(c1), Green(c2)), mix(Blue(c1), Blue(c2)));
}

TColor GrayColor(TColor c) {
    return MixColor(c, 0xB0B0B0, 0.3);
}

TColor WhitenColor(TColor c) {
    return MixColor(c, 0xFFFFFF, 0.3);
}

TColor DisabledColor(TColor c) {
    int g = (Red(c) + Green(c) + Blue(c)) / 3;
    // The grey is drawn halfway to 127, then squeezed and lifted into a light, narrow range: black
    // goes 0, 63, 126 and white 255, 191, 211. Dark and bright parts thus stay distinguishable,
    // but pale.
    g = g + (127 - g) / 2;
    const int v = (2 * g) / 3 + 84;
    return Rgb(v, v, v);
}

TColor TColorOf(const QColor& color) {
    return Rgb(color.red(), color.green(), color.blue());
}

void BuildDisabledImage(const QImage& source, QImage& dest) {
    dest = source.convertToFormat(QImage::Format_ARGB32);
    if (dest.isNull()) return;
    // The bottom left pixel names the background. Pixels equal to it, alpha included, are left as
    // they are, so a picture that reaches into that corner keeps that colour undimmed.
    const QRgb transparent = dest.pixel(0, dest.height() - 1);
    for (int y = 0; y < dest.height(); ++y)
        for (int x = 0; x < dest.width(); ++x) {
            const QRgb pixel = dest.pixel(x, y);
            if (pixel == transparent) continue;
            const QColor grey = ColorOfTColor(DisabledColor(TColorOf(QColor::fromRgba(pixel))));
            // The alpha is carried over, because TColor has no room for it and soft edges would
            // turn solid.
            dest.setPixel(x, y, qRgba(grey.red(), grey.green(), grey.blue(), qAlpha(pixel)));
        }
}

void BuildDisabledImage(QImage& image) {
    if (image.isNull() || image.width() == 0) return;
    QImage disabled;
    BuildDisabledImage(image, disabled);
    // The result holds two pictures side by side, normal on the left and disabled on the right: 16
    // by 16 becomes 32 by 16. Calling it again on its own result would double the width once more.
    QImage strip(image.width() * 2, image.height(), QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    // Source mode copies the pixels with their alpha instead of blending them onto the strip.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, image.convertToFormat(QImage::Format_ARGB32));
    painter.drawImage(image.width(), 0, disabled);
    // The painter has to let go of the strip before the strip is handed over as the result.
    painter.end();
    image = strip;
}

void SetBitButtonGlyphFromImageList(QAbstractButton* button, const TCustomImageList* images, int index) {
    if (!button || !images) return;
    const QImage glyph = images->Image(index);
    // With nothing to show, the button keeps the icon it has.
    if (glyph.isNull()) return;
    QImage disabled;
    BuildDisabledImage(glyph, disabled);
    QIcon icon(QPixmap::fromImage(glyph));
    icon.addPixmap(QPixmap::fromImage(disabled), QIcon::Disabled);
    button->setIcon(icon);
}

// The end of each segment is left to the next one, so joints are painted once and the very last
// point not at all. Fewer than two points draw nothing.
void DrawPolyline(QPainter& canvas, const QPoint* points, int count) {
    for (int i = 0; i + 1 < count; ++i) {
        // Bresenham from one point towards the next, the next one left out.
        int x = points[i].x(), y = points[i].y();
        const int x1 = points[i + 1].x(), y1 = points[i + 1].y();
        const int dx = std::abs(x1 - x), sx = x < x1 ? 1 : -1;
        const int dy = -std::abs(y1 - y), sy = y < y1 ? 1 : -1;
        int error = dx + dy;
        while (x != x1 || y != y1) {
            canvas.drawPoint(x, y);
            // Both tests use the value from before either step, so x and y can move together. From
            // (0,0) to (1,1) the error is 0, both tests pass, and one diagonal step ends the
            // segment after a single pixel.
            const int twice = 2 * error;
            if (twice >= dy) {
                error += dy;
                x += sx;
            }
            if (twice <= dx) {
                error += dx;
                y += sy;
            }
        }
    }
}

void DrawDigit7(QPainter& canvas, QPoint& pos, QChar ch) {
    for (const TGlyph& glyph : Digits)
        if (ch == QLatin1Char(glyph.Char)) {
            QPoint points[15];
            for (int i = 0; i < glyph.Count; ++i)
                points[i] = pos + glyph.Points[i];
            DrawPolyline(canvas, points, glyph.Count);
            // A digit is 5 pixels wide, and the sixth keeps it apart from the next.
            pos.rx() += 6;
            return;
        }
    // Any character that is not a digit is drawn as a colon: two strokes of two pixels, in rows 1
    // to 2 and 4 to 5.
    const QPoint upper[] = {pos + QPoint(1, 1), pos + QPoint(1, 3)};
    const QPoint lower[] = {pos + QPoint(1, 4), pos + QPoint(1, 6)};
    DrawPolyline(canvas, upper, 2);
    DrawPolyline(canvas, lower, 2);
    pos.rx() += 4;
}

void nShowMessage(const QString& text, const QString& caption) {
    GlobalMsgDialogClass()->ExecuteEx(QCoreApplication::instance(), {btOk}, btOk, diInformation, caption, text, 0);
}

QLocale MessengerLocale() {
    return QLocale(QLocale::Russian, QLocale::Russia);
}

// FindInString compares phrases and parts of words by exact case. To ignore case, both of its
// texts have to pass through here first with the same flag.
QString FixCase(const QString& s, bool caseSensitive) {
    return caseSensitive ? s : s.toUpper();
}

bool FindInString(const QString& where, const QString& what, bool wholeWords, TSearchType searchType) {
    static const QString delimiters = QStringLiteral("\b\t\n\r ,");
    switch (searchType) {
    case stPhrase:
        // The whole-word setting has no effect on a phrase, and an empty phrase is found in any
        // text.
        return where.contains(what);
    case stAllWords:
    case stAnyWord: {
        TWords words;
        words.AddWords(what, delimiters);
        TWords whereWords;
        if (wholeWords) whereWords.AddWords(where, delimiters);
        const bool any = searchType == stAnyWord;
        for (const QString& word : words.Items()) {
            // Whole words are compared without regard to case, parts of words with it.
            const bool found = wholeWords ? whereWords.Items().contains(word, Qt::CaseInsensitive) : where.contains(word);
            // One test ends both searches early: "any" stops with true at the first word found,
            // "all" stops with false at the first one missing. For "red blue" in "a red car",
            // "any" ends at red and "all" at blue.
            if (found == any) return any;
        }
        // Reaching this point means that "any" found nothing, or that "all" missed nothing. A
        // query without a single word matches in neither mode.
        return !any && !words.Items().isEmpty();
    }
    case stRegExp: {
        const QRegularExpression expression(what);
        if (!expression.isValid())
            throw EMessengerError(QStringLiteral("Ошибка в регулярном выражении \"%1\": %2")
                                      .arg(what, expression.errorString()));
        return expression.match(where).hasMatch();
    }
    }
    return false;
}

// A text that passes none of the rules returns the action as it was constructed, which callers
// take as nothing to open.
TLinkAction LinkActionOf(const QString& linkText, bool isMail) {
    QString text = linkText.trimmed();
    // The log joins a following comma to the link; it is no part of the address.
    while (text.endsWith(u',')) text.chop(1);
    TLinkAction action;
    if (text.isEmpty()) return action;
    if (isMail) {
        const QUrl url(QStringLiteral("mailto:") + text, QUrl::StrictMode);
        // A question mark would start extra mail fields in a mailto address, so such a text gets
        // no action.
        if (url.isValid() && !text.contains(u'\\') && !text.contains(u'?')) action = {lakDesktop, url, {}};
        return action;
    }
    if (text.startsWith(DocumentLinkPrefix, Qt::CaseInsensitive)) {
        const QString rest = text.mid(DocumentLinkPrefix.size());
        TGUID id;
        // A GUID in braces has 38 characters and the closing quote makes 39, so nothing may follow
        // it. The ID is written anew from the parsed value, which gives it one uniform spelling.
        if (rest.size() == 39 && rest.endsWith(u'\'') && TryStringToGUID(rest.left(38), id))
            action = {lakDocument, {}, GUIDToString(id)};
        return action;
    }
    QString address = text;
    if (address.startsWith(QStringLiteral("www."), Qt::CaseInsensitive)) address.prepend(QStringLiteral("http://"));
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Only http and https with a host are opened, so network paths and other schemes that
    // CheckHyperLink calls a URL end without an action.
    if (url.isValid() && !url.host().isEmpty() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")))
        action = {lakDesktop, url, {}};
    return action;
}

bool OpenLink(const TLinkAction& action) {
    switch (action.Kind) {
    case lakDesktop:
        // An opener that was set replaces the desktop's own handling entirely, its result
        // included.
        if (const TUrlOpener& opener = UrlOpener()) return opener(action.Url);
        return QDesktopServices::openUrl(action.Url);
    case lakDocument:
        RunDocument(action.DocID, nullptr);
        // A document counts as opened once RunDocument returns, whatever came of it.
        return true;
    case lakNone:
        break;
    }
    return false;
}

// The opener is held for the whole process. Setting an empty one brings the desktop's handling
// back.
void SetUrlOpener(TUrlOpener opener) {
    UrlOpener() = std::move(opener);
}
