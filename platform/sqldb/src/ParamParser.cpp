#include "ParamParser.h"

namespace {

bool IsNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// End (exclusive) of a dollar-quote tag starting at `i` ("$$" or "$tag$"), or -1.
qsizetype DollarTagEnd(const QString& s, qsizetype i) {
    qsizetype j = i + 1;
    if (j < s.size() && IsNameStart(s[j]))
        while (j < s.size() && IsNameChar(s[j]) && s[j] != QLatin1Char('$')) ++j;
    return j < s.size() && s[j] == QLatin1Char('$') ? j + 1 : -1;
}

}  // namespace

TParsedSql ParseParams(const QString& sql, const std::function<QString(int)>& placeholder,
                       bool bracketQuotes) {
    TParsedSql out;
    out.Sql.reserve(sql.size() + 16);
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto copyUntil = [&](qsizetype end) {
        out.Sql += QStringView(sql).mid(i, end - i);
        i = end;
    };
    while (i < n) {
        const QChar c = sql[i];
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        const bool afterName = i > 0 && IsNameChar(sql[i - 1]);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || (bracketQuotes && c == QLatin1Char('['))) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == close) {
                    if (close != QLatin1Char(']') && j + 1 < n && sql[j + 1] == close) {
                        j += 2;  // doubled quote
                        continue;
                    }
                    break;
                }
                ++j;
            }
            copyUntil(qMin(j + 1, n));
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            const qsizetype eol = sql.indexOf(QLatin1Char('\n'), i);
            copyUntil(eol < 0 ? n : eol);
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            copyUntil(end < 0 ? n : end + 2);
        } else if (c == QLatin1Char('$') && !afterName && DollarTagEnd(sql, i) > 0) {
            const qsizetype tagEnd = DollarTagEnd(sql, i);
            const QString tag = sql.mid(i, tagEnd - i);
            const qsizetype close = sql.indexOf(tag, tagEnd);
            copyUntil(close < 0 ? n : close + tag.size());
        } else if (c == QLatin1Char(':') && next == QLatin1Char(':')) {
            copyUntil(i + 2);
        } else if (c == QLatin1Char(':') && IsNameStart(next)) {
            qsizetype j = i + 1;
            while (j < n && IsNameChar(sql[j])) ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            int index = -1;
            for (int k = 0; k < out.Names.size(); ++k)
                if (!out.Names[k].isEmpty() && out.Names[k].compare(name, Qt::CaseInsensitive) == 0) index = k;
            if (index < 0) {
                out.Names << name;
                index = int(out.Names.size()) - 1;
            }
            out.Sql += placeholder(index + 1);
            i = j;
        } else if (c == QLatin1Char('?')) {
            out.Names << QString();
            out.Sql += placeholder(int(out.Names.size()));
            ++i;
        } else {
            out.Sql += c;
            ++i;
        }
    }
    return out;
}
