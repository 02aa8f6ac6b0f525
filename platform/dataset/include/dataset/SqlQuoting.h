#pragma once
// The one place where names and values are written into SQL text. Wherever a statement can take
// bound parameters it does; these helpers serve the names of tables and columns, and the texts
// that are handed on as text (field macros, import scripts).

#include <QString>

// Whether a name is a plain SQL identifier: a letter or "_", then letters, digits or "_".
bool IsPlainIdentifier(const QString& name);

// A text as an SQL string literal: in single quotes, inner single quotes doubled.
QString SqlQuotedString(const QString& text);

// How a name goes into SQL text.
struct TSqlNameQuoting {
    QString Quote = QStringLiteral("\""); // the dialect's quote character; empty when it has none
    // Plain names quoted too; otherwise they stand as written, so that the database folds their
    // case as usual.
    bool Always = false;
    bool Qualified = false; // parts joined by "." ("schema.table"), each part written alike
};

// A table or column name for SQL text: a plain name as written (unless Always and the dialect
// can quote), any other name in the quote characters with inner quote characters doubled. An
// empty name or part, a control character, or a name that needs quotes where the dialect has
// none raises EDatabaseError "Недопустимое имя в тексте SQL: '%s'".
QString SqlQuotedName(const QString& name, const TSqlNameQuoting& quoting = {});
