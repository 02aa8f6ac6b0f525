#pragma once
// The columns of a forms-and-queries table form (TMDColumnItem) or query (TMDViewColumnItem),
// stored by property streaming inside the node record (Filer.h). In declaration order, with what
// is left out of the stream:
//   TCustomMDColumnItem  Caption, Hint, DisplayFormat, Hidden (false), ImageIndex (-1), Name,
//                        GroupHeaderSummary (false), SummaryFormat, SummaryType (stNone),
//                        Width (0), SummaryField
//   TMDColumnItem        AllowAutoFilter, AllowEdit, DictValidate, AllowGrouping, Band,
//                        ColumnType (always), CustomEditor, DefaultValue, Constraint,
//                        ConstraintErrMsg, Details, DictionaryOutput, EditControl (always),
//                        Formula, GridOutput, ImageIndexes, LookupFilter, LookupGroupFields,
//                        LookupKeyField, LookupBindMap, LookupResultField, OrderType (always),
//                        PageName, PickList, SQLExpression, EditMask; then the defined
//                        "LookupNodeID" (16 raw bytes, left out when null)
// GridOutput, DictionaryOutput, AllowEdit, AllowAutoFilter and AllowGrouping are true in a new
// column and written only when false. DictValidate is written only when true on a dictionary
// list column that is not a view column (so it reads back false anywhere else). CustomEditor
// (its properties as "CustomEditor.<name>") is written when it names a target, Details when it
// names one and the editor is not a file-name picker, ImageIndexes only for a pick list. Empty
// strings are not written.
//
// Values read from text fields (band, formula, SQL expression ...) are stored and copied here;
// the runner and the editor give them their meaning.

#include "catalog/MDLinkedItems.h"

#include <corelib/Collections.h>

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TMDTableNode;

enum TSummaryType { stNone, stSum, stMin, stMax, stCount, stAvg };
enum TColumnType { ctDataField, ctExpression, ctView };
enum TEditControlType {
    ectInput,
    ectCalculator,
    ectCalendar,
    ectDictList,
    ectPickList,
    ectGraphics,
    ectMemo,
    ectCustomEditor,
    ectGetFileName,
    ectCheckBox,
    ectSpin
};
enum TOrderType { otNone, otAsc, otDesc };

// Captions by ordinal, as editors and documentation pages show the values.
extern const QStringList cColumnTypeDesc;      // TColumnType
extern const QStringList cEditControlTypeDesc; // TEditControlType
extern const QStringList cSummaryTypeDesc;     // TSummaryType, each at most 20 characters
extern const QStringList cOrderTypeDesc;       // TOrderType

// Indexes of GetBoolValue / SetBoolValue.
enum TMDColumnBool {
    cbGridOutput,
    cbDictionaryOutput,
    cbAllowEdit,
    cbAllowAutoFilter,
    cbAllowGrouping,
    cbDictValidate
};
// Indexes of GetStrProp / SetStrProp.
enum TMDColumnString {
    csBand,
    csDefaultValue,
    csFormula,
    csLookupFilter,
    csLookupGroupFields,
    csLookupKeyField,
    csLookupBindMap,
    csLookupResultField,
    csPageName,
    csPickList,
    csSQLExpression,
    csConstraint,
    csConstraintErrMsg
};
inline constexpr int MDColumnBoolCount = 6;
inline constexpr int MDColumnStringCount = 13;

class TCustomMDColumnItem : public TCollectionItem {
    VORNA_PERSISTENT(TCustomMDColumnItem)

    const QString& Caption() const noexcept { return m_caption; }
    void SetCaption(const QString& value) { m_caption = value; }
    const QString& Hint() const noexcept { return m_hint; }
    void SetHint(const QString& value) { m_hint = value; }
    const QString& DisplayFormat() const noexcept { return m_displayFormat; }
    void SetDisplayFormat(const QString& value) { m_displayFormat = value; }
    bool Hidden() const noexcept { return m_hidden; }
    void SetHidden(bool value) { m_hidden = value; }
    int ImageIndex() const noexcept { return m_imageIndex; }
    void SetImageIndex(int value) { m_imageIndex = value; }
    const QString& Name() const noexcept { return m_name; }
    void SetName(const QString& value) { m_name = value; }
    bool GroupHeaderSummary() const noexcept { return m_groupHeaderSummary; }
    void SetGroupHeaderSummary(bool value) { m_groupHeaderSummary = value; }
    const QString& SummaryFormat() const noexcept { return m_summaryFormat; }
    void SetSummaryFormat(const QString& value) { m_summaryFormat = value; }
    TSummaryType SummaryType() const noexcept { return m_summaryType; }
    // Tells the collection only when the value changes.
    void SetSummaryType(TSummaryType value);
    int Width() const noexcept { return m_width; }
    void SetWidth(int value) { m_width = value; }
    const QString& SummaryField() const noexcept { return m_summaryField; }
    void SetSummaryField(const QString& value) { m_summaryField = value; }

    // From a column: every property above.
    void Assign(const TPersistent& source) override;

private:
    QString m_caption;
    QString m_hint;
    QString m_displayFormat;
    bool m_hidden = false;
    int m_imageIndex = -1;
    QString m_name;
    bool m_groupHeaderSummary = false;
    QString m_summaryFormat;
    TSummaryType m_summaryType = stNone;
    int m_width = 0;
    QString m_summaryField;
};

