#pragma once
// The filter language shared by client datasets, grid colour rules and field constraints.
//
//   expression  := or-term { OR or-term }
//   or-term     := and-term { AND and-term }
//   and-term    := NOT and-term | comparison
//   comparison  := operand [ ( = | <> | != | < | <= | > | >= ) operand
//                          | [NOT] LIKE operand [ ESCAPE 'c' ] | IS [NOT] NULL ]
//   operand     := name | [name with blanks] | 'text' | #text# | number | TRUE | FALSE | NULL
//                | UPPER ( operand ) | UCASE ( operand ) | ( expression )
//
// Keywords and function names ignore case. Texts in single quotes double an inner quote ('It''s');
// #...# quotes a text that itself holds quotes (dates are often written that way). In LIKE
// patterns % and * match any run of characters and _ one character; after ESCAPE, the character
// given makes the one that follows it stand for itself. A text compared with a
// date-time value is read as a date-time; with a number as a number; with a Boolean as
// true/false/1/0. A comparison with NULL, or of a Null value, is false, except that "= NULL" and
// "<> NULL" test for Null like IS NULL and IS NOT NULL. Unless foNoPartialCompare is given, a text
// literal ending in "*" compared with "=" matches every value that begins with the rest.
//
// An expression is parsed once and evaluated per row: names are bound to slots once (Bind), and
// each evaluation asks for the values of those slots.

#include "dataset/FieldTypes.h"
#include "variant/Variant.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TFilterExpression {
public:
    // The empty expression: it accepts every row.
    TFilterExpression();
    ~TFilterExpression();
    TFilterExpression(const TFilterExpression&);
    TFilterExpression& operator=(const TFilterExpression&);
    TFilterExpression(TFilterExpression&&) noexcept;
    TFilterExpression& operator=(TFilterExpression&&) noexcept;

    // Parses the text; raises EFilterError with the position of the fault. A blank text gives
    // the empty expression.
    static TFilterExpression Parse(const QString& text, TFilterOptions options = 0);

    bool IsEmpty() const noexcept;
    const QString& Text() const noexcept;
    // The distinct names the expression refers to, in order of first use.
    const QStringList& Names() const noexcept;

    // Binds each name to a slot: the resolver answers a slot number, or -1 for a name it does not
    // know, which raises EFilterError "Поле '%s' не найдено". Must be called before Evaluate when
    // the expression has names.
    void Bind(const std::function<int(const QString& name)>& resolver);
    // True when the row whose slot values `value` gives satisfies the expression.
    bool Evaluate(const std::function<Variant(int slot)>& value) const;

    struct Node;

private:
    std::shared_ptr<const Node> m_root;
    std::vector<int> m_slots; // slot per name index, after Bind
    QString m_text;
    QStringList m_names;
    TFilterOptions m_options = 0;
};

// Matches `text` against a LIKE pattern (% and * any run, _ one character; `escape`, when not
// null, makes the next character literal).
bool MatchLikePattern(const QString& text, const QString& pattern, bool caseInsensitive,
                      QChar escape = QChar());

// Writing filter texts from values: the only way a typed text or a field name goes into one.
// A text literal: in single quotes, inner quotes doubled.
QString FilterQuotedString(const QString& text);
// A field name: bare when plain, else in brackets; a name the brackets cannot hold (empty, with
// "]" or with blanks at either end) raises EFilterError.
QString FilterFieldName(const QString& name);
// "<field> like '%<text>%' escape '\'": the field's value contains `text`, every character of it
// taken literally (quotes, %, *, _ and the escape character included).
inline constexpr QChar LikeEscapeChar = u'\\';
QString FilterContainsCondition(const QString& fieldName, const QString& text);
