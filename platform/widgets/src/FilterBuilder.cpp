/*
 * Keeps a list of fields and a list of conditions on them, and turns the conditions into filter
 * text that TFilterExpression can parse. FilterText joins what ConditionText makes of each
 * condition, and that in turn fills a template with the field reference and the values from
 * Literal. FindRecord runs the resulting expression over the dataset's records. The conditions can
 * be saved to bytes and loaded back; fields, template procedures and the dataset are not part of
 * that state. Changes to the conditions are announced through OnChange, which TFilterBox uses to
 * redraw.
 */
#include "widgets/FilterBuilder.h"

#include "NumberFields.h"

#include <dataset/DataSet.h>
#include <dataset/FilterExpression.h>
#include <variant/SysUtils.h>

#include <QDateTime>
#include <QMutex>
#include <QRegularExpression>
#include <QtEndian>
#include <array>
#include <map>

namespace {

// A condition stores its template as an index into this table, and SaveToBytes writes that index.
// Reordering or removing entries would change the meaning of saved filters. Captions may repeat:
// "равно" is template 0 for other fields and 9 for text. The last member shapes a text value, so
// "%%1%" turns ab into %ab%.
const std::array<TFilterTemplate, FilterTemplateCount>& Templates() {
    static const std::array<TFilterTemplate, FilterTemplateCount> templates{{
        {QStringLiteral("равно"), QStringLiteral(":Field = :Value"), ftkNotText, 1, QStringLiteral("%1")},
        {QStringLiteral("не равно"), QStringLiteral(":Field <> :Value"), ftkNotText, 1, QStringLiteral("%1")},
        {QStringLiteral("меньше"), QStringLiteral(":Field < :Value"), ftkAny, 1, QStringLiteral("%1")},
        {QStringLiteral("меньше или равно"), QStringLiteral(":Field <= :Value"), ftkAny, 1,
         QStringLiteral("%1")},
        {QStringLiteral("больше"), QStringLiteral(":Field > :Value"), ftkAny, 1, QStringLiteral("%1")},
        {QStringLiteral("больше или равно"), QStringLiteral(":Field >= :Value"), ftkAny, 1,
         QStringLiteral("%1")},
        {QStringLiteral("между"), QStringLiteral("(:Field >= :Value) and (:Field <= :Value2)"), ftkAny, 2,
         QStringLiteral("%1")},
        {QStringLiteral("пусто"), QStringLiteral(":Field is null"), ftkAny, 0, QStringLiteral("%1")},
        {QStringLiteral("не пусто"), QStringLiteral(":Field is not null"), ftkAny, 0, QStringLiteral("%1")},
        {QStringLiteral("равно"), QStringLiteral(":Field = :Value"), ftkText, 1, QStringLiteral("%1")},
        {QStringLiteral("не равно"), QStringLiteral(":Field <> :Value"), ftkText, 1, QStringLiteral("%1")},
        {QStringLiteral("начинается с"), QStringLiteral(":Field like :Value"), ftkText, 1,
         QStringLiteral("%1%")},
        {QStringLiteral("содержит"), QStringLiteral(":Field like :Value"), ftkText, 1,
         QStringLiteral("%%1%")},
        {QStringLiteral("не содержит"), QStringLiteral("not (:Field like :Value)"), ftkText, 1,
         QStringLiteral("%%1%")},
        {QStringLiteral("заканчивается на"), QStringLiteral(":Field like :Value"), ftkText, 1,
         QStringLiteral("%%1")},
    }};
    return templates;
}

struct ProcRegistry {
    QMutex lock; // guards procs: packages may register from any thread while they load
    std::map<QString, TFilterProc> procs;
};

ProcRegistry& Procs() {
    // Created at the first call, so a registration during static initialization finds it ready.
    static ProcRegistry registry;
    return registry;
}

// Returns a copy, so the procedure is called without the lock held and may itself register or look
// up others. Names are compared in upper case; an unknown one gives an empty procedure.
TFilterProc FindFilterProc(const QString& name) {
    ProcRegistry& r = Procs();
    QMutexLocker guard(&r.lock);
    const auto it = r.procs.find(name.toUpper());
    return it == r.procs.end() ? TFilterProc() : it->second;
}

bool IsTextField(TFieldType type) {
    return IsTextFieldType(type) || type == TFieldType::ftGuid;
}

bool IsDateField(const TFilterField& field) {
    // A field marked DateTime counts as a date whatever its data type, even a text one.
    return field.DateTime || IsDateTimeFieldType(field.DataType);
}

// The field as the filter language names it: bare when it is a plain name, else in brackets.
QString FieldReference(const QString& name) {
    // Price stays as it is, while Unit price, with its space, becomes [Unit price].
    static const QRegularExpression plain(QStringLiteral("^[\\p{L}_][\\p{L}\\p{N}_]*$"));
    return plain.match(name).hasMatch() ? name : QLatin1Char('[') + name + QLatin1Char(']');
}

// Little-endian writer and checked reader of the saved state.
void PutU8(QByteArray& out, std::uint8_t v) {
    out.append(char(v));
}
void PutU16(QByteArray& out, std::uint16_t v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}
void PutU32(QByteArray& out, std::uint32_t v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}
// The length counts UTF-8 bytes and not characters: "да" is written as the number 4 and then four
// bytes.
void PutText(QByteArray& out, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    PutU32(out, std::uint32_t(utf8.size()));
    out.append(utf8);
}

// Reads the state from front to back, and each read goes through Take, which checks the bounds. It
// keeps a reference to the bytes, so they must outlive the reader. Bad input ends in
// EFilterStateError.
class StateReader {
public:
    explicit StateReader(const QByteArray& bytes) : m_bytes(bytes) {}
    std::uint8_t U8() { return std::uint8_t(*Take(1)); }
    std::uint16_t U16() { return qFromLittleEndian<std::uint16_t>(Take(2)); }
    std::uint32_t U32() { return qFromLittleEndian<std::uint32_t>(Take(4)); }
    QString Text() {
        const std::uint32_t size = U32();
        if (size > std::uint32_t(MaxFilterTextBytes)) Corrupt();
        const char* data = Take(qsizetype(size));
        return QString::fromUtf8(data, qsizetype(size));
    }
    QByteArray Raw(qsizetype size) { return QByteArray(Take(size), size); }
    bool AtEnd() const { return m_pos == m_bytes.size(); }
    [[noreturn]] static void Corrupt() {
        throw EFilterStateError(QStringLiteral("Сохраненный фильтр поврежден"));
    }

private:
    const char* Take(qsizetype size) {
        // Comparing with what remains, instead of adding size to m_pos, cannot overflow.
        if (size < 0 || size > m_bytes.size() - m_pos) Corrupt();
        const char* data = m_bytes.constData() + m_pos;
        m_pos += size;
        return data;
    }
    const QByteArray& m_bytes;
    qsizetype m_pos = 0;
};

const QByteArray StateSignature = QByteArrayLiteral("QZFB");
// LoadFromBytes accepts this number alone, so raising it makes it refuse states saved before,
// unless it learns to read them.
constexpr std::uint16_t StateVersion = 1;

} // namespace

