/*
 * Ties one dataset of a form to its catalog node, to the grid showing it and to the form's master
 * dataset. SetNode takes a copy of the node and derives the sort, defaults, calculated fields and
 * update rules, which the dataset events then use. Before an open the bind map fills the
 * parameters from the master, and on an insert the same map fills the link fields. Edits pass the
 * rights checks first, and a move of the master's record closes and reopens the details. The
 * dataset may be owned or come from outside; either way it is reached through a guard that is
 * tested at each use.
 */
#include "formrun/FormRunUtils.h"

#include "FormRunLog.h"
#include "Guarded.h"
#include "NodeRules.h"

#include <catalog/QzContentsRoot.h>
#include <clientkit/QzFormEventHandler.h>
#include <ctrlkit/GridColors.h>
#include <dataclient/QzADOClient.h>
#include <dataset/DBErrors.h>
#include <dataset/Fields.h>
#include <dataset/Provider.h>
#include <variant/Exceptions.h>

namespace {

bool IsLargeInt(TFieldType type) {
    return type == TFieldType::ftLargeint;
}

// The value of a bind-map source taken from `value` of a field or parameter of `type`, for the
// parameter `param`.
Variant BoundValue(const Variant& value, TFieldType sourceType, const TParam& param) {
    // One large integer side is enough to convert: a plain integer 42 bound to an ftLargeint
    // parameter arrives as a 64-bit 42. Empty and null values skip the conversion, so a null stays
    // null instead of being forced into a number.
    if ((IsLargeInt(sourceType) || IsLargeInt(param.DataType())) && !value.IsEmptyOrNull())
        return Variant(static_cast<long long>(value.ToInt64()));
    return value;
}

// SetPermissions switches each group as a whole: copying a record and loading from a file add
// rows, so they follow the insert right, as clearing follows the delete right.
constexpr TQzDSOItemHandledActions InsertActions =
    HandledAction(haInsert) | HandledAction(haCopyRecord) | HandledAction(haLoadFromFile);
constexpr TQzDSOItemHandledActions DeleteActions = HandledAction(haDelete) | HandledAction(haClear);

} // namespace

const TClassInfo& TMDBrowserItem::StaticClass() {
    // Built on the first call and kept until the program ends, so the returned reference can be
    // stored.
    static const TClassInfo info =
        TClassBuilder<TMDBrowserItem>(QStringLiteral("TMDBrowserItem"), &TCollectionItem::StaticClass())
            .Creatable()
            .Build();
    return info;
}

TMDBrowserItem::TMDBrowserItem() : m_gridColors(std::make_unique<TGridColors>()) {}

TMDBrowserItem::~TMDBrowserItem() {
    // The events of a dataset or source that outlives the item must not reach it.
    m_dataSetHooks.Release();
    m_sourceHooks.Release();
    if (m_ownedDataSet) {
        // The order list holds the bare dataset pointer, so the entry is cleared while the dataset
        // still exists. An item without a collection or handler has no list to clear.
        if (TQzFormEventHandler* handler = GetCollection() ? GetCollection()->GetEventHandler() : nullptr)
            handler->DataSetsOrder().ClearDataSet(m_ownedDataSet.get());
        // The source was built on the dataset, so it goes first.
        m_ownedDataSource.reset();
        m_ownedDataSet.reset();
    }
}

TMDBrowserItems* TMDBrowserItem::GetCollection() const {
    // The cast is unchecked: an item may only be placed in a TMDBrowserItems. Outside a collection
    // the result is null, and callers test for it.
    return static_cast<TMDBrowserItems*>(Collection());
}

void TMDBrowserItem::Assign(const TPersistent& source) {
    if (dynamic_cast<const TMDBrowserItem*>(&source)) {
        Changed(false);
        return;
    }
    TCollectionItem::Assign(source);
}

TQzADOClientDataSet* TMDBrowserItem::DataSet() const {
    return Guarded<TQzADOClientDataSet>(m_dataSet);
}

void TMDBrowserItem::SetDataSet(TQzADOClientDataSet* dataSet) {
    // Only the guard changes here. An owned dataset stays owned, and events are not hooked until
    // BindDataSetEvents is called.
    if (dataSet == DataSet()) return;
    m_dataSet = dataSet ? dataSet->Guard() : nullptr;
}

