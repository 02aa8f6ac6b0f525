#pragma once
// Unit MsgUtils: the link test of message words, colour helpers, the seven-segment digits of the
// time badge and the word search of the messenger.
//
// Link test (CheckHyperLink). A word is a link when one of these expressions matches the whole
// word (case-sensitive, "." matching line breaks too):
//
//   #  expression                         meant for                                  result
//   1  [a-z0-9\+\.\-]*\:\/\/[^ \r\n]*     a lower-case scheme, "://", no space       htURL
//   2  [wW][wW][wW]\..+\..+               www, a dot, text, a dot, text              htURL
//   3  \\\\.+\\+.*                        a UNC path                                 htURL
//   4  .+@.+\.*                           an e-mail address                          htMail
//
// tried in that order; for htMail the first "mailto:" (any case) is taken out of the word.
//
// Opening a link (LinkActionOf): only what is safe to hand on is opened. http, https and
// mailto (and a www address, as http) go to the desktop's handler; "cockpit://RunDocument?
// DocId='{GUID}'" opens that catalog document through the console once the GUID reads as one;
// UNC and file paths and every other scheme are not opened - the log shows them as plain text.
// A comma that the log joined to the end of a link is not part of what is opened.
//
// Colours are Windows colour values (TColor: blue in the high byte, red in the low byte), taken
// byte-wise as they are: a system-colour constant is mixed by its bytes.

#include "messenger/MessengerSettings.h"

#include <QImage>
#include <QLocale>
#include <QPoint>
#include <QString>
#include <QUrl>
#include <functional>

class QAbstractButton;
class QPainter;
class TCustomImageList;

enum THyperLinkType { htNOTLink = 0, htMail = 1, htURL = 2 };
enum TSearchType { stPhrase, stAllWords, stAnyWord, stRegExp };

// The system colour constants as the log mixes them (their low bytes).
inline constexpr TColor clHighlight = TColor(0xFF00000D);
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;

THyperLinkType CheckHyperLink(QString& s);

// Per channel round(c1 * (1 - ratio) + c2 * ratio) of the low three bytes.
TColor MixColor(TColor c1, TColor c2, double ratio);
TColor GrayColor(TColor c);
TColor WhitenColor(TColor c);
// g = (R + G + B) div 3; g = g + (127 - g) div 2; v = 2g div 3 + 84; the grey RGB(v, v, v).
TColor DisabledColor(TColor c);
// The colour value of a colour, and back (ColorOfTColor of MessengerSettings.h).
TColor TColorOf(const QColor& color);

// The one-glyph picture as a two-glyph strip: the right half a copy in which every pixel that is
// not the transparent colour (the bottom-left pixel's) is its DisabledColor. An empty picture
// stays as it is.
void BuildDisabledImage(QImage& image);
// `dest` a copy of `source` with every non-transparent pixel replaced by its DisabledColor.
void BuildDisabledImage(const QImage& source, QImage& dest);
// The button's icon: picture `index` of `images`, with its disabled form for the disabled state.
void SetBitButtonGlyphFromImageList(QAbstractButton* button, const TCustomImageList* images, int index);

// One character in the seven-segment style of the time badge, drawn with the painter's pen as
// one polyline without its last point; pos.x() grows by 6 (by 4 for any character that is not a
// digit, drawn as the two strokes of a colon).
void DrawDigit7(QPainter& canvas, QPoint& pos, QChar ch);
// The pixels of a polyline as the platform's line drawing sets them: every segment without its
// end point.
void DrawPolyline(QPainter& canvas, const QPoint* points, int count);

// Dates and months of the messenger in Russian, whatever the desktop's language.
QLocale MessengerLocale();

bool FindInString(const QString& where, const QString& what, bool wholeWords, TSearchType searchType);
QString FixCase(const QString& s, bool caseSensitive);
// A message box with its own caption and an OK button, through the dialog service of every box.
void nShowMessage(const QString& text, const QString& caption);

// --- Opening links ---

enum TLinkActionKind { lakNone, lakDesktop, lakDocument };
struct TLinkAction {
    TLinkActionKind Kind = lakNone;
    QUrl Url;       // lakDesktop
    QString DocID;  // lakDocument: the braced GUID text
};
// What a click on a link of that text does (see the top of this file).
TLinkAction LinkActionOf(const QString& linkText, bool isMail);
// Carries the action out: the desktop's handler, or the console's catalog service. False for
// lakNone.
bool OpenLink(const TLinkAction& action);
// The desktop's handler of addresses (QDesktopServices by default); tests put their own.
using TUrlOpener = std::function<bool(const QUrl& url)>;
void SetUrlOpener(TUrlOpener opener);
