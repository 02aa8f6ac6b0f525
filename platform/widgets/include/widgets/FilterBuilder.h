#pragma once
// The condition builder of filter dialogs: a list of conditions over offered fields that becomes
// a filter text in the filter language of the datasets (FilterExpression.h), searches records
// of its dataset with that text, and keeps its conditions as bytes.
//
// A condition names a field, a template (the comparison) and one or two values typed as text;
// conditions after the first join the ones before them with "and" or "or", in order. A template's
// text holds the placeholders ":Field" (the field), ":Value" and ":Value2" (the values written as
// literals of the field's type); a template may instead name a filter procedure, registered once
// per process under a name, that answers the text for a condition. Texts are case-sensitive
// unless the condition's first option flag (cfoIgnoreCase) asks otherwise.
//
// Saved state (SaveToBytes / LoadFromBytes), little-endian:
//   4 bytes   "QZFB"
//   uint16    version (1)
//   uint32    number of conditions (at most MaxFilterConditions)
//   per condition:
//     uint8   connector (0 and, 1 or)
//     uint8   options (bit 0: ignore case)
//     uint16  template number (below FilterTemplateCount)
//     3 texts field name, value, second value; each a uint32 byte count (at most
//             MaxFilterTextBytes) followed by that many bytes of UTF-8
// Nothing may follow. Empty bytes are an empty condition list. Anything else raises
// EFilterStateError "Сохраненный фильтр поврежден" and leaves the conditions as they were.

#include <dataset/FieldTypes.h>
#include <variant/Exceptions.h>
#include <variant/TObject.h>

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TDataSet;

VORNA_EXCEPTION(EFilterStateError, Exception)

inline constexpr int MaxFilterConditions = 1000;
inline constexpr int MaxFilterTextBytes = 64 * 1024;

struct TFilterField {
    QString FieldName;
    QString DisplayLabel;
    TFieldType DataType = TFieldType::ftString;
    // Values are date-times.
    bool DateTime = false;
    // Offered to conditions (and to column pickers).
    bool Use = true;
};

enum TFilterConnector : std::uint8_t { fcAnd, fcOr };
enum TFilterConditionOption : std::uint8_t { cfoIgnoreCase = 1 };

struct TFilterCondition {
    TFilterConnector Connector = fcAnd;
    QString FieldName;
    int Template = 0;
    QString Value;
    QString Value2;
    std::uint8_t Options = 0;
};

// Which fields a template is offered for.
enum TFilterTemplateKind : std::uint8_t { ftkAny, ftkText, ftkNotText };

struct TFilterTemplate {
    QString Caption;
    QString Text;
    TFilterTemplateKind Kind = ftkAny;
    // How many values the condition takes (0, 1 or 2).
    int ValueCount = 1;
    // The value of a text condition is put into this pattern ("%1"; "%1%" for "begins with").
    QString ValuePattern = QStringLiteral("%1");
};

// The templates in their fixed numbering.
enum TFilterTemplateNumber : int {
    ftEqual,
    ftNotEqual,
    ftLess,
    ftLessOrEqual,
    ftGreater,
    ftGreaterOrEqual,
    ftBetween,
    ftIsNull,
    ftIsNotNull,
    ftTextEqual,
    ftTextNotEqual,
    ftTextBegins,
    ftTextContains,
    ftTextNotContains,
    ftTextEnds,
    FilterTemplateCount
};

// Answers the text of a condition (with the placeholders still in it); sourceFlags are the
// builder's.
using TFilterProc = std::function<QString(const TFilterCondition& condition, int sourceFlags)>;
// Registers a procedure under a name (ignoring case); a second registration replaces it.
void RegisterFilterProc(const QString& name, TFilterProc proc);
bool IsFilterProcRegistered(const QString& name);

// How FindRecord searches.
enum TFilterSearchKind : int { fskFirst, fskNext, fskPrior, fskLast };

class TFilterBuilder {
public:
    TFilterBuilder();
    TFilterBuilder(const TFilterBuilder&) = delete;
    TFilterBuilder& operator=(const TFilterBuilder&) = delete;

    // The dataset searched; the reference reads nullptr once the dataset is destroyed.
    TDataSet* DataSet() const;
    void SetDataSet(TDataSet* dataSet);
    // Flags of the filter's source that filter procedures read.
    int SourceFlags() const noexcept { return m_sourceFlags; }
    void SetSourceFlags(int flags) { m_sourceFlags = flags; }

    const std::vector<TFilterField>& Fields() const noexcept { return m_fields; }
    TFilterField& AddField(const QString& name, const QString& displayLabel, TFieldType type);
    // One field per visible field of the dataset that is neither calculated nor internally
    // calculated (lookup fields included), in field order; date-time fields marked so.
    void AddDataSetFields(const TDataSet& dataSet);
    void ClearFields();
    const TFilterField* FindField(const QString& name) const; // ignoring case

    const TFilterTemplate& Template(int number) const;
    // The filter procedure a template uses (empty: its own text).
    QString TemplateProc(int number) const;
    void SetTemplateProc(int number, const QString& procName);
    // The templates offered for a field: those of its kind (text or not) first, then those of
    // any field, each group in number order.
    std::vector<int> TemplatesFor(const TFilterField& field) const;

    const std::vector<TFilterCondition>& Items() const noexcept { return m_items; }
    // A condition on the first offered field with the first template offered for it.
    TFilterCondition& AddItem();
    void SetItem(int index, const TFilterCondition& item);
    void DeleteItem(int index);
    void ClearItems();

    // The conditions as a filter text; empty without conditions.
    QString FilterText() const;
    // The text of one condition.
    QString ConditionText(const TFilterCondition& condition) const;

    QByteArray SaveToBytes() const;
    void LoadFromBytes(const QByteArray& bytes);

    // Moves the dataset to the first, next, previous or last of its records that meet the
    // conditions (from its current record for next and previous); false, leaving the cursor,
    // when none does or the dataset is closed.
    bool FindRecord(TFilterSearchKind kind);

    // Called after every change of the conditions.
    std::function<void()> OnChange;

private:
    QString Literal(const TFilterCondition& condition, const QString& value) const;
    void Changed();

    std::shared_ptr<TObjectGuard> m_dataSet;
    int m_sourceFlags = 0;
    std::vector<TFilterField> m_fields;
    std::vector<QString> m_procs;
    std::vector<TFilterCondition> m_items;
};
