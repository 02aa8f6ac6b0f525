/*
 * Holds the settings of the pivot's fields, publishes them as named properties and keeps their
 * order. An item points to its engine field through ControlField, and Reorder uses that link to
 * bring the items' order and orientation in line with the engine. The orientation views hold no
 * list of their own: they scan the collection at each call, so a changed orientation shows at
 * once. RankOn values are positions among the data items, which is why they need correcting when
 * those positions shift. The collection's Update unprepares the cube.
 */
#include "pivotlib/QzDCubeFieldItems.h"

#include "pivotlib/QzDCube.h"

namespace {

// Built at the first call, like the other type descriptions here, so StaticClass can use them
// whatever the order in which static objects are set up.
const TTypeInfo& AggregateTypeInfo() {
    static const TTypeInfo info =
        EnumTypeInfo(QStringLiteral("TQzDCubeAgregateFunc"),
                     {QStringLiteral("agfSum"), QStringLiteral("agfCount"), QStringLiteral("agfAvg"),
                      QStringLiteral("agfMax"), QStringLiteral("agfMin"), QStringLiteral("agfStDev"),
                      QStringLiteral("agfStDevP"), QStringLiteral("agfVar"), QStringLiteral("agfVarP")});
    return info;
}

const TTypeInfo& FooterTypeInfo() {
    static const TTypeInfo info =
        EnumTypeInfo(QStringLiteral("TQzDCubeGroupFooterType"),
                     {QStringLiteral("gfNone"), QStringLiteral("gfSum"), QStringLiteral("gfAverage"),
                      QStringLiteral("gfCount"), QStringLiteral("gfCalculated")});
    return info;
}

// These five values go with the five views made in the collection's constructor and with the cast
// in Reorder; a new orientation has to be added in all three places.
const TTypeInfo& OrientationTypeInfo() {
    static const TTypeInfo info =
        EnumTypeInfo(QStringLiteral("TQzDCubeFieldOrientation"),
                     {QStringLiteral("foHidden"), QStringLiteral("foColumn"), QStringLiteral("foRow"),
                      QStringLiteral("foData"), QStringLiteral("foPage")});
    return info;
}

const TTypeInfo& DataTypeInfo() {
    static const TTypeInfo info =
        EnumTypeInfo(QStringLiteral("TQzDCubeFieldDataType"),
                     {QStringLiteral("fdtAlphabetic"), QStringLiteral("fdtNumeric")});
    return info;
}

const TTypeInfo& OptionsTypeInfo() {
    static const TTypeInfo info =
        SetTypeInfo(QStringLiteral("TQzDCubeFieldItemOptions"), {QStringLiteral("fopUseGroupFooterTypeEx")});
    return info;
}

const TTypeInfo& RankStyleTypeInfo() {
    static const TTypeInfo info = EnumTypeInfo(
        QStringLiteral("TQzDCubeFieldRankStyle"),
        {QStringLiteral("rsNone"), QStringLiteral("rsDescending"), QStringLiteral("rsAscending")});
    return info;
}

// Filled by hand to give RankOn, which is set with qint16 values, the integer kind under the name
// Smallint. The lambda runs once.
const TTypeInfo& SmallintTypeInfo() {
    static const TTypeInfo info = [] {
        TTypeInfo t;
        t.Kind = TTypeKind::tkInteger;
        t.Name = QStringLiteral("Smallint");
        return t;
    }();
    return info;
}

} // namespace

