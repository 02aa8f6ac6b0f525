#pragma once
// Unit QzDBGrid: the data grid of data forms and editors. A table view over a dataset model
// (DataSetModel.h): columns bound to fields, bands the columns sit in, grouping by fields with
// group rows spanning the grid, a filter of the grid's own, a stored layout, and colour rules.
//
// The grid does not own its colour rules: its owner binds a rule set (GridColors.h). Every cell
// of a record row is drawn through DoDrawCell, which loads the record's values into the rule set
// once per row and applies the rule set's verdict: a selected or focused cell takes only the
// rules' font styles (its selection colours stay), any other cell the font colour, the added
// font styles and the background. Group rows keep their normal look.
//
// The layout is saved to and read from an ini file or the registry through a settings store,
// each key under a path made of a base path and "\"-separated names:
//   base + "\Column\" + field name   "Index", "Width", "Visible" (columns marked DontStore are
//                                    left out)
//   base + "\Band\Band" + n          "Fixed" (every band, from 0)
//   base + "\Filter"                 "Active"                       (ini files only)
//   base + "\View"                   "AutoSearch", "InvertSelect", "AutoHeight" (ini files only)

#include <registry/Registry.h>
#include <widgets/DataControls.h>
#include <widgets/DataSetModel.h>
#include "ctrlkit/GridColors.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QTableView>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class TCustomIniFile;
class TDataSource;

// Where the layout of a grid is kept: sections (ini) or keys (registry) named by paths.
class TQzGridSettingsStore {
public:
    virtual ~TQzGridSettingsStore() = default;
    virtual bool IsIniFile() const = 0;
    virtual QString ReadString(const QString& path, const QString& key, const QString& def) = 0;
    virtual void WriteString(const QString& path, const QString& key, const QString& value) = 0;
    // A value that is no integer reads as the default.
    int ReadInteger(const QString& path, const QString& key, int def);
    void WriteInteger(const QString& path, const QString& key, int value);
    bool ReadBool(const QString& path, const QString& key, bool def);
    void WriteBool(const QString& path, const QString& key, bool value);
};

// Sections named by the path (without a leading "\").
class TQzIniGridSettings : public TQzGridSettingsStore {
public:
    explicit TQzIniGridSettings(TCustomIniFile& ini) : m_ini(ini) {}
    bool IsIniFile() const override { return true; }
    QString ReadString(const QString& path, const QString& key, const QString& def) override;
    void WriteString(const QString& path, const QString& key, const QString& value) override;

private:
    TCustomIniFile& m_ini;
};

// Keys named by the path in a hive of the registry; values as text.
class TQzRegistryGridSettings : public TQzGridSettingsStore {
public:
    explicit TQzRegistryGridSettings(RegRoot root = HKEY_CURRENT_USER) : m_root(root) {}
    bool IsIniFile() const override { return false; }
    QString ReadString(const QString& path, const QString& key, const QString& def) override;
    void WriteString(const QString& path, const QString& key, const QString& value) override;

private:
    RegRoot m_root;
};

// How a column shows its values: as text, as the description of a listed value (an image
// column), or as a check box that is on for one value.
enum TQzDBGridColumnKind { gckPlain, gckImage, gckCheck };

struct TQzDBGridColumn {
    QString FieldName;
    TQzDBGridColumnKind Kind = gckPlain;
    // Image column: the text shown for each stored value, pairwise; a value not listed shows as
    // it is.
    QStringList Values;
    QStringList Descriptions;
    // Check column: the stored values for on and off (any other value shows neither).
    QString ValueChecked = QStringLiteral("True");
    QString ValueUnchecked = QStringLiteral("False");
    // Empty: the field's display label.
    QString Caption;
    int Width = 64;
    bool Visible = true;
    int BandIndex = 0;
    // Kept out of the stored layout.
    bool DontStore = false;
};

enum TQzBandFixed : int { bfNone, bfLeft, bfRight };

struct TQzDBGridBand {
    QString Caption;
    TQzBandFixed Fixed = bfNone;
};

// One cell as DoDrawCell sees it; what it changes is what is drawn.
struct TQzDrawCellArgs {
    QPainter* Canvas = nullptr;
    QRect Rect;
    int Node = -1; // the model row
    int ColumnIndex = -1;
    bool Selected = false;
    bool Focused = false;
    bool NewItemRow = false;
    bool LeftEdge = false;
    bool RightEdge = false;
    QColor Color;     // the cell's background
    QColor FontColor; // the text colour
    QFont Font;
    QString Text;
    Qt::Alignment Alignment;
    // Set when the handler drew the cell itself.
    bool Done = false;
};

