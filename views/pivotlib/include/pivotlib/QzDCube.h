#pragma once
// The pivot table of the views: the pivot control with a persistent list of field settings
// (field items) it builds its fields from, fed from any dataset, with number display modes,
// colour markers, a value filter and editing of the record behind a data cell through its popup
// menu.

#include "pivotlib/QzDCubeFieldItems.h"
#include "pivotlib/QzDCubeLayout.h"
#include "pivotlib/QzDCubeMarkers.h"

#include <pivot/PivotControl.h>
#include <variant/TObject.h>

#include <QMenu>
#include <QPointer>
#include <functional>
#include <memory>

class QIODevice;
class TDataSource;

enum TQzDCubeOption : unsigned {
    dcoDblClickEdit = 1u << 0,
    dcoEnableMarkers = 1u << 1,
    dcoEnableEditCell = 1u << 2
};
using TQzDCubeOptions = unsigned;

enum TQzNextCellDirection { cellLeft, cellRight, cellUp, cellDown };

// Tag of every popup row the cube adds to a menu.
inline constexpr int QzDCubePopupTag = 334422;

class TQzDcube : public TPivotControl {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject* sender)>;
    using TFetchAttributesEvent = std::function<void(QObject* sender, TPivotCellAttributes* attributes)>;
    using TMouseEvent = std::function<void(QObject* sender, Qt::MouseButton button,
                                           Qt::KeyboardModifiers shift, int x, int y)>;

    explicit TQzDcube(QWidget* owner = nullptr);
    ~TQzDcube() override;

    // The records that feed the pivot; reads nullptr once the data source is freed.
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    TQzDCubeFieldItems& FieldItems() { return *m_fieldItems; }
    void SetFieldItems(const TQzDCubeFieldItems& items);
    TMarkerCollection& Markers() { return *m_markers; }
    void SetMarkers(const TMarkerCollection& markers);
    TQzDCubeOptions Options() const noexcept { return m_options; }
    void SetOptions(TQzDCubeOptions options) { m_options = options; }

    TNotifyEvent OnDblClick;
    TNotifyEvent OnEditCell;
    TFetchAttributesEvent OnFetchAttributes;
    TNotifyEvent OnFetchData;
    TMouseEvent OnMouseDown;

    // While the cube is read from stored settings (footer captions are left alone then).
    bool IsLoading() const noexcept { return m_loading; }
    void SetLoading(bool loading) { m_loading = loading; }
    bool IsDesigning() const noexcept { return m_designing; }
    void SetDesigning(bool designing) { m_designing = designing; }
    // After creation and settings: no automatic refetch, rows fed by the host, the popup rows.
    virtual void Loaded();

    bool Prepared() const noexcept { return m_prepared; }
    void Unprepare() { m_prepared = false; }
    // Builds the pivot's fields from the enabled field items.
    virtual void Prepare();
    // Prepares when needed, then refetches every record.
    void RefreshData();
    // Applies the number formats, then recomputes without refetching.
    void Refresh();
    void UpdateEx();
    // States of the popup rows before the menu shows.
    void UpdateIntItems();

    virtual void DoFetchData(QObject* sender);
    virtual void DoOnDblClick(QObject* sender);
    virtual void DoOnEditCell(QObject* sender);
    virtual void DoOnMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                               int y);
    virtual bool AllowEdit();
    virtual void GetRC(int& row, int& col);
    void SetRC(int row, int col);
    void SaveCellPos();
    void RestoreCellPos();
    bool Empty() const;
    bool AllowNextCell(TQzNextCellDirection direction);
    void NextCell(TQzNextCellDirection direction);
    // Puts the dataset on the record behind the current cell.
    bool LocateEditRec();

    void DoDisplayAs(int mode);
    void DoDataMarkerDlg();
    bool DoFilterDlg();
    void DoFetchAttributes(QObject* sender, TPivotCellAttributes* attributes);

    // Layout files (".lay"): the field items, the number formats of the control's fields and the
    // colour markers, re-applied to live data. Loading refetches the data; a file that is not
    // one or does not fit this pivot raises EQzLayoutError "Ошибка загрузки представления." and
    // changes nothing.
    void SaveLayoutToStream(QIODevice& stream);
    void SaveLayoutToFile(const QString& fileName);
    void LoadLayoutFromStream(QIODevice& stream);
    void LoadLayoutFromFile(const QString& fileName);
    // The same through the save and open prompts.
    void DoSaveLayout();
    void DoLoadLayout();
    // Loads the control's own file (".cub") and appends a field item for each of its fields.
    void LoadEx(const QString& fileName);
    // Asks, then exports.
    void DoExportToExcel();
    // The grid as a new Excel workbook: named through the save prompt, then opened.
    void ExportToExcel();
    // Writes that workbook; false (after the error box) when the grid is too wide for a sheet.
    bool ExportToExcelFile(const QString& fileName);

    void InternalCreatePopup();
    void InternalDestroyPopup();
    void DoPopupItemClick(QObject* sender);

    // Hit type of the last press and the data field under it (nullptr when none).
    int HitType() const noexcept { return m_hitType; }
    TPivotField* CurrentDataField() const;

private:
    void Reordered();
    bool OwnsField(const TPivotField* field) const;

    std::unique_ptr<TQzDCubeFieldItems> m_fieldItems;
    std::unique_ptr<TMarkerCollection> m_markers;
    std::shared_ptr<TObjectGuard> m_dataSource;
    TQzDCubeOptions m_options = dcoEnableMarkers;
    bool m_prepared = false;
    bool m_loading = false;
    bool m_designing = false;
    int m_hitType = phtNone;
    TPivotField* m_currentDataField = nullptr;
    int m_savedRow = -1;
    int m_savedCol = -1;
    QPointer<QMenu> m_ownPopup;
    std::vector<QMetaObject::Connection> m_connections;
};

// Rewrites the value texts of pivot field `fieldIndex` from dates in the locale's short date
// format to "yyyy/mm/dd" with a real "/" (values that are no dates keep their text).
void FixDates(TQzDcube& cube, int fieldIndex);