// Default and Stored apply to the property just before them, so a new entry must not come between
// a property and its default. PercentFormat has a predicate instead, true only when the format
// differs from DefaultPercentFormat. Options passes through lambdas that turn the set into bits
// and back. The link to the engine's field is no property here; SaveLayoutToStream records it
// apart, as a field index.
const TClassInfo& TQzDCubeFieldItem::StaticClass() {
    using T = TQzDCubeFieldItem;
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TQzDCubeFieldItem"), &TCollectionItem::StaticClass())
            .Creatable()
            .Property(QStringLiteral("AggregateFunc"), AggregateTypeInfo(), &T::AggregateFunc,
                      &T::SetAggregateFunc)
            .Default(agfSum)
            .Property(QStringLiteral("Calculated"), TypeInfoOf<bool>(), &T::Calculated, &T::SetCalculated)
            .Default(0)
            .Property(QStringLiteral("Caption"), TypeInfoOf<QString>(), &T::Caption, &T::SetCaption)
            .Property(QStringLiteral("Enabled"), TypeInfoOf<bool>(), &T::Enabled, &T::SetEnabled)
            .Default(1)
            .Property(QStringLiteral("FieldName"), TypeInfoOf<QString>(), &T::FieldName, &T::SetFieldName)
            .Property(QStringLiteral("GroupFooterCaption"), TypeInfoOf<QString>(), &T::GroupFooterCaption,
                      &T::SetGroupFooterCaption)
            .Property(QStringLiteral("GroupFooterType"), FooterTypeInfo(), &T::GroupFooterType,
                      &T::SetGroupFooterType)
            .Default(gfNone)
            .Property(QStringLiteral("NumberFormat"), TypeInfoOf<QString>(), &T::NumberFormat,
                      &T::SetNumberFormat)
            .Property(QStringLiteral("PercentFormat"), TypeInfoOf<QString>(), &T::PercentFormat,
                      &T::SetPercentFormat)
            .Stored([](const T& item) { return item.PercentFormat() != DefaultPercentFormat; })
            .Property(QStringLiteral("Orientation"), OrientationTypeInfo(), &T::Orientation,
                      &T::SetOrientation)
            .Default(foData)
            .Property(QStringLiteral("DataType"), DataTypeInfo(), &T::DataType, &T::SetDataType)
            .Default(fdtNumeric)
            .Property(QStringLiteral("SummaryExpr"), TypeInfoOf<QString>(), &T::SummaryExpr,
                      &T::SetSummaryExpr)
            .Property(QStringLiteral("Tag"), TypeInfoOf<int>(), &T::Tag, &T::SetTag)
            .Default(0)
            .Property(
                QStringLiteral("Options"), OptionsTypeInfo(),
                [](const T& item) { return qint64(item.Options()); },
                [](T& item, qint64 bits) { item.SetOptions(TQzDCubeFieldItemOptions(bits)); })
            .Default(0)
            .Property(QStringLiteral("RankStyle"), RankStyleTypeInfo(), &T::RankStyle, &T::SetRankStyle)
            .Default(rsNone)
            .Property(QStringLiteral("RankOn"), SmallintTypeInfo(), &T::RankOn, &T::SetRankOn)
            .Build();
    return info;
}

// The index must name an existing slot of m_strings. Slot 2 is the group footer caption, which
// SetGroupFooterType also writes directly.
void TQzDCubeFieldItem::SetString(int index, const QString& value) {
    QString& slot = m_strings[std::size_t(index)];
    if (slot == value) return;
    slot = value;
    Changed(false);
}

// An equal value returns before Changed, so a repeated assignment is not reported as a change. The
// setters below keep to the same rule.
void TQzDCubeFieldItem::SetAggregateFunc(TQzDCubeAgregateFunc value) {
    if (m_aggregateFunc == value) return;
    m_aggregateFunc = value;
    Changed(false);
}

void TQzDCubeFieldItem::SetCalculated(bool value) {
    if (m_calculated == value) return;
    m_calculated = value;
    Changed(false);
}

void TQzDCubeFieldItem::SetEnabled(bool value) {
    if (m_enabled == value) return;
    m_enabled = value;
    Changed(false);
}

// SetGroupFooterType also compares captions with these texts to tell its own from typed ones. If a
// text here changes, captions that still hold the old text count as typed and are no longer
// replaced.
QString TQzDCubeFieldItem::DefaultFooterCaption(TQzDCubeGroupFooterType type) {
    switch (type) {
    case gfNone:
        return {};
    case gfSum:
        return QStringLiteral("Sum");
    case gfAverage:
        return QStringLiteral("Avg");
    case gfCount:
        return QStringLiteral("Count");
    case gfCalculated:
        return QStringLiteral("???");
    }
    // Reached only by a value outside the cases above.
    return {};
}

// The footer caption follows the type until someone types another one. Going from gfSum to gfCount
// turns "Sum" or an empty caption into "Count", while a caption such as "Total" stays.
void TQzDCubeFieldItem::SetGroupFooterType(TQzDCubeGroupFooterType value) {
    if (m_groupFooterType == value) return;
    const TQzDCubeFieldItems* items = GetCollection();
    // While the cube is loading the caption is left alone, so that a type being read does not
    // replace a caption read before it.
    if (items && items->Cube() && !items->Cube()->IsLoading()) {
        const QString& caption = GroupFooterCaption();
        const bool typed = !caption.isEmpty() && caption != DefaultFooterCaption(m_groupFooterType);
        // Written straight to the slot, so that caption and type together call Changed once, at
        // the end.
        if (!typed) m_strings[2] = DefaultFooterCaption(value);
    }
    // Stored only now, because the test above needs the old type to find the old default.
    m_groupFooterType = value;
    Changed(false);
}