// A second registration under the same name, in any case, replaces the first.
void RegisterFilterProc(const QString& name, TFilterProc proc) {
    ProcRegistry& r = Procs();
    QMutexLocker guard(&r.lock);
    r.procs[name.toUpper()] = std::move(proc);
}

bool IsFilterProcRegistered(const QString& name) {
    return bool(FindFilterProc(name));
}

// One procedure name for each template; an empty name means that the template's own text is used.
TFilterBuilder::TFilterBuilder() : m_procs(std::size_t(FilterTemplateCount)) {}

// Gives null when no dataset is set or its guard no longer holds one, so callers must check the
// result each time.
TDataSet* TFilterBuilder::DataSet() const {
    return m_dataSet ? static_cast<TDataSet*>(m_dataSet->object.load()) : nullptr;
}

void TFilterBuilder::SetDataSet(TDataSet* dataSet) {
    m_dataSet = dataSet ? dataSet->Guard() : nullptr;
}

// The reference is for setting further members right away, as AddDataSetFields does; do not keep
// it while the list of fields changes.
TFilterField& TFilterBuilder::AddField(const QString& name, const QString& displayLabel, TFieldType type) {
    TFilterField field;
    field.FieldName = name;
    field.DisplayLabel = displayLabel.isEmpty() ? name : displayLabel;
    field.DataType = type;
    m_fields.push_back(field);
    return m_fields.back();
}

