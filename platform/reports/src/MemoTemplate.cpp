/*
 * Takes the text of a memo apart and prepares the expressions in it for the script engine.
 * SplitTemplate separates plain text from the parts in square brackets; the other functions work
 * on one expression: they strip an outer pair of brackets, turn quoted field names into index
 * form, and replace aggregate calls by names while collecting what is to be computed. All of them
 * share the same scanners for quotes and brackets, so a bracket or comma inside a quoted string
 * does not count as syntax. No state is kept between calls.
 */
#include "MemoTemplate.h"

#include "reports/ReportErrors.h"

#include <QStringList>

namespace reports {

namespace {

// Only Latin letters, digits and the underscore; QChar's own letter test would take Cyrillic as
// well.
bool IsIdentChar(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// The position just after the quoted text that opens at `at` (its closing quote, a doubled quote
// standing for one inside); -1 when it never closes.
qsizetype SkipQuoted(const QString& text, qsizetype at) {
    // For 'it''s' opening at 0 the doubled quote at 3 and 4 is stepped over, the one at 6 closes,
    // and the result is 7.
    const QChar quote = text.at(at);
    for (qsizetype i = at + 1; i < text.size(); ++i) {
        if (text.at(i) != quote) continue;
        if (i + 1 < text.size() && text.at(i + 1) == quote) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return -1;
}

bool IsQuote(QChar c) {
    return c == QLatin1Char('\'') || c == QLatin1Char('"');
}

// Appends the quoted text that opens at `at` (to the end when it never closes); the position
// after it.
qsizetype CopyQuoted(const QString& text, qsizetype at, QString& out) {
    const qsizetype after = SkipQuoted(text, at);
    const qsizetype end = after < 0 ? text.size() : after;
    out += text.mid(at, end - at);
    return end;
}

// The position of the bracket that closes the one opening at `at` ('[' or '('), -1 when none.
qsizetype MatchingClose(const QString& text, qsizetype at) {
    // Only brackets of the opening kind are counted, and quoted text is skipped: in [a[1]+']'] the
    // bracket at 7 is inside quotes, so the answer is 9. A quote that never closes means there is
    // no match.
    const QChar open = text.at(at);
    const QChar close = open == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char(')');
    int depth = 0;
    for (qsizetype i = at; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (IsQuote(c)) {
            const qsizetype after = SkipQuoted(text, i);
            if (after < 0) return -1;
            // One less than the position after the quotes, because the loop adds one.
            i = after - 1;
        } else if (c == open) {
            ++depth;
        } else if (c == close && --depth == 0) {
            return i;
        }
    }
    return -1;
}

// Arguments of a call, split at the commas outside brackets and quotes.
QStringList SplitArguments(const QString& text) {
    // Both kinds of bracket share one depth. "Max(a, b), 'x,y'" gives two arguments, Max(a, b) and
    // 'x,y'.
    QStringList args;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (IsQuote(c)) {
            const qsizetype after = SkipQuoted(text, i);
            // With an unclosed quote the rest of the text becomes the last argument.
            if (after < 0) break;
            i = after - 1;
        } else if (c == QLatin1Char('(') || c == QLatin1Char('[')) {
            ++depth;
        } else if (c == QLatin1Char(')') || c == QLatin1Char(']')) {
            --depth;
        } else if (c == QLatin1Char(',') && depth == 0) {
            args << text.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    const QString last = text.mid(start).trimmed();
    // Empty text gives no arguments at all, so Count() has none, while "a," gives two, the second
    // empty.
    if (!last.isEmpty() || !args.isEmpty()) args << last;
    return args;
}

// Text without quotes comes back as it is, so a band may be named either way: Band1 or 'Band1'.
// The length test keeps a lone quote from matching itself.
QString Unquoted(const QString& text) {
    if (text.size() >= 2 && IsQuote(text.front()) && text.back() == text.front())
        return text.mid(1, text.size() - 2).replace(QString(2, text.front()), QString(text.front()));
    return text;
}

// `kind` is set only when the result is true.
bool AggregateKindOf(const QString& name, AggregateKind& kind) {
    static const struct {
        const char* name;
        AggregateKind kind;
    } kinds[] = {{"sum", AggregateKind::Sum},
                 {"avg", AggregateKind::Avg},
                 {"min", AggregateKind::Min},
                 {"max", AggregateKind::Max},
                 {"count", AggregateKind::Count}};
    for (const auto& k : kinds)
        if (name.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0) {
            kind = k.kind;
            return true;
        }
    return false;
}

} // namespace

// "Total: [Sum(x)] pcs" gives the text "Total: ", the expression "Sum(x)" and the text " pcs".
// Quotes mean nothing outside brackets, so an apostrophe in plain text does not hide a following
// expression.
std::vector<TemplatePart> SplitTemplate(const QString& text) {
    std::vector<TemplatePart> parts;
    QString literal;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('[')) {
            literal += c;
            ++i;
            continue;
        }
        const qsizetype close = MatchingClose(text, i);
        if (close < 0) {
            // A bracket that never closes is plain text, together with all that follows it.
            literal += text.mid(i);
            break;
        }
        // Empty text between two expressions makes no part, but empty brackets do make an empty
        // expression.
        if (!literal.isEmpty()) parts.push_back({literal, false});
        literal.clear();
        parts.push_back({text.mid(i + 1, close - i - 1), true});
        i = close + 1;
    }
    if (!literal.isEmpty()) parts.push_back({literal, false});
    return parts;
}

// Orders."Unit Price" becomes Orders['Unit Price'], the index form ExpressionHost reads as a field
// of the source.
QString RewriteQuotedFields(const QString& expression) {
    QString out;
    out.reserve(expression.size());
    qsizetype i = 0;
    while (i < expression.size()) {
        const QChar c = expression.at(i);
        if (c == QLatin1Char('.') && i + 1 < expression.size() && expression.at(i + 1) == QLatin1Char('"')) {
            const qsizetype after = SkipQuoted(expression, i + 1);
            if (after > 0) {
                // Leaves out the dot and both quotes: in A."Qty" the dot is at 1 and the end at 7,
                // so 7 - 1 - 3 = 3 characters are taken.
                QString name = expression.mid(i + 2, after - i - 3);
                name.replace(QLatin1String("\"\""), QLatin1String("\""));
                // The name moves into single quotes, so an apostrophe in it must be doubled to
                // stay part of the string.
                name.replace(QLatin1Char('\''), QLatin1String("''"));
                out += QLatin1String("['") + name + QLatin1String("']");
                i = after;
                continue;
            }
        }
        // Other strings are copied whole, so a dot and quote inside one are not rewritten.
        if (IsQuote(c)) {
            i = CopyQuoted(expression, i, out);
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// The first bracket must close at the very end: "[a+b]" becomes "a+b", but "[a] + [b]" stays as it
// is. One pair is removed, not more.
QString WithoutOuterBrackets(const QString& expression) {
    const QString text = expression.trimmed();
    if (text.startsWith(QLatin1Char('[')) && MatchingClose(text, 0) == text.size() - 1)
        return text.mid(1, text.size() - 2);
    return text;
}

// "Sum(Qty) / Count()" becomes the name for index 0, " / " and the name for index 1, with both
// calls added to `calls`. The index is the position in that vector, so calls already in it are
// counted.
QString ExtractAggregates(const QString& expression, std::vector<AggregateCall>& calls,
                          const std::function<QString(int index)>& nameOf) {
    QString out;
    qsizetype i = 0;
    while (i < expression.size()) {
        const QChar c = expression.at(i);
        if (IsQuote(c)) {
            i = CopyQuoted(expression, i, out);
            continue;
        }
        // A name after a dot is a member, so Orders.Sum(...) is left alone.
        const bool startsName =
            IsIdentChar(c) && !(c.unicode() >= '0' && c.unicode() <= '9') &&
            (i == 0 || (!IsIdentChar(expression.at(i - 1)) && expression.at(i - 1) != QLatin1Char('.')));
        if (!startsName) {
            out += c;
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < expression.size() && IsIdentChar(expression.at(end)))
            ++end;
        const QString name = expression.mid(i, end - i);
        qsizetype open = end;
        while (open < expression.size() && expression.at(open).isSpace())
            ++open;
        AggregateKind kind;
        // Without an opening bracket Sum is an ordinary name, such as a variable. Blanks before
        // the bracket are allowed.
        if (!AggregateKindOf(name, kind) || open >= expression.size() ||
            expression.at(open) != QLatin1Char('(')) {
            out += name;
            i = end;
            continue;
        }
        const qsizetype close = MatchingClose(expression, open);
        if (close < 0) throw EReportError(QStringLiteral("Нет закрывающей скобки после %1").arg(name));
        const QStringList args = SplitArguments(expression.mid(open + 1, close - open - 1));
        AggregateCall call{kind, QString(), QString()};
        if (kind == AggregateKind::Count) {
            if (args.size() > 1)
                throw EReportError(QStringLiteral("%1: ожидается не больше одного параметра").arg(name));
            if (!args.isEmpty()) call.band = Unquoted(args[0]);
        } else {
            if (args.isEmpty() || args.size() > 2 || args[0].isEmpty())
                throw EReportError(
                    QStringLiteral("%1: ожидается выражение и, может быть, имя полосы").arg(name));
            // Kept as written: an aggregate nested in the argument is not taken out here.
            call.argument = args[0];
            if (args.size() == 2) call.band = Unquoted(args[1]);
        }
        // Stored before nameOf is asked, so the index it gets already refers to this call.
        calls.push_back(call);
        out += nameOf(int(calls.size()) - 1);
        i = close + 1;
    }
    return out;
}

} // namespace reports