// The item changes from one orientation view to another with this assignment. CorrectRankOn looks
// the item up among the data items, so it has to run before the item leaves foData.
void TQzDCubeFieldItem::SetOrientation(TQzDCubeFieldOrientation value) {
    if (m_orientation == value) return;
    m_orientation = value;
    Changed(false);
}

void TQzDCubeFieldItem::SetDataType(TQzDCubeFieldDataType value) {
    if (m_dataType == value) return;
    m_dataType = value;
    Changed(false);
}

void TQzDCubeFieldItem::SetTag(int value) {
    if (m_tag == value) return;
    m_tag = value;
    Changed(false);
}

void TQzDCubeFieldItem::SetOptions(TQzDCubeFieldItemOptions value) {
    if (m_options == value) return;
    m_options = value;
    Changed(false);
}

void TQzDCubeFieldItem::SetRankStyle(TQzDCubeFieldRankStyle value) {
    if (m_rankStyle == value) return;
    m_rankStyle = value;
    Changed(false);
}

// Caption "Sales" with field name "Amount" gives "Sales (Amount)". If only one is set it stands
// alone, and with neither the base class names the item.
QString TQzDCubeFieldItem::GetDisplayName() const {
    // The caption is text, never a format pattern: a "%" in it shows as it is.
    QString result = Caption();
    if (!FieldName().isEmpty())
        result = result.isEmpty() ? FieldName()
                                  : result + QStringLiteral(" (") + FieldName() + QStringLiteral(")");
    return result.isEmpty() ? TCollectionItem::GetDisplayName() : result;
}

// Copies through the setters, one setting at a time; a new setting has to be added here or copies
// will lack it. For the engine field the pointer itself is handed over, not a new field.
void TQzDCubeFieldItem::Assign(const TPersistent& source) {
    const auto* item = dynamic_cast<const TQzDCubeFieldItem*>(&source);
    if (!item) {
        TCollectionItem::Assign(source);
        return;
    }
    SetAggregateFunc(item->AggregateFunc());
    SetCaption(item->Caption());
    SetDataType(item->DataType());
    SetEnabled(item->Enabled());
    SetFieldName(item->FieldName());
    SetControlField(item->ControlField());
    SetGroupFooterCaption(item->GroupFooterCaption());
    SetGroupFooterType(item->GroupFooterType());
    SetOrientation(item->Orientation());
    SetTag(item->Tag());
    SetCalculated(item->Calculated());
    SetNumberFormat(item->NumberFormat());
    SetPercentFormat(item->PercentFormat());
    SetSummaryExpr(item->SummaryExpr());
    SetOptions(item->Options());
    SetRankStyle(item->RankStyle());
    SetRankOn(item->RankOn());
}

// Null when the item is in no collection or in one of another type, so callers have to test the
// result.
TQzDCubeFieldItems* TQzDCubeFieldItem::GetCollection() const {
    return dynamic_cast<TQzDCubeFieldItems*>(Collection());
}

int TQzDCubeOrientationFieldItems::GetCount() const {
    int count = 0;
    for (int i = 0; i < m_items->Count(); ++i)
        if (m_items->GetItem(i)->Orientation() == m_orientation) ++count;
    return count;
}

// The index drops by one at each match only, and the match met at zero is returned: index 1 passes
// the first match and returns the second. An index past the last match gives null.
TQzDCubeFieldItem* TQzDCubeOrientationFieldItems::GetItem(int index) const {
    if (index < 0) return nullptr;
    for (int i = 0; i < m_items->Count(); ++i) {
        TQzDCubeFieldItem* item = m_items->GetItem(i);
        if (item->Orientation() == m_orientation && index-- == 0) return item;
    }
    return nullptr;
}

// The position counts items of this orientation only, so it is the index GetItem takes and not the
// one in the whole collection. An item of another orientation gives -1.
int TQzDCubeOrientationFieldItems::IndexOf(const TQzDCubeFieldItem* item) const {
    int position = 0;
    for (int i = 0; i < m_items->Count(); ++i) {
        const TQzDCubeFieldItem* other = m_items->GetItem(i);
        if (other->Orientation() != m_orientation) continue;
        if (other == item) return position;
        ++position;
    }
    return -1;
}

