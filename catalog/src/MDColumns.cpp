/*
 * Describes the columns of a table or view: their streamable properties, the links from a column
 * to other catalog nodes, and searches over column collections. Most settings of TMDColumnItem
 * live in two arrays, one of Booleans and one of strings, reached by index through GetBoolValue,
 * GetStrProp and their setters; the property table binds each published name to one index. Lookups
 * start from the node that owns the collection and fall back to the global ContentsInterface.
 * Collection searches are linear and return borrowed pointers to items.
 */
#include "catalog/MDColumns.h"

#include "catalog/MDTrees.h"
#include "catalog/QzContentsRoot.h"

#include <corelib/ContentsIntf.h>
#include <corelib/Filer.h>

// Captions in the same order as the names in ColumnTypeInfo: position 1 is the SQL expression here
// and ctExpression there. A new column type needs an entry at the same position in both lists.
const QStringList cColumnTypeDesc = {QStringLiteral("Поле данных"), QStringLiteral("SQL выражение"),
                                     QStringLiteral("Представление")};
// Runs parallel to the eleven names in EditControlTypeInfo; for example, position 3 is the field
// with a dictionary here and ectDictList there. Inserting an entry in one list alone shifts all
// later captions against their names.
const QStringList cEditControlTypeDesc = {QStringLiteral("Поле ввода"),
                                          QStringLiteral("Калькулятор"),
                                          QStringLiteral("Календарь"),
                                          QStringLiteral("Поле со справочником"),
                                          QStringLiteral("Поле со списком"),
                                          QStringLiteral("Изображение"),
                                          QStringLiteral("Блокнот"),
                                          QStringLiteral("Модуль"),
                                          QStringLiteral("Выбор файла"),
                                          QStringLiteral("Переключатель"),
                                          QStringLiteral("Поле со счетчиком")};
// Parallel to SummaryTypeInfo, from stNone at position 0 to stAvg at position 5.
const QStringList cSummaryTypeDesc = {QStringLiteral("нет"),     QStringLiteral("Сумма"),
                                      QStringLiteral("Минимум"), QStringLiteral("Максимум"),
                                      QStringLiteral("Счетчик"), QStringLiteral("Среднее")};
const QStringList cOrderTypeDesc = {QStringLiteral("нет"), QStringLiteral("по возрастанию"),
                                    QStringLiteral("по убыванию")};

namespace {

// The info is a local static, so it is built once, on the first call, and every property that uses
// it refers to the same object.
const TTypeInfo& SummaryTypeInfo() {
    static const TTypeInfo t =
        EnumTypeInfo(QStringLiteral("TSummaryType"),
                     {QStringLiteral("stNone"), QStringLiteral("stSum"), QStringLiteral("stMin"),
                      QStringLiteral("stMax"), QStringLiteral("stCount"), QStringLiteral("stAvg")});
    return t;
}

const TTypeInfo& ColumnTypeInfo() {
    static const TTypeInfo t = EnumTypeInfo(
        QStringLiteral("TColumnType"),
        {QStringLiteral("ctDataField"), QStringLiteral("ctExpression"), QStringLiteral("ctView")});
    return t;
}

const TTypeInfo& EditControlTypeInfo() {
    static const TTypeInfo t = EnumTypeInfo(
        QStringLiteral("TEditControlType"),
        {QStringLiteral("ectInput"), QStringLiteral("ectCalculator"), QStringLiteral("ectCalendar"),
         QStringLiteral("ectDictList"), QStringLiteral("ectPickList"), QStringLiteral("ectGraphics"),
         QStringLiteral("ectMemo"), QStringLiteral("ectCustomEditor"), QStringLiteral("ectGetFileName"),
         QStringLiteral("ectCheckBox"), QStringLiteral("ectSpin")});
    return t;
}

const TTypeInfo& OrderTypeInfo() {
    static const TTypeInfo t =
        EnumTypeInfo(QStringLiteral("TOrderType"),
                     {QStringLiteral("otNone"), QStringLiteral("otAsc"), QStringLiteral("otDesc")});
    return t;
}

using C = TMDColumnItem;

// Published properties over the indexed Booleans and strings.
template <int Index> auto BoolGet() {
    // The index is fixed at compile time, so the lambda captures nothing and each published name
    // gets its own accessor type. Calls pass through GetBoolValue and so keep its range check.
    return [](const C& c) { return c.GetBoolValue(Index); };
}
template <int Index> auto BoolSet() {
    // Goes through SetBoolValue, so a value set by property name triggers Changed just as a direct
    // call does.
    return [](C& c, bool v) { c.SetBoolValue(Index, v); };
}
template <int Index> auto StrGet() {
    return [](const C& c) { return c.GetStrProp(Index); };
}
template <int Index> auto StrSet() {
    // Like BoolSet, this leaves the comparison and the change notice to the item's own setter.
    return [](C& c, QString v) { c.SetStrProp(Index, v); };
}

// Keeps the order of first appearance and skips empty names. The comparison is case-sensitive:
// "Main", "", "Main", "main" gives "Main", "main".
void AddDistinct(QStringList& names, const QString& name) {
    if (!name.isEmpty() && !names.contains(name)) names.append(name);
}

} // namespace

