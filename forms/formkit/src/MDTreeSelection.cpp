/*
 * Carries the row chosen in a picker dataset over to a target dataset. Choose first checks that
 * the target is usable and, if asked, that the key is not there yet; only then does it open a
 * record and let AssignTagFields fill it. The values come from script expressions whose unknown
 * names are looked up among the picker's fields. The record is not posted here, so that is left to
 * the caller. The picker is held by reference and must outlive this object.
 */
#include "formkit/MDTreeSelection.h"

#include <dataset/ClientDataSet.h>
#include <dataset/Fields.h>
#include <formrun/FormRunUtils.h>
#include <script/DCScripter.h>

namespace {

// Keys compare by their text: a key read as a number matches the same key kept as a text.
bool SameKey(const Variant& value, const QString& key) {
    // An empty value matches no key, not even an empty text.
    return !value.IsEmptyOrNull() && value.ToString() == key;
}

} // namespace

TMDTreeSelection::TMDTreeSelection(TDataSet& picker, TMDTreeSelectionOptions options)
    : m_picker(picker), m_options(std::move(options)), m_scripter(std::make_unique<TDCScripter>()) {
    m_options.CheckExists = m_options.CheckExists.trimmed();
    // A lone "#" counts as no field name, which turns the check for an existing key off.
    if (m_options.CheckExists == u"#") m_options.CheckExists.clear();
    m_scripter->SetLanguage(QStringLiteral("DelphiScript"));
    // The names an expression does not know itself are the chosen row's fields.
    m_scripter->OnGetUserVarID = [this](const QString& name, int& id) {
        // Names are resolved in two steps, name to id and then id to value, so both callbacks must
        // use the same dataset.
        id = GetDatasetVarID(name, &m_picker, false, false);
    };
    m_scripter->OnGetUserVar = [this](int id, Variant& value) { value = GetDatasetVarValue(id, &m_picker); };
}

TMDTreeSelection::~TMDTreeSelection() = default;

Variant TMDTreeSelection::Evaluate(const QString& expression) {
    return m_scripter->Evaluate(expression);
}

// Answers false for a closed target, an empty key or an unknown field, so in these cases Choose
// goes on to write.
bool TMDTreeSelection::IsValueExists(TDataSet& target, const QString& fieldName, const Variant& key) {
    if (!target.Active() || key.IsEmptyOrNull()) return false;
    const QString text = key.ToString();
    if (auto* rows = dynamic_cast<TCustomClientDataSet*>(&target)) {
        // A clone sees the stored records with the target's filter, and leaves the target's
        // cursor and pending edit alone.
        TClientDataSet clone;
        clone.CloneCursor(rows, false);
        // The field must be the clone's own, because its value follows the clone's cursor through
        // the loop.
        const TField* field = clone.FindField(fieldName);
        if (!field) return false;
        for (clone.First(); !clone.Eof(); clone.Next())
            if (SameKey(field->Value(), text)) return true;
        return false;
    }
    const TField* field = target.FindField(fieldName);
    if (!field) return false;
    // Other datasets are read by record index, which needs no cursor movement.
    for (int r = 0; r < target.RecordCount(); ++r)
        if (SameKey(target.FieldValueAt(r, field), text)) return true;
    return false;
}

void TMDTreeSelection::AssignTagFields(TDataSet& target) {
    for (const QString& line : m_options.TagFields) {
        // Only the first "=" splits the line, so "NAME=A=B" assigns the result of "A=B" to NAME.
        // Lines without "=" or with nothing before it are skipped, as are fields the target lacks.
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0) continue;
        TField* field = target.FindField(line.left(equals).trimmed());
        if (!field) continue;
        field->SetValue(Evaluate(line.mid(equals + 1).trimmed()));
    }
}

// The check for an existing key comes before Append or Edit, so a refused choice leaves the
// target's record state alone. If the picker has no such key field, the check is skipped and the
// row is written.
TMDTreeChoice TMDTreeSelection::Choose(TDataSet* target) {
    if (!target || !target->Active()) return TMDTreeChoice::mtcNoTarget;
    if (!m_options.CheckExists.isEmpty()) {
        const TField* key = m_options.KeyField.isEmpty() ? nullptr : m_picker.FindField(m_options.KeyField);
        if (key && IsValueExists(*target, m_options.CheckExists, key->Value()))
            return TMDTreeChoice::mtcExists;
    }
    // With multiple selection each choice becomes a new record; otherwise the target's current
    // record is overwritten.
    if (m_options.MultiSelect)
        target->Append();
    else
        target->Edit();
    AssignTagFields(*target);
    return TMDTreeChoice::mtcWritten;
}
