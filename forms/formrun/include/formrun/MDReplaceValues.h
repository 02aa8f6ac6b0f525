#pragma once
// The value list and formula lines of the browser's find and replace, and how they go into a
// row (ApplyReplaceValues).
//
// A value-list entry sets one field: with FromDictionary the field takes DisplayText and the
// field named by DbField takes Value (the dictionary's key; a field that is its own DbField takes
// the key only); otherwise the field takes Value.
// Unchecked entries, entries for a field the row does not have and entries for the row's ID field
// are left out.
//
// Formula lines are "name=expression"; a line whose first character is ";" is a comment. A line
// naming the ID field, "POSTID", "OWNER" or "PARTITION" is left out. The expression is worked
// out by the form's formula scripter with the row's dataset as its module (bare names are that
// row's fields). A formula naming a field the row does not have asks
// "Поле с именем '%s' не найдено. Прервать процедуру?": yes stops the whole run (EAbort), no
// goes on with the next line. A formula that fails raises EMDReplaceError naming the row and
// the error.
//
// Stored form (the settings file's "BufferStream"): a JSON object {"v":1,"items":[{"checked",
// "field","value","display","k","dbfield"}]}; anything else raises EReadError and the caller's
// list stays empty.

#include <variant/Exceptions.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

class TDataSet;
class TMDBrowserItems;

VORNA_EXCEPTION(EMDReplaceError, Exception)

inline const QString RSMDReplaceFieldNotFound =
    QStringLiteral("Поле с именем '%1' не найдено. Прервать процедуру?");
inline const QString RSMDReplaceFormulaFailed = QStringLiteral("Запись %1: формула поля %2: %3");

struct TMDReplaceValue {
    bool Checked = true;
    QString Field;
    QString Value;
    QString DisplayText;
    // The value was picked from a dictionary (stored as "k" = 1).
    bool FromDictionary = false;
    QString DbField;
};

struct TMDReplaceValues {
    std::vector<TMDReplaceValue> Values;
    QStringList Formulas;
    bool IsEmpty() const;
    void Clear();
};

QByteArray SaveReplaceValueList(const std::vector<TMDReplaceValue>& values);
std::vector<TMDReplaceValue> LoadReplaceValueList(const QByteArray& bytes);

// Writes the values and formulas into the current row of `dataSet` (in edit or insert state).
// `rowCaption` names the row in errors.
void ApplyReplaceValues(const TMDReplaceValues& values, TDataSet& dataSet, TMDBrowserItems& items,
                        const QString& rowCaption);
