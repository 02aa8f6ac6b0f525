/*
 * Works out field names from the text of a query without parsing the SQL in full. The text is cut
 * into tokens that carry their parenthesis depth and offsets; SelectListNames then finds the
 * select list at depth 0, splits it at the commas of that depth and has ItemName name each piece.
 * The depth keeps subqueries and function arguments from being taken for parts of the outer list.
 */
#include "QueryFields.h"

#include <vector>

namespace {

struct TToken {
    QString text;      // a quoted name without its quotes
    bool word = false; // a name, a key word or a number
    bool quoted = false;
    int depth = 0; // parentheses around it
    // Offsets into the query, `end` being one past the last character. For a quoted name they take
    // in the quotes that `text` lacks.
    qsizetype start = 0;
    qsizetype end = 0;
};

// ":" and "@" belong to words, so :ID is one token; "." does not, so g.PRICE makes three.
bool IsWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#' || c == u'@' || c == u':';
}

// The tokens of `sql` with comments and blanks left out; string literals are kept as tokens
// that are not words.
std::vector<TToken> Tokens(const QString& sql) {
    std::vector<TToken> tokens;
    int depth = 0;
    const qsizetype size = sql.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = sql.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < size && sql.at(i + 1) == u'-') {
            while (i < size && sql.at(i) != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < size && sql.at(i + 1) == u'*') {
            const qsizetype close = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = close < 0 ? size : close + 2;
        } else if (c == u'\'') {
            qsizetype j = i + 1;
            // A doubled quote is stepped over as a pair, so 'it''s' is one token. An unclosed
            // literal runs to the end of the text, hence the qMin below.
            while (j < size && !(sql.at(j) == u'\'' && (j + 1 >= size || sql.at(j + 1) != u'\'')))
                j += sql.at(j) == u'\'' ? 2 : 1;
            tokens.push_back({sql.mid(i, j + 1 - i), false, false, depth, i, qMin(j + 1, size)});
            i = j + 1;
        } else if (c == u'"' || c == u'[' || c == u'`') {
            const QChar closing = c == u'[' ? QChar(u']') : c;
            const qsizetype close = sql.indexOf(closing, i + 1);
            const qsizetype end = close < 0 ? size : close + 1;
            tokens.push_back({sql.mid(i + 1, (close < 0 ? size : close) - i - 1), true, true, depth, i, end});
            i = end;
        } else if (IsWordChar(c)) {
            qsizetype j = i;
            while (j < size && IsWordChar(sql.at(j)))
                ++j;
            tokens.push_back({sql.mid(i, j - i), true, false, depth, i, j});
            i = j;
        } else {
            // The depth drops before ")" is stored and rises after "(" is stored, so both carry
            // the depth outside them. A stray ")" cannot take it below 0.
            if (c == u')') depth = qMax(0, depth - 1);
            tokens.push_back({QString(c), false, false, depth, i, i + 1});
            if (c == u'(') ++depth;
            ++i;
        }
    }
    return tokens;
}

// A quoted name does not count as a key word, so a column called "from" in quotes does not end the
// list.
bool IsKeyWord(const TToken& token, const char* word) {
    return token.word && !token.quoted && token.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool IsName(const TToken& token) {
    // The quoted test must come first: a pair of quotes with nothing between gives an empty text,
    // on which front() may not be called.
    return token.word && (token.quoted || !token.text.front().isDigit());
}

// The name a select-list item gives its field.
QString ItemName(const QString& sql, const std::vector<TToken>& item) {
    // `item` must not be empty; finishItem sees to that.
    const TToken& last = item.back();
    const size_t count = item.size();
    if (count >= 2 && IsName(last) && IsKeyWord(item[count - 2], "as")) return last.text;
    // A column, perhaps after its table: name(.name)*.
    bool column = count % 2 == 1;
    // Names at even places, dots at odd ones: g.PRICE passes and yields PRICE.
    for (size_t k = 0; column && k < count; ++k)
        column = k % 2 == 0 ? IsName(item[k]) : item[k].text == u".";
    if (column) return last.text;
    // An expression followed by a name of its own.
    if (count >= 2 && IsName(last) && last.depth == item.front().depth && !IsKeyWord(last, "end")) {
        // In SUM(x) total the ")" before the last name makes it an alias. In a * b the "*" shows
        // that b is an operand, so the whole expression becomes the name.
        const TToken& before = item[count - 2];
        if (before.word || before.text == u")" || before.text.startsWith(u'\'')) return last.text;
    }
    // Cut from the query itself, not joined from tokens, so quotes stay; runs of blanks shrink to
    // one space.
    return sql.mid(item.front().start, last.end - item.front().start).simplified();
}

} // namespace

QStringList SelectListNames(const QString& sql) {
    const std::vector<TToken> tokens = Tokens(sql);
    size_t at = 0;
    // Depth 0 passes over the inner select of "with t as (select a from b) select c from t",
    // giving c.
    while (at < tokens.size() && !(tokens[at].depth == 0 && IsKeyWord(tokens[at], "select")))
        ++at;
    if (at == tokens.size()) return {};
    ++at;
    while (at < tokens.size() && (IsKeyWord(tokens[at], "distinct") || IsKeyWord(tokens[at], "all")))
        ++at;
    QStringList names;
    std::vector<TToken> item;
    const auto finishItem = [&]() -> bool {
        if (item.empty()) return true;
        // Only a bare final "*" counts: count(*) ends in ")" and is named as usual.
        if (item.back().text == u"*") return false; // every field of a table
        names << ItemName(sql, item);
        item.clear();
        return true;
    };
    for (; at < tokens.size(); ++at) {
        const TToken& token = tokens[at];
        // The "from" inside extract(year from d) has depth 1 and does not end the list.
        if (token.depth == 0 && (IsKeyWord(token, "from") || IsKeyWord(token, "into"))) break;
        if (token.depth == 0 && token.text == u",") {
            if (!finishItem()) return {};
            continue;
        }
        item.push_back(token);
    }
    // The last item has no comma after it, so it is finished here.
    if (!finishItem()) return {};
    return names;
}
