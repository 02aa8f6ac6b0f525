#pragma once
// Unit UserRepClasses: the view wrappers, the small component that a view node keeps as its blob
// (TQzReportNode::WriteWrapper / ReadWrapper) and that shapes the view beyond its data source and
// parameters, one class per view kind; with them the helpers that put view parameters into
// reports, the per-user views settings ("Panorel.ini"), the report-template file-name rules and
// the skeleton of the global dictionaries script.
//
// What a wrapper stores is its published properties in declaration order (below, per class),
// each left out while it equals its default; strings are written when not empty, floats when not
// 0, integers and colours without a default always. The stream wrappers add one binary property
// "Data" (inside the component stream's own binary framing):
//
//   "Data"   8-byte little-endian signed length N, then N bytes; not written while empty
//
// Reading "Data" checks N against the bytes the property holds: a negative N, an N beyond them,
// or bytes left after them is a damaged wrapper (EReadError), never a short or padded stream.
//
// The wrappers are registered with the component streams while the package is loaded
// (RegisterViewWrapperClasses), so that a node's blob can be read back by class name. Whoever
// reads a wrapper from a node owns it; a wrapper owns its parts.

#include <catalog/MDLinkedItems.h>
#include <catalog/QzReportTree.h>
#include <corelib/QzAppSettings.h>
#include <coreui/Colors.h>

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>

class TfrReport;
class TQzChartTemplates;
class TQzDCubeFieldItems;
class TQzDcube;
class TQzParams;
class TProviders;
class QTreeWidget;

// ---------------------------------------------------------------- pivot

class TQzDCubeWrapper : public TCustomReportWrapper {
    VORNA_PERSISTENT(TQzDCubeWrapper)

    explicit TQzDCubeWrapper(TComponent* owner = nullptr);
    ~TQzDCubeWrapper() override;

    // A collection of no cube.
    TQzDCubeFieldItems* FieldItems() const noexcept { return m_fieldItems.get(); }
    // Copies the items.
    void SetFieldItems(const TQzDCubeFieldItems& items);
    void Clear() override;
    // The pivot's field items := a copy of the wrapper's.
    void AssignToCube(TQzDcube& cube) const;

protected:
    // Onto a pivot wrapper: the field items copied.
    void AssignTo(TPersistent& dest) const override;

private:
    std::unique_ptr<TQzDCubeFieldItems> m_fieldItems;
};

// ---------------------------------------------------------------- chart

// Source field names of a chart by index (the chart templates' data fields).
class TQzChartWrapperDataFields : public TPersistent {
    VORNA_PERSISTENT(TQzChartWrapperDataFields)

    enum TIndex { Labels, EndValues, NextTask, XValues, YValues, Series, ColorValues, SeriesIdent, Count };
    const QString& GetSourceProp(int index) const { return m_names.at(std::size_t(index)); }
    void SetSourceProp(int index, const QString& name) { m_names.at(std::size_t(index)) = name; }
    void Assign(const TPersistent& source) override;

private:
    std::array<QString, Count> m_names;
};

class TQzChartWrapperMarks : public TPersistent {
    VORNA_PERSISTENT(TQzChartWrapperMarks)

    int Style() const noexcept { return m_style; } // TQzMarksStyle
    void SetStyle(int value) { m_style = value; }
    bool Visible() const noexcept { return m_visible; }
    void SetVisible(bool value) { m_visible = value; }
    void Assign(const TPersistent& source) override;

private:
    int m_style = 2; // smsLabel
    bool m_visible = true;
};

class TQzChartWrapperLegend : public TPersistent {
    VORNA_PERSISTENT(TQzChartWrapperLegend)

    bool Visible() const noexcept { return m_visible; }
    void SetVisible(bool value) { m_visible = value; }
    bool CheckBoxes() const noexcept { return m_checkBoxes; }
    void SetCheckBoxes(bool value) { m_checkBoxes = value; }
    void Assign(const TPersistent& source) override;

private:
    bool m_visible = true;
    bool m_checkBoxes = false;
};

// Drill-down links of a chart and of an organisation chart: linked items that add nothing.
class TQzChartLinkedItem : public TMDCustomEditor {
    VORNA_PERSISTENT(TQzChartLinkedItem)
};
class TQzOrgChartLinkedItem : public TMDCustomEditor {
    VORNA_PERSISTENT(TQzOrgChartLinkedItem)
};

class TQzChartLinkedItems : public TCustomLinkedItems {
    VORNA_PERSISTENT(TQzChartLinkedItems)

    // `owner`: the view node whose catalog the links resolve in first; nullptr for none.
    explicit TQzChartLinkedItems(TPersistent* owner = nullptr)
        : TCustomLinkedItems(owner, TQzChartLinkedItem::StaticClass()) {}
    TQzChartLinkedItem* GetItem(int index) const { return ItemAs<TQzChartLinkedItem>(index); }
};

