/*
 * Turns plain text into HTML and a finished page into Windows-1251 bytes. HText and HTextLine
 * escape a text and differ only in how they treat line breaks; FormatScript escapes script or SQL
 * text and also colours it, one line at a time, from the classes that Classify gives each
 * character. PageBytes comes last: it leaves markup as it stands and adds character references of
 * its own, whose ampersands must not be escaped again. The functions share nothing but two
 * constant word sets, built on first use.
 */
#include "HtmlText.h"

#include <corelib/CodePages.h>

#include <QByteArray>
#include <QSet>
#include <QStringList>

namespace {

// Words are stored in upper case because Classify looks up the upper-cased word; a lower-case
// entry would never match.
const QSet<QString>& SqlKeywords() {
    static const QSet<QString> words{
        QStringLiteral("SELECT"),  QStringLiteral("FROM"),     QStringLiteral("WHERE"),  QStringLiteral("AND"),
        QStringLiteral("OR"),      QStringLiteral("NOT"),      QStringLiteral("INSERT"), QStringLiteral("INTO"),
        QStringLiteral("VALUES"),  QStringLiteral("UPDATE"),   QStringLiteral("SET"),    QStringLiteral("DELETE"),
        QStringLiteral("JOIN"),    QStringLiteral("LEFT"),     QStringLiteral("RIGHT"),  QStringLiteral("INNER"),
        QStringLiteral("OUTER"),   QStringLiteral("ON"),       QStringLiteral("AS"),     QStringLiteral("ORDER"),
        QStringLiteral("GROUP"),   QStringLiteral("BY"),       QStringLiteral("HAVING"), QStringLiteral("UNION"),
        QStringLiteral("ALL"),     QStringLiteral("DISTINCT"), QStringLiteral("IN"),     QStringLiteral("IS"),
        QStringLiteral("NULL"),    QStringLiteral("LIKE"),     QStringLiteral("BETWEEN"), QStringLiteral("EXISTS"),
        QStringLiteral("CASE"),    QStringLiteral("WHEN"),     QStringLiteral("THEN"),   QStringLiteral("ELSE"),
        QStringLiteral("END"),     QStringLiteral("CREATE"),   QStringLiteral("TABLE"),  QStringLiteral("VIEW"),
        QStringLiteral("PROCEDURE"), QStringLiteral("EXECUTE"), QStringLiteral("BEGIN"), QStringLiteral("ASC"),
        QStringLiteral("DESC"),    QStringLiteral("SUM"),      QStringLiteral("COUNT"),  QStringLiteral("MIN"),
        QStringLiteral("MAX"),     QStringLiteral("AVG")};
    return words;
}

// Serves every language other than slSQL.
const QSet<QString>& ScriptKeywords() {
    static const QSet<QString> words{
        QStringLiteral("BEGIN"),  QStringLiteral("END"),      QStringLiteral("IF"),       QStringLiteral("THEN"),
        QStringLiteral("ELSE"),   QStringLiteral("WHILE"),    QStringLiteral("DO"),       QStringLiteral("FOR"),
        QStringLiteral("TO"),     QStringLiteral("DOWNTO"),   QStringLiteral("REPEAT"),   QStringLiteral("UNTIL"),
        QStringLiteral("VAR"),    QStringLiteral("CONST"),    QStringLiteral("PROCEDURE"), QStringLiteral("FUNCTION"),
        QStringLiteral("UNIT"),   QStringLiteral("USES"),     QStringLiteral("TRY"),      QStringLiteral("EXCEPT"),
        QStringLiteral("FINALLY"), QStringLiteral("RAISE"),   QStringLiteral("CASE"),     QStringLiteral("OF"),
        QStringLiteral("AND"),    QStringLiteral("OR"),       QStringLiteral("NOT"),      QStringLiteral("DIV"),
        QStringLiteral("MOD"),    QStringLiteral("NIL"),      QStringLiteral("TRUE"),     QStringLiteral("FALSE"),
        QStringLiteral("EXIT"),   QStringLiteral("WITH"),     QStringLiteral("IN"),       QStringLiteral("IS")};
    return words;
}

// Neighbouring characters of one class share a single tag pair in FormatScript; ccPlain gets no
// tag.
enum TCharClass { ccPlain = 0, ccCommentOrString = 1, ccKeyword = 6 };

// Each source character is escaped exactly once, so a text that already holds "&lt;" comes out as
// "&amp;lt;" and shows as typed. The apostrophe passes unchanged, so the result does not suit a
// single-quoted attribute.
QString Escaped(QChar c) {
    switch (c.unicode()) {
    case u'&':
        return QStringLiteral("&amp;");
    case u'<':
        return QStringLiteral("&lt;");
    case u'>':
        return QStringLiteral("&gt;");
    case u'"':
        return QStringLiteral("&quot;");
    default:
        return QString(c);
    }
}

// The extra eighth is only headroom for entities; the string still grows when there are more.
QString Escape(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text)
        out += Escaped(c);
    return out;
}

