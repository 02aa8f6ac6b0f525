/*
 * Decides the colours and font styles of grid cells from an ordered list of rules, each with a
 * filter condition and the fields it colours. Prepare parses the conditions and gives every field
 * they mention a slot. For each record the caller fills the slots through SetFieldValue, then asks
 * GetCellFormat for its cells. Any change to the rules drops the prepared state and tells the
 * subscribers, so Prepare has to run again before cells are coloured.
 */
#include "ctrlkit/GridColors.h"

#include <dataset/DBErrors.h>
#include <dataset/DataSet.h>


// Spaces around the names and their case do not matter: "Name, Price" contains "price".
bool FieldListContains(const QString& list, const QString& fieldName) {
    const QStringList names = list.split(QLatin1Char(','));
    for (const QString& name : names)
        if (name.trimmed().compare(fieldName, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// A blank field list means the rule colours the whole row.
bool TRecordSetStyle::ColoursField(const QString& fieldName) const {
    return DataField.trimmed().isEmpty() || FieldListContains(DataField, fieldName);
}

void TGridColors::SetRule(int index, const TRecordSetStyle& rule) {
    m_rules.at(std::size_t(index)) = rule;
    Changed();
}

void TGridColors::Add(const TRecordSetStyle& rule) {
    m_rules.push_back(rule);
    Changed();
}

void TGridColors::Clear() {
    m_rules.clear();
    Changed();
}

void TGridColors::Assign(const TGridColors& source) {
    m_rules = source.m_rules;
    Changed();
}

TDataSet* TGridColors::DataSet() const {
    return m_dataSet ? static_cast<TDataSet*>(m_dataSet->object.load()) : nullptr;
}

void TGridColors::SetDataSet(TDataSet* dataSet) {
    m_dataSet = dataSet ? dataSet->Guard() : nullptr;
}

int TGridColors::Subscribe(std::function<void()> listener) {
    // Keys are not reused, so unsubscribing an old key cannot remove a newer listener.
    const int key = m_nextKey++;
    m_listeners.emplace_back(key, std::move(listener));
    return key;
}

void TGridColors::Unsubscribe(int key) {
    std::erase_if(m_listeners, [key](const auto& entry) { return entry.first == key; });
}

void TGridColors::Changed() {
    // Prepared entries refer to rules by index, so they cannot outlive a change of the rule list.
    m_prepared.clear();
    m_fieldNames.clear();
    m_values.clear();
    // Runs over a copy, because a listener may subscribe or unsubscribe while it is being called.
    for (const auto& listener : std::vector(m_listeners))
        listener.second();
}

void TGridColors::Prepare(TDataSet* dataSet) {
    m_prepared.clear();
    m_fieldNames.clear();
    for (int i = 0; i < Count(); ++i) {
        const TRecordSetStyle& rule = m_rules[std::size_t(i)];
        if (!rule.Active) continue;
        Prepared entry{i, {}, true};
        try {
            entry.Condition = TFilterExpression::Parse(rule.FilterStr);
            for (const QString& name : entry.Condition.Names()) {
                // A field can be missed only in an open data set; with none, or a closed one, the
                // rule stays valid.
                if (dataSet && dataSet->Active() && !dataSet->FindField(name)) entry.Valid = false;
                // Names are shared between rules regardless of case: conditions on A, then on B
                // and a, give the slots A = 0 and B = 1, and "a" uses slot 0.
                if (IndexOfField(name) < 0) m_fieldNames.append(name);
            }
            // Binding needs the slots, so it comes after the condition's names have been
            // collected.
            entry.Condition.Bind([this](const QString& name) { return IndexOfField(name); });
        } catch (const EFilterError&) {
            // A rule whose condition does not parse colours nothing; the rule dialog shows it.
            entry.Valid = false;
        }
        m_prepared.push_back(std::move(entry));
    }
    m_values.assign(std::size_t(m_fieldNames.size()), Variant::Null());
}

int TGridColors::IndexOfField(const QString& name) const {
    for (int i = 0; i < m_fieldNames.size(); ++i)
        if (m_fieldNames[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void TGridColors::SetFieldValue(int index, const Variant& value) {
    // An index outside the slots is ignored, so the -1 that IndexOfField gives for an unused field
    // can be passed straight in.
    if (index >= 0 && index < int(m_values.size())) m_values[std::size_t(index)] = value;
}

void TGridColors::ClearFieldValues() {
    std::fill(m_values.begin(), m_values.end(), Variant::Null());
}

// Applies the matching rules in list order, so a later rule overrides the colours of an earlier
// one and leaves alone what it has no option for. The result is true once any rule matched, even
// if that rule sets nothing.
bool TGridColors::GetCellFormat(const QString& fieldName, TCellFormat& format) const {
    format = TCellFormat();
    bool applied = false;
    for (const Prepared& entry : m_prepared) {
        const TRecordSetStyle& rule = m_rules[std::size_t(entry.Rule)];
        if (!entry.Valid || !rule.ColoursField(fieldName)) continue;
        bool picked = false;
        try {
            picked = entry.Condition.Evaluate([this](int slot) { return m_values[std::size_t(slot)]; });
        } catch (const Exception&) {
            // A value that the condition cannot compare picks nothing.
            picked = false;
        }
        if (!picked) continue;
        applied = true;
        if (rule.Options & rsoUseColor) {
            format.Flags |= cffUseColor;
            format.Color = rule.Color;
        }
        if (rule.Options & rsoUseFontColor) {
            format.Flags |= cffUseFontColor;
            format.FontColor = rule.FontColor;
        }
        static constexpr std::pair<TRecordSetStyleOption, TRecordSetFontStyle> styles[] = {
            {rsoUseBold, rfsBold},
            {rsoUseItalic, rfsItalic},
            {rsoUseUnderline, rfsUnderline},
            {rsoUseStrikeOut, rfsStrikeOut}};
        for (const auto& [use, style] : styles) {
            if (!(rule.Options & use)) continue;
            // The option says the rule decides about the style, the style bit says how. If the
            // first rule sets bold and a later one has rsoUseBold without rfsBold, the cell ends
            // up not bold.
            format.FontStyles =
                (rule.FontStyles & style) ? (format.FontStyles | style) : (format.FontStyles & ~style);
        }
    }
    return applied;
}
