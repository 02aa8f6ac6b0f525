/*
 * Provides the text helpers of the library: padding and trimming, word and list access, wrapping,
 * hex conversion, plural forms and number format switching. Word functions use WordSpans, where
 * runs of delimiters count as one gap, while the StrList functions use ItemSpans, where each
 * separator ends an item that may be empty. Words and character positions are counted from 1 with
 * 0 for "none", but list items are counted from 0. BeginCustomConvert and EndCustomConvert are the
 * exception to this stateless style: they must be called as a pair around a change of the global
 * format settings.
 */
#include "corelib/Strings.h"

#include "corelib/CodePages.h"
#include "corelib/Systems.h"

#include <variant/SysUtils.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// The sets hold no digits, because IsValidIdentEx allows digits itself after the first character.
const TSysCharSet LATIN_IDENT_CHARSET =
    TSysCharSet::Range(u'A', u'Z') + TSysCharSet(u'_') + TSysCharSet::Range(u'a', u'z');
const TSysCharSet RUSSIAN_IDENT_CHARSET = TSysCharSet(u'_') + TSysCharSet::Range(u'А', u'я');

namespace {

struct Span {
    qsizetype start;  // 0-based
    qsizetype end;    // one past the last character
};

bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Never yields an empty word: delimiters at the start, at the end or in a row are skipped.
std::vector<Span> WordSpans(const QString& s, const TSysCharSet& delims) {
    std::vector<Span> words;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        while (i < n && delims.Contains(s[i])) ++i;
        if (i == n) break;
        const qsizetype start = i;
        while (i < n && !delims.Contains(s[i])) ++i;
        words.push_back({start, i});
    }
    return words;
}

// Empty items are kept, but a separator at the very end adds none: a||b| gives a, an empty item
// and b. An empty text has no items.
std::vector<Span> ItemSpans(const QString& s, QChar sep) {
    std::vector<Span> items;
    qsizetype start = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == sep) {
            items.push_back({start, i});
            start = i + 1;
        }
    }
    if (start < s.size()) items.push_back({start, s.size()});
    return items;
}

QString TextOf(const QString& s, const Span& span) { return s.mid(span.start, span.end - span.start); }

// The text before its first U+0000, as a zero-terminated string would be read.
QStringView UpToZero(QStringView s) {
    const qsizetype zero = s.indexOf(QChar(u'\0'));
    return zero < 0 ? s : s.first(zero);
}

// A point is accepted next to the current decimal separator, unless it is the thousand separator
// and so would be ambiguous.
bool IsDecimalSeparator(QChar c) {
    const TFormatSettings& fs = FormatSettings();
    return c == fs.DecimalSeparator || (c == u'.' && fs.ThousandSeparator != u'.');
}

int HexDigit(QChar c) {
    if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
    return -1;
}

}  // namespace

// The result has exactly len characters, so a longer text is cut at its right end.
QString PadCh(const QString& s, QChar ch, int len) {
    if (len <= 0) return {};
    return s.size() >= len ? s.left(len) : s + QString(len - s.size(), ch);
}

QString Pad(const QString& s, int len) { return PadCh(s, u' ', len); }

// Cuts on the right as PadCh does: with '0' and length 3, 7 becomes 007 but 12345 becomes 123.
QString LeftPadCh(const QString& s, QChar ch, int len) {
    if (len <= 0) return {};
    return s.size() >= len ? s.left(len) : QString(len - s.size(), ch) + s;
}

QString LeftPad(const QString& s, int len) { return LeftPadCh(s, u' ', len); }

QString TrimCh(const QString& s, QChar ch) { return TrimChars(s, TSysCharSet(ch)); }

QString TrimLeftCh(const QString& s, QChar ch) { return TrimLeftChars(s, TSysCharSet(ch)); }

QString TrimRightCh(const QString& s, QChar ch) { return TrimRightChars(s, TSysCharSet(ch)); }

QString TrimChars(const QString& s, const TSysCharSet& chars) { return TrimRightChars(TrimLeftChars(s, chars), chars); }

