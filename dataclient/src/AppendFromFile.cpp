/*
 * Merges the records of a saved file into an open dataset, matching them by a key field when both
 * sides have one. The file is loaded into a temporary dataset of the target's own kind, then all
 * its records are checked against the target's fields before the first change is made. The merge
 * then adds or edits records one by one and descends into nested datasets while the parent record
 * is still being edited. A snapshot taken between check and merge lets a failed merge be rolled
 * back, so that order must be kept.
 */
#include "dataclient/AppendFromFile.h"

#include "dataclient/DBClientErrors.h"

#include <adokit/QzADODataSet.h>
#include <dataset/ClientDataSet.h>
#include <dataset/DBErrors.h>

#include <memory>
#include <vector>

namespace {

// Groups of field types whose values may be copied into one another. Any stands for a variant
// field, None for a type that cannot be merged.
enum class TValueFamily { Text, Number, Boolean, DateTime, Binary, Nested, Any, None };

// The single types are tested before the broader predicates, so a type with a family of its own
// keeps it whatever those predicates answer.
TValueFamily FamilyOf(TFieldType type) {
    if (type == TFieldType::ftDataSet) return TValueFamily::Nested;
    if (type == TFieldType::ftVariant) return TValueFamily::Any;
    if (type == TFieldType::ftBoolean) return TValueFamily::Boolean;
    if (IsTextFieldType(type)) return TValueFamily::Text;
    if (IsBinaryFieldType(type)) return TValueFamily::Binary;
    if (IsDateTimeFieldType(type)) return TValueFamily::DateTime;
    if (IsIntegerFieldType(type) || type == TFieldType::ftFloat || type == TFieldType::ftCurrency ||
        type == TFieldType::ftBCD || type == TFieldType::ftFMTBcd)
        return TValueFamily::Number;
    return TValueFamily::None;
}

// Integer into float fits, as both are Number; text into a number does not, even if the text reads
// "12". A variant field pairs with all families but Nested and None, and None does not fit even
// itself.
bool Fits(TFieldType from, TFieldType to) {
    const TValueFamily a = FamilyOf(from);
    const TValueFamily b = FamilyOf(to);
    if (a == TValueFamily::None || b == TValueFamily::None) return false;
    if (a == TValueFamily::Any || b == TValueFamily::Any)
        return a != TValueFamily::Nested && b != TValueFamily::Nested;
    return a == b;
}

[[noreturn]] void StructureError(const QString& text) {
    throw EDBClientError(QStringLiteral("Структура файла не совпадает с набором данных: %1").arg(text));
}

// Gives nullptr for a field that is not a dataset field; the callers then skip the pair.
TDataSet* NestedOf(TField* field) {
    auto* f = dynamic_cast<TDataSetField*>(field);
    return f ? f->NestedDataSet() : nullptr;
}

// An empty name means no key is known, and the merge then appends each source record without
// looking for a match.
QString IDFieldNameOf(const TDataSet* dataSet) {
    const auto* ds = dynamic_cast<const IQzIDFieldDataSet*>(dataSet);
    return ds ? ds->IDFieldName() : QString();
}

// The target field a source field is written to; nullptr when it is not written.
TField* TargetFieldOf(TDataSet& target, const TField* sourceField, const TField* targetKey, bool replace) {
    TField* f = target.FindField(sourceField->FieldName());
    if (!f || f->ReadOnly() || f->FieldKind() != TFieldKind::fkData) return nullptr;
    // Without replace the file's key value is not copied: an appended record keeps the key the
    // target gives it.
    if (!replace && f == targetKey) return nullptr;
    return f;
}

// Checks every record of `source` against the fields of `target` without changing either's data.
void CheckSource(TDataSet& target, TDataSet& source, const QString& keyName, bool replace) {
    if (!source.Active()) source.Open();
    const TField* targetKey = keyName.isEmpty() ? nullptr : target.FindField(keyName);
    std::vector<std::pair<TField*, TField*>> pairs;
    for (int i = 0; i < source.FieldCount(); ++i) {
        TField* s = source.Fields(i);
        if (s->FieldKind() != TFieldKind::fkData) continue;
        TField* t = TargetFieldOf(target, s, targetKey, replace);
        if (!t) continue;
        // A field missing from the target was passed over above, but one present with an
        // unsuitable type refuses the whole file, even when the file has no records.
        if (!Fits(s->DataType(), t->DataType()))
            StructureError(
                QStringLiteral("поле '%1' в файле имеет тип %2, в наборе данных — %3")
                    .arg(s->FieldName(), FieldTypeName(s->DataType()), FieldTypeName(t->DataType())));
        pairs.emplace_back(s, t);
    }
    // Nested data is checked again at each source record, because the rows to test belong to the
    // record the source stands on.
    for (source.First(); !source.Eof(); source.Next()) {
        for (auto [s, t] : pairs) {
            if (s->DataType() == TFieldType::ftDataSet) {
                TDataSet* nestedTarget = NestedOf(t);
                TDataSet* nestedSource = NestedOf(s);
                if (nestedTarget && nestedSource)
                    CheckSource(*nestedTarget, *nestedSource, IDFieldNameOf(nestedTarget), replace);
                continue;
            }
            try {
                // The converted value is thrown away; the call is made for the exception it raises
                // when this value cannot become the target's type.
                t->ConvertValue(s->Value());
            } catch (const Exception& e) {
                StructureError(QStringLiteral("запись %1: %2").arg(source.RecNo()).arg(e.Message()));
            }
        }
    }
}

// Gives the number of records posted at this level; nested records and skipped ones are not
// counted. For source keys 1, 2, 3 and a target holding 2, the result is 2 without replace and 3
// with it.
int Merge(TDataSet& target, TDataSet& source, const QString& keyName, bool replace) {
    if (!source.Active()) source.Open();
    source.First();
    TField* sourceKey = keyName.isEmpty() ? nullptr : source.FindField(keyName);
    TField* targetKey = keyName.isEmpty() ? nullptr : target.FindField(keyName);
    int count = 0;
    while (!source.Eof()) {
        if (sourceKey && targetKey) {
            if (target.Locate(targetKey->FieldName(), sourceKey->Value())) {
                if (!replace) {
                    source.Next();
                    continue;
                }
                // The matching record is edited in place, so target fields that the file lacks
                // keep their values.
                target.Edit();
            } else {
                target.Append();
            }
        } else {
            target.Append();
        }
        for (int i = 0; i < source.FieldCount(); ++i) {
            TField* s = source.Fields(i);
            if (s->FieldKind() != TFieldKind::fkData) continue;
            TField* t = TargetFieldOf(target, s, targetKey, replace);
            if (!t) continue;
            if (s->DataType() == TFieldType::ftDataSet && t->DataType() == TFieldType::ftDataSet) {
                // The nested rows are merged before the parent's Post, while the parent is still
                // in edit or insert state. The nested dataset uses its own key field, not the
                // parent's.
                TDataSet* nestedTarget = NestedOf(t);
                TDataSet* nestedSource = NestedOf(s);
                if (nestedTarget && nestedSource)
                    Merge(*nestedTarget, *nestedSource, IDFieldNameOf(nestedTarget), replace);
                continue;
            }
            const Variant value = s->Value();
            if (targetKey && t != targetKey && value.IsNull())
                t->Clear();
            else
                t->SetValue(value);
        }
        target.Post();
        ++count;
        source.Next();
    }
    return count;
}

// Puts a dataset back as it was before a merge that failed half-way.
class TMergeUndo {
public:
    // Chooses the cheapest way back the target offers: with a change log its length is enough,
    // otherwise the whole packet or recordset is copied. For other kinds of dataset Undo can
    // merely cancel the pending edit and restore the position.
    explicit TMergeUndo(TDataSet& target) : m_target(target) {
        m_client = dynamic_cast<TCustomClientDataSet*>(&target);
        if (m_client && m_client->LogChanges())
            m_changeCount = m_client->ChangeCount();
        else if (m_client)
            m_packet = m_client->DataPacket();
        else if (auto* ado = dynamic_cast<TCustomADODataSet*>(&target); ado && ado->Recordset())
            m_recordset = ado->Recordset()->Save(TPersistFormat::pfADTG);
        m_recNo = target.RecNo();
    }