// ---------------------------------------------------------------- TCustomMDColumnItem

const TClassInfo& TCustomMDColumnItem::StaticClass() {
    using T = TCustomMDColumnItem;
    // Default and Stored apply to the property added just before them, so a new property must not
    // be inserted between a property and its qualifiers.
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TCustomMDColumnItem"), &TCollectionItem::StaticClass())
            .Creatable()
            .Property("Caption", TypeInfoOf<QString>(), &T::Caption, &T::SetCaption)
            .Property("Hint", TypeInfoOf<QString>(), &T::Hint, &T::SetHint)
            .Property("DisplayFormat", TypeInfoOf<QString>(), &T::DisplayFormat, &T::SetDisplayFormat)
            .Property("Hidden", TypeInfoOf<bool>(), &T::Hidden, &T::SetHidden)
            .Default(0)
            .Property("ImageIndex", TypeInfoOf<int>(), &T::ImageIndex, &T::SetImageIndex)
            .Default(-1)
            .Property("Name", TypeInfoOf<QString>(), &T::Name, &T::SetName)
            .Property("GroupHeaderSummary", TypeInfoOf<bool>(), &T::GroupHeaderSummary,
                      &T::SetGroupHeaderSummary)
            .Default(0)
            .Property("SummaryFormat", TypeInfoOf<QString>(), &T::SummaryFormat, &T::SetSummaryFormat)
            .Property("SummaryType", SummaryTypeInfo(), &T::SummaryType, &T::SetSummaryType)
            .Default(stNone)
            .Property("Width", TypeInfoOf<int>(), &T::Width, &T::SetWidth)
            .Default(0)
            .Property("SummaryField", TypeInfoOf<QString>(), &T::SummaryField, &T::SetSummaryField)
            .Build();
    return info;
}

// Setting the current value again does nothing, so Changed is called only for a real change. The
// other setters in this file that call Changed follow the same rule.
void TCustomMDColumnItem::SetSummaryType(TSummaryType value) {
    if (value == m_summaryType) return;
    m_summaryType = value;
    Changed(false);
}

// A source of another type is left to the inherited Assign. Fields are copied directly rather than
// through setters, so this code raises no Changed call per field. A new field must be added here
// or copies will lose it.
void TCustomMDColumnItem::Assign(const TPersistent& source) {
    auto* other = dynamic_cast<const TCustomMDColumnItem*>(&source);
    if (!other) return TCollectionItem::Assign(source);
    m_caption = other->m_caption;
    m_hint = other->m_hint;
    m_displayFormat = other->m_displayFormat;
    m_hidden = other->m_hidden;
    m_imageIndex = other->m_imageIndex;
    m_name = other->m_name;
    m_groupHeaderSummary = other->m_groupHeaderSummary;
    m_summaryFormat = other->m_summaryFormat;
    m_summaryType = other->m_summaryType;
    m_width = other->m_width;
    m_summaryField = other->m_summaryField;
}

// View columns publish only the properties they inherit from TCustomMDColumnItem.
const TClassInfo& TMDViewColumnItem::StaticClass() {
    static const TClassInfo info = TClassBuilder<TMDViewColumnItem>(QStringLiteral("TMDViewColumnItem"),
                                                                    &TCustomMDColumnItem::StaticClass())
                                       .Creatable()
                                       .Build();
    return info;
}

