/*
 * Decides whether a text ends in a finished statement, by handing SQLite texts to the engine's own
 * routine and walking through PostgreSQL texts here. The walk keeps one flag: a semicolon sets it,
 * any other token clears it, and white space and comments leave it alone, so "SELECT 1; -- done"
 * counts as ended. A quote, block comment or dollar body that is never closed gives false at once.
 */
#include "StatementEnd.h"

#include <sqlite3.h>

namespace {

bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// PostgreSQL's lexical rules, as far as they decide where a statement ends.
bool PgEndsWithTerminator(const QString& s) {
    const qsizetype n = s.size();
    bool terminated = false;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        const QChar next = i + 1 < n ? s[i + 1] : QChar();
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            const qsizetype eol = s.indexOf(QLatin1Char('\n'), i);
            i = eol < 0 ? n : eol + 1;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            int depth = 1;  // block comments nest
            i += 2;
            while (i < n && depth > 0) {
                if (s[i] == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) depth++, i += 2;
                else if (s[i] == QLatin1Char('*') && i + 1 < n && s[i + 1] == QLatin1Char('/')) depth--, i += 2;
                else ++i;
            }
            if (depth > 0) return false;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Only an E that is a word of its own turns backslashes into escapes: in E'a\';' the
            // quote after the backslash does not close the string, while in 'a\' the same quote
            // does.
            const bool escapes = c == QLatin1Char('\'') && i > 0 && (s[i - 1] == QLatin1Char('E') || s[i - 1] == QLatin1Char('e')) &&
                                 (i < 2 || !IsNameChar(s[i - 2]));
            qsizetype j = i + 1;
            for (;; ++j) {
                if (j >= n) return false;
                if (escapes && s[j] == QLatin1Char('\\')) {
                    ++j;
                } else if (s[j] == c) {
                    if (j + 1 < n && s[j + 1] == c) ++j;
                    else break;
                }
            }
            i = j + 1;
            terminated = false;
        } else if (c == QLatin1Char('$') && (i == 0 || !IsNameChar(s[i - 1]))) {
            // A tag cannot start with a digit, so the parameter $1 stops this scan at once and is
            // passed over, while $$ and $body$ are taken as tags and skipped to their twin.
            qsizetype j = i + 1;
            while (j < n && IsNameChar(s[j]) && s[j] != QLatin1Char('$') && !(j == i + 1 && s[j].isDigit())) ++j;
            if (j < n && s[j] == QLatin1Char('$')) {
                const QString tag = s.mid(i, j - i + 1);
                const qsizetype close = s.indexOf(tag, j + 1);
                if (close < 0) return false;
                i = close + tag.size();
            } else {
                i = j;
            }
            terminated = false;
        } else {
            terminated = c == QLatin1Char(';');
            ++i;
        }
    }
    return terminated;
}

}  // namespace

bool EndsWithTerminator(const QString& sql, TSqlEngine engine) {
    if (engine == TSqlEngine::SQLite) return sqlite3_complete(sql.toUtf8().constData()) != 0;
    return PgEndsWithTerminator(sql);
}
