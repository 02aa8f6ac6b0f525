// Import unit of the string utilities. Routines of the library that call back for every word
// or item give a script the words or items instead, in its variable argument.

#include "ImportUnits.h"
#include "Records.h"

#include <corelib/Strings.h>

namespace {

// Codes from first to last, both included: 'A' to 'Z' gives the 26 codes 65 to 90. The counter is
// a char16_t, so last must stay below U+FFFF, or the counter would wrap to 0 without ever passing
// it. A first above last gives an empty list.
std::vector<int> Ordinals(QChar first, QChar last) {
    std::vector<int> codes;
    for (char16_t c = first.unicode(); c <= last.unicode(); ++c)
        codes.push_back(c);
    return codes;
}

// A set of characters as scripts see it: the characters as one-letter texts.
Variant CharSetValue(std::vector<int> codes) {
    std::vector<Variant> items;
    for (int c : codes)
        items.emplace_back(QString(QChar(char16_t(c))));
    return Variant::ArrayOf(items);
}

// Keeps the order of the list, and scripts index the result from 0: the items of 'a,c' arrive as
// Items[0] = 'a' and Items[1] = 'c'. An empty list becomes an array without elements.
Variant TextArray(const QStringList& list) {
    std::vector<Variant> items;
    for (const QString& s : list)
        items.emplace_back(s);
    return Variant::ArrayOf(items);
}

// The bytes of a buffer argument: a byte array, else the text one byte per character.
QByteArray BufferArg(const Variant& v) {
    return v.IsByteArray() ? v.RawArrayData() : v.ToString().toLatin1();
}

// The two numbers that close each Proc are the fewest and the most arguments it accepts. Where
// they differ, the lambda must supply a default for what may be missing, as QuotedStr does for its
// quote character.
void RegisterPadding(TBindingUnit& u) {
    u.Proc(
        QStringLiteral("PadCh"),
        [](TScriptArgs& a) { return Text(PadCh(a[0].ToString(), CharArg(a, 1), a[2].ToInt())); }, 3, 3);
    u.Proc(
        QStringLiteral("Pad"), [](TScriptArgs& a) { return Text(Pad(a[0].ToString(), a[1].ToInt())); }, 2, 2);
    u.Proc(
        QStringLiteral("LeftPadCh"),
        [](TScriptArgs& a) { return Text(LeftPadCh(a[0].ToString(), CharArg(a, 1), a[2].ToInt())); }, 3, 3);
    u.Proc(
        QStringLiteral("LeftPad"),
        [](TScriptArgs& a) { return Text(LeftPad(a[0].ToString(), a[1].ToInt())); }, 2, 2);
    u.Proc(
        QStringLiteral("TrimCh"), [](TScriptArgs& a) { return Text(TrimCh(a[0].ToString(), CharArg(a, 1))); },
        2, 2);
    u.Proc(
        QStringLiteral("TrimLeftCh"),
        [](TScriptArgs& a) { return Text(TrimLeftCh(a[0].ToString(), CharArg(a, 1))); }, 2, 2);
    u.Proc(
        QStringLiteral("TrimRightCh"),
        [](TScriptArgs& a) { return Text(TrimRightCh(a[0].ToString(), CharArg(a, 1))); }, 2, 2);
    // Sets of characters arrive through CharSetArg, whose last argument is the fallback set. Here
    // the set is mandatory by the count of 2, so the fallback is simply empty.
    u.Proc(
        QStringLiteral("TrimChars"),
        [](TScriptArgs& a) { return Text(TrimChars(a[0].ToString(), CharSetArg(a, 1, {}))); }, 2, 2);
    u.Proc(
        QStringLiteral("TrimLeftChars"),
        [](TScriptArgs& a) { return Text(TrimLeftChars(a[0].ToString(), CharSetArg(a, 1, {}))); }, 2, 2);
    u.Proc(
        QStringLiteral("TrimRightChars"),
        [](TScriptArgs& a) { return Text(TrimRightChars(a[0].ToString(), CharSetArg(a, 1, {}))); }, 2, 2);
    u.Proc(
        QStringLiteral("TrimPunctuation"),
        [](TScriptArgs& a) { return Text(TrimPunctuation(a[0].ToString())); }, 1, 1);
    u.Proc(
        QStringLiteral("TrimDigits"), [](TScriptArgs& a) { return Text(TrimDigits(a[0].ToString())); }, 1, 1);
    u.Proc(
        QStringLiteral("AddPunctuation"),
        [](TScriptArgs& a) { return Text(AddPunctuation(a[0].ToString())); }, 1, 1);
    u.Proc(
        QStringLiteral("IsNumericStr"), [](TScriptArgs& a) { return Variant(IsNumericStr(a[0].ToString())); },
        1, 1);
    // The quote character defaults to an apostrophe, here and in UnquotedStr, so that a text
    // quoted without a second argument can be unquoted the same way.
    u.Proc(
        QStringLiteral("QuotedStr"),
        [](TScriptArgs& a) { return Text(QuotedStr(a[0].ToString(), CharArg(a, 1, u'\''))); }, 1, 2);
    u.Proc(
        QStringLiteral("UnquotedStr"),
        [](TScriptArgs& a) { return Text(UnquotedStr(a[0].ToString(), CharArg(a, 1, u'\''))); }, 1, 2);
    // OEM text is one byte per character.
    u.Proc(
        QStringLiteral("OemToStr"), [](TScriptArgs& a) { return Text(OemToStr(BufferArg(a[0]))); }, 1, 1);
    // The OEM bytes go back to the script as Latin-1 text, one character with the same code per
    // byte. BufferArg's toLatin1 recovers exactly these bytes when the text is handed to OemToStr;
    // decoding them in another way here would break that round trip.
    u.Proc(
        QStringLiteral("StrToOem"),
        [](TScriptArgs& a) { return Text(QString::fromLatin1(StrToOem(a[0].ToString()))); }, 1, 1);
    u.Proc(
        QStringLiteral("CharCount"),
        [](TScriptArgs& a) { return Variant(CharCount(a[0].ToString(), CharArg(a, 1))); }, 2, 2);
    u.Proc(
        QStringLiteral("DeleteChars"),
        [](TScriptArgs& a) { return Text(DeleteChars(a[0].ToString(), CharSetArg(a, 1, {}))); }, 2, 2);
    u.Proc(
        QStringLiteral("ReplaceChars"),
        [](TScriptArgs& a) {
            return Text(ReplaceChars(a[0].ToString(), CharSetArg(a, 1, {}), CharArg(a, 2)));
        },
        3, 3);
    u.Proc(
        QStringLiteral("ContainChars"),
        [](TScriptArgs& a) { return Variant(ContainChars(a[0].ToString(), CharSetArg(a, 1, {}))); }, 2, 2);
}

// Two ways of counting meet here. Words are numbered from 1, so ExtractWord(2, 'a;b;c', [';']) is
// 'b'; items of a StrList text are numbered from 0, so StrListDelete with index 1 turns 'a,b,c'
// into 'a,c'. Delimiters in a row do not make empty words: 'раз, два,  три' split at spaces and
// commas has three.
void RegisterWords(TBindingUnit& u) {
    u.Proc(
        QStringLiteral("WordCount"),
        [](TScriptArgs& a) { return Variant(WordCount(a[0].ToString(), CharSetArg(a, 1, {}))); }, 2, 2);
    u.Proc(
        QStringLiteral("WordPosition"),
        [](TScriptArgs& a) {
            return Variant(WordPosition(a[0].ToInt(), a[1].ToString(), CharSetArg(a, 2, {})));
        },
        3, 3);
    u.Proc(
        QStringLiteral("ExtractWord"),
        [](TScriptArgs& a) { return Text(ExtractWord(a[0].ToInt(), a[1].ToString(), CharSetArg(a, 2, {}))); },
        3, 3);
    u.Proc(
        QStringLiteral("ExtractWords"),
        [](TScriptArgs& a) {
            return Text(ExtractWords(a[0].ToInt(), a[1].ToInt(), a[2].ToString(), CharSetArg(a, 3, {})));
        },
        4, 4);
    u.Proc(
        QStringLiteral("LastWord"),
        [](TScriptArgs& a) { return Text(LastWord(a[0].ToString(), CharSetArg(a, 1, {}))); }, 2, 2);
    // EnumWords (text, delimiters, var Words, forward = true): the words in the order met.
    u.Proc(
        QStringLiteral("EnumWords"),
        [](TScriptArgs& a) {
            // The words are gathered in a local list first, and the script's variable is assigned
            // once, after the enumeration has ended.
            QStringList words;
            const bool last = EnumWords(
                a[0].ToString(), CharSetArg(a, 1, {}),
                [&words](const QString& w) {
                    words.append(w);
                    return false;
                },
                ArgBool(a, 3, true));
            // Argument 2 is replaced even when no word was found; it then holds an empty array
            // instead of its former value. The library's own result is still returned to the
            // script.
            a.Set(2, TextArray(words));
            return Variant(last);
        },
        3, 4);
    u.Proc(
        QStringLiteral("StrListEnum"),
        [](TScriptArgs& a) {
            QStringList items;
            const bool last = StrListEnum(a[0].ToString(), CharArg(a, 1), [&items](const QString& item) {
                items.append(item);
                // Returning false lets the enumeration go on, so the list ends up with the items
                // after the first one too.
                return false;
            });
            a.Set(2, TextArray(items));
            return Variant(last);
        },
        3, 3);
    u.Proc(
        QStringLiteral("StrListItem"),
        [](TScriptArgs& a) { return Text(StrListItem(a[0].ToString(), CharArg(a, 1), a[2].ToInt())); }, 3, 3);
    u.Proc(
        QStringLiteral("StrListIndexOf"),
        [](TScriptArgs& a) {
            return Variant(StrListIndexOf(a[0].ToString(), CharArg(a, 1), a[2].ToString()));
        },
        3, 3);
    u.Proc(
        QStringLiteral("StrListCount"),
        [](TScriptArgs& a) { return Variant(StrListCount(a[0].ToString(), CharArg(a, 1))); }, 2, 2);
    u.Proc(
        QStringLiteral("StrListItemPos"),
        [](TScriptArgs& a) {
            // The library reports the two positions through references, which a script has no
            // equal for; they are copied into arguments 3 and 4. Positions count characters from 1
            // with the end included: item 1 of 'ab,cd' gives 4 and 5.
            int first = 0, last = 0;
            StrListItemPos(a[0].ToString(), CharArg(a, 1), a[2].ToInt(), first, last);
            a.Set(3, Variant(first));
            a.Set(4, Variant(last));
            return Variant();
        },
        5, 5);
    u.Proc(
        QStringLiteral("StrListDelete"),
        [](TScriptArgs& a) {
            // StrListDelete edits its text in place, so it works on a copy that is then stored
            // into argument 0. The script sees the change in the variable it passed, not in a
            // result.
            QString s = a[0].ToString();
            StrListDelete(s, CharArg(a, 1), a[2].ToInt());
            a.Set(0, Variant(s));
            return Variant();
        },
        3, 3);
    u.Proc(
        QStringLiteral("PosFrom"),
        [](TScriptArgs& a) { return Variant(PosFrom(a[0].ToInt(), a[1].ToString(), a[2].ToString())); }, 3,
        3);
    u.Proc(
        QStringLiteral("Replace"),
        [](TScriptArgs& a) { return Text(Replace(a[0].ToString(), a[1].ToString(), a[2].ToString())); }, 3,
        3);
    u.Proc(
        QStringLiteral("ReplaceIgnoreCase"),
        [](TScriptArgs& a) {
            return Text(ReplaceIgnoreCase(a[0].ToString(), a[1].ToString(), a[2].ToString()));
        },
        3, 3);
    // SplitString (text, width, delimiters, var Lines).
    u.Proc(
        QStringLiteral("SplitString"),
        [](TScriptArgs& a) {
            QStringList lines;
            // A width of 0 or less is raised to 1 before the library sees it. With width 8 the
            // text 'один два три' breaks after 'один два', which is exactly 8 characters, and
            // 'три' becomes the second line.
            SplitString(a[0].ToString(), std::max(1, a[1].ToInt()), CharSetArg(a, 2, {}),
                        [&lines](const QString& line) { lines.append(line); });
            a.Set(3, TextArray(lines));
            return Variant();
        },
        4, 4);
}

// Conversions that need more than a plain call: buffers are bounded before use, and the custom
// format settings pass through a script record.
void RegisterConversions(TBindingUnit& u) {
    u.Proc(
        QStringLiteral("HexToInt"), [](TScriptArgs& a) { return Variant(HexToInt(a[0].ToString())); }, 1, 1);
    u.Proc(
        QStringLiteral("BufferToHex"),
        [](TScriptArgs& a) {
            const QByteArray bytes = BufferArg(a[0]);
            // The size is limited at both ends: a negative one becomes 0, and left() stops at the
            // end of the data, so size 5 on a two-byte buffer converts just the two bytes.
            return Text(BufferToHex(bytes.left(std::max(0, a[1].ToInt()))));
        },
        2, 2);
    // HexToBuffer (text, var Buffer, size): Buffer receives the bytes as a byte array.
    u.Proc(
        QStringLiteral("HexToBuffer"),
        [](TScriptArgs& a) {
            // The requested size is held between 0 and 16777216 bytes, so a script cannot ask for
            // a negative or enormous allocation. The buffer starts out filled with zeros.
            QByteArray bytes(std::clamp(a[2].ToInt(), 0, 1 << 24), '\0');
            const int stored = HexToBuffer(a[0].ToString(), bytes.data(), bytes.size());
            // The array keeps the requested size and is not cut to the bytes stored. For '0A0B'
            // and size 4 the script gets 4 bytes and the result 2, so the result is what tells how
            // many came from the text.
            a.Set(1, Variant::FromBytes(bytes));
            return Variant(stored);
        },
        3, 3);
    u.Proc(
        QStringLiteral("Decline"),
        [](TScriptArgs& a) {
            // The number is first cut to its low 32 bits and read as signed, so 4294967297 is
            // declined as 1 and 2147483648 as -2147483648.
            return Text(Decline(qint64(qint32(a[0].ToInt64())), a[1].ToString(), ArgBool(a, 2)));
        },
        2, 3);
    u.Proc(
        QStringLiteral("BeginCustomConvert"),
        [](TScriptArgs& a) {
            TConvertParams params;
            // Checked before BeginCustomConvert runs: without a record there would be nowhere to
            // put the parameters that the script must later give to EndCustomConvert.
            if (!ScriptRecordOf(a[0])) return Variant();
            BeginCustomConvert(params);
            // Fills the record the script already holds, so the script creates it with
            // TConvertParams.Create before the call and keeps it until the end of the conversion.
            ConvertParamsToRecord(params, a[0]);
            return Variant();
        },
        1, 1);
    u.Proc(
        QStringLiteral("EndCustomConvert"),
        [](TScriptArgs& a) {
            TConvertParams params;
            // The conversion is ended only with a full set of parameters read from a
            // TConvertParams record; with another value the call does nothing and raises no error.
            if (ConvertParamsOfRecord(a[0], params)) EndCustomConvert(params);
            return Variant();
        },
        1, 1);
    u.Proc(
        QStringLiteral("FormatVersion"),
        [](TScriptArgs& a) {
            return Text(FormatVersion(a[0].ToInt(), a[1].ToInt(), a[2].ToInt(), a[3].ToInt()));
        },
        4, 4);
    u.Proc(
        QStringLiteral("IsValidIdentEx"),
        [](TScriptArgs& a) {
            // Without a second argument the Latin set applies, so 'Имя' is refused; it is accepted
            // when the script passes RUSSIAN_IDENT_CHARSET.
            return Variant(IsValidIdentEx(a[0].ToString(), CharSetArg(a, 1, LATIN_IDENT_CHARSET)));
        },
        1, 2);
}

} // namespace