// ---------------------------------------------------------------- TMDColumnItem

const TClassInfo& TMDColumnItem::StaticClass() {
    using T = TMDColumnItem;
    // CustomEditor and Details have getters only, because the column owns both objects and their
    // contents are changed in place. The Stored predicates depend on other settings of the column,
    // such as EditControl, so changing one property can decide whether another is written.
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TMDColumnItem"), &TCustomMDColumnItem::StaticClass())
            .Creatable()
            .Property("AllowAutoFilter", TypeInfoOf<bool>(), BoolGet<cbAllowAutoFilter>(),
                      BoolSet<cbAllowAutoFilter>())
            .Default(1)
            .Property("AllowEdit", TypeInfoOf<bool>(), BoolGet<cbAllowEdit>(), BoolSet<cbAllowEdit>())
            .Default(1)
            .Property("DictValidate", TypeInfoOf<bool>(), BoolGet<cbDictValidate>(),
                      BoolSet<cbDictValidate>())
            .Default(0)
            .Stored(&T::IsDictValidateStored)
            .Property("AllowGrouping", TypeInfoOf<bool>(), BoolGet<cbAllowGrouping>(),
                      BoolSet<cbAllowGrouping>())
            .Default(1)
            .Property("Band", TypeInfoOf<QString>(), StrGet<csBand>(), StrSet<csBand>())
            .Property("ColumnType", ColumnTypeInfo(), &T::ColumnType, &T::SetColumnType)
            .ReadOnly("CustomEditor", ObjectTypeInfo(&TMDCustomEditor::StaticClass()), &T::CustomEditor)
            .Stored(&T::IsCustomEditorStored)
            .Property("DefaultValue", TypeInfoOf<QString>(), StrGet<csDefaultValue>(),
                      StrSet<csDefaultValue>())
            .Property("Constraint", TypeInfoOf<QString>(), StrGet<csConstraint>(), StrSet<csConstraint>())
            .Property("ConstraintErrMsg", TypeInfoOf<QString>(), StrGet<csConstraintErrMsg>(),
                      StrSet<csConstraintErrMsg>())
            .ReadOnly("Details", ObjectTypeInfo(&TMDCustomEditor::StaticClass()), &T::Details)
            .Stored(&T::IsDetailsExists)
            .Property("DictionaryOutput", TypeInfoOf<bool>(), BoolGet<cbDictionaryOutput>(),
                      BoolSet<cbDictionaryOutput>())
            .Default(1)
            .Property("EditControl", EditControlTypeInfo(), &T::EditControl, &T::SetEditControl)
            .Property("Formula", TypeInfoOf<QString>(), StrGet<csFormula>(), StrSet<csFormula>())
            .Property("GridOutput", TypeInfoOf<bool>(), BoolGet<cbGridOutput>(), BoolSet<cbGridOutput>())
            .Default(1)
            .Property("ImageIndexes", TypeInfoOf<QString>(), &T::ImageIndexes, &T::SetImageIndexes)
            .Stored(&T::IsImageIndexesStored)
            .Property("LookupFilter", TypeInfoOf<QString>(), StrGet<csLookupFilter>(),
                      StrSet<csLookupFilter>())
            .Property("LookupGroupFields", TypeInfoOf<QString>(), StrGet<csLookupGroupFields>(),
                      StrSet<csLookupGroupFields>())
            .Property("LookupKeyField", TypeInfoOf<QString>(), StrGet<csLookupKeyField>(),
                      StrSet<csLookupKeyField>())
            .Property("LookupBindMap", TypeInfoOf<QString>(), StrGet<csLookupBindMap>(),
                      StrSet<csLookupBindMap>())
            .Property("LookupResultField", TypeInfoOf<QString>(), StrGet<csLookupResultField>(),
                      StrSet<csLookupResultField>())
            .Property("OrderType", OrderTypeInfo(), &T::OrderType, &T::SetOrderType)
            .Property("PageName", TypeInfoOf<QString>(), StrGet<csPageName>(), StrSet<csPageName>())
            .Property("PickList", TypeInfoOf<QString>(), StrGet<csPickList>(), StrSet<csPickList>())
            .Property("SQLExpression", TypeInfoOf<QString>(), StrGet<csSQLExpression>(),
                      StrSet<csSQLExpression>())
            .Property("EditMask", TypeInfoOf<QString>(), &T::EditMask, &T::SetEditMask)
            .Build();
    return info;
}

