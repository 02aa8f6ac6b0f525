/*
 * Runs the catalog item linked to a form and fills its parameters from the form's data. A bind map
 * is a list of name=source lines, and Bind looks for each source first as a field, then as a
 * parameter of the dataset, and last takes it as a literal. RunLinkedItem lets the form's handler
 * apply pending updates, binds a copy of the target's parameters, adds service parameters and
 * hands the set to ContentsInterface. The steps depend on that order, because binding reads the
 * rows as the updates leave them.
 */
#include "modkit/ModuleUtils.h"

#include <catalog/MDLinkedItems.h>
#include <catalog/QzContentNodes.h>
#include <catalog/QzReportTree.h>
#include <clientkit/QzFormEventHandler.h>
#include <corelib/Components.h>
#include <corelib/ContentsIntf.h>
#include <corelib/StringLists.h>
#include <coreui/QzDialogs.h>
#include <dataclient/QzADOClient.h>
#include <dataset/ClientDataSet.h>
#include <dataset/Fields.h>
#include <script/ScriptValues.h>

#include <variant/SysUtils.h>

#include <QWidget>

namespace {

const QString ForceModuleCaption = QStringLiteral("_ForceModuleCaption_");
const QString ReportCaption = QStringLiteral("DD_RepCaption");
const QString BrowserReadOnly = QStringLiteral("_MDBrowserReadOnly_");
const QString BrowserViewStyle = QStringLiteral("_MDBrowserViewStyle_");
const QString ObjectNamePrefix = QStringLiteral("Object");

bool ValuesDiffer(const Variant& a, const Variant& b) {
    try {
        return a != b;
    } catch (const Exception&) {
        return true; // values of kinds that do not compare are different values
    }
}

// Adds the flag to the options already set, so the others are kept.
void MarkHidden(TQzParam& param) {
    param.SetOptions(param.Options() | poHidden);
}

// The parameter of that name; a hidden input parameter of `type` made when missing.
TQzParam& ServiceParam(TQzParams& params, const QString& name, TFieldType type) {
    if (TQzParam* param = params.FindParam(name)) return *param;
    return *params.CreateParamEx(type, name, QString(), QString(), poHidden, TParamType::ptInput);
}

// The literal source as a value like the one the parameter holds.
Variant LiteralValue(const TQzParam& param, const QString& source) {
    // The kind of the value already held decides the conversion: for "12" a parameter holding an
    // integer gets the number 12, one holding text gets the string "12".
    const Variant& current = param.Value();
    if (current.VarType() == varDate) {
        // Text that does not parse as a date gives today's date, not an error.
        double date = 0;
        return Variant::FromDate(TryStrToDate(source, date) ? date : Date());
    }
    if (current.IsOrdinal()) return Variant(StrToIntDef(source, 0));
    return Variant(source);
}

// The parameters of a dataset that has its own (client datasets of either kind).
const TParams* OwnParams(TDataSet* dataSet) {
    // A null dataset fails both casts and gives null, which Bind counts on when it is called
    // without a dataset.
    if (auto* client = dynamic_cast<TCustomClientDataSet*>(dataSet)) return &client->Params();
    if (auto* ado = dynamic_cast<TQzADOClientDataSet*>(dataSet)) return &ado->Params();
    return nullptr;
}

// Under the Forms rules a large integer parameter gets a 64-bit value whatever kind the source
// had. Empty and null pass through unconverted, so a missing value stays missing.
Variant Typed(const Variant& value, const TQzParam& param, const TBindMapRules& rules) {
    if (rules.Forms && param.DataType() == TFieldType::ftLargeint && !value.IsEmptyOrNull())
        return Variant(static_cast<long long>(value.ToInt64()));
    return value;
}

// Binds one parameter to its source (see the header).
void Bind(TQzParam& param, TDataSet* dataSet, const QString& source, const TBindMapRules& rules) {
    // The dataset's own field wins; the lookup of the rules is asked only when there is none.
    TField* field = dataSet ? dataSet->FindField(source) : nullptr;
    if (!field && rules.FindField) field = rules.FindField(source);
    if (field) {
        // The row test goes to the field's own dataset, since a field found by the rules may
        // belong to another one. A dataset being inserted into may still count as empty, yet its
        // new row has values to take.
        TDataSet* of = field->DataSet();
        if (!of->IsEmpty() || of->State() == TDataSetState::dsInsert) {
            param.SetValue(Typed(rules.FieldValue ? rules.FieldValue(*field) : field->Value(), param, rules));
            param.SetDisplayValue(field->DisplayText());
        } else {
            // A known field without a row clears the parameter; its name is not then tried as a
            // literal.
            param.Clear();
        }
    } else if (const TParams* params = OwnParams(dataSet);
               const TParam* own = params ? params->FindParam(source) : nullptr) {
        param.SetValue(Typed(own->Value(), param, rules));
        const auto* qzOwn = dynamic_cast<const TQzParam*>(own);
        param.SetDisplayValue(qzOwn ? qzOwn->DisplayValue() : own->AsString());
    } else {
        // Under the Forms rules a leading "@" is cut from a literal: "@Open" sets the value
        // "Open", while the display value keeps "@Open". A lone "@" stays as it is.
        const QString literal =
            rules.Forms && source.size() >= 2 && source.startsWith(u'@') ? source.mid(1) : source;
        param.SetValue(LiteralValue(param, literal));
        param.SetDisplayValue(source);
    }
    MarkHidden(param);
}

// Under the Forms rules a pair with an object in it never counts as a change, so such parameters
// alone do not make the caller see one.
bool ValueChanged(const Variant& a, const Variant& b, const TBindMapRules& rules) {
    if (rules.Forms && (a.IsObject() || b.IsObject())) return false;
    return ValuesDiffer(a, b);
}

} // namespace

