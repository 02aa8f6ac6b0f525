#pragma once
// Unit Strings: the text toolbox of plug-ins and scripts. Positions are 1-based (0: none);
// character sets are TSysCharSet. Packed lists hold items separated by one character: an
// empty text has no items, empty items between separators count, and a separator at the very
// end adds no item. Callbacks answer true to stop.

#include "corelib/SysCharSet.h"

#include <QByteArray>
#include <QString>
#include <concepts>
#include <functional>

// The characters "A" to "Z", "_" and "a" to "z".
extern const TSysCharSet LATIN_IDENT_CHARSET;
// "_" and the Cyrillic letters "А" to "я".
extern const TSysCharSet RUSSIAN_IDENT_CHARSET;

using TStrCallback = std::function<bool(const QString&)>;
using TSplitCallback = std::function<void(const QString&)>;

// Exactly `len` characters: S cut to `len`, or S followed (PadCh) / preceded (LeftPadCh) by ch.
QString PadCh(const QString& s, QChar ch, int len);
QString Pad(const QString& s, int len);
QString LeftPadCh(const QString& s, QChar ch, int len);  // the first `len` characters of a longer S
QString LeftPad(const QString& s, int len);
QString TrimCh(const QString& s, QChar ch);
QString TrimLeftCh(const QString& s, QChar ch);
QString TrimRightCh(const QString& s, QChar ch);
QString TrimChars(const QString& s, const TSysCharSet& chars);
QString TrimLeftChars(const QString& s, const TSysCharSet& chars);
QString TrimRightChars(const QString& s, const TSysCharSet& chars);
QString TrimPunctuation(const QString& s);  // without trailing characters 0-32, "!", "." and "?"
QString AddPunctuation(const QString& s);   // TrimPunctuation(S) + "."; empty for an empty S
// A number's text without needless zeros after its decimal separator ("1.500" -> "1.5",
// "2,000" -> "2"); integers, texts with an exponent and other texts stay as they are.
QString TrimDigits(const QString& s);
bool IsNumericStr(const QString& s);  // not empty, only "0"-"9"
QString QuotedStr(const QString& s, QChar quote = u'\'');
QString UnquotedStr(const QString& s, QChar quote = u'\'');
// Text from OEM (code page 866) bytes and back; one byte per character.
QString OemToStr(const QByteArray& oem);
QByteArray StrToOem(const QString& s);
// The position of Sub in Str (up to its first U+0000), ignoring case; 0 when either is empty or
// Sub does not occur.
int StrIPos(QStringView str, QStringView sub);
// Occurrences of ch in P up to its first U+0000 (and among its first maxLen characters).
int StrLCharCount(QStringView p, QChar ch, int maxLen);
int StrCharCount(QStringView p, QChar ch);
int CharCount(const QString& s, QChar ch);
QString DeleteChars(const QString& s, const TSysCharSet& chars);
QString ReplaceChars(const QString& s, const TSysCharSet& chars, QChar ch);
bool ContainChars(const QString& s, const TSysCharSet& chars);

// Words: maximal runs of characters outside `delims`; N counts from 1.
int WordCount(const QString& s, const TSysCharSet& delims);
int WordPosition(int n, const QString& s, const TSysCharSet& delims);
QString ExtractWord(int n, const QString& s, const TSysCharSet& delims);
// From the N-th word on, the text up to (not including) the count-th delimiter character met.
QString ExtractWords(int n, int count, const QString& s, const TSysCharSet& delims);
QString LastWord(const QString& s, const TSysCharSet& delims);
// Calls `callback` for each word, left to right (forward) or right to left; the result is the
// last answer (false when there is no word).
bool EnumWords(const QString& s, const TSysCharSet& delims, const TStrCallback& callback, bool forward = true);
// Calls `callback` for each line of S wrapped at `width` (at least 1) characters: lines break
// between words, at carriage returns (an optional line feed after one is skipped), and inside a
// word longer than the width. Delimiters at a break are dropped; those leading the first line stay.
void SplitString(const QString& s, int width, const TSysCharSet& delims, const TSplitCallback& callback);

// Packed lists.
bool StrListEnum(const QString& s, QChar sep, const TStrCallback& callback);
QString StrListItem(const QString& s, QChar sep, int index);         // from 0; empty when missing
int StrListIndexOf(const QString& s, QChar sep, const QString& item);  // ignoring case; -1 when absent
int StrListCount(const QString& s, QChar sep);
// Positions of the first and last character of the item (an empty item: last = first - 1);
// both 0 when there is no such item.
void StrListItemPos(const QString& s, QChar sep, int index, int& first, int& last);
// Deletes the item with the separator after it; nothing when there is no such item.
void StrListDelete(QString& s, QChar sep, int index);

// The position of Sub in S at or after `start` (0 counts as 1); 0 when not found.
int PosFrom(int start, const QString& sub, const QString& s);
QString Replace(const QString& s, const QString& oldText, const QString& newText);
QString ReplaceIgnoreCase(const QString& s, const QString& oldText, const QString& newText);

// The value of hexadecimal digits, 32 bits wrapping; EConvertError for an empty text or a
// character that is no hexadecimal digit.
int HexToInt(const QString& s);
QString BufferToHex(const void* buffer, int count);  // upper case, high digit first
QString BufferToHex(const QByteArray& bytes);
// Zero-fills the buffer, then stores one byte per full pair of digits while there is room;
// returns the bytes stored. A pair that is not hexadecimal raises like HexToInt.
int HexToBuffer(const QString& s, void* buffer, int size);

// The form of "one|few|many" that agrees with N in Russian; with `withNumber`, N's text, a
// blank and the form.
QString Decline(qint64 n, const QString& pattern, bool withNumber = false);
QString Decline(double n, const QString& pattern, bool withNumber = false);
template <std::integral T>
QString Decline(T n, const QString& pattern, bool withNumber = false) {
    return Decline(qint64(n), pattern, withNumber);
}

// The fourteen process format settings that BeginCustomConvert saves.
struct TConvertParams {
    QString CurrencyString;
    int CurrencyFormat = 0;
    int NegCurrFormat = 0;
    QChar ThousandSeparator;
    QChar DecimalSeparator;
    int CurrencyDecimals = 0;
    QChar DateSeparator;
    QString ShortDateFormat;
    QString LongDateFormat;
    QChar TimeSeparator;
    QString TimeAMString;
    QString TimePMString;
    QString ShortTimeFormat;
    QString LongTimeFormat;
};
// Takes the base-utilities lock and saves the settings into `params`; the caller may then change
// the process settings. EndCustomConvert restores them and releases the lock; both calls are
// made in the same thread.
void BeginCustomConvert(TConvertParams& params);
void EndCustomConvert(const TConvertParams& params);

QString FormatVersion(int a, int b, int c, int d);  // "a.b.c.d"
// S is not empty, starts with a character of firstChars and goes on with those or "0"-"9".
bool IsValidIdentEx(const QString& s, const TSysCharSet& firstChars = LATIN_IDENT_CHARSET);
