// Running a linked item of a forms window, on the console framework's call.

#include "formrun/FormRunUtils.h"

#include "Guarded.h"

#include <dataclient/AppendFromFile.h>
#include <dataclient/QzDBClient.h>
#include <dataset/DataSet.h>
#include <dataset/Fields.h>
#include <modkit/ModuleUtils.h>
#include <variant/Exceptions.h>

namespace {

const QString PostIDParam = QStringLiteral("_POSTID_");
const QString PostStatusParam = QStringLiteral("_PostStatus_");
const QString OwnerParam = QStringLiteral("OWNER");
const QString CurFieldParam = QStringLiteral("_MDBrowserCurField_");

void AddHiddenObject(TQzParams& params, const QString& name, TObject* object) {
    TQzParam* param = params.FindParam(name);
    if (!param)
        param = params.CreateParamEx(TFieldType::ftUnknown, name, QString(), QString(), poHidden,
                                     TParamType::ptInput);
    param->SetValue(Variant::FromObject(object));
}

QString UserNameOf(const TMDBrowserItems* items) {
    if (items)
        if (const TQzConnectionBroker* broker = items->ConnectionBroker()) return broker->GetNames(0);
    return GetActiveUserName();
}

} // namespace

TDocPostStatus IntToPostStatus(int value) {
    switch (value) {
    case dpsNotPosted:
        return dpsNotPosted;
    case dpsPosted:
        return dpsPosted;
    default:
        throw EConvertError(QStringLiteral("Неправильный статус: %1.").arg(value));
    }
}

// Where a dataset stood before the form's pending updates were applied. The apply may read the
// linked pages again (their rows follow the master), which makes their field objects anew and
// puts them on their first row: the row is found again by its key, else by its number, and the
// field by its name.
class TRowMark {
public:
    TRowMark(TDataSet* dataSet, TField* field) : m_fieldName(field ? field->FieldName() : QString()) {
        if (!dataSet || !dataSet->Active()) return;
        m_dataSet = dataSet->Guard();
        const auto* keyed = dynamic_cast<const IQzIDFieldDataSet*>(dataSet);
        TField* key =
            keyed && !keyed->IDFieldName().isEmpty() ? dataSet->FindField(keyed->IDFieldName()) : nullptr;
        if (!key && dataSet->FieldCount() > 0) key = dataSet->Fields(0);
        if (key) {
            m_keyField = key->FieldName();
            m_key = key->Value();
        }
        m_recNo = dataSet->RecNo();
    }

    // The dataset back on the marked row when it moved; the marked field of that row (nullptr
    // when the dataset or the field is gone).
    TField* Restore() const {
        auto* dataSet = Guarded<TDataSet>(m_dataSet);
        if (!dataSet || !dataSet->Active()) return nullptr;
        if (dataSet->State() == TDataSetState::dsBrowse && !m_keyField.isEmpty()) {
            TField* key = dataSet->FindField(m_keyField);
            const bool moved = !key || key->Value() != m_key;
            if (moved && !(key && !m_key.IsNull() && dataSet->Locate(m_keyField, m_key)) && m_recNo > 0 &&
                m_recNo <= dataSet->RecordCount())
                dataSet->SetRecNo(m_recNo);
        }
        return m_fieldName.isEmpty() ? nullptr : dataSet->FindField(m_fieldName);
    }

private:
    std::shared_ptr<TObjectGuard> m_dataSet;
    QString m_fieldName;
    QString m_keyField;
    Variant m_key;
    int m_recNo = 0;
};

void FormRunUtils::CallLinkedItem(QWidget* form, TDataSet* dataSet, TMDBrowserItems* items,
                                  const TCustomMDLinkedItem& item, TField* given) {
    const TRowMark sourceMark(dataSet, nullptr);
    const TRowMark current(given ? given->DataSet() : nullptr, given);
    TLinkedItemCallRules rules;
    rules.ApplyBindMap = [items, &sourceMark, &current, given](TQzParams& params, TDataSet* dataSet,
                                                               const QStringList& bindMap) {
        sourceMark.Restore();
        TField* field = given ? current.Restore() : nullptr;
        // Only a target that declares them gets the journal and the user.
        if (items) {
            if (TQzParam* postID = params.FindParam(PostIDParam)) postID->SetAsString(items->PostIDStr());
            if (TQzParam* status = params.FindParam(PostStatusParam))
                status->SetAsInteger(int(items->PostStatus()));
        }
        if (TQzParam* owner = params.FindParam(OwnerParam)) owner->SetAsString(UserNameOf(items));
        if (items) AddHiddenObject(params, MDBrowserItemsName, items);
        FormRunUtils::ApplyBindMapToParams(params, dataSet, bindMap);
        if (field) AddHiddenObject(params, CurFieldParam, field);
    };
    ::CallLinkedItem(form, dataSet, item, rules);
}