void TFilterBuilder::AddDataSetFields(const TDataSet& dataSet) {
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const TField* field = dataSet.Fields(i);
        // Hidden and calculated fields are not offered for filtering.
        if (!field->Visible() || field->Calculated() || field->FieldKind() == TFieldKind::fkInternalCalc)
            continue;
        TFilterField& f = AddField(field->FieldName(), field->DisplayLabel(), field->DataType());
        f.DateTime =
            field->DataType() == TFieldType::ftDateTime || field->DataType() == TFieldType::ftTimeStamp;
    }
}

void TFilterBuilder::ClearFields() {
    m_fields.clear();
}

const TFilterField* TFilterBuilder::FindField(const QString& name) const {
    for (const TFilterField& f : m_fields)
        if (f.FieldName.compare(name, Qt::CaseInsensitive) == 0) return &f;
    return nullptr;
}

// A number outside the table throws std::out_of_range. SetItem and LoadFromBytes check the number
// first, so stored conditions normally stay within it.
const TFilterTemplate& TFilterBuilder::Template(int number) const {
    return Templates().at(std::size_t(number));
}

QString TFilterBuilder::TemplateProc(int number) const {
    return m_procs.at(std::size_t(number));
}

void TFilterBuilder::SetTemplateProc(int number, const QString& procName) {
    m_procs.at(std::size_t(number)) = procName;
}

// Templates made for the field's kind come first, then those for any kind: a text field gets 9 to
// 14 and then 2 to 8, others get 0 to 8. The first entry is the default for a new condition, and
// callers take front() without a check, so both kinds need at least one template.
std::vector<int> TFilterBuilder::TemplatesFor(const TFilterField& field) const {
    const bool text = IsTextField(field.DataType) && !field.DateTime;
    std::vector<int> result;
    for (const TFilterTemplateKind pass : {text ? ftkText : ftkNotText, ftkAny})
        for (int i = 0; i < FilterTemplateCount; ++i)
            if (Templates()[std::size_t(i)].Kind == pass) result.push_back(i);
    return result;
}

// Starts with the first field in use and its default comparison; if there is none, the condition
// keeps its initial values. The reference lasts until the list changes again, and OnChange has
// already run, so edits made through it are not announced. Use SetItem for those.
TFilterCondition& TFilterBuilder::AddItem() {
    TFilterCondition item;
    for (const TFilterField& f : m_fields) {
        if (!f.Use) continue;
        item.FieldName = f.FieldName;
        item.Template = TemplatesFor(f).front();
        break;
    }
    m_items.push_back(item);
    Changed();
    return m_items.back();
}

void TFilterBuilder::SetItem(int index, const TFilterCondition& item) {
    if (item.Template < 0 || item.Template >= FilterTemplateCount)
        throw Exception(QStringLiteral("Неизвестное условие фильтра: %1").arg(item.Template));
    m_items.at(std::size_t(index)) = item;
    Changed();
}

void TFilterBuilder::DeleteItem(int index) {
    // A bad index is ignored here, whereas SetItem throws.
    if (index < 0 || index >= int(m_items.size())) return;
    m_items.erase(m_items.begin() + index);
    Changed();
}

void TFilterBuilder::ClearItems() {
    m_items.clear();
    Changed();
}

void TFilterBuilder::Changed() {
    if (OnChange) OnChange();
}