// Without clearFirst the strings already there stay in front, and list positions then no longer
// equal GetItem's indexes.
void TQzDCubeOrientationFieldItems::GetFieldsList(QStringList& strings, bool useCaptions,
                                                  bool clearFirst) const {
    if (clearFirst) strings.clear();
    for (int i = 0; i < GetCount(); ++i) {
        const TQzDCubeFieldItem* item = GetItem(i);
        strings.append(useCaptions ? item->Caption() : item->FieldName());
    }
}

const TClassInfo& TQzDCubeFieldItems::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TQzDCubeFieldItems>(QStringLiteral("TQzDCubeFieldItems"), &TCollection::StaticClass())
            .Creatable()
            .Build();
    return info;
}

// Each view is stored at the number of its orientation, 0 to 4. The cube may be null; Update and
// Reorder test for that.
TQzDCubeFieldItems::TQzDCubeFieldItems(TQzDcube* cube)
    : TCollection(TQzDCubeFieldItem::StaticClass()), m_cube(cube) {
    for (int o = 0; o < 5; ++o)
        m_views[std::size_t(o)] =
            std::make_unique<TQzDCubeOrientationFieldItems>(this, TQzDCubeFieldOrientation(o));
}

TQzDCubeFieldItems::~TQzDCubeFieldItems() = default;

void TQzDCubeFieldItems::Update(TCollectionItem* item) {
    TCollection::Update(item);
    if (m_cube) m_cube->Unprepare();
}

int TQzDCubeFieldItems::IndexOfIField(const TPivotField* field) const {
    // Items without an engine field hold null, so a search for null would find one of them.
    if (!field) return -1;
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->ControlField() == field) return i;
    return -1;
}

// Nothing here keeps tags unique: the first match in collection order wins. Tag 0 is the
// registered default, so a search for 0 may find an item that was never tagged.
TQzDCubeFieldItem* TQzDCubeFieldItems::ItemByTag(int tag) const {
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->Tag() == tag) return GetItem(i);
    return nullptr;
}

void TQzDCubeFieldItems::Reorder() {
    if (!m_cube) return;
    const TPivotCube& engine = m_cube->Cube();
    int offset = 0;
    for (const TPivotOrientation o :
         {TPivotOrientation::Row, TPivotOrientation::Column, TPivotOrientation::Page,
          TPivotOrientation::Hidden, TPivotOrientation::Data}) {
        const int count = engine.FieldCount(o);
        for (int i = 0; i < count; ++i) {
            TPivotField* field = engine.Field(o, i);
            const int index = IndexOfIField(field);
            // An engine field without an item is passed over, but still counts in the offset of
            // the next group.
            if (index < 0) continue;
            TQzDCubeFieldItem* item = GetItem(index);
            // Position counts within one orientation and offset adds the groups before it: after 2
            // row fields, the column field at position 0 goes to index 2. The clamp keeps the
            // index in range when the engine has more fields than there are items.
            item->SetIndex(std::min(field->Position() + offset, Count() - 1));
            // The cast needs both enums to number the orientations alike.
            item->SetOrientation(TQzDCubeFieldOrientation(int(o)));
        }
        offset += count;
    }
}

// Prepares the rankings for the loss of one data item. With the item at position 1, RankOn values
// 0, 1, 2, 3 become 0, -1, 1, 2: the ranking on it is dropped and later ones move down. Call it
// while the item still has its data orientation.
void TQzDCubeFieldItems::CorrectRankOn(const TQzDCubeFieldItem* item) {
    const int position = GetFields(foData).IndexOf(item);
    // An item that is no data item moves no ranking.
    if (position < 0) return;
    for (int i = 0; i < Count(); ++i) {
        TQzDCubeFieldItem* other = GetItem(i);
        if (other->Orientation() == foHidden || other->Orientation() == foData) continue;
        if (other->RankOn() < position) continue;
        other->SetRankOn(other->RankOn() == position ? qint16(-1) : qint16(other->RankOn() - 1));
    }
}

// Changes one value in items of every orientation. Swapping two positions takes a spare third
// value, since a direct first pass would merge both groups.
void TQzDCubeFieldItems::CorrectRankOnValue(int oldValue, int newValue) {
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->RankOn() == oldValue) GetItem(i)->SetRankOn(qint16(newValue));
}
