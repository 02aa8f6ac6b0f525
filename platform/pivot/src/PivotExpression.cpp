/*
 * Turns an arithmetic expression over numbers and names into a flat list of postfix steps and
 * evaluates it on a stack of doubles. The constructor parses the text once by recursive descent,
 * from Sum through Product and Factor to Operand; operators are emitted after their operands, so
 * the order of the steps alone carries precedence. Evaluate can then run the list repeatedly,
 * asking the caller for each name's value by index. A text that fails to parse leaves no steps or
 * names, and evaluates to Null.
 */
#include "pivot/PivotExpression.h"

#include <variant/SysUtils.h>

class TPivotExpression::TParser {
public:
    TParser(const QString& text, TPivotExpression& out) : m_text(text), m_out(out) {}

    bool Parse() {
        if (!Sum()) return false;
        SkipBlanks();
        // Text left over makes the whole expression invalid: "a + b c" stops before c and is
        // refused.
        return m_pos == m_text.size();
    }

private:
    void SkipBlanks() {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }
    bool Take(QChar c) {
        SkipBlanks();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    void Emit(TOp op) { m_out.m_steps.push_back({op}); }

    // The loop makes operators of equal rank group to the left: "8 - 3 - 2" becomes 8 3 Sub 2 Sub
    // and gives 3, not 7. Product has finished its own steps by then, so "2 + 3 * 4" becomes 2 3 4
    // Mul Add.
    bool Sum() {
        if (!Product()) return false;
        for (;;) {
            if (Take(QLatin1Char('+'))) {
                if (!Product()) return false;
                Emit(TOp::Add);
            } else if (Take(QLatin1Char('-'))) {
                if (!Product()) return false;
                Emit(TOp::Sub);
            } else {
                return true;
            }
        }
    }
    bool Product() {
        if (!Factor()) return false;
        for (;;) {
            if (Take(QLatin1Char('*'))) {
                if (!Factor()) return false;
                Emit(TOp::Mul);
            } else if (Take(QLatin1Char('/'))) {
                if (!Factor()) return false;
                Emit(TOp::Div);
            } else {
                return true;
            }
        }
    }
    bool Factor() {
        // Nesting (parentheses, signs) deeper than any real expression is refused before it
        // can exhaust the stack.
        if (++m_depth > MaxDepth) return false;
        const bool ok = Operand();
        // Depth counts open nesting only, so a long flat chain such as "1+1+1" does not use it up.
        --m_depth;
        return ok;
    }
    bool Operand() {
        if (Take(QLatin1Char('-'))) {
            // The sign takes one Factor, not a whole product: "-2 * 3" becomes 2 Neg 3 Mul. Signs
            // may also repeat or follow an operator, as in "2 * -3".
            if (!Factor()) return false;
            Emit(TOp::Neg);
            return true;
        }
        if (Take(QLatin1Char('+'))) return Factor();
        if (Take(QLatin1Char('('))) return Sum() && Take(QLatin1Char(')'));
        SkipBlanks();
        if (m_pos >= m_text.size()) return false;
        if (m_text[m_pos] == QLatin1Char('[')) {
            // Brackets allow names with blanks or operators in them; the name ends at the first
            // closing bracket, and outer blanks are trimmed.
            const qsizetype end = m_text.indexOf(QLatin1Char(']'), m_pos + 1);
            if (end < 0) return false;
            AddName(m_text.mid(m_pos + 1, end - m_pos - 1).trimmed());
            m_pos = end + 1;
            return true;
        }
        const qsizetype start = m_pos;
        if (m_text[m_pos].isDigit() || m_text[m_pos] == QLatin1Char('.')) {
            while (m_pos < m_text.size() && (m_text[m_pos].isDigit() || m_text[m_pos] == QLatin1Char('.')))
                ++m_pos;
            if (m_pos < m_text.size() &&
                (m_text[m_pos] == QLatin1Char('e') || m_text[m_pos] == QLatin1Char('E'))) {
                ++m_pos;
                if (m_pos < m_text.size() &&
                    (m_text[m_pos] == QLatin1Char('+') || m_text[m_pos] == QLatin1Char('-')))
                    ++m_pos;
                while (m_pos < m_text.size() && m_text[m_pos].isDigit())
                    ++m_pos;
            }
            bool ok = false;
            const double number = m_text.mid(start, m_pos - start).toDouble(&ok);
            if (!ok) return false;
            m_out.m_steps.push_back({TOp::Number, number});
            return true;
        }
        if (m_text[m_pos].isLetter() || m_text[m_pos] == QLatin1Char('_')) {
            while (m_pos < m_text.size() &&
                   (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == QLatin1Char('_')))
                ++m_pos;
            AddName(m_text.mid(start, m_pos - start));
            return true;
        }
        return false;
    }
    void AddName(const QString& name) {
        int index = -1;
        // Names that differ only in case share one index and keep the first spelling: "Price /
        // price" stores one name and two Name steps with index 0.
        for (int i = 0; i < m_out.m_names.size(); ++i)
            if (m_out.m_names[i].compare(name, Qt::CaseInsensitive) == 0) index = i;
        if (index < 0) {
            index = int(m_out.m_names.size());
            m_out.m_names.append(name);
        }
        m_out.m_steps.push_back({TOp::Name, 0.0, index});
    }

    static constexpr int MaxDepth = 200;
    const QString& m_text;
    TPivotExpression& m_out;
    qsizetype m_pos = 0;
    int m_depth = 0;
};

TPivotExpression::TPivotExpression(const QString& text) {
    m_valid = !text.trimmed().isEmpty() && TParser(text, *this).Parse();
    if (!m_valid) {
        m_steps.clear();
        m_names.clear();
    }
}

Variant TPivotExpression::Evaluate(const std::function<Variant(int nameIndex)>& resolve) const {
    if (!m_valid) return Variant::Null();
    std::vector<double> stack;
    stack.reserve(m_steps.size());
    for (const TStep& step : m_steps) {
        if (step.Op == TOp::Number) {
            stack.push_back(step.Number);
            continue;
        }
        if (step.Op == TOp::Name) {
            const Variant v = resolve(step.Name);
            // One missing operand makes the whole result Null; it is not counted as zero. Text is
            // accepted if it converts to a number.
            if (v.IsEmptyOrNull()) return Variant::Null();
            double number = 0.0;
            if (v.IsNumeric())
                number = v.ToDouble();
            else if (!v.IsString() || !TryStrToFloat(v.ToString(), number))
                return Variant::Null();
            stack.push_back(number);
            continue;
        }
        if (step.Op == TOp::Neg) {
            stack.back() = -stack.back();
            continue;
        }
        // The right operand is on top: for "8 - 3", b is 3 and a refers to the slot holding 8,
        // which receives the result. The parser emits a binary step only after both operands, so
        // two values are present.
        const double b = stack.back();
        stack.pop_back();
        double& a = stack.back();
        switch (step.Op) {
        case TOp::Add:
            a += b;
            break;
        case TOp::Sub:
            a -= b;
            break;
        case TOp::Mul:
            a *= b;
            break;
        case TOp::Div:
            // Division by zero yields Null for the whole expression, not infinity.
            if (b == 0.0) return Variant::Null();
            a /= b;
            break;
        default:
            break;
        }
    }
    return stack.size() == 1 ? Variant(stack.back()) : Variant::Null();
}