class TQzOrgChartLinkedItems : public TCustomLinkedItems {
    VORNA_PERSISTENT(TQzOrgChartLinkedItems)

    explicit TQzOrgChartLinkedItems(TPersistent* owner = nullptr)
        : TCustomLinkedItems(owner, TQzOrgChartLinkedItem::StaticClass()) {}
    TQzOrgChartLinkedItem* GetItem(int index) const { return ItemAs<TQzOrgChartLinkedItem>(index); }
};

class TQzChartWrapper : public TCustomReportWrapper {
    VORNA_PERSISTENT(TQzChartWrapper)

    explicit TQzChartWrapper(TComponent* owner = nullptr);
    ~TQzChartWrapper() override;

    TQzChartWrapperDataFields* DataFields() const noexcept { return m_dataFields.get(); }
    void SetDataFields(const TQzChartWrapperDataFields& value) { m_dataFields->Assign(value); }
    double GanttPeriod() const noexcept { return m_ganttPeriod; }
    void SetGanttPeriod(double value) { m_ganttPeriod = value; }
    TQzChartWrapperMarks* Marks() const noexcept { return m_marks.get(); }
    void SetMarks(const TQzChartWrapperMarks& value) { m_marks->Assign(value); }
    int MultiArea() const noexcept { return m_multiArea; } // TQzMultiArea
    void SetMultiArea(int value) { m_multiArea = value; }
    int MultiBar() const noexcept { return m_multiBar; } // TQzMultiBar
    void SetMultiBar(int value) { m_multiBar = value; }
    int Style() const noexcept { return m_style; } // TQzChartStyle
    void SetStyle(int value) { m_style = value; }
    TQzChartWrapperLegend* Legend() const noexcept { return m_legend.get(); }
    void SetLegend(const TQzChartWrapperLegend& value) { m_legend->Assign(value); }
    bool View3D() const noexcept { return m_view3D; }
    void SetView3D(bool value) { m_view3D = value; }
    bool ViewToolbar() const noexcept { return m_viewToolbar; }
    void SetViewToolbar(bool value) { m_viewToolbar = value; }
    TQzChartLinkedItems* LinkedItems() const noexcept { return m_linkedItems.get(); }
    void SetLinkedItems(const TQzChartLinkedItems& value) { m_linkedItems->Assign(value); }
    TColor Color() const noexcept { return m_color; }
    void SetColor(TColor value) { m_color = value; }
    int LineWidth() const noexcept { return m_lineWidth; }
    void SetLineWidth(int value) { m_lineWidth = value; }

    // The first link, added when there is none; and a copy into it.
    TQzChartLinkedItem* GetLinkedItem();
    void SetLinkedItem(const TQzChartLinkedItem& item);

    // The first template of `templates` (added when there is none) takes DataFields, Marks,
    // Style, MultiArea, MultiBar, Legend, View3D, GanttPeriod and LineWidth; Color,
    // ViewToolbar and the links are the view window's.
    void AssignToChart(TQzChartTemplates& templates) const;

protected:
    // Onto a chart wrapper: all twelve properties copied.
    void AssignTo(TPersistent& dest) const override;

private:
    std::unique_ptr<TQzChartWrapperDataFields> m_dataFields;
    double m_ganttPeriod = 0;
    std::unique_ptr<TQzChartWrapperMarks> m_marks;
    int m_multiArea = 0;
    int m_multiBar = 1;
    int m_style = 0;
    std::unique_ptr<TQzChartWrapperLegend> m_legend;
    bool m_view3D = true;
    bool m_viewToolbar = false;
    std::unique_ptr<TQzChartLinkedItems> m_linkedItems;
    TColor m_color = clDefault;
    int m_lineWidth = 1;
};

// ---------------------------------------------------------------- stream wrappers

class TCustomCompStreamWrapper : public TCustomReportWrapper {
    VORNA_PERSISTENT(TCustomCompStreamWrapper)

    using TCustomReportWrapper::TCustomReportWrapper;

    // The bytes the wrapper carries (a layout or a component stream), as opaque data.
    const QByteArray& Data() const noexcept { return m_data; }
    void SetData(const QByteArray& data) { m_data = data; }

    void DefineProperties(TFiler& filer) override;

protected:
    // Onto any stream wrapper: the data copied.
    void AssignTo(TPersistent& dest) const override;

private:
    QByteArray m_data;
};

// "Data" holds a band-report layout in the band-report engine's format.
class TQzFastReportWrapper : public TCustomCompStreamWrapper {
    VORNA_PERSISTENT(TQzFastReportWrapper)

    using TCustomCompStreamWrapper::TCustomCompStreamWrapper;

    // The report loads the layout (ELayoutError for a damaged one, the report left as it was).
    void AssignToReport(TfrReport& report) const;
};