// Writes a typed value in the form the filter language expects for the field's type. A value that
// cannot be read as that type is quoted as typed and raises no error here.
QString TFilterBuilder::Literal(const TFilterCondition& condition, const QString& value) const {
    const TFilterField* field = FindField(condition.FieldName);
    const TFilterTemplate& t = Template(condition.Template);
    // Text goes in untrimmed, since spaces may matter in a search. Only this branch applies the
    // template's pattern with its % signs.
    if (!field || (IsTextField(field->DataType) && !field->DateTime))
        return FilterQuotedString(t.ValuePattern.arg(value));
    const QString text = value.trimmed();
    if (IsDateField(*field)) {
        double d = 0;
        // Any date the user's format allows ends up in one fixed form, so the filter text does not
        // depend on local settings.
        if (TryStrToDateTime(text, d) || TryStrToDate(text, d))
            return FilterQuotedString(DateTimeToQDateTime(d).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
        return FilterQuotedString(text);
    }
    if (field->DataType == TFieldType::ftBoolean) {
        static const QStringList yes = {QStringLiteral("1"), QStringLiteral("true"), QStringLiteral("да"),
                                        QStringLiteral("истина")};
        static const QStringList no = {QStringLiteral("0"), QStringLiteral("false"), QStringLiteral("нет"),
                                       QStringLiteral("ложь")};
        if (yes.contains(text, Qt::CaseInsensitive)) return QStringLiteral("TRUE");
        if (no.contains(text, Qt::CaseInsensitive)) return QStringLiteral("FALSE");
        return FilterQuotedString(text);
    }
    if (IsNumberFieldType(field->DataType)) {
        double d = 0;
        // The local format is tried first, then the invariant one, so where the comma is the
        // decimal separator both 1,5 and 1.5 can be read. The output has a point and 17
        // significant digits, enough to restore the same double; 0.1 therefore appears as
        // 0.10000000000000001.
        if (TryStrToFloat(text, d) || TryStrToFloat(text, d, TFormatSettings::Invariant()))
            return QString::number(d, 'g', 17);
    }
    return FilterQuotedString(text);
}

// A registered procedure replaces the template's text, but its result may hold the same
// placeholders. Price with template 6 and the values 10 and 20 gives (Price >= 10) and (Price <=
// 20).
QString TFilterBuilder::ConditionText(const TFilterCondition& condition) const {
    const TFilterTemplate& t = Template(condition.Template);
    QString text = t.Text;
    const QString procName = TemplateProc(condition.Template);
    const TFilterProc proc = procName.isEmpty() ? TFilterProc() : FindFilterProc(procName);
    QString field = FieldReference(condition.FieldName);
    QString value = Literal(condition, condition.Value);
    QString value2 = Literal(condition, condition.Value2);
    // The procedure has to deal with case itself: it sees the option in the condition, and UPPER
    // is not added for it. Otherwise both sides get UPPER, as a comparison with one side changed
    // would miss matches.
    if (proc) {
        text = proc(condition, m_sourceFlags);
    } else if ((condition.Options & cfoIgnoreCase) && t.Kind == ftkText) {
        field = QStringLiteral("UPPER(%1)").arg(field);
        value = QStringLiteral("UPPER(%1)").arg(value);
    }
    // One pass from left to right, so that nothing put in is read again as a placeholder.
    static const QRegularExpression placeholder(QStringLiteral(":(Field|Value2|Value)\\b"));
    QString result;
    qsizetype last = 0;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        result += text.mid(last, m.capturedStart() - last);
        const QString name = m.captured(1);
        result += name == QLatin1String("Field") ? field : name == QLatin1String("Value") ? value : value2;
        last = m.capturedEnd();
    }
    return result + text.mid(last);
}

