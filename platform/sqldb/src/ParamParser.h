#pragma once
// Finds the parameters of a statement text: ":name" (named; the same name twice is one
// parameter) and "?" (positional, each its own). Text inside quotes ('…', "…", and […] where
// the engine quotes names that way),
// comments (-- and /* */), dollar-quoted bodies ($$…$$, $tag$…$tag$) and "::" casts is left
// alone. The result is the text with engine placeholders in their place.

#include <QString>
#include <QStringList>
#include <functional>

struct TParsedSql {
    QString Sql;            // with placeholders made by the callback
    QStringList Names;      // one per distinct parameter; "" for positional ones
};

// `placeholder(n)` gives the engine's text for parameter n (1-based).
TParsedSql ParseParams(const QString& sql, const std::function<QString(int)>& placeholder,
                       bool bracketQuotes);
