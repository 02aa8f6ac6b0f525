#pragma once
// The pivot table control: a pivot engine shown as a grid, with a bar of its fields by area
// (pages, columns, rows, data) through which the user moves fields and hides members, a current
// cell selection, hit testing of the last mouse press, events for feeding the rows and colouring
// the cells, and a print preview.
//
// Rows reach the engine during RefreshData: the control clears its records and emits FetchData,
// whose handler calls AddRowEx once per record.

#include "pivot/PivotCube.h"

#include <QColor>
#include <QFont>
#include <QMenu>
#include <QPointer>
#include <QWidget>

class QLabel;
class QTableView;
class QHBoxLayout;
class TPivotModel;

// Where the last mouse press fell.
enum TPivotHitType : int { phtNone = 0, phtDataCell = 1, phtRowHeading = 2, phtColHeading = 3 };

struct TPivotHit {
    int HitType = phtNone;
    int Row = -1; // grid row and column of a data cell; of a heading, its row or column
    int Col = -1;
};

// Asked for every data cell drawn: its value and place, and the colour its text is drawn in.
struct TPivotCellAttributes {
    double Value = 0.0;
    int Row = 0;
    int Col = 0;
    QColor ForeColor;
};

class TPivotControl : public QWidget {
    Q_OBJECT
public:
    explicit TPivotControl(QWidget* parent = nullptr);
    ~TPivotControl() override;

    TPivotCube& Cube() noexcept { return m_cube; }
    const TPivotCube& Cube() const noexcept { return m_cube; }

    // Clears the records, emits FetchData (whose handler feeds the rows) and shows the result.
    void RefreshData();
    // Recomputes from the records held and shows the result.
    void Refresh();
    // Feeds one record during FetchData.
    void AddRowEx(const Variant& values) { m_cube.AddRowEx(values); }

    // The selected cells (the current cell is the start); -1 without one.
    int SelStartRow() const noexcept { return m_selStartRow; }
    int SelStartCol() const noexcept { return m_selStartCol; }
    int SelEndRow() const noexcept { return m_selEndRow; }
    int SelEndCol() const noexcept { return m_selEndCol; }
    void SetSelStartRow(int row);
    void SetSelStartCol(int col);
    void SetSelEndRow(int row);
    void SetSelEndCol(int col);

    // The last mouse press.
    TPivotHit CalcHit() const noexcept { return m_hit; }
    // What a press at a point of the grid's viewport hits (and remembers it as the last press).
    TPivotHit HitAt(const QPoint& viewportPos);

    QString HeaderCaption() const;
    void SetHeaderCaption(const QString& caption);
    // Shown in data cells without a value.
    QString DataNotAvailableCaption() const { return m_dataNotAvailable; }
    void SetDataNotAvailableCaption(const QString& caption);
    bool AllowUserPivotFields() const noexcept { return m_allowUserPivot; }
    void SetAllowUserPivotFields(bool allow);
    bool AllowFiltering() const noexcept { return m_allowFiltering; }
    void SetAllowFiltering(bool allow);
    bool PageFieldsVisible() const noexcept { return m_pageFieldsVisible; }
    void SetPageFieldsVisible(bool visible);
    // Refetch at once when fields move (else only recompute).
    bool AutoDataRefresh() const noexcept { return m_autoDataRefresh; }
    void SetAutoDataRefresh(bool v) { m_autoDataRefresh = v; }
    // How rows arrive; 99: the host feeds every row during FetchData.
    int DCConnectType() const noexcept { return m_connectType; }
    void SetDCConnectType(int type) { m_connectType = type; }
    QColor TotalsBackColor() const { return m_totalsBackColor; }
    void SetTotalsBackColor(const QColor& color);
    QFont TotalsFont() const { return m_totalsFont; }
    void SetTotalsFont(const QFont& font);
    QFont PrinterFontTotals() const { return m_printerFontTotals; }
    void SetPrinterFontTotals(const QFont& font) { m_printerFontTotals = font; }

    // The menu shown on a right click over the grid (the control does not own it).
    QMenu* PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(QMenu* menu) { m_popupMenu = menu; }

    // Moves a field (as the field bar does) and emits Pivot.
    void MoveField(TPivotField* field, TPivotOrientation orientation, int position = -1);
    // Collapses or expands the member of a heading cell and shows the result.
    void ToggleMember(TPivotAxis axis, int index, int level);

    // The pivot's own file (fields, members and records). `option` is taken for callers' sake:
    // the file always holds both settings and data. Load shows what it read.
    void Save(const QString& fileName, int option = 3);
    void Load(const QString& fileName);

    // The grid as a print preview.
    void PrintPreview();
    // The grid as an HTML table (what printing renders).
    QString ToHtml() const;

    QTableView* GridView() const { return m_view; }
    TPivotModel* Model() const { return m_model; }
    QWidget* FieldBar() const { return m_fieldBar; }

    // The fore colour of a data cell: the text colour, then the FetchAttributes answer.
    QColor CellForeColor(int row, int col);

Q_SIGNALS:
    void FetchData();
    void FetchAttributes(TPivotCellAttributes* attributes);
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void DblClick();
    // The user moved fields.
    void Pivot();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Reload();
    // The grid's columns as wide as their texts, and each column heading over the columns it
    // heads, so that no heading or value shows cut (the grid has no header to widen a column by).
    void FitGrid();
    void SyncView();
    void RebuildFieldBar();
    QMenu* FieldMenu(TPivotField* field);
    void CurrentFromView(int row, int col);

    TPivotCube m_cube;
    QLabel* m_header = nullptr;
    QWidget* m_fieldBar = nullptr;
    QHBoxLayout* m_fieldLayout = nullptr;
    QTableView* m_view = nullptr;
    TPivotModel* m_model = nullptr;
    QPointer<QMenu> m_popupMenu;
    TPivotHit m_hit;
    int m_selStartRow = -1;
    int m_selStartCol = -1;
    int m_selEndRow = -1;
    int m_selEndCol = -1;
    bool m_syncing = false;
    QString m_dataNotAvailable;
    bool m_allowUserPivot = true;
    bool m_allowFiltering = true;
    bool m_pageFieldsVisible = true;
    bool m_autoDataRefresh = false;
    int m_connectType = 99;
    QColor m_totalsBackColor;
    QFont m_totalsFont;
    QFont m_printerFontTotals;
};