QString TrimLeftChars(const QString& s, const TSysCharSet& chars) {
    qsizetype i = 0;
    while (i < s.size() && chars.Contains(s[i])) ++i;
    return s.mid(i);
}

QString TrimRightChars(const QString& s, const TSysCharSet& chars) {
    qsizetype n = s.size();
    while (n > 0 && chars.Contains(s[n - 1])) --n;
    return s.left(n);
}

QString TrimPunctuation(const QString& s) {
    qsizetype n = s.size();
    while (n > 0 && (s[n - 1].unicode() <= 32 || s[n - 1] == u'!' || s[n - 1] == u'.' || s[n - 1] == u'?')) --n;
    return s.left(n);
}

// Replaces any closing blanks and marks by one full stop, so "Wait ?!" becomes "Wait.". An empty
// text stays empty.
QString AddPunctuation(const QString& s) { return s.isEmpty() ? QString() : TrimPunctuation(s) + u'.'; }

QString TrimDigits(const QString& s) {
    // Only zeros of a fraction are needless: an exponent, an integer or a text whose last digits
    // do not follow a decimal separator keeps every digit.
    if (s.contains(u'E', Qt::CaseInsensitive)) return s;
    // Index of the first digit in the final run of digits; the character before it decides whether
    // the run is a fraction.
    qsizetype digits = s.size();
    while (digits > 0 && IsAsciiDigit(s[digits - 1])) --digits;
    if (digits == 0 || !IsDecimalSeparator(s[digits - 1])) return s;
    qsizetype end = s.size();
    while (end > digits && s[end - 1] == u'0') --end;
    // Some of the fraction is left: 1.500 becomes 1.5. Otherwise the separator goes as well, and
    // 2.000 becomes 2.
    if (end > digits) return s.left(end);
    QString whole = s.left(digits - 1);
    // A text such as .00 or -.0 has no whole part, so a zero is put in to keep it a number.
    if (whole.isEmpty() || whole == u"-" || whole == u"+") whole += u'0';
    return whole;
}

bool IsNumericStr(const QString& s) { return !s.isEmpty() && std::all_of(s.begin(), s.end(), IsAsciiDigit); }

QString QuotedStr(const QString& s, QChar quote) {
    QString body = s;
    body.replace(quote, QString(2, quote));
    return quote + body + quote;
}

// Takes off at most one quote at each end, even if the other end has none, and then halves the
// doubled quotes inside.
QString UnquotedStr(const QString& s, QChar quote) {
    QString body = s;
    if (body.startsWith(quote)) body.remove(0, 1);
    if (body.endsWith(quote)) body.chop(1);
    body.replace(QString(2, quote), QString(quote));
    return body;
}

QString OemToStr(const QByteArray& oem) { return Cp866ToStr(oem); }

QByteArray StrToOem(const QString& s) { return StrToCp866(s); }

// Position from 1, ignoring case. A failed search gives -1 + 1 = 0, and an empty argument gives 0
// as well.
int StrIPos(QStringView str, QStringView sub) {
    str = UpToZero(str);
    sub = UpToZero(sub);
    if (str.isEmpty() || sub.isEmpty()) return 0;
    return int(str.indexOf(sub, 0, Qt::CaseInsensitive) + 1);
}

// Looks at no more than maxLen characters and stops earlier at a U+0000.
int StrLCharCount(QStringView p, QChar ch, int maxLen) {
    if (maxLen <= 0) return 0;
    p = UpToZero(p);
    return int(p.first(std::min<qsizetype>(p.size(), maxLen)).count(ch));
}

int StrCharCount(QStringView p, QChar ch) { return int(UpToZero(p).count(ch)); }

// Unlike StrCharCount, this counts past a U+0000.
int CharCount(const QString& s, QChar ch) { return int(s.count(ch)); }

QString DeleteChars(const QString& s, const TSysCharSet& chars) {
    QString result;
    result.reserve(s.size());
    for (QChar c : s)
        if (!chars.Contains(c)) result += c;
    return result;
}

