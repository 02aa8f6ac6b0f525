#pragma once
// The one place where the server library writes names and values into SQL text. Wherever a
// statement can take bound parameters it does; these helpers serve the texts that are handed
// on as text (field macros, import scripts).

#include <QString>

// A text as an SQL string literal: in single quotes, inner single quotes doubled.
QString SqlQuotedString(const QString& text);

// A table or column name for SQL text. A plain name (a letter or "_", then letters, digits and
// "_") is written as it stands, so that the database folds its case as usual; any other name is
// put in double quotes with inner double quotes doubled. With `qualified` the name may consist
// of parts joined by "." ("schema.table"), each part treated alike. An empty name or part, or a
// control character, raises EDatabaseError "Недопустимое имя в тексте SQL: '%s'".
QString SqlQuotedName(const QString& name, bool qualified = false);