// The class of every character of one line, from the start state of a line.
std::vector<TCharClass> Classify(const QString& line, TScriptLanguage language) {
    std::vector<TCharClass> classes(size_t(line.size()), ccPlain);
    const QSet<QString>& keywords = language == slSQL ? SqlKeywords() : ScriptKeywords();
    qsizetype i = 0;
    const auto mark = [&classes](qsizetype from, qsizetype to, TCharClass cls) {
        for (qsizetype k = from; k < to; ++k)
            classes[size_t(k)] = cls;
    };
    // Each branch that recognises something moves i past all of it, so a "--" inside a quoted
    // string is not taken for a comment. The result has one entry per character of the line, which
    // FormatScript relies on when indexing.
    while (i < line.size()) {
        const QChar c = line[i];
        // "--" starts a comment only in SQL, while "//" does so in every language. mid returns a
        // shorter string at the end of the line, so a last lone "-" does not match.
        const bool lineComment = c == u'-' && language == slSQL && line.mid(i, 2) == u"--";
        const bool slashComment = c == u'/' && line.mid(i, 2) == u"//";
        if (lineComment || slashComment) {
            mark(i, line.size(), ccCommentOrString);
            break;
        }
        // A doubled quote needs no special case: 'it''s' is read as two adjacent literals, 'it'
        // and 's', which have the same class and end up in one tag pair.
        if (c == u'\'' || (c == u'"' && language == slSQL)) {
            qsizetype end = line.indexOf(c, i + 1);
            // A literal with no closing quote runs to the end of the line.
            end = end < 0 ? line.size() : end + 1;
            mark(i, end, ccCommentOrString);
            i = end;
            continue;
        }
        const bool block = c == u'{' || (c == u'/' && line.mid(i, 2) == u"/*") || (c == u'(' && line.mid(i, 2) == u"(*");
        if (block && (language == slDelphiScript || c == u'/')) {
            const QString close = c == u'{' ? QStringLiteral("}") : c == u'/' ? QStringLiteral("*/") : QStringLiteral("*)");
            qsizetype end = line.indexOf(close, i + 1);
            end = end < 0 ? line.size() : end + close.size();
            mark(i, end, ccCommentOrString);
            i = end;
            continue;
        }
        // The whole word is taken before the lookup, so FORMAT is not marked for its leading FOR,
        // nor ORDER_ID for ORDER.
        if (c.isLetter() || c == u'_') {
            qsizetype end = i;
            while (end < line.size() && (line[end].isLetterOrNumber() || line[end] == u'_'))
                ++end;
            if (keywords.contains(line.mid(i, end - i).toUpper())) mark(i, end, ccKeyword);
            i = end;
            continue;
        }
        ++i;
    }
    return classes;
}

QString Open(TCharClass cls) {
    return cls == ccCommentOrString ? QStringLiteral("<font color=\"#800000\">")
           : cls == ccKeyword       ? QStringLiteral("<b>")
                                    : QString();
}

QString Close(TCharClass cls) {
    return cls == ccCommentOrString ? QStringLiteral("</font>") : cls == ccKeyword ? QStringLiteral("</b>") : QString();
}

} // namespace

QString HText(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("&nbsp;");
    QString lines = text;
    // Without this the carriage return of each pair would stay in the output before the tag.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Escaping has to come first; otherwise the inserted <br> tags would be escaped too and show
    // as text.
    return Escape(lines).replace(u'\n', QStringLiteral("<br>"));
}

// Unlike HText, leaves line breaks as they are.
QString HTextLine(const QString& text) {
    return text.isEmpty() ? QStringLiteral("&nbsp;") : Escape(text);
}

// Every line, the last included, ends with CR LF, so an empty text gives one empty line. In
// slDelphiScript, "if x" becomes "<b>if</b> x".
QString FormatScript(const QString& text, TScriptLanguage language) {
    QString out;
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString& line : lines.split(u'\n')) {
        const std::vector<TCharClass> classes = Classify(line, language);
        TCharClass current = ccPlain;
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (classes[size_t(i)] != current) {
                // The old tag is closed before the new one opens, so tags never nest.
                out += Close(current) + Open(classes[size_t(i)]);
                current = classes[size_t(i)];
            }
            out += Escaped(line[i]);
        }
        // Closing here keeps a tag from spanning two lines, matching the fresh ccPlain start of
        // the next one.
        out += Close(current) + QStringLiteral("\r\n");
    }
    return out;
}

QByteArray PageBytes(const QString& page) {
    // One byte per UTF-16 unit is enough until a reference is needed; the buffer grows only then.
    QByteArray bytes(page.size(), Qt::Uninitialized);
    char* out = bytes.data();
    qsizetype used = 0;
    const QChar* chars = page.constData();
    for (qsizetype i = 0; i < page.size(); ++i) {
        const char16_t c = chars[i].unicode();
        if (c < 0x80) {
            out[used++] = char(c);
            continue;
        }
        const char byte = CharToCp1251(chars[i]);
        // A real question mark was already written by the ASCII branch, so '?' here can only mean
        // that the code page has no such character.
        if (byte != '?') {
            out[used++] = byte;
            continue;
        }
        // A character the code page lacks: a reference, which needs more room than one byte.
        char32_t code = c;
        if (chars[i].isHighSurrogate() && i + 1 < page.size() && chars[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(chars[i], chars[i + 1]);
            // The pair becomes one reference: D83D DE00 gives &#128512;. Skipping the second half
            // also keeps the count of remaining characters below right.
            ++i;
        }
        const QByteArray reference = "&#" + QByteArray::number(quint32(code)) + ';';
        // Cuts the unused tail so the reference lands right after the written bytes, then restores
        // one byte for each character still to come. For three characters with U+4E2D in the
        // middle: cut to 1, plus 8 for "&#20013;", plus 1 gives 10.
        bytes.resize(used);
        bytes += reference;
        bytes.resize(bytes.size() + (page.size() - i - 1));
        // Resizing may move the buffer, so the old pointer must not be used any more.
        out = bytes.data();
        used += reference.size();
    }
    bytes.resize(used);
    return bytes;
}