QString ReplaceChars(const QString& s, const TSysCharSet& chars, QChar ch) {
    QString result = s;
    for (QChar& c : result)
        if (chars.Contains(c)) c = ch;
    return result;
}

bool ContainChars(const QString& s, const TSysCharSet& chars) {
    return std::any_of(s.begin(), s.end(), [&](QChar c) { return chars.Contains(c); });
}

int WordCount(const QString& s, const TSysCharSet& delims) { return int(WordSpans(s, delims).size()); }

int WordPosition(int n, const QString& s, const TSysCharSet& delims) {
    const auto words = WordSpans(s, delims);
    return n >= 1 && n <= int(words.size()) ? int(words[n - 1].start + 1) : 0;
}

QString ExtractWord(int n, const QString& s, const TSysCharSet& delims) {
    const auto words = WordSpans(s, delims);
    return n >= 1 && n <= int(words.size()) ? TextOf(s, words[n - 1]) : QString();
}

// Starts at word n and stops before the count-th delimiter after it, or at the end of the text.
// Delimiter characters are counted, not words: from "a b c d", n = 2 and count = 2 give "b c", but
// with two spaces after b the result is "b ".
QString ExtractWords(int n, int count, const QString& s, const TSysCharSet& delims) {
    const int position = WordPosition(n, s, delims);
    if (position == 0 || count <= 0) return {};
    const qsizetype start = position - 1;
    qsizetype i = start;
    for (int met = 0; i < s.size(); ++i)
        if (delims.Contains(s[i]) && ++met == count) break;
    return s.mid(start, i - start);
}

QString LastWord(const QString& s, const TSysCharSet& delims) {
    const auto words = WordSpans(s, delims);
    return words.empty() ? QString() : TextOf(s, words.back());
}

// Stops at the first word for which the callback returns true and returns its last answer, false
// if there are no words.
bool EnumWords(const QString& s, const TSysCharSet& delims, const TStrCallback& callback, bool forward) {
    auto words = WordSpans(s, delims);
    if (!forward) std::reverse(words.begin(), words.end());
    bool answer = false;
    for (const Span& word : words)
        if ((answer = callback(TextOf(s, word)))) break;
    return answer;
}

// Passes the text to the callback in lines of at most width characters, broken between words. For
// "aaa bbb ccc" and width 7 the second word ends at 7 and still fits, the third ends at 11 and
// does not, so the lines are "aaa bbb" and "ccc". A CR or CRLF forces a break, and an empty line
// between two breaks is reported as an empty string.
void SplitString(const QString& s, int width, const TSysCharSet& delims, const TSplitCallback& callback) {
    // A width below 1 would let a long word be cut at its own start, and the loop would never
    // advance.
    width = std::max(width, 1);
    const qsizetype n = s.size();
    // CR is never a delimiter, even if the set contains it, or the skipping loops would swallow
    // forced breaks.
    auto isDelim = [&](qsizetype i) { return s[i] != u'\r' && delims.Contains(s[i]); };
    qsizetype pos = 0;
    while (pos < n) {
        const qsizetype lineStart = pos;
        qsizetype end = lineStart;  // the break: the end of the last word that fits
        qsizetype i = lineStart;
        for (;;) {
            qsizetype wordStart = i;
            while (wordStart < n && isDelim(wordStart)) ++wordStart;
            if (wordStart == n || s[wordStart] == u'\r') break;
            qsizetype wordEnd = wordStart;
            while (wordEnd < n && s[wordEnd] != u'\r' && !isDelim(wordEnd)) ++wordEnd;
            if (wordEnd - lineStart > width) {
                // The word is cut at the width and its rest starts the next line: abcdefgh with
                // width 3 gives abc, def and gh.
                if (end == lineStart) end = lineStart + width;  // even the first word is too long
                break;
            }
            end = i = wordEnd;
        }
        callback(s.mid(lineStart, end - lineStart));
        // Delimiters at the break belong to neither line.
        pos = end;
        while (pos < n && isDelim(pos)) ++pos;
        if (pos < n && s[pos] == u'\r') {
            ++pos;
            if (pos < n && s[pos] == u'\n') ++pos;
        }
    }
}