bool ApplyBindMapToParams(TQzParams& params, TDataSet* dataSet, const QStringList& bindMap,
                          const TBindMapRules& rules) {
    // The copy must be taken before the first Bind, as the result comes from comparing the values
    // with it.
    TQzParams before;
    before.Assign(params);
    for (const QString& line : bindMap) {
        // Only the first "=" splits the line: "A=B=C" binds A to the source "B=C". A line without
        // "=" has an empty source and is skipped below.
        const qsizetype at = line.indexOf(u'=');
        const QString name = at < 0 ? line : line.left(at);
        const QString source = at < 0 ? QString() : line.mid(at + 1);
        TQzParam* param = params.FindParam(name);
        // The map fills existing parameters only; an unknown name is passed over and creates
        // nothing.
        if (!param || source.isEmpty()) continue;
        Bind(*param, dataSet, source, rules);
    }
    // A different count is already a change; with equal counts the loop can pair the items by
    // index.
    if (params.Count() != before.Count()) return true;
    for (int i = 0; i < params.Count(); ++i)
        if (ValueChanged(params.Items(i)->Value(), before.Items(i)->Value(), rules)) return true;
    return false;
}

bool ApplyBindMapToParams(TQzParams& params, TDataSet* dataSet, const QStringList& bindMap) {
    return ApplyBindMapToParams(params, dataSet, bindMap, TBindMapRules());
}

bool ApplyBindMapToParams(TQzParams& params, TDataSet* dataSet, const QString& bindMap) {
    return ApplyBindMapToParams(params, dataSet, CommaTextItems(bindMap));
}

static void RunLinkedItem(QWidget* form, TDataSet* dataSet, const TCustomMDLinkedItem& item,
                          const std::vector<TObject*>& objects, const QStringList& names,
                          const TLinkedItemCallRules& rules);

void CallLinkedItem(QWidget* form, TDataSet* dataSet, const TCustomMDLinkedItem& item,
                    const std::vector<TObject*>& objects, const QStringList& names) {
    RunLinkedItem(form, dataSet, item, objects, names, TLinkedItemCallRules{});
}