// Both editors exist for the whole life of the column, so other methods use them without a null
// check. Each receives the column, which is its route to the owning node when it resolves its
// link.
TMDColumnItem::TMDColumnItem()
    : m_customEditor(std::make_unique<TMDCustomEditor>(this)),
      m_details(std::make_unique<TMDCustomEditor>(this)) {}

// Defined here because deleting the two editors through unique_ptr needs the complete
// TMDCustomEditor type.
TMDColumnItem::~TMDColumnItem() = default;

// The range is tested before the array is touched, so an index that is negative or not below
// MDColumnBoolCount reads as false.
bool TMDColumnItem::GetBoolValue(int index) const {
    return index >= 0 && index < MDColumnBoolCount && m_bools[index];
}

void TMDColumnItem::SetBoolValue(int index, bool value) {
    // An index out of range is ignored without an error, and the range test must stay ahead of the
    // array access.
    if (index < 0 || index >= MDColumnBoolCount || m_bools[index] == value) return;
    m_bools[index] = value;
    Changed(false);
}

// Returns a copy, so later changes to the column do not reach the caller. An index out of range
// gives an empty string, the same as an unset property.
QString TMDColumnItem::GetStrProp(int index) const {
    return index >= 0 && index < MDColumnStringCount ? m_strings[index] : QString();
}

void TMDColumnItem::SetStrProp(int index, const QString& value) {
    if (index < 0 || index >= MDColumnStringCount || m_strings[index] == value) return;
    m_strings[index] = value;
    Changed(false);
}

void TMDColumnItem::SetColumnType(TColumnType value) {
    if (value == m_columnType) return;
    m_columnType = value;
    Changed(false);
}

void TMDColumnItem::SetEditControl(TEditControlType value) {
    if (value == m_editControl) return;
    m_editControl = value;
    Changed(false);
}

void TMDColumnItem::SetOrderType(TOrderType value) {
    if (value == m_orderType) return;
    m_orderType = value;
    Changed(false);
}

// Details count as present only when they link to a node and the edit control is not
// ectGetFileName. With an ID set, ectInput gives true and ectGetFileName gives false, though the
// ID itself is kept.
bool TMDColumnItem::IsDetailsExists() const {
    return m_details->ID() != GUID_NULL && m_editControl != ectGetFileName;
}

// All three conditions must hold: the flag is on, the control is ectDictList and the column is not
// a view. Otherwise the flag is left out of storage but keeps its value in memory.
bool TMDColumnItem::IsDictValidateStored() const {
    return m_bools[cbDictValidate] && m_editControl == ectDictList && m_columnType != ctView;
}

// Resolves the stored ID on each call instead of caching a pointer, so the result reflects the
// catalog as it is now. Returns null for a null ID, an unknown node or a node that is not a
// TMDTableNode.
TMDTableNode* TMDColumnItem::GetLookupNode() const {
    if (m_lookupNodeID == GUID_NULL) return nullptr;
    TCustomQzNode* found = nullptr;
    // A column outside a collection, or in one whose owner is not a content node, has no tree of
    // its own to search and goes on to the global lookup.
    auto* owner = Collection() ? dynamic_cast<TCustomQzContentNode*>(Collection()->GetOwner()) : nullptr;
    if (TQzContentsRootNode* root = owner ? owner->GetContentsRootNode() : nullptr)
        found = root->GetNodeByID(m_lookupNodeID);
    // Runs only when the owner's tree had no such ID. A node found there with the wrong type is
    // not searched for again; the final cast turns it into null.
    if (!found && ContentsInterface) found = ContentsInterface->FindNode(m_lookupNodeID, GUID_NULL);
    return dynamic_cast<TMDTableNode*>(found);
}

