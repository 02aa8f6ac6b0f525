#pragma once
// What a data view's editing needs from its surroundings, and what an editor hands over.
//
// The views of this library do not show message boxes: a refused value, post or delete is
// reported through IDataEditFeedback, and deleting asks it first. The windows of the system put
// their dialog service behind it; without one, refusals go to the log and nothing is deleted.

#include <variant/Variant.h>

#include <QMetaType>
#include <QString>

class TField;

class IDataEditFeedback {
public:
    virtual ~IDataEditFeedback() = default;
    // A value, a post or a delete was refused: the field's or the dataset's message.
    virtual void EditError(const QString& message) = 0;
    // Asked before `count` records are deleted; true deletes them.
    virtual bool ConfirmDelete(int count) = 0;
};

// The value an editor gives a field: a text the field parses as it does a typed one, or a value
// of the field's kind.
struct TDataEditValue {
    bool IsText = false;
    QString Text;
    Variant Value;

    static TDataEditValue OfText(const QString& text) { return {true, text, Variant()}; }
    static TDataEditValue Of(const Variant& value) { return {false, QString(), value}; }
};

Q_DECLARE_METATYPE(TDataEditValue)

// The most characters a text field (of a string kind) takes from an editor: the column's own
// limit when it is the smaller one, else the field's size; 0 for no limit.
int TextLimit(const TField& field, int columnLimit);
// A text longer than that is refused, never cut: an EDatabaseError that names the field and its
// length, the same from a grid cell, its editor and a record form's field.
void CheckTextFits(const TField& field, int columnLimit, const QString& text);