    void Undo() {
        // The edit that was open when the merge failed is dropped first, so that it does not mix
        // with the restored data.
        m_target.Cancel();
        if (m_client && m_changeCount >= 0) {
            // Takes back log entries until the old length is reached: from 7 changes to 4 means
            // three steps. It also stops when a step reports failure, which keeps the loop from
            // running forever.
            while (m_client->ChangeCount() > m_changeCount && m_client->UndoLastChange(false)) {
            }
        } else if (m_client) {
            m_client->SetDataPacket(m_packet);
        } else if (auto* ado = dynamic_cast<TCustomADODataSet*>(&m_target); ado && !m_recordset.isEmpty()) {
            ado->SetRecordset(TADORecordset::Load(m_recordset));
        }
        if (m_recNo > 0 && m_target.Active()) m_target.SetRecNo(m_recNo);
    }

private:
    TDataSet& m_target;
    TCustomClientDataSet* m_client = nullptr;
    // Stays -1 unless the target logs its changes; Undo tells the log from the packet by this,
    // since a log of 0 changes is valid.
    int m_changeCount = -1;
    TDataPacket m_packet;
    QByteArray m_recordset;
    int m_recNo = -1;
};

} // namespace

// The check runs before the snapshot and outside the try block, so a file that does not fit is
// refused with the target's data untouched. After a failed merge the target is put back and the
// same exception goes on to the caller.
int MergeDataSets(TDataSet& target, TDataSet& source, const QString& keyName, bool replace) {
    CheckSource(target, source, keyName, replace);
    TMergeUndo undo(target);
    try {
        return Merge(target, source, keyName, replace);
    } catch (...) {
        undo.Undo();
        throw;
    }
}

// Gives the number of top-level records added or changed, or 0 when there is no dataset or its
// kind has no file format here. Errors of loading are reported with the file name; those of the
// merge pass through as they are.
int AppendFromFile(TDataSet* dataSet, const QString& fileName, bool replace) {
    if (!dataSet) return 0;
    std::unique_ptr<TDataSet> source;
    try {
        if (dynamic_cast<TCustomClientDataSet*>(dataSet)) {
            auto loaded = std::make_unique<TClientDataSet>();
            loaded->LoadFromFile(fileName);
            source = std::move(loaded);
        } else if (dynamic_cast<TCustomQzADODataSet*>(dataSet)) {
            auto loaded = std::make_unique<TQzADODataSet>();
            loaded->SetRecordset(TADORecordset::LoadFromFile(fileName));
            source = std::move(loaded);
        } else {
            return 0;
        }
        if (!source->Active()) source->Open();
    } catch (const Exception& e) {
        throw EDBClientError(QStringLiteral("Не удалось прочитать файл '%1': %2").arg(fileName, e.Message()));
    }
    // The target must be open before the merge, which needs its fields and existing records.
    if (!dataSet->Active()) dataSet->Open();
    return MergeDataSets(*dataSet, *source, IDFieldNameOf(dataSet), replace);
}