class TxlReport;

// "Data" holds a spreadsheet-report component (TxlReport) as a component stream, its
// references to datasets kept without the name of the form that held it.
// Both directions go through the text form of the component, where the dataset names are
// rewritten.
class TXLReportWrapper : public TCustomCompStreamWrapper {
    VORNA_PERSISTENT(TXLReportWrapper)

    using TCustomCompStreamWrapper::TCustomCompStreamWrapper;

    // From a spreadsheet report: stored with every "<owner name>." removed from its dataset
    // references; any other source as a stream wrapper.
    void Assign(const TPersistent& source) override;

protected:
    // Onto a spreadsheet report: nothing while the data is empty; else the stored component read
    // into it, its dataset references prefixed with "<target's owner name>." when it has an
    // owner. Onto a stream wrapper: the data copied.
    void AssignTo(TPersistent& dest) const override;
};

// ---------------------------------------------------------------- organisation chart

enum TQzOrgChartWrapperTextAlign { cwaLeft, cwaCenter, cwaRight };
enum TQzOrgChartWrapperOption {
    ocwRotated,
    ocwZoom,
    ocwAnimate,
    ocwFullExpand,
    ocwRect3D,
    ocwWrap,
    ocwGrow,
    ocwVCenter
};
using TQzOrgChartWrapperOptions = unsigned; // bit n: option n
// The node shapes of the organisation chart.
enum TdxOcShape { shRectangle, shRoundRect, shEllipse, shDiamond };

// What the organisation-chart control of a view takes from its wrapper.
struct TOrgChartControlSettings {
    QColor Color;
    QString ShapeField, ColorField, KeyField, ParentField, TextField;
    bool Zoom = false;
    bool Rotated = false;
    bool Animate = false;
    bool Rect3D = false;
    // The node text mode.
    bool UpperCase = false;
    bool LowerCase = false;
    Qt::Alignment Alignment = Qt::AlignHCenter;
    bool WordWrap = false;
    bool Grow = false;
    bool VCenter = false;
};

class TQzOrgChartWrapper : public TCustomReportWrapper {
    VORNA_PERSISTENT(TQzOrgChartWrapper)

    explicit TQzOrgChartWrapper(TComponent* owner = nullptr);
    // The links belong to `node`, so that they find their targets in its catalog first.
    TQzOrgChartWrapper(TComponent* owner, TQzReportNode* node);
    ~TQzOrgChartWrapper() override;

    TColor Color() const noexcept { return m_color; }
    void SetColor(TColor value) { m_color = value; }
    TColor NodeColor() const noexcept { return m_nodeColor; }
    void SetNodeColor(TColor value) { m_nodeColor = value; }
    const QString& NodeColorField() const noexcept { return m_nodeColorField; }
    void SetNodeColorField(const QString& value) { m_nodeColorField = value; }
    const QString& KeyField() const noexcept { return m_keyField; }
    void SetKeyField(const QString& value) { m_keyField = value; }
    TQzOrgChartLinkedItems* LinkedItems() const noexcept { return m_linkedItems.get(); }
    void SetLinkedItems(const TQzOrgChartLinkedItems& value) { m_linkedItems->Assign(value); }
    TQzOrgChartWrapperTextAlign TextAlign() const noexcept { return m_textAlign; }
    void SetTextAlign(TQzOrgChartWrapperTextAlign value) { m_textAlign = value; }
    TQzOrgChartWrapperOptions Options() const noexcept { return m_options; }
    void SetOptions(TQzOrgChartWrapperOptions value) { m_options = value; }
    bool HasOption(TQzOrgChartWrapperOption option) const noexcept { return (m_options >> option) & 1u; }
    const QString& ParentField() const noexcept { return m_parentField; }
    void SetParentField(const QString& value) { m_parentField = value; }
    TdxOcShape Shape() const noexcept { return m_shape; }
    void SetShape(TdxOcShape value) { m_shape = value; }
    const QString& ShapeField() const noexcept { return m_shapeField; }
    void SetShapeField(const QString& value) { m_shapeField = value; }
    const QString& TextField() const noexcept { return m_textField; }
    void SetTextField(const QString& value) { m_textField = value; }

    TQzOrgChartLinkedItem* GetLinkedItem();
    void SetLinkedItem(const TQzOrgChartLinkedItem& item);

    // The control's colour (the palette's window colour for clDefault), field names, zoom,
    // rotation, animation and 3-D rectangles, and the text mode: its case settings kept, the
    // rest from TextAlign and the wrap, grow and vertical-centre options. NodeColor, Shape and
    // ocwFullExpand are the view window's.
    void AssignToOrgChart(TOrgChartControlSettings& control) const;

protected:
    // Onto an organisation-chart wrapper: every property copied.
    void AssignTo(TPersistent& dest) const override;

private:
    TColor m_color = clDefault;
    TColor m_nodeColor = clDefault;
    QString m_nodeColorField;
    QString m_keyField;
    std::unique_ptr<TQzOrgChartLinkedItems> m_linkedItems;
    TQzOrgChartWrapperTextAlign m_textAlign = cwaCenter;
    TQzOrgChartWrapperOptions m_options = 0;
    QString m_parentField;
    TdxOcShape m_shape = shRectangle;
    QString m_shapeField;
    QString m_textField;
};

