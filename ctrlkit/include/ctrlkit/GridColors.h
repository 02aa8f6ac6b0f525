#pragma once
// Colour rules of grids: each rule picks records by a condition in the filter language of the
// datasets and gives their cells a background colour, a font colour and font styles.
//
// The rule set evaluates its conditions against a list of named values (the fields the active
// conditions name, in order of first use), which the grid fills with the values of the record
// under evaluation. Prepare parses the conditions once; asking for the formatting of a cell then
// evaluates the active rules that colour that cell's column, in rule order, and merges what
// applies: a later rule overrides what an earlier one set, and only what its use flags allow.
//
// Colours are the system's TColor values (Colors.h).

#include <coreui/Colors.h>
#include <dataset/FilterExpression.h>
#include <variant/TObject.h>
#include <variant/Variant.h>

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TDataSet;

enum TRecordSetFontStyle : std::uint8_t { rfsBold = 1, rfsItalic = 2, rfsUnderline = 4, rfsStrikeOut = 8 };
using TRecordSetFontStyles = std::uint8_t;

enum TRecordSetStyleOption : std::uint8_t {
    rsoUseColor = 1,
    rsoUseFontColor = 2,
    rsoUseBold = 4,
    rsoUseItalic = 8,
    rsoUseUnderline = 16,
    rsoUseStrikeOut = 32
};
using TRecordSetStyleOptions = std::uint8_t;

// Whether the comma-separated list of field names holds the name (whole names, ignoring case
// and blanks around the names).
bool FieldListContains(const QString& list, const QString& fieldName);

// One rule.
struct TRecordSetStyle {
    QString Name;
    bool Active = true;
    // The condition; empty picks every record.
    QString FilterStr;
    TColor Color = clWindow;
    TColor FontColor = clWindowText;
    TRecordSetFontStyles FontStyles = 0;
    // Comma-separated field names of the columns the rule colours; empty: every column.
    QString DataField;
    bool ReadOnly = false;
    TRecordSetStyleOptions Options = 0;

    // Whether the rule colours the column of that field (whole names, ignoring case).
    bool ColoursField(const QString& fieldName) const;
};

// The merged formatting of a cell.
enum TCellFormatFlag : std::uint8_t { cffUseColor = 1, cffUseFontColor = 2 };
struct TCellFormat {
    std::uint8_t Flags = 0;
    TColor Color = clWindow;
    TColor FontColor = clWindowText;
    TRecordSetFontStyles FontStyles = 0;
};

class TGridColors : public TObject {
public:
    TGridColors() = default;
    TGridColors(const TGridColors&) = delete;
    TGridColors& operator=(const TGridColors&) = delete;

    int Count() const noexcept { return int(m_rules.size()); }
    const TRecordSetStyle& Rule(int index) const { return m_rules.at(std::size_t(index)); }
    void SetRule(int index, const TRecordSetStyle& rule);
    void Add(const TRecordSetStyle& rule);
    void Clear();
    // Copies the rules of another set.
    void Assign(const TGridColors& source);

    // The rule set's own dataset: what a rule dialog offers when no grid supplies one.
    TDataSet* DataSet() const;
    void SetDataSet(TDataSet* dataSet);

    // Parses the active rules' conditions and lists the names they use. With a dataset the
    // names are bound to its fields (a name it lacks makes that rule pick nothing); without one
    // every name stays. A condition that does not parse picks nothing.
    void Prepare(TDataSet* dataSet);
    // The names the prepared conditions use and the value of each for the record under
    // evaluation (Null until set).
    const QStringList& FieldNames() const noexcept { return m_fieldNames; }
    int IndexOfField(const QString& name) const; // ignoring case; -1
    void SetFieldValue(int index, const Variant& value);
    void ClearFieldValues();
    // The merged formatting of the column of that field for the current values; false when no
    // rule applies.
    bool GetCellFormat(const QString& fieldName, TCellFormat& format) const;

    // Called after every change of the rules (grids repaint); Subscribe answers the key that
    // Unsubscribe takes.
    int Subscribe(std::function<void()> listener);
    void Unsubscribe(int key);

private:
    struct Prepared {
        int Rule;
        TFilterExpression Condition;
        bool Valid;
    };
    void Changed();

    std::vector<TRecordSetStyle> m_rules;
    std::shared_ptr<TObjectGuard> m_dataSet;
    std::vector<Prepared> m_prepared;
    QStringList m_fieldNames;
    std::vector<Variant> m_values;
    std::vector<std::pair<int, std::function<void()>>> m_listeners;
    int m_nextKey = 1;
};
