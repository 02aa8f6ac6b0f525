// Running a linked item of a forms window, on the console framework's call.

#include "formrun/FormRunUtils.h"

#include <dataclient/QzDBClient.h>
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

void FormRunUtils::CallLinkedItem(QWidget* form, TDataSet* dataSet, TMDBrowserItems* items,
                                  const TCustomMDLinkedItem& item, TField* field) {
    TLinkedItemCallRules rules;
    rules.ApplyBindMap = [items, field](TQzParams& params, TDataSet* source, const QStringList& bindMap) {
        // Only a target that declares them gets the journal and the user.
        if (items) {
            if (TQzParam* postID = params.FindParam(PostIDParam)) postID->SetAsString(items->PostIDStr());
            if (TQzParam* status = params.FindParam(PostStatusParam)) status->SetAsInteger(int(items->PostStatus()));
        }
        if (TQzParam* owner = params.FindParam(OwnerParam)) owner->SetAsString(UserNameOf(items));
        if (items) AddHiddenObject(params, MDBrowserItemsName, items);
        FormRunUtils::ApplyBindMapToParams(params, source, bindMap);
        if (field) AddHiddenObject(params, CurFieldParam, field);
    };
    ::CallLinkedItem(form, dataSet, item, rules);
}
