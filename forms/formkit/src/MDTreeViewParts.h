#pragma once
// What the tree browser and the tree selector build alike: the navigator of folders at the left
// ("NavProvider"), the section picker ("TreeListProvider"), the tree's hidden order and state
// columns, its layout in the node's settings file, and the colours and images of its rows.

#include <QString>
#include <initializer_list>
#include <memory>

class QComboBox;
class QStyle;
class QToolBar;
class QWidget;
class TDataSource;
class TQzADOClientDataSet;
class TQzConnectionBroker;
class TQzDBTreeList;
struct TQzDrawCellArgs;

// The parameter of the rows (or of the navigator) that names the section or the folder.
inline const QString MDTreeSectionParam = QStringLiteral("pTreeID");

// ---- the lists beside the tree ----
// A read-only dataset named `name` of `provider` through `broker`; not opened.
std::unique_ptr<TQzADOClientDataSet> NewMDTreeListRows(const QString& name, TQzConnectionBroker& broker,
                                                       const QString& provider);
// The label "Раздел:" and the section picker ("bTreeSelect") added to `bar`.
QComboBox* AddMDTreeSectionPicker(QToolBar& bar);
// The sections (ID, TNAME) of the opened `rows` into `picker`, the one keyed `start` current (else
// the first); the index made current, or -1 when the rows lack those fields.
int FillMDTreeSections(QComboBox& picker, TQzADOClientDataSet& rows, const QString& start);
// The navigator ("trvNav"): folders keyed by ID under PARENTID, read-only, without a header.
TQzDBTreeList* NewMDTreeNavigator(QWidget* parent);
// The opened `rows` shown in the navigator: NAME, before it CODE when the rows have one (shown,
// with the header, only when `codeShown`), the folders ordered by a hidden SORDER when there is
// one; every folder collapsed.
void ShowMDTreeNavigatorRows(TQzDBTreeList& navigator, TQzADOClientDataSet& rows, TDataSource* source,
                             bool codeShown);
// The ID of the navigator's focused folder; empty without rows.
QString MDTreeNavigatorKey(const TQzADOClientDataSet& rows);

// ---- the tree ----
// A hidden column, kept out of the layout, for each field of `rows` the tree has none of.
void AddMDTreeHiddenColumns(TQzDBTreeList& tree, const TQzADOClientDataSet& rows,
                            std::initializer_list<QString> fields);
// Every column of the tree sized to its cells (TQzDBTreeList::ApplyBestFit); with `images` the
// first column that shows also makes room for the row images (PaintMDTreeRowImage).
void FitMDTreeColumns(TQzDBTreeList& tree, bool images);
// The tree ordered by the column of `sortField` (when it has one), with grid lines unless `hideGrid`.
void FinishMDTreeView(TQzDBTreeList& tree, const QString& sortField, bool hideGrid);
// The tree's layout read from (written to) the settings file `fileName`, section "MDTreeView";
// nothing without a file; a failure is logged under the form's `title`.
void LoadMDTreeLayout(TQzDBTreeList& tree, const QString& fileName, const QString& title);
void SaveMDTreeLayout(const TQzDBTreeList& tree, const QString& fileName, const QString& title);
// An unselected cell takes the colour of its row's state (`stateField`, TMDTreeController::StateColor).
void ColourMDTreeCell(TQzDrawCellArgs& args, TQzADOClientDataSet& rows, const QString& stateField);
// The cell painted with the row's image (TMDTreeController::ImageIndex, 0 or more) before its text.
void PaintMDTreeRowImage(const TQzDBTreeList& tree, const QStyle& style, TQzDrawCellArgs& args, int image);