bool StrListEnum(const QString& s, QChar sep, const TStrCallback& callback) {
    bool answer = false;
    for (const Span& item : ItemSpans(s, sep))
        if ((answer = callback(TextOf(s, item)))) break;
    return answer;
}

QString StrListItem(const QString& s, QChar sep, int index) {
    const auto items = ItemSpans(s, sep);
    return index >= 0 && index < int(items.size()) ? TextOf(s, items[index]) : QString();
}

int StrListIndexOf(const QString& s, QChar sep, const QString& item) {
    const auto items = ItemSpans(s, sep);
    for (int i = 0; i < int(items.size()); ++i)
        if (TextOf(s, items[i]).compare(item, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int StrListCount(const QString& s, QChar sep) { return int(ItemSpans(s, sep).size()); }

// Gives positions from 1, both inclusive: item 1 of a,bc has first 3 and last 4. For an empty item
// last is first - 1, and a missing item gives 0 and 0.
void StrListItemPos(const QString& s, QChar sep, int index, int& first, int& last) {
    const auto items = ItemSpans(s, sep);
    if (index < 0 || index >= int(items.size())) {
        first = last = 0;
        return;
    }
    first = int(items[index].start + 1);
    last = int(items[index].end);
}

void StrListDelete(QString& s, QChar sep, int index) {
    const auto items = ItemSpans(s, sep);
    if (index < 0 || index >= int(items.size())) return;
    const Span item = items[index];
    // The separator after the item goes with it. The last item has none, so deleting b from a,b
    // leaves a, which ItemSpans still counts as one item.
    const qsizetype end = item.end < s.size() ? item.end + 1 : item.end;
    s.remove(item.start, end - item.start);
}

// Both start and result count from 1; a start below 1 is raised to 1, and 0 means not found.
int PosFrom(int start, const QString& sub, const QString& s) {
    if (sub.isEmpty()) return 0;
    start = std::max(start, 1);
    if (start > s.size()) return 0;
    return int(s.indexOf(sub, start - 1) + 1);
}

QString Replace(const QString& s, const QString& oldText, const QString& newText) {
    // Qt would insert the new text around every character if the old text were empty, so that case
    // returns s unchanged.
    return oldText.isEmpty() ? s : QString(s).replace(oldText, newText, Qt::CaseSensitive);
}

QString ReplaceIgnoreCase(const QString& s, const QString& oldText, const QString& newText) {
    return oldText.isEmpty() ? s : QString(s).replace(oldText, newText, Qt::CaseInsensitive);
}

// Takes hex digits only, with no sign or prefix, and throws on anything else. Unsigned arithmetic
// keeps the low 32 bits, so FFFFFFFF gives -1 and longer texts lose their leading digits.
int HexToInt(const QString& s) {
    auto invalid = [&] { return EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s)); };
    if (s.isEmpty()) throw invalid();
    quint32 value = 0;
    for (QChar c : s) {
        const int digit = HexDigit(c);
        if (digit < 0) throw invalid();
        value = value * 16 + quint32(digit);
    }
    return int(value);
}

QString BufferToHex(const void* buffer, int count) {
    if (!buffer || count <= 0) return {};
    return QString::fromLatin1(QByteArray(static_cast<const char*>(buffer), count).toHex().toUpper());
}

QString BufferToHex(const QByteArray& bytes) { return BufferToHex(bytes.constData(), int(bytes.size())); }

// Returns the number of bytes stored and leaves the rest of the buffer zero: 0AFF1 into 4 bytes
// gives 0A FF 00 00 and returns 2, as an odd last digit is ignored. A bad digit throws from
// HexToInt after the earlier bytes have been written.
int HexToBuffer(const QString& s, void* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::memset(bytes, 0, size_t(size));
    int stored = 0;
    for (qsizetype i = 0; i + 1 < s.size() && stored < size; i += 2) bytes[stored++] = uchar(HexToInt(s.mid(i, 2)));
    return stored;
}

// The pattern holds three word forms split by '|', chosen by the Russian plural rule: 21 takes
// form 0, 3 takes form 1, 25 takes form 2.
QString Decline(qint64 n, const QString& pattern, bool withNumber) {
    const qint64 r = n % 100;
    const qint64 d = r % 10;
    // 11 to 19 are tested first, since 12 or 112 would otherwise be judged by its last digit and
    // get form 1.
    const int form = r >= 11 && r <= 19 ? 2 : d == 1 ? 0 : d >= 2 && d <= 4 ? 1 : 2;
    const QString word = StrListItem(pattern, u'|', form);
    return withNumber ? IntToStr(n) + u' ' + word : word;
}

QString Decline(double n, const QString& pattern, bool withNumber) {
    const double r = std::fmod(n, 100.0);
    const double d = std::fmod(r, 10.0);
    // Form 0 needs a last digit of 1 within a small tolerance for rounding; fractions between 1
    // and 5 such as 1.5 take form 1, and 0.5 takes form 2.
    const int form = r > 10 && r < 20 ? 2 : std::fabs(d - 1) < 0.000001 ? 0 : d > 1 && d < 5 ? 1 : 2;
    const QString word = StrListItem(pattern, u'|', form);
    return withNumber ? FloatToStr(n) + u' ' + word : word;
}

// Takes the lock and saves the global settings, so the caller may change them for a conversion.
// EndCustomConvert must follow with the same params, on error paths too, or the lock stays held
// and the changes remain.
void BeginCustomConvert(TConvertParams& params) {
    LockSysUtils();
    const TFormatSettings& fs = FormatSettings();
    params.CurrencyString = fs.CurrencyString;
    params.CurrencyFormat = fs.CurrencyFormat;
    params.NegCurrFormat = fs.NegCurrFormat;
    params.ThousandSeparator = fs.ThousandSeparator;
    params.DecimalSeparator = fs.DecimalSeparator;
    params.CurrencyDecimals = fs.CurrencyDecimals;
    params.DateSeparator = fs.DateSeparator;
    params.ShortDateFormat = fs.ShortDateFormat;
    params.LongDateFormat = fs.LongDateFormat;
    params.TimeSeparator = fs.TimeSeparator;
    params.TimeAMString = fs.TimeAMString;
    params.TimePMString = fs.TimePMString;
    params.ShortTimeFormat = fs.ShortTimeFormat;
    params.LongTimeFormat = fs.LongTimeFormat;
}

void EndCustomConvert(const TConvertParams& params) {
    TFormatSettings& fs = FormatSettings();
    fs.CurrencyString = params.CurrencyString;
    fs.CurrencyFormat = params.CurrencyFormat;
    fs.NegCurrFormat = params.NegCurrFormat;
    fs.ThousandSeparator = params.ThousandSeparator;
    fs.DecimalSeparator = params.DecimalSeparator;
    fs.CurrencyDecimals = params.CurrencyDecimals;
    fs.DateSeparator = params.DateSeparator;
    fs.ShortDateFormat = params.ShortDateFormat;
    fs.LongDateFormat = params.LongDateFormat;
    fs.TimeSeparator = params.TimeSeparator;
    fs.TimeAMString = params.TimeAMString;
    fs.TimePMString = params.TimePMString;
    fs.ShortTimeFormat = params.ShortTimeFormat;
    fs.LongTimeFormat = params.LongTimeFormat;
    // Unlocking comes last, so that the next holder of the lock finds the restored settings.
    UnlockSysUtils();
}

QString FormatVersion(int a, int b, int c, int d) { return QStringLiteral("%1.%2.%3.%4").arg(a).arg(b).arg(c).arg(d); }

// With the Latin set x1 is valid and 1x is not. The empty check must come first because s[0] needs
// a character.
bool IsValidIdentEx(const QString& s, const TSysCharSet& firstChars) {
    if (s.isEmpty() || !firstChars.Contains(s[0])) return false;
    return std::all_of(s.begin() + 1, s.end(), [&](QChar c) { return firstChars.Contains(c) || IsAsciiDigit(c); });
}