class TMDViewColumnItem : public TCustomMDColumnItem {
    VORNA_PERSISTENT(TMDViewColumnItem)
};

class TMDColumnItem : public TCustomMDColumnItem {
    VORNA_PERSISTENT(TMDColumnItem)

    TMDColumnItem();
    ~TMDColumnItem() override;

    // Setters tell the collection only when the value changes.
    bool GetBoolValue(int index) const;
    void SetBoolValue(int index, bool value);
    QString GetStrProp(int index) const;
    void SetStrProp(int index, const QString& value);

    bool AllowAutoFilter() const { return GetBoolValue(cbAllowAutoFilter); }
    bool AllowEdit() const { return GetBoolValue(cbAllowEdit); }
    bool DictValidate() const { return GetBoolValue(cbDictValidate); }
    bool AllowGrouping() const { return GetBoolValue(cbAllowGrouping); }
    bool DictionaryOutput() const { return GetBoolValue(cbDictionaryOutput); }
    bool GridOutput() const { return GetBoolValue(cbGridOutput); }
    TColumnType ColumnType() const noexcept { return m_columnType; }
    void SetColumnType(TColumnType value);
    TEditControlType EditControl() const noexcept { return m_editControl; }
    void SetEditControl(TEditControlType value);
    TOrderType OrderType() const noexcept { return m_orderType; }
    void SetOrderType(TOrderType value);
    // The editor and details links; copied on assignment.
    TMDCustomEditor* CustomEditor() const noexcept { return m_customEditor.get(); }
    void SetCustomEditor(const TMDCustomEditor& editor) { m_customEditor->Assign(editor); }
    TMDCustomEditor* Details() const noexcept { return m_details.get(); }
    void SetDetails(const TMDCustomEditor& editor) { m_details->Assign(editor); }
    const QString& ImageIndexes() const noexcept { return m_imageIndexes; }
    void SetImageIndexes(const QString& value) { m_imageIndexes = value; }
    const QString& EditMask() const noexcept { return m_editMask; }
    void SetEditMask(const QString& value) { m_editMask = value; }
    const TGUID& LookupNodeID() const noexcept { return m_lookupNodeID; }
    void SetLookupNodeID(const TGUID& id) { m_lookupNodeID = id; }

    // The lookup table of the column: the node with LookupNodeID in the column's own catalog,
    // else in the console's; only a table node answers, else nullptr.
    TMDTableNode* GetLookupNode() const;
    // Whether Details is written: it names a target and the editor is not a file-name picker.
    bool IsDetailsExists() const;
    bool IsCustomEditorStored() const { return m_customEditor->ID() != GUID_NULL; }
    bool IsDictValidateStored() const;
    bool IsImageIndexesStored() const { return !m_imageIndexes.isEmpty() && m_editControl == ectPickList; }

    // The column's copy, then every property above, the indexed values, LookupNodeID and both
    // editors.
    void Assign(const TPersistent& source) override;
    void DefineProperties(TFiler& filer) override;

private:
    bool m_bools[MDColumnBoolCount] = {true, true, true, true, true, false};
    QString m_strings[MDColumnStringCount];
    TColumnType m_columnType = ctDataField;
    TEditControlType m_editControl = ectInput;
    TOrderType m_orderType = otNone;
    std::unique_ptr<TMDCustomEditor> m_customEditor;
    std::unique_ptr<TMDCustomEditor> m_details;
    QString m_imageIndexes;
    QString m_editMask;
    TGUID m_lookupNodeID;
};

// Columns owned by a forms-and-queries node.
class TCustomMDColumns : public TOwnedCollection {
    VORNA_PERSISTENT(TCustomMDColumns)

    TCustomMDColumns(TPersistent* owner, const TClassInfo& itemClass) : TOwnedCollection(owner, itemClass) {}

    TCustomMDColumnItem* Item(int index) const { return ItemAs<TCustomMDColumnItem>(index); }
    // Clears `names` and adds each column's Name with the column as its object.
    void GetColumnNames(TStrings& names) const;
};

class TMDColumns : public TCustomMDColumns {
    VORNA_PERSISTENT(TMDColumns)

    explicit TMDColumns(TPersistent* owner = nullptr)
        : TCustomMDColumns(owner, TMDColumnItem::StaticClass()) {}
    TMDColumnItem* Item(int index) const { return ItemAs<TMDColumnItem>(index); }

    // Distinct non-empty band and page names in column order (the list cleared first).
    void GetBandNames(QStringList& names) const;
    void GetPageNames(QStringList& names) const;
    // Clears `columns` and adds every column that is not hidden and whose page name equals
    // `name` ignoring case (every visible column for an empty name).
    void GetColumnsByPageName(std::vector<TMDColumnItem*>& columns, const QString& name) const;
    // True when a column has a constraint that is not blank.
    bool GetHasConstraints() const;
    // The first column whose Name (ItemByName) or SQL expression (ItemByFieldName) equals the
    // text ignoring case; nullptr when none.
    TMDColumnItem* ItemByName(const QString& name) const;
    TMDColumnItem* ItemByFieldName(const QString& name) const;
};

class TMDViewColumns : public TCustomMDColumns {
    VORNA_PERSISTENT(TMDViewColumns)

    explicit TMDViewColumns(TPersistent* owner = nullptr)
        : TCustomMDColumns(owner, TMDViewColumnItem::StaticClass()) {}
    TMDViewColumnItem* Item(int index) const { return ItemAs<TMDViewColumnItem>(index); }
};