// The inherited call copies the common part first. A source that is only a TCustomMDColumnItem
// therefore still supplies its caption, width and the like, while the settings specific to this
// class stay unchanged.
void TMDColumnItem::Assign(const TPersistent& source) {
    TCustomMDColumnItem::Assign(source);
    auto* other = dynamic_cast<const TMDColumnItem*>(&source);
    if (!other) return;
    std::copy(std::begin(other->m_bools), std::end(other->m_bools), std::begin(m_bools));
    std::copy(std::begin(other->m_strings), std::end(other->m_strings), std::begin(m_strings));
    m_columnType = other->m_columnType;
    m_editControl = other->m_editControl;
    m_orderType = other->m_orderType;
    // Contents are copied into the existing editors and the pointers are not replaced, so each
    // editor stays tied to this column and not to the source.
    m_customEditor->Assign(*other->m_customEditor);
    m_details->Assign(*other->m_details);
    m_imageIndexes = other->m_imageIndexes;
    m_editMask = other->m_editMask;
    m_lookupNodeID = other->m_lookupNodeID;
}

// The lookup ID is not in the published property table, so it is streamed here as a binary
// property. A null ID is not written.
void TMDColumnItem::DefineProperties(TFiler& filer) {
    TCustomMDColumnItem::DefineProperties(filer);
    DefineGUIDProperty(filer, QStringLiteral("LookupNodeID"), m_lookupNodeID);
}

// ---------------------------------------------------------------- collections

const TClassInfo& TCustomMDColumns::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TCustomMDColumns>(QStringLiteral("TCustomMDColumns"), &TOwnedCollection::StaticClass())
            .Build();
    return info;
}

// Lists every column in collection order, including hidden ones and duplicate names. The attached
// objects are the columns themselves, still owned by the collection, so the list must not be used
// for them after a column is deleted.
void TCustomMDColumns::GetColumnNames(TStrings& names) const {
    names.Clear();
    for (int i = 0; i < Count(); ++i)
        names.AddObject(Item(i)->Name(), Item(i));
}

const TClassInfo& TMDColumns::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TMDColumns>(QStringLiteral("TMDColumns"), &TCustomMDColumns::StaticClass()).Build();
    return info;
}

// Replaces the caller's list with the distinct non-empty band names; hidden columns contribute
// too.
void TMDColumns::GetBandNames(QStringList& names) const {
    names.clear();
    for (int i = 0; i < Count(); ++i)
        AddDistinct(names, Item(i)->GetStrProp(csBand));
}

void TMDColumns::GetPageNames(QStringList& names) const {
    names.clear();
    for (int i = 0; i < Count(); ++i)
        AddDistinct(names, Item(i)->GetStrProp(csPageName));
}

// An empty name selects every visible column, whatever its page. With visible columns on pages
// "Main", "main" and "", asking for "MAIN" returns the first two, and asking for "" returns all
// three. The pointers stay owned by the collection.
void TMDColumns::GetColumnsByPageName(std::vector<TMDColumnItem*>& columns, const QString& name) const {
    columns.clear();
    for (int i = 0; i < Count(); ++i) {
        TMDColumnItem* column = Item(i);
        if (column->Hidden()) continue;
        if (name.isEmpty() || column->GetStrProp(csPageName).compare(name, Qt::CaseInsensitive) == 0)
            columns.push_back(column);
    }
}

// Stops at the first column with a constraint. Text made only of spaces counts as none because it
// is trimmed before the test.
bool TMDColumns::GetHasConstraints() const {
    for (int i = 0; i < Count(); ++i)
        if (!Item(i)->GetStrProp(csConstraint).trimmed().isEmpty()) return true;
    return false;
}

// Ignores case and returns the first match, so with duplicate names the column earlier in the
// collection wins. Returns null when nothing matches.
TMDColumnItem* TMDColumns::ItemByName(const QString& name) const {
    for (int i = 0; i < Count(); ++i)
        if (Item(i)->Name().compare(name, Qt::CaseInsensitive) == 0) return Item(i);
    return nullptr;
}

// Compares with the column's SQL expression, not its Name. The whole text must match apart from
// case, so "t.Price" is not found by "Price".
TMDColumnItem* TMDColumns::ItemByFieldName(const QString& name) const {
    for (int i = 0; i < Count(); ++i)
        if (Item(i)->GetStrProp(csSQLExpression).compare(name, Qt::CaseInsensitive) == 0) return Item(i);
    return nullptr;
}

const TClassInfo& TMDViewColumns::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TMDViewColumns>(QStringLiteral("TMDViewColumns"), &TCustomMDColumns::StaticClass())
            .Build();
    return info;
}
