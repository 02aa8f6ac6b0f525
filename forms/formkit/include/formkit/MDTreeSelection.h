#pragma once
// What the tree selector (frmMDTreeSelector.h) writes into its caller's dataset when the user
// chooses a row, without widgets: the picker's dataset stands on the chosen row, the target is
// the caller's dataset.
//
//   CheckExists   a target field that must not hold the chosen row's key yet, searched on a
//                 clone of the target's records (the target's own cursor and edit stay as they
//                 are); a duplicate is refused with "Такая запись уже есть" and changes nothing.
//                 Empty or "#": nothing is checked.
//   MultiSelect   every choice appends a row to the target; otherwise the target's current row
//                 is put into edit.
//   TagFields     lines target=expression: each expression is evaluated by the selection's own
//                 script engine, whose unknown names are the fields of the chosen row, and the
//                 value goes into that target field; a line whose target field the target lacks
//                 is skipped. Nothing is posted. An expression that fails raises its error; the
//                 fields written before it keep their new values.

#include <variant/Variant.h>

#include <QString>
#include <QStringList>
#include <memory>

class TDataSet;
class TDCScripter;

inline const QString RSMDTreeRecordExists = QStringLiteral("Такая запись уже есть");

struct TMDTreeSelectionOptions {
    QString KeyField;
    QStringList TagFields;
    QString CheckExists;
    bool MultiSelect = false;
};

enum class TMDTreeChoice {
    mtcWritten, // the tag fields went into the target's row (appended or edited)
    mtcExists,  // refused: the key already stands in the CheckExists field of a target row
    mtcNoTarget // nothing to write into
};

class TMDTreeSelection {
public:
    TMDTreeSelection(TDataSet& picker, TMDTreeSelectionOptions options);
    ~TMDTreeSelection();
    TMDTreeSelection(const TMDTreeSelection&) = delete;
    TMDTreeSelection& operator=(const TMDTreeSelection&) = delete;

    const TMDTreeSelectionOptions& Options() const noexcept { return m_options; }
    // The picker's script engine (its unknown names are the chosen row's fields).
    TDCScripter& Scripter() noexcept { return *m_scripter; }
    // The value of an expression over the picker's current row.
    Variant Evaluate(const QString& expression);

    // The chosen row written into `target` (see top). The refusal's message is the caller's to
    // show.
    TMDTreeChoice Choose(TDataSet* target);
    // Whether some record of `target` holds `key` in `fieldName`.
    static bool IsValueExists(TDataSet& target, const QString& fieldName, const Variant& key);
    // The TagFields lines into the target's current row.
    void AssignTagFields(TDataSet& target);

private:
    TDataSet& m_picker;
    TMDTreeSelectionOptions m_options;
    std::unique_ptr<TDCScripter> m_scripter;
};
