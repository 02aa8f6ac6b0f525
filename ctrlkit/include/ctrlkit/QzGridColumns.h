#pragma once
// What the data grid (QzDBGrid.h) and the data tree list (QzDBTreeList.h) share: their columns
// (a data column, DataColumn.h, with its width, visibility, band, footer summary and options),
// their bands, the summary group of their group rows, the header that shows bands and captions
// of several lines, the footer of the summaries, and the layout kept in an ini file or the
// registry.
//
// The layout is saved to and read from a settings store, each key under a path made of a base
// path and "\"-separated names:
//   base + "\Column\" + field name   "Index", "Width", "Visible" (columns marked DontStore are
//                                    left out)
//   base + "\Band\Band" + n          "Fixed" (every band, from 0)
// A view adds keys of its own (QzDBGrid.h).
//
// Columns of one band stay side by side, the bands in their order: a column moved out of its
// band's place goes back to the nearest place of its band.

#include <coreui/ImgList.h>
#include <registry/Registry.h>
#include <widgets/CustomDataSetModel.h>
#include <widgets/DataColumn.h>

#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class TCustomIniFile;
class TDataSet;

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

// The kinds of grid columns by the names the forms use: a plain column edits by its field's
// type, an image column shows the descriptions of a pick list, a check column a check box.
using TQzDBGridColumnKind = TDataColumnKind;
inline constexpr TDataColumnKind gckPlain = dckAuto;
inline constexpr TDataColumnKind gckImage = dckPickList;
inline constexpr TDataColumnKind gckCheck = dckCheck;
// Columns of the forms' column definitions: text with buttons, masked text, a date with a
// calendar, a memo, a picture (QzGraphicClasses.h), a spin edit, a calculator.
inline constexpr TDataColumnKind gckButton = dckButton;
inline constexpr TDataColumnKind gckMask = dckText;
inline constexpr TDataColumnKind gckDate = dckDate;
inline constexpr TDataColumnKind gckMemo = dckMemo;
inline constexpr TDataColumnKind gckGraphic = dckImage;
inline constexpr TDataColumnKind gckSpin = dckSpin;
inline constexpr TDataColumnKind gckCalculator = dckCalculator;

struct TQzDBGridColumn : TDataColumn {
    int Width = 64;
    bool Visible = true;
    int BandIndex = 0;
    // Kept out of the stored layout.
    bool DontStore = false;
    // Not offered by the column customisation (a column hidden by its definition).
    bool DisableCustomizing = false;
    // The header offers a filter drop-down of the column's values (while the grid's auto filter
    // is on).
    bool AllowAutoFilter = true;
    // The footer summary: of SummaryField (empty: the column's field), in the picture
    // SummaryFormat.
    TDataSummaryKind FooterKind = dskNone;
    QString SummaryField;
    QString SummaryFormat;
    // Image columns shown with pictures: value i shows picture ImageIndexes[i] of Images (not
    // owned; let go when it is destroyed), beside its description, or alone with
    // ShowDescriptions off. A value without a picture shows none.
    QPointer<TCustomImageList> Images;
    QList<int> ImageIndexes;
    // Graphic columns: the class a value's picture is read as (QzGraphicClasses.h); the handler
    // gets an empty class, which it may leave (any format the platform reads). Unset: the
    // picture as the platform reads it.
    std::function<void(const Variant& value, QString& graphicClass)> OnGetGraphicClass;
};

enum TQzBandFixed : int { bfNone, bfLeft, bfRight };

struct TQzDBGridBand {
    QString Caption;
    TQzBandFixed Fixed = bfNone;
};

// An item of the summary group of group rows: shown under the column of ColumnField in each
// group row, or in the text of the group row when ColumnField is empty.
struct TQzGridSummaryItem {
    QString FieldName;
    TDataSummaryKind Kind = dskNone;
    QString Format;
    QString ColumnField;
};

// One cell as a view's DoDrawCell sees it; what it changes is what is drawn.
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

class TQzGridFooter;
class TQzGridHeader;

class TQzGridColumns : public QObject {
    Q_OBJECT
public:
    // The columns of `view`, whose model is `model`; the header takes the place of the view's
    // own (the view's `setHeader` is given as `install`). Refusals and the delete question of
    // the model go to the system's message boxes unless SetEditFeedback says otherwise.
    TQzGridColumns(QAbstractItemView* view, TCustomDataSetModel* model,
                   const std::function<void(QHeaderView*)>& install);
    ~TQzGridColumns() override;