class TQzDBGrid : public QTableView, public IDataSourceControl {
    Q_OBJECT
public:
    explicit TQzDBGrid(QWidget* parent = nullptr);
    ~TQzDBGrid() override;

    TDataSource* DataSource() const override;
    void SetDataSource(TDataSource* source);
    TDataSetModel* Model() const noexcept { return m_model; }

    // Columns.
    int ColumnCount() const noexcept { return int(m_columns.size()); }
    const TQzDBGridColumn& Column(int index) const { return m_columns.at(std::size_t(index)); }
    void SetColumn(int index, const TQzDBGridColumn& column);
    void AddColumn(const TQzDBGridColumn& column);
    void ClearColumns();
    // One column per visible field of the dataset.
    void CreateDefaultColumns();
    int ColumnOfField(const QString& fieldName) const;
    // The field that identifies a record of the grid (pickers read their choice from it).
    const QString& KeyFieldName() const noexcept { return m_keyFieldName; }
    void SetKeyFieldName(const QString& name) { m_keyFieldName = name; }

    // Bands (one at first).
    const std::vector<TQzDBGridBand>& Bands() const noexcept { return m_bands; }
    void SetBands(const std::vector<TQzDBGridBand>& bands);

    // Options.
    bool LoadAllRecords() const { return m_model->LoadAllRecords(); }
    void SetLoadAllRecords(bool value) { m_model->SetLoadAllRecords(value); }
    QStringList GroupFields() const { return m_model->GroupFields(); }
    void SetGroupFields(const QStringList& fieldNames) { m_model->SetGroupFields(fieldNames); }
    int GroupColumnCount() const { return int(m_model->GroupFields().size()); }
    void FullExpand() { m_model->ExpandAll(true); }
    void FullCollapse() { m_model->ExpandAll(false); }
    QString FilterText() const { return m_model->FilterText(); }
    void SetFilterText(const QString& text) { m_model->SetFilterText(text); }
    bool FilterActive() const { return m_model->FilterActive(); }
    void SetFilterActive(bool active) { m_model->SetFilterActive(active); }
    // Typing searches the current column.
    bool AutoSearch() const noexcept { return m_autoSearch; }
    void SetAutoSearch(bool value) { m_autoSearch = value; }
    // Selection marks whole rows.
    bool InvertSelect() const noexcept { return m_invertSelect; }
    void SetInvertSelect(bool value);
    // Rows grow to show wrapped texts whole.
    bool AutoHeight() const noexcept { return m_autoHeight; }
    void SetAutoHeight(bool value);

    // The bound colour rules (not owned); the grid lets go of a rule set that is destroyed.
    TGridColors* PSCGridColors() const;
    void SetPSCGridColors(TGridColors* rules);

    // The layout.
    void SaveLayout(TQzGridSettingsStore& store, const QString& base);
    void LoadLayout(TQzGridSettingsStore& store, const QString& base);
    virtual void WriteSettings(TQzGridSettingsStore& store, const QString& base);
    virtual void ReadSettings(TQzGridSettingsStore& store, const QString& base);
    virtual void WriteColumn(TQzGridSettingsStore& store, const QString& base, int column);

    // Drawing of cells: routed through DoDrawCell when a rule set is bound or OnDrawCell is set.
    virtual bool AssignedDrawCellEvent() const;
    virtual void DoDrawCell(TQzDrawCellArgs& args);
    std::function<void(TQzDBGrid& sender, TQzDrawCellArgs& args)> OnDrawCell;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyboardSearch(const QString& search) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void ApplyColumns();
    void ModelReset();
    void FollowDataSet(int row);
    void LoadRuleValues(int node);

    TDataSetModel* m_model;
    std::vector<TQzDBGridColumn> m_columns;
    QString m_keyFieldName;
    std::vector<TQzDBGridBand> m_bands{TQzDBGridBand()};
    bool m_autoSearch = false;
    bool m_invertSelect = false;
    bool m_autoHeight = false;
    std::shared_ptr<TObjectGuard> m_rules;
    int m_rulesKey = 0;
    int m_lastNode = -1;
    bool m_following = false;
};

// Opens the colour rules dialog over a grid (the grid's own rule set when `rules` is nullptr).
bool EditGridColors(TQzDBGrid* grid, TGridColors* rules);
// Fits one column's width to its contents, and all columns into the grid's width.
void ApplyBestFit(TQzDBGrid* grid, int column);
void AdjustColumnsWidth(TQzDBGrid* grid);
