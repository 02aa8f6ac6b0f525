// The names key columns show for their keys (FormRunUtils.h): the rows of each lookup node, read
// once per form and kept while the keys shown are among them.

#include "formrun/FormRunUtils.h"

#include "FormRunLog.h"

#include <dataclient/QzADOClient.h>
#include <dataset/Fields.h>

#include <algorithm>

// Reads the key and name pairs of a column's lookup node from the server and keeps them in
// m_lookupNames, one entry per node, key field and result field. LookupNamesOf hands out an entry
// and reads it only when it is missing, its node's time stamp has changed or a reread is asked
// for. GetLookupNames copies the pairs for showing. RenewLookupNames compares the keys on show
// with the entry and forces a reread when one of them is new to it.
TMDBrowserItems::TLookupNames* TMDBrowserItems::LookupNamesOf(const TMDColumnItem& column, bool reread) {
    TMDTableNode* node = column.GetLookupNode();
    const QString keyField = column.GetStrProp(csLookupKeyField).trimmed();
    const QString resultField = column.GetStrProp(csLookupResultField).trimmed();
    if (!node || keyField.isEmpty() || resultField.isEmpty()) return nullptr;
    auto cached = std::find_if(m_lookupNames.begin(), m_lookupNames.end(), [&](const TLookupNames& names) {
        return names.Node == node->ID() && names.KeyField.compare(keyField, Qt::CaseInsensitive) == 0 &&
               names.ResultField.compare(resultField, Qt::CaseInsensitive) == 0;
    });
    // The entry serves while the node's time stamp is the one it was read under.
    if (cached != m_lookupNames.end() && cached->NodeTime == node->GetUpTime() && !reread) return &*cached;
    if (cached == m_lookupNames.end())
        cached = m_lookupNames.insert(m_lookupNames.end(), {node->ID(), keyField, resultField, 0, {}, {}, {}, {}});
    cached->NodeTime = node->GetUpTime();
    // The entry is refilled in place; Unnamed is left alone here and is replaced by
    // RenewLookupNames.
    cached->Keys.clear();
    cached->Names.clear();
    cached->Known.clear();
    try {
        TQzADOClientDataSet rows;
        rows.SetRemoteServer(ConnectionBroker());
        rows.SetProviderName(node->GetValidProviderName());
        rows.SetParams(*node->Params());
        rows.Open();
        ++m_lookupNamesReads;
        const TField* key = rows.FieldByName(keyField);
        const TField* name = rows.FieldByName(resultField);
        // Keys and Names grow together, one pair per row that has a key, so an index in one fits
        // the other.
        for (int r = 0; r < rows.RecordCount(); ++r) {
            const Variant value = rows.FieldValueAt(r, key);
            if (value.IsEmptyOrNull()) continue;
            cached->Keys << value.ToString();
            // A text read as a long one (an expression's text) is still a name.
            const Variant text = rows.FieldValueAt(r, name);
            cached->Names << (text.IsString() ? text.ToString() : name->DisplayTextOf(text));
        }
        rows.Close();
        cached->Known = QSet<QString>(cached->Keys.cbegin(), cached->Keys.cend());
    } catch (const Exception& e) {
        // Asked again at the next need: the server may answer then.
        m_lookupNames.erase(cached);
        qCWarning(lcFormRun).noquote() << QStringLiteral("Названия колонки \"%1\" из \"%2\" не прочитаны: %3")
                                              .arg(column.Caption(), node->GetText(), e.Message());
        // The entry is gone by now, so a pointer handed out for it earlier must not be used.
        return nullptr;
    }
    return &*cached;
}

void TMDBrowserItems::GetLookupNames(const TMDColumnItem& column, QStringList& keys, QStringList& names) {
    const TLookupNames* read = LookupNamesOf(column, false);
    keys = read ? read->Keys : QStringList();
    names = read ? read->Names : QStringList();
}

bool TMDBrowserItems::RenewLookupNames(const TMDColumnItem& column, TDataSet& rows) {
    const TField* field = rows.Active() ? rows.FindField(column.Name()) : nullptr;
    if (!field) return false;
    QSet<QString> shown;
    for (int r = 0; r < rows.RecordCount(); ++r)
        if (const Variant value = rows.FieldValueAt(r, field); !value.IsEmptyOrNull()) shown.insert(value.ToString());
    return RenewLookupNames(column, shown);
}

bool TMDBrowserItems::RenewLookupNames(const TMDColumnItem& column, const QSet<QString>& shownKeys) {
    TLookupNames* names = LookupNamesOf(column, false);
    if (!names) return false;
    // With Known {1, 2} and 9 on show the rows are read again; if 9 is still missing it goes into
    // Unnamed, and the next call with the same keys reads nothing.
    const bool unnamed = std::any_of(shownKeys.cbegin(), shownKeys.cend(), [&](const QString& key) {
        return !key.isEmpty() && !names->Known.contains(key) && !names->Unnamed.contains(key);
    });
    if (!unnamed) return false;
    // A failed reread erases the entry, so the pointer is taken anew and tested again.
    names = LookupNamesOf(column, true);
    if (!names) return false;
    names->Unnamed = shownKeys - names->Known;
    return true;
}