void Register_Strings_imp(TBindingUnit& u) {
    // These names are the keys by which ConvertParamsOfRecord and ConvertParamsToRecord reach the
    // fields, so a field renamed or added here must change there as well. The closing true lets
    // scripts make the record themselves with TConvertParams.Create.
    u.Record(kTConvertParams,
             {QStringLiteral("CurrencyString"), QStringLiteral("CurrencyFormat"),
              QStringLiteral("NegCurrFormat"), QStringLiteral("ThousandSeparator"),
              QStringLiteral("DecimalSeparator"), QStringLiteral("CurrencyDecimals"),
              QStringLiteral("DateSeparator"), QStringLiteral("ShortDateFormat"),
              QStringLiteral("LongDateFormat"), QStringLiteral("TimeSeparator"),
              QStringLiteral("TimeAMString"), QStringLiteral("TimePMString"),
              QStringLiteral("ShortTimeFormat"), QStringLiteral("LongTimeFormat")},
             true);
    RegisterPadding(u);
    RegisterWords(u);
    RegisterConversions(u);

    // The set is built in ascending code order: Z is 90, the underscore 95 and a is 97, which is
    // why the underscore goes in between the two ranges.
    std::vector<int> latin = Ordinals(u'A', u'Z');
    latin.push_back('_');
    const std::vector<int> lower = Ordinals(u'a', u'z');
    latin.insert(latin.end(), lower.begin(), lower.end());
    u.Const(QStringLiteral("LATIN_IDENT_CHARSET"), CharSetValue(latin));
    std::vector<int> russian{'_'};
    // One range covers both cases, since the capitals А to Я (U+0410 to U+042F) are directly
    // followed by the small letters а to я (U+0430 to U+044F): 64 letters in all.
    const std::vector<int> cyrillic = Ordinals(u'А', u'я');
    russian.insert(russian.end(), cyrillic.begin(), cyrillic.end());
    u.Const(QStringLiteral("RUSSIAN_IDENT_CHARSET"), CharSetValue(russian));
}