    // Where the model's refusals and delete question go (nullptr: the message boxes).
    void SetEditFeedback(IDataEditFeedback* feedback);
    // The column customisation: the columns not marked DisableCustomizing, each shown or hidden
    // by its check mark; true when the user confirmed.
    bool Customize();
    // The view lays out its header, rows and footer again (the view's updateGeometries).
    std::function<void()> Relayout;

    int Count() const noexcept { return int(m_columns.size()); }
    const TQzDBGridColumn& Column(int index) const { return m_columns.at(std::size_t(index)); }
    void Set(int index, const TQzDBGridColumn& column);
    void Add(const TQzDBGridColumn& column);
    // Every column and the summary group at once (the model reads its records once).
    void Assign(std::vector<TQzDBGridColumn> columns, std::vector<TQzGridSummaryItem> summaryGroup);
    void Clear();
    // One column per visible field of the dataset, as wide as the field's display width.
    void CreateDefault(TDataSet* dataSet);
    int OfField(const QString& fieldName) const;
    // A column's width as the user left it; shown or hidden (the model is not read again).
    void SetWidth(int index, int width);
    // A column's values and descriptions anew (a key column's names read again), without
    // building the columns again.
    void SetNames(int index, const QStringList& values, const QStringList& descriptions);
    void SetVisible(int index, bool visible);

    const std::vector<TQzDBGridBand>& Bands() const noexcept { return m_bands; }
    void SetBands(const std::vector<TQzDBGridBand>& bands);
    // The band of that caption (ignoring case) from band 1 on; a new band when none has it.
    int BandOfCaption(const QString& caption);
    // Band captions are shown above the column captions (with more than one band, unless set).
    bool ShowBands() const;
    void SetShowBands(bool show);
    // Lines of column captions; 0: as many as the captions have.
    int HeaderLines() const noexcept { return m_headerLines; }
    void SetHeaderLines(int lines);

    const std::vector<TQzGridSummaryItem>& SummaryGroup() const noexcept { return m_summaryGroup; }
    void SetSummaryGroup(const std::vector<TQzGridSummaryItem>& items);
    // The footer under the rows with the columns' footer summaries.
    bool ShowFooter() const noexcept { return m_showFooter; }
    void SetShowFooter(bool show);
    TQzGridFooter* Footer() const noexcept { return m_footer; }
    TQzGridHeader* Header() const noexcept { return m_header; }
    // The model item of a column's footer summary; -1 without one.
    int FooterItem(int column) const;
    // The text of a column's footer.
    QString FooterText(int column) const;

    // The logical columns shown, in their visual order.
    std::vector<int> VisibleColumns() const;
    // Puts widths, visibility and visual order on the header again (a model reset forgets them).
    void RestoreView();
    // The footer's place under the view's rows, in the view's coordinates; the view calls it
    // from updateGeometries.
    void PlaceFooter(const QRect& viewport);

    // The layout: one column's keys, the bands' keys, both for every column (SaveLayout), and
    // back (the columns' keys first, then the view is put in that order).
    void WriteColumn(TQzGridSettingsStore& store, const QString& base, int column) const;
    void WriteBands(TQzGridSettingsStore& store, const QString& base) const;
    void ReadColumns(TQzGridSettingsStore& store, const QString& base);
    void ReadBands(TQzGridSettingsStore& store, const QString& base);
    void SaveLayout(TQzGridSettingsStore& store, const QString& base) const;
    void LoadLayout(TQzGridSettingsStore& store, const QString& base);

    // The header asks whether a column shows its filter drop-down and whether it filters; a
    // click on the drop-down goes to OnFilterButton.
    std::function<bool(int column)> HasFilterButton;
    std::function<bool(int column)> IsFiltered;
    std::function<void(int column, const QRect& button)> OnFilterButton;
    // A column's caption dragged off the header and dropped at a point of the screen; true when
    // the view took it.
    std::function<bool(int column, const QPoint& global)> OnCaptionDropped;

Q_SIGNALS:
    // The columns or the summaries changed and were given to the model.
    void Changed();

private:
    void Apply();
    void KeepBandsTogether();
    void SectionMoved();

    QAbstractItemView* m_view;
    QPointer<TCustomDataSetModel> m_model;
    std::unique_ptr<IDataEditFeedback> m_feedback;
    TQzGridHeader* m_header;
    TQzGridFooter* m_footer;
    std::vector<TQzDBGridColumn> m_columns;
    std::vector<int> m_visualOrder; // logical columns in visual order, as the user left them
    std::vector<TQzDBGridBand> m_bands{TQzDBGridBand()};
    int m_showBands = -1; // -1: with more than one band
    int m_headerLines = 0;
    std::vector<TQzGridSummaryItem> m_summaryGroup;
    std::vector<int> m_footerItems; // per column
    bool m_showFooter = false;
    bool m_restoring = false;
};
