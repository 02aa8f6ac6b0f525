#pragma once
// A column of a data view (grid, tree list, later record forms): the field it shows, how its
// values are shown and which in-place editor changes them, and the summaries over its records.
//
// Kinds and their editors (DataEditors.h):
//   dckText        text, with an edit mask and a length limit     TDataTextEditor
//   dckPickList    a value from a list, shown by its description  TDataPickListEditor
//   dckLookup      the key of a record of a lookup dataset,       TDataLookupEditor
//                  shown by that record's list field
//   dckButton      text with buttons; a click raises OnButtonClick TDataButtonEditor
//   dckCheck       a check box on for one value, off for another  TDataCheckEditor
//   dckDate        a date with a calendar                         TDataDateEditor
//   dckDateTime    a date and a time                              TDataDateTimeEditor
//   dckMemo        a long text in a multi-line popup              TDataMemoEditor
//   dckCurrency    money in the currency format                   TDataNumberEditor
//   dckNumber      a number                                       TDataNumberEditor
//   dckImage       a picture or other binary value, in a popup    TDataImageEditor
//   dckSpin        a number stepped up and down                   TDataSpinEditor
//   dckCalculator  a number with a popup calculator               TDataCalculatorEditor
// dckAuto picks the kind from the field's type (texts, numbers, dates, Booleans, memos, blobs).

#include <variant/TObject.h>

#include <QIcon>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TDataSet;

enum TDataColumnKind : int {
    dckAuto,
    dckText,
    dckPickList,
    dckLookup,
    dckButton,
    dckCheck,
    dckDate,
    dckDateTime,
    dckMemo,
    dckCurrency,
    dckNumber,
    dckImage,
    dckSpin,
    dckCalculator
};

// A button of a button column; the first (number 0) is usually the ellipsis.
struct TDataEditorButton {
    enum TKind { bkEllipsis, bkDropDown, bkGlyph };
    TKind Kind = bkEllipsis;
    QIcon Glyph; // bkGlyph
    QString Hint;
};

// The order of the summary types of column definitions: none, sum, minimum, maximum, count,
// average.
enum TDataSummaryKind : int { dskNone, dskSum, dskMin, dskMax, dskCount, dskAverage };

struct TDataColumn {
    QString FieldName;
    // The header text; empty: the field's display label. Line breaks ("\n") start header lines.
    QString Caption;
    TDataColumnKind Kind = dckAuto;

    // Text: the edit mask (Qt's input mask syntax) and the longest text (0: the field's size).
    QString EditMask;
    int MaxLength = 0;
    // Pick list: stored values and the descriptions shown, pairwise; a value not listed shows as
    // it is. ShowDescriptions off shows the stored value. A button column with values shows the
    // descriptions too (a key shown by the name it stands for), and its editor takes either.
    QStringList Values;
    QStringList Descriptions;
    bool ShowDescriptions = true;
    // Check box: the stored values of on and off (any other value shows neither).
    QString ValueChecked = QStringLiteral("True");
    QString ValueUnchecked = QStringLiteral("False");
    // Lookup: the dataset the list comes from (not owned; let go when it is destroyed), the field
    // whose value is stored and the field shown.
    std::shared_ptr<TObjectGuard> LookupDataSet;
    QString LookupKeyField;
    QString LookupListField;
    // Buttons of a button column, numbered from 0; OnButtonClick gets the number. Without a text
    // cursor the value is changed only by the buttons.
    std::vector<TDataEditorButton> Buttons;
    std::function<void(int button)> OnButtonClick;
    bool HideEditCursor = false;
    // Numbers: the picture of the value shown (FormatFloat); empty: the field's. Spin: the range
    // and the step.
    QString DisplayFormat;
    double MinValue = 0;
    double MaxValue = 0; // a range with MaxValue <= MinValue is unlimited
    double Increment = 1;

    // Editing: a read-only column opens its editor (its buttons work) but keeps its value; a
    // column without editor opens none.
    bool ReadOnly = false;
    bool DisableEditor = false;

    TDataSet* Lookup() const;
    void SetLookupDataSet(TDataSet* dataSet);
};

// A summary over the records a view shows: in the footer under its column, in each group row
// under its column, or in the text of each group row (Column -1, InGroups).
struct TDataSummaryItem {
    QString FieldName;
    TDataSummaryKind Kind = dskNone;
    // FormatFloat picture of the value; empty: the default for the kind and the field.
    QString Format;
    int Column = -1;
    bool InFooter = false;
    bool InGroups = false;
};
