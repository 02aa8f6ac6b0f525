#pragma once
// The texts of memos and tags: literal text with bracketed expressions, and the rewriting of an
// expression before the script engine reads it (quoted field names, aggregate calls).

#include <QString>
#include <functional>
#include <vector>

namespace reports {

struct TemplatePart {
    QString text; // literal text, or the expression between the brackets
    bool expression = false;
};

// "[...]" parts of a text: brackets nest, quoted texts ('...' and "...") inside an expression
// may hold brackets, and a "[" that is never closed is literal text with all that follows.
std::vector<TemplatePart> SplitTemplate(const QString& text);

// Orders."Сумма" becomes Orders['Сумма'] (quotes inside doubled), outside quoted texts.
QString RewriteQuotedFields(const QString& expression);

// The text of an expression without the brackets around all of it, when it has them.
QString WithoutOuterBrackets(const QString& expression);

enum class AggregateKind { Sum, Avg, Min, Max, Count };

struct AggregateCall {
    AggregateKind kind;
    QString argument; // the expression aggregated; empty for COUNT
    QString band;     // the data band named, empty for the default
};

// Replaces each aggregate call (SUM, AVG, MIN, MAX, COUNT, any letter case, outside quoted texts)
// by the name `nameOf` gives for its index in `calls`, to which it is appended. Raises
// EReportError for a call with a wrong number of arguments or without its closing parenthesis.
QString ExtractAggregates(const QString& expression, std::vector<AggregateCall>& calls,
                          const std::function<QString(int index)>& nameOf);

} // namespace reports