// No conditions give an empty text, and a single one stands without brackets. Each connector links
// its condition to the one before, so the first one's is not used. Mixed "and" and "or" are not
// grouped here; their precedence is left to the filter language.
QString TFilterBuilder::FilterText() const {
    if (m_items.size() == 1) return ConditionText(m_items.front());
    QString text;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (i > 0) text += m_items[i].Connector == fcOr ? QStringLiteral(" or ") : QStringLiteral(" and ");
        text += QLatin1Char('(') + ConditionText(m_items[i]) + QLatin1Char(')');
    }
    return text;
}

// The header takes 10 bytes: 4 of signature, 2 of version and 4 of count. Each condition adds 4
// bytes and three texts with their lengths. LoadFromBytes must read the same order and sizes.
QByteArray TFilterBuilder::SaveToBytes() const {
    QByteArray out = StateSignature;
    PutU16(out, StateVersion);
    PutU32(out, std::uint32_t(m_items.size()));
    for (const TFilterCondition& item : m_items) {
        PutU8(out, item.Connector);
        PutU8(out, item.Options);
        PutU16(out, std::uint16_t(item.Template));
        PutText(out, item.FieldName);
        PutText(out, item.Value);
        PutText(out, item.Value2);
    }
    return out;
}

void TFilterBuilder::LoadFromBytes(const QByteArray& bytes) {
    // Conditions are gathered here and moved into m_items only after everything has been read, so
    // a damaged state throws and leaves the present ones alone. Empty input is valid and clears
    // the list.
    std::vector<TFilterCondition> items;
    if (!bytes.isEmpty()) {
        StateReader in(bytes);
        if (in.Raw(StateSignature.size()) != StateSignature || in.U16() != StateVersion)
            StateReader::Corrupt();
        const std::uint32_t count = in.U32();
        if (count > std::uint32_t(MaxFilterConditions)) StateReader::Corrupt();
        for (std::uint32_t i = 0; i < count; ++i) {
            TFilterCondition item;
            const std::uint8_t connector = in.U8();
            if (connector > fcOr) StateReader::Corrupt();
            item.Connector = TFilterConnector(connector);
            // Unknown option bits are dropped, not refused.
            item.Options = in.U8() & cfoIgnoreCase;
            item.Template = in.U16();
            // The number is used as an index into the templates later, so it must be checked
            // before it is stored.
            if (item.Template >= FilterTemplateCount) StateReader::Corrupt();
            item.FieldName = in.Text();
            item.Value = in.Text();
            item.Value2 = in.Text();
            items.push_back(std::move(item));
        }
        if (!in.AtEnd()) StateReader::Corrupt();
    }
    m_items = std::move(items);
    Changed();
}

// Looks through the records one by one and moves the dataset to the first match in the given
// direction. If nothing matches, it returns false and the current record stays.
bool TFilterBuilder::FindRecord(TFilterSearchKind kind) {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return false;
    TFilterExpression expression = TFilterExpression::Parse(FilterText());
    // Field names are resolved to indexes once; Evaluate then passes these back as slots, with
    // which the field is fetched for each record.
    expression.Bind([ds](const QString& name) {
        const TField* field = ds->FindField(name);
        return field ? field->Index() : -1;
    });
    const int count = ds->RecordCount();
    // RecNo counts from 1 and the scan from 0. At RecNo 3 current is 2, so the next search starts
    // at 3 and the prior one at 1, both passing over the current record. RecNo 0 gives -1, and the
    // search then starts from the first or the last record.
    const int current = ds->RecNo() - 1;
    const auto matches = [&](int record) {
        return expression.Evaluate([&](int slot) { return ds->FieldValueAt(record, ds->Fields(slot)); });
    };
    int start = 0;
    int step = 1;
    switch (kind) {
    case fskFirst:
        break;
    case fskNext:
        start = current + 1;
        break;
    case fskPrior:
        start = current < 0 ? count - 1 : current - 1;
        step = -1;
        break;
    case fskLast:
        start = count - 1;
        step = -1;
        break;
    }
    for (int r = start; r >= 0 && r < count; r += step) {
        if (matches(r)) {
            ds->SetRecNo(r + 1);
            return true;
        }
    }
    return false;
}
