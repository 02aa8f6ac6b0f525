#pragma once
// The expression of a calculated data field: numbers, names of other data fields (bare
// identifiers or any text in square brackets), + - * /, unary minus and parentheses. A name
// that resolves to Null, a division by zero or an expression that does not parse gives Null;
// nesting deeper than 200 levels does not parse.

#include <variant/Variant.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TPivotExpression {
public:
    explicit TPivotExpression(const QString& text);

    bool Valid() const noexcept { return m_valid; }
    // The names the expression refers to, in order of first use.
    const QStringList& Names() const noexcept { return m_names; }
    // Evaluates with `resolve` giving the value of the name at that index of Names.
    Variant Evaluate(const std::function<Variant(int nameIndex)>& resolve) const;

private:
    enum class TOp : std::uint8_t { Number, Name, Add, Sub, Mul, Div, Neg };
    struct TStep {
        TOp Op;
        double Number = 0.0;
        int Name = -1;
    };
    class TParser;

    std::vector<TStep> m_steps; // postfix
    QStringList m_names;
    bool m_valid = false;
};