// The five wrapper classes (and the spreadsheet-report component) with the component streams;
// and without them again.
void RegisterViewWrapperClasses();
void UnregisterViewWrapperClasses();

// ---------------------------------------------------------------- text form of components

// The component stream of `component` in its text form (corelib/ComponentText.h).
QString ComponentToText(const TComponent& component);
// Reads the text form into `component` and answers it; EParserError for a malformed text, the
// component streams' EReadError for one they cannot read.
TComponent& TextToComponent(const QString& text, TComponent& component);

// ---------------------------------------------------------------- view parameters in reports

// Puts the view parameters into the band report's dictionary under the category
// " Параметры представления": each parameter whose value is no interface as a variable of its
// name (a text as a report-language literal), its caption as "<name>_Caption", and all of them
// as "Params List" ("'" + lines "<display name>: <caption>" joined by a line feed + "'"; "''"
// for none). The caption is the display value of `displayValues` ("name=value" lines) or the
// value's text. Hidden parameters are included. Quotes inside captions are doubled in the
// literals, so that a caption with an apostrophe stays one text.
void AddParamsToReportDict(TfrReport& report, const TQzParams& params, const QStringList& displayValues);
// Removes the category and its variables, up to the next category; nothing without it.
void RemoveParamsFromReportDict(TfrReport& report);
// Puts the view parameters into the spreadsheet report's parameter list (cleared first): each
// parameter whose value is no interface by its name (a text as its text), and for the visible
// ones "<name>_Caption" and a line of "ParamsList" ("'" followed by the lines joined by line
// feeds, no closing quote; empty when no line).
void AddParamsToXLReport(TxlReport& report, const TQzParams& params, const QStringList& displayValues);

// ---------------------------------------------------------------- file names

// The bare name of a file directly in the report templates folder (common path 17, compared
// ignoring case); any other name unchanged.
QString GetRelativeReportFileName(const QString& fileName);
// A bare name placed in the report templates folder; a name with a folder part unchanged.
QString GetFullReportFileName(const QString& fileName);
// The global dictionaries script "GlobalDictionaries.pas" of the units folder (common path 0),
// written with its skeleton when missing; an existing file is never touched.
QString GetEndUserScriptFileName();

// Clears `tree`, then one top item per provider with its dataset's name (the dataset in
// Qt::UserRole) and under it one item per nested dataset.
void FillDataSetsTree(const TProviders& providers, QTreeWidget& tree);

// ---------------------------------------------------------------- settings and globals

// The per-user views settings: the views editor's field inspector and wizard sizes, kept in
// "Profile/Panorel.ini" of the per-user folder.
class TEndUserReporterSettings : public TCustomQzAppSettings {
    VORNA_PERSISTENT(TEndUserReporterSettings)

    explicit TEndUserReporterSettings(const QString& fileName = QString());
    // "<per-user folder>Profile/Panorel.ini".
    static QString DefaultFileName();
    // Makes the file's folder first: a new user has no "Profile" folder yet.
    void Save() override;

    int FieldsInspTop = 10;
    int FieldsInspLeft = 10;
    int FieldsInspWidth = 160;
    int FieldsInspHeight = 245;
    int WizardHeight = 0;
    int WizardWidth = 0;
};

// The properties dialog of an existing view node, set by the views editor.
class IPanorelPropsDialog {
public:
    virtual ~IPanorelPropsDialog() = default;
    // Edits `node` (nullptr: a new view, made under `parent` and returned there); true when the
    // user finished.
    virtual bool Execute(TCustomQzContentNode* parent, TQzReportNode*& node) = 0;
};
// A producer of views; declared for others, nothing in the system sets or calls it.
class IPanorelProducer {
public:
    virtual ~IPanorelProducer() = default;
};

class TQzAppServerModuleTree;
// Process-wide views state, made by the package's start-up and freed by its shut-down.
extern TEndUserReporterSettings* EndUserRepsSettings;
extern TQzAppServerModuleTree* ProvidersTree;
extern std::shared_ptr<IPanorelPropsDialog> PanorelPropsDialog;
extern std::shared_ptr<IPanorelProducer> PanorelProducer;

// Start-up: settings made and loaded, classes registered, provider tree made; shut-down the
// reverse (the settings are saved by the views editor, not here).
void InitializeUserRepClasses();
void FinalizeUserRepClasses();