TMDItemGrid* TMDBrowserItem::Grid() const {
    return Guarded<TMDItemGrid>(m_grid);
}

TMDTableNode* TMDBrowserItem::TableNode() const {
    // Null both when there is no node and when the node is of another kind, such as a plain
    // provider node; the rights checks depend on this.
    return dynamic_cast<TMDTableNode*>(m_node.get());
}

TQzADOClientDataSet* TMDBrowserItem::MasterOfCollection() const {
    return GetCollection() ? GetCollection()->MasterDataSet() : nullptr;
}

void TMDBrowserItem::SetBindMap(const TStrings& lines) {
    // Names are checked before the map is replaced, so a throw from the check leaves the old map
    // in place. Lines without a name are stored unchecked and skipped wherever the map is read.
    for (int i = 0; i < lines.Count(); ++i)
        if (const TNameValue line = SplitNameValue(lines.Get(i)); !line.Name.isEmpty())
            CheckPlainName(line.Name, QStringLiteral("Параметр карты связей"), m_caption);
    m_bindMap.Assign(lines);
}

QString TMDBrowserItem::GetUniqueName(const QString& name) const {
    // Names are compared without case, and only with datasets of this collection that are still
    // alive.
    auto taken = [this](const QString& candidate) {
        const TMDBrowserItems* items = GetCollection();
        for (int i = 0; items && i < items->Count(); ++i)
            if (const TQzADOClientDataSet* ds = items->GetItem(i)->DataSet();
                ds && ds->Name().compare(candidate, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    if (!taken(name)) return name;
    // The first free number is appended: with adoOrders and adoOrders1 taken, the result is
    // adoOrders2.
    for (int n = 1;; ++n)
        if (const QString candidate = name + QString::number(n); !taken(candidate)) return candidate;
}

void TMDBrowserItem::CreateDataSet(const QString& providerName, const QString& caption) {
    TMDBrowserItems* items = GetCollection();
    auto dataSet = std::make_unique<TQzADOClientDataSet>();
    dataSet->SetRemoteServer(items ? items->ConnectionBroker() : nullptr);
    dataSet->SetProviderName(providerName);
    // The new dataset is not yet in m_dataSet, so the search cannot meet it and count its own name
    // as taken.
    dataSet->SetName(GetUniqueName(QStringLiteral("ado") + providerName));
    dataSet->SetReadOnly(false);
    dataSet->SetEnableBCD(false);
    // Must precede BindDataSetEvents, which puts this caption into the dataset's error messages.
    m_caption = caption;
    // The source keeps the raw pointer; moving the unique_ptr into the member below does not
    // change the dataset's address.
    m_ownedDataSource = std::make_unique<TDataSource>(dataSet.get());
    m_dataSource = m_ownedDataSource->Guard();
    m_ownedDataSet = std::move(dataSet);
    m_dataSet = m_ownedDataSet->Guard();
    BindDataSetEvents();
    if (TQzFormEventHandler* handler = items ? items->GetEventHandler() : nullptr) {
        TQzDataSetsOrderCollection& order = handler->DataSetsOrder();
        // A dataset joining a list that already has entries takes the options and actions of the
        // first one; the defaults serve only an empty list.
        const TQzDataSetsOrderItem* first = order.Count() > 0 ? order.Items(0) : nullptr;
        order.AddEx(m_ownedDataSet.get(), first ? first->Options() : DefaultDSOItemOptions,
                    first ? first->HandledActions() : DefaultDSOHandledActions, caption);
    }
}

void TMDBrowserItem::BindDataSetEvents() {
    TQzADOClientDataSet* dataSet = DataSet();
    if (!dataSet) return;
    m_dataSetHooks.Bind(dataSet);
    // The handlers capture this, so the hooks must not outlive the item. The delete right is
    // tested in both OnCheckDelete and BeforeDelete; only the latter also asks the master.
    m_dataSetHooks.Set(&TDataSet::AfterOpen, [this](TDataSet& ds) { DoAfterOpen(ds); })
        .Set(&TDataSet::BeforeOpen, [this](TDataSet& ds) { DoBeforeOpen(ds); })
        .Set(&TDataSet::AfterInsert, [this](TDataSet& ds) { DoAfterInsert(ds); })
        .Set(&TDataSet::BeforeInsert, [this](TDataSet& ds) { DoBeforeInsert(ds); })
        .Set(&TDataSet::BeforeEdit, [this](TDataSet& ds) { DoBeforeEdit(ds); })
        .Set(&TDataSet::BeforeDelete, [this](TDataSet& ds) { DoBeforeDelete(ds); })
        .Set(&TDataSet::OnCheckDelete, [this](TDataSet&) { RefuseUnlessAllowed(urtDelete); })
        .Set(&TDataSet::BeforePost, [this](TDataSet& ds) { DoBeforePost(ds); })
        .Set(&TDataSet::OnCalcFields, [this](TDataSet& ds) { DoCalcFields(ds); });
    NameDataSetForUser();
    BindDataSourceEvent();
}

void TMDBrowserItem::NameDataSetForUser() {
    // The dataset's errors name the document the user opened, not the form's dataset: the
    // window or page the item shows (a tree over another table node is named as the tree), else
    // the node.
    if (TQzADOClientDataSet* dataSet = DataSet(); dataSet && m_node)
        dataSet->SetErrorCaption(m_caption.isEmpty() ? m_node->GetText() : m_caption);
}

void TMDBrowserItem::BindDataSourceEvent() {
    TDataSource* source = DataSource();
    if (!source) return;
    m_sourceHooks.Bind(source);
    m_sourceHooks.Set(&TDataSource::OnDataChange,
                      [this](TDataSource& from, TField* field) { DoDataChange(from, field); });
}

TDataSource* TMDBrowserItem::DataSource() const {
    return Guarded<TDataSource>(m_dataSource);
}

void TMDBrowserItem::SetDataSource(TDataSource* source) {
    m_dataSource = source ? source->Guard() : nullptr;
}

void TMDBrowserItem::SetNode(const TMDSimpleProviderNode* node) {
    m_node.reset();
    if (!node) return;
    // The copy is created from the node's runtime class, since TableNode and GetReadOnlyValue
    // later tell tables from views by that class.
    std::unique_ptr<TObject> copy = node->ClassType().Create();
    auto* typed = dynamic_cast<TMDSimpleProviderNode*>(copy.get());
    if (!typed)
        throw EConvertError(QStringLiteral("Документ \"%1\" не может быть источником данных формы")
                                .arg(const_cast<TMDSimpleProviderNode*>(node)->GetText()));
    // Ownership is given up only after the cast has succeeded, so the throw above still frees the
    // object.
    copy.release();
    m_node.reset(typed);
    m_node->Assign(*node);
    NameDataSetForUser();

    // The catalog's own switches are read from the node in its catalog: the copy has none.
    const TMDNodeRules rules = DeriveNodeRules(*node);
    m_sort = rules.Sort;
    m_defValues.SetStrings(rules.DefValues);
    m_calcFields.SetStrings(rules.CalcFields);
    m_dictFields.SetStrings(rules.DictFields);
    SmartUpdate = rules.SmartUpdate;
    m_updateWhere = rules.UpdateWhere;
    // Cleared even when the new node brings no conditions, so those of the previous node do not
    // linger.
    m_updateConditions.ClearItems();
    if (!rules.UpdateConditions.isEmpty()) {
        try {
            m_updateConditions.LoadFromBytes(rules.UpdateConditions);
        } catch (const EFilterStateError& e) {
            // They only narrow the readable account of an edit; the server applies rows by key.
            qCWarning(lcFormRun).noquote() << QStringLiteral("Условия изменения документа \"%1\": %2")
                                                  .arg(m_node->GetText(), e.Message());
        }
    }
    EvalErrorMessages = rules.EvalErrorMessages;
    GridHeaderLines = rules.GridHeaderLines;
    // Comes last because the rights and the read-only state are worked out from the node copy set
    // above.
    SetPermissions();
}

// The first rule that applies decides: EditMode, then the item's own node if it uses permissions,
// then the form's node, and with neither the right is granted. For example, if the item's node
// uses permissions and grants only urtInsert, urtDelete is refused even when the form's node
// grants it.
bool TMDBrowserItem::IsAllowed(TUserRight right) const {
    const TMDTableNode* table = TableNode();
    if (!table) return false;
    switch (EditMode) {
    case emEnabled:
        return true;
    case emDisabled:
        return false;
    case emDefault:
        break;
    }
    if (table->UseOptions() & usePermissions) return (table->UserRights() & right) != 0;
    TMDBrowserItems* items = GetCollection();
    const TMDTableNode* form = items ? items->TableNode() : nullptr;
    if (form && (form->UseOptions() & usePermissions)) return (form->UserRights() & right) != 0;
    return true;
}

// Any single reason is enough: a view node, a disabled EditMode, a read-only collection or a
// provider that is read-only. Rights play no part here; IsAllowed handles them.
bool TMDBrowserItem::GetReadOnlyValue() const {
    if (dynamic_cast<const TMDViewNode*>(m_node.get()) ||
        dynamic_cast<const TMDExternalViewNode*>(m_node.get()))
        return true;
    if (EditMode == emDisabled) return true;
    if (GetCollection() && GetCollection()->ReadOnly()) return true;
    const TQzADOClientDataSet* dataSet = DataSet();
    return dataSet && (dataSet->ProviderOptions() & poReadOnly);
}

void TMDBrowserItem::SetPermissions() {
    TQzADOClientDataSet* dataSet = DataSet();
    if (!dataSet) return;
    const bool readOnly = GetReadOnlyValue();
    dataSet->SetReadOnly(readOnly);
    if (TMDItemGrid* grid = Grid()) grid->SetEditing(!readOnly);
    TQzFormEventHandler* handler = GetCollection() ? GetCollection()->GetEventHandler() : nullptr;
    TQzDataSetsOrderItem* listed = handler ? handler->DataSetsOrder().Find(dataSet) : nullptr;
    // For a read-only dataset the listed actions are left as they are.
    if (!listed || readOnly) return;
    // Both groups are taken out and then added back by right, so actions outside them keep their
    // setting.
    TQzDSOItemHandledActions actions = listed->HandledActions() & ~(InsertActions | DeleteActions);
    if (IsAllowed(urtInsert)) actions |= InsertActions;
    if (IsAllowed(urtDelete)) actions |= DeleteActions;
    listed->SetHandledActions(actions);
}

// ---- dataset events ---------------------------------------------------------------------------

void TMDBrowserItem::DoBeforeOpen(TDataSet& dataSet) {
    auto* client = dynamic_cast<TQzADOClientDataSet*>(&dataSet);
    if (!client) return;
    if (GetCollection()) GetCollection()->CheckDataSetCalcFields(client, TableNode());
    // Each map value is looked up as a master field, then as a master parameter, and otherwise
    // passed as literal text. With Kind=5 and no field or parameter named 5 in the master, Kind
    // receives the string 5. Without a master every value is literal.
    TQzADOClientDataSet* master = MasterOfCollection();
    for (int i = 0; i < m_bindMap.Count(); ++i) {
        const TNameValue line = SplitNameValue(m_bindMap.Get(i));
        // A line with an empty value leaves its parameter untouched.
        if (line.Name.isEmpty() || line.Value.isEmpty()) continue;
        TParam* param = client->Params().FindParam(line.Name);
        // Throwing in the before-open event stops the open, so the document is not loaded with a
        // link left unbound.
        if (!param)
            throw EDatabaseError(QStringLiteral("Параметр \"%1\" карты связей не найден у документа \"%2\"")
                                     .arg(line.Name, m_caption));
        if (const TField* field = master ? master->FindField(line.Value) : nullptr) {
            param->SetValue(BoundValue(field->Value(), field->DataType(), *param));
        } else if (const TParam* source = master ? master->Params().FindParam(line.Value) : nullptr) {
            param->SetValue(BoundValue(source->Value(), source->DataType(), *param));
        } else {
            param->SetValue(Variant(line.Value));
        }
    }
}

void TMDBrowserItem::DoAfterOpen(TDataSet& dataSet) {
    auto* client = dynamic_cast<TQzADOClientDataSet*>(&dataSet);
    if (!client) return;
    // Checked before SetSort so that the error names both the field and the document.
    for (const QString& name : SortFieldNames(m_sort))
        if (!client->FindField(name))
            throw EDatabaseError(
                QStringLiteral("Поле сортировки \"%1\" документа \"%2\" не найдено").arg(name, m_caption));
    client->SetSort(m_sort);
    TMDItemGrid* grid = Grid();
    // A key already set on the grid is kept. Otherwise the key field of the form's table node is
    // used if this dataset has it, else the first field.
    if (grid && grid->KeyFieldName().isEmpty()) {
        const TMDTableNode* table = GetCollection() ? GetCollection()->TableNode() : nullptr;
        const QString key = table ? table->GetStrProp(tsKeyField) : QString();
        if (!key.isEmpty() && client->FindField(key))
            grid->SetKeyFieldName(key);
        else if (client->FieldCount() > 0)
            grid->SetKeyFieldName(client->Fields(0)->FieldName());
    }
    if (GetCollection()) GetCollection()->CheckDataSetFields(client, TableNode());
    if (grid) {
        RefreshGridColors();
        CheckLoadSettings();
    }
    SetupConstraints();
}

// An item without a table node is let through here, although IsAllowed returns false for it. Past
// that test m_node cannot be null, so the caption can be read directly.
void TMDBrowserItem::RefuseUnlessAllowed(TUserRight right) const {
    // Every road to a change passes here (commands, keys, paste, the record form, scripts): what
    // the node and the role do not allow is refused before anything is sent.
    if (!TableNode() || IsAllowed(right)) return;
    const QString caption = m_node->GetText();
    switch (right) {
    case urtInsert:
        throw EDatabaseError(QStringLiteral("Добавление записей в документ «%1» запрещено.").arg(caption));
    case urtDelete:
        throw EDatabaseError(QStringLiteral("Удаление записей документа «%1» запрещено.").arg(caption));
    default:
        throw EDatabaseError(QStringLiteral("Изменение записей документа «%1» запрещено.").arg(caption));
    }
}

void TMDBrowserItem::DoBeforeInsert(TDataSet& dataSet) {
    RefuseUnlessAllowed(urtInsert);
    TQzADOClientDataSet* master = MasterOfCollection();
    if (master && &dataSet != master && !Standalone) {
        // A detail row needs its master row: saved first, or made when there is none.
        master->CheckBrowseMode();
        // Posting the appended row gives the master a current record, from which FillLinkFields
        // can then read.
        if (master->IsEmpty()) {
            master->Append();
            master->Post();
        }
    }
    // Set only after the steps that may throw, so a refused insert does not leave it on. Until
    // DoAfterInsert clears it, DoDataChange skips its dictionary checks and recalculation for
    // fields being filled.
    Calculating = true;
}

void TMDBrowserItem::DoAfterInsert(TDataSet& dataSet) {
    // The destructor clears the flag on each way out: the early return, the normal end and an
    // exception. The flag therefore stays on while OnAfterInsert runs.
    struct Done {
        bool& calculating;
        ~Done() { calculating = false; }
    } done{Calculating};
    if (!TableNode()) return;
    // Order matters: FillLinkFields writes only null fields, so it goes ahead of the defaults, and
    // the calculations come last to see both.
    FillLinkFields(dataSet);
    ApplyDefaultValues();
    EvaluateCalcFields();
    if (OnAfterInsert) OnAfterInsert(dataSet);
}

void TMDBrowserItem::FillLinkFields(TDataSet& dataSet) {
    TQzADOClientDataSet* master = MasterOfCollection();
    if (!master || &dataSet == master || Standalone || !master->Active()) return;
    // A new detail row belongs to the master's record: a field named like a parameter of the
    // bind map takes the master field that the parameter is bound to.
    for (int i = 0; i < m_bindMap.Count(); ++i) {
        const TNameValue line = SplitNameValue(m_bindMap.Get(i));
        if (line.Name.isEmpty() || line.Value.isEmpty()) continue;
        TField* field = dataSet.FindField(line.Name);
        const TField* source = master->FindField(line.Value);
        // With the map line OrderId=Id and a master Id of 17, the new row's OrderId becomes 17.
        // Values already present and read-only fields are kept, and a literal map value matches no
        // master field, so it copies nothing.
        if (field && source && !field->ReadOnly() && field->IsNull()) field->SetValue(source->Value());
    }
}

// The master's own BeforeEdit handler is called with the detail dataset as its argument; an
// exception from it stops the detail's edit or delete.
void TMDBrowserItem::AskMasterBeforeEdit(TDataSet& dataSet) {
    TQzADOClientDataSet* master = MasterOfCollection();
    // A master that refuses edits (a posted journal) refuses them in its details too; the
    // master's own item has nothing to ask.
    if (master && DataSet() != master && &dataSet != master && master->BeforeEdit)
        master->BeforeEdit(dataSet);
}

void TMDBrowserItem::DoBeforeEdit(TDataSet& dataSet) {
    // The item's own right is tested first, so the master's handler does not run for an edit that
    // is refused anyway.
    RefuseUnlessAllowed(urtEdit);
    AskMasterBeforeEdit(dataSet);
}

void TMDBrowserItem::DoBeforeDelete(TDataSet& dataSet) {
    RefuseUnlessAllowed(urtDelete);
    // Deletion goes through the master's edit handler as well, so one handler covers both kinds of
    // change.
    AskMasterBeforeEdit(dataSet);
}

// Two independent parts: a change of one field during an edit or insert triggers checks and
// recalculation, while a change in the master dataset makes the details follow. A null field,
// meaning no single field changed, skips the first part.
void TMDBrowserItem::DoDataChange(TDataSource& source, TField* field) {
    TMDBrowserItems* items = GetCollection();
    TDataSet* dataSet = source.DataSet();
    if (items && dataSet && field && CalcEnabled && !Calculating && dataSet->Active() &&
        (dataSet->State() == TDataSetState::dsEdit || dataSet->State() == TDataSetState::dsInsert)) {
        if (!InDictCheck && !m_selectFromDict && m_dictFields.IndexOf(field->FieldName()) >= 0)
            items->CheckDictValue(*this, *field);
        if (TColumnEditorRec* rec = items->FindCustomEditor(field);
            rec && !InDictCheck && rec->Column->EditControl() != ectPickList &&
            rec->Column->EditControl() != ectDictList && !rec->Column->GetStrProp(csPickList).isEmpty()) {
            // Formulas may write fields and so re-enter this handler; the flag keeps the nested
            // call from checking the dictionary or assigning formulas again. Reset clears it even
            // if AssignFormulas throws.
            InDictCheck = true;
            struct Reset {
                bool& flag;
                ~Reset() { flag = false; }
            } reset{InDictCheck};
            items->AssignFormulas(*field, rec);
        }
        // Runs after the formulas so that calculated fields take in the values just assigned.
        EvaluateCalcFields();
    }
    // The master's apply moves its own records about: the details are not to follow it then.
    if (!items || !dataSet || dataSet != items->MasterDataSet() || items->MasterDataSet()->Applying()) return;
    // A master in dsEdit is left out, so typing into an existing master record does not reload its
    // details.
    if (dataSet->State() != TDataSetState::dsBrowse && dataSet->State() != TDataSetState::dsInsert) return;
    if (dataSet->ControlsDisabled()) return;
    items->EvaluateAdditionalCaption();
    TMDTableNode* table = items->TableNode();
    if (!table || table->LinkedItems()->Count() == 0) return;
    // The details follow the master's record. Their pending changes stay pending, set aside
    // under the record they were made for, and go with the master's next apply: several new
    // master records, each with its details, are saved in one apply or not at all.
    items->DisableControls(true);
    // Controls are enabled again on leaving the function, even if reopening a detail throws.
    struct Enable {
        TMDBrowserItems& items;
        ~Enable() { items.EnableControls(true); }
    } enable{*items};
    // The changes must be set aside before the details close and can be shown only once they are
    // open again, so these four calls keep their order.
    items->SetAsideDetailChanges();
    // Closing and reopening makes DoBeforeOpen read the bind map anew, this time with the values
    // of the current master record.
    items->SetLinkedItemsActive(false);
    items->SetLinkedItemsActive(true);
    items->ShowSetAsideDetailChanges();
}