void CallLinkedItem(QWidget* form, TDataSet* dataSet, const TCustomMDLinkedItem& item,
                    const TLinkedItemCallRules& rules) {
    RunLinkedItem(form, dataSet, item, {}, {}, rules);
}

// Does the work of both CallLinkedItem forms. A missing target is reported to the user and ends
// the call, while a missing form throws.
static void RunLinkedItem(QWidget* form, TDataSet* dataSet, const TCustomMDLinkedItem& item,
                          const std::vector<TObject*>& objects, const QStringList& names,
                          const TLinkedItemCallRules& rules) {
    TCustomQzDocumentNode* target = item.GetLinkNode();
    if (!target) {
        ErrorMsg(Format(QStringLiteral("Модуль \"%s\" не найден"), {item.Caption()}));
        return;
    }
    if (!form)
        throw EConvertError(Format(QStringLiteral("Набор данных %s не принадлежит форме"),
                                   {dataSet ? dataSet->Name() : QString()}));
    // The pending updates go first: the apply may read the form's datasets again, and the
    // parameters are taken from the rows as they are then.
    TQzFormEventHandler* handler = GetFormEventHandler(form);
    if (handler) {
        handler->DoDataSetsOrderOperation(opApplyUpdates);
        // The modified state is asked after the operation above, so the save runs only for what is
        // still changed.
        if (item.AutoSave() && handler->IsDataSetsModified()) handler->DoApplyUpdates();
    }
    TQzParams params;
    // Binding works on a copy, so the target node's own parameters are not overwritten by this
    // run.
    params.Assign(*target->Params());
    ServiceParam(params, ForceModuleCaption, TFieldType::ftString).SetValue(Variant(item.Caption()));
    if (rules.ApplyBindMap)
        rules.ApplyBindMap(params, dataSet, item.BindMap()->ToStringList());
    else
        ApplyBindMapToParams(params, dataSet, item.BindMap()->ToStringList());

    for (size_t i = 0; i < objects.size(); ++i) {
        TObject* object = objects[i];
        if (!object) continue;
        QString name;
        if (i < size_t(names.size()))
            name = names[qsizetype(i)];
        else if (const auto* component = dynamic_cast<const TComponent*>(object))
            name = component->Name();
        // The name comes from the list at the same index, or from the component past the end of
        // the list. An empty one becomes the prefix with the index, so an unnamed third object is
        // "Object2"; skipped null objects still use up their index.
        if (name.isEmpty()) name = ObjectNamePrefix + QString::number(i);
        ServiceParam(params, name, TFieldType::ftUnknown).SetValue(ScriptObject(object));
    }
    ServiceParam(params, BrowserReadOnly, TFieldType::ftBoolean).SetValue(Variant(item.ReadOnly()));
    if (const auto* editor = dynamic_cast<const TMDCustomEditor*>(&item))
        ServiceParam(params, BrowserViewStyle, TFieldType::ftInteger)
            .SetValue(Variant(int(editor->ViewStyle())));
    // A report target takes the caption under another name, so the parameter set above is renamed
    // and not added twice.
    if (TQzParam* caption = params.FindParam(ForceModuleCaption);
        caption && dynamic_cast<TQzReportNode*>(target))
        caption->SetName(ReportCaption);

    // The local shared pointer keeps the contents object alive during the run. Without one nothing
    // is run, but the refresh below still follows.
    if (const std::shared_ptr<ContentsIntf::IContents> contents = ContentsInterface)
        contents->RunNodeByID(target->ID(), TGUID(), &params, item.FormStyle(), rpmMergeConvert);
    if (item.AutoRefresh() && handler) handler->DoDataSetsOrderOperation(opRefresh);
    if (const std::shared_ptr<IConsoleIntf> console = ConsoleInterface) console->UpdateActionsState(nullptr);
}
