#pragma once
// The grids of a forms-and-queries window built from a catalog node: the linked and overview
// grids of the browser (normal mode), its dictionary and pick grids (lookup mode). Every one goes
// through UpdateMDGridFields, which builds the columns with the column builder of the module
// framework (modkit/NodeGridColumns.h: kinds, buttons, editing, visibility, bands, summaries) and
// lets the window answer what the columns ask through IDocFormOwner:
//
//   the columns ask                      the owner answers with
//   a dictionary list column's button    DoDictLookup (sender: a TMDGridColumnSender, button)
//   any other button column's button     DoCustomEditor (the same)
//   the editor item of a column          AddColumnEditorItem (normal mode)
//   the picture class of a value         GetGraphicClassByValue (graphic columns)
//
// UpdateMDGridFields (owner, node, dataset, grid, lookup mode):
//   1. Lookup mode over a view node: the grid is prepared afresh from the view node's columns
//      (PrepareViewGrid) and nothing else happens. Otherwise the node must be a table node.
//   2. The columns, with the grid's repainting held back.
//   3. The node's group fields (PrepareGroupFields), the widths fitted.
//   4. The grid's layout from the node's settings file, under "\" + the grid's name.
//   5. Lookup mode: no editing, incremental search, whole rows selected, the dataset read-only.
//   6. The dataset's fields set up for the node (CheckDataSetFields of the items).
//
// The owner answers over the run parameter "_Cols_" (lines name=caption) are pure rules here:
// CheckVisCond and GetColCaption.

#include "formrun/DocFormOwner.h"

#include <variant/Guid.h>
#include <variant/TObject.h>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TCustomImageList;
class TCustomQzContentNode;
class TDataSet;
class TField;
class TMDBrowserItems;
class TMDColumnItem;
class TMDTableNode;
class TMDViewNode;
class TQzADOClientDataSet;
class TQzDBGrid;

struct TMDGridFieldsContext {
    // The window's own node: other nodes are looked up from it (its catalog first, then the
    // console's). Without one, only the console's catalogs.
    const TCustomQzContentNode* FromNode = nullptr;
    // The window's master dataset (quick-filter list and formula columns).
    TDataSet* MasterDataSet = nullptr;
    // A master text column for the quick-filter field list: its caption and field name.
    std::function<void(const QString& caption, const QString& fieldName)> AddQuickFilterField;
    // The window's items: pick lists, the settings file, the dataset's field set-up. Optional.
    TMDBrowserItems* Items = nullptr;
    // The pictures of pick-list columns with image indexes (not owned); without them, a copy of
    // the catalog's own pictures, as the record form shows them.
    TCustomImageList* Images = nullptr;
};

// The owner outlives the grid: the grid's columns call it back.
void UpdateMDGridFields(IDocFormOwner& owner, const TGUID& nodeID, TQzADOClientDataSet* dataSet,
                        TQzDBGrid* grid, bool lookupMode, const TMDGridFieldsContext& context);

// The columns of a dictionary grid whose node defines none: the names the lookup column reads
// (its result field) under the column's caption, and, when the rows lack that field, every field
// of the rows.
void ShowDictionaryNames(TQzDBGrid& grid, TDataSet& rows, const TMDColumnItem& column);

// The node of that GUID when it is a table node (a view node), else nullptr.
TMDTableNode* FindTableNode(const TCustomQzContentNode* from, const TGUID& id);
TMDViewNode* FindViewNode(const TCustomQzContentNode* from, const TGUID& id);

// What a grid column's button hands the owner as the sender: the column's field and dataset,
// the grid, and whether the column takes typed values.
class TMDGridColumnSender : public TObject {
public:
    TMDGridColumnSender(TQzDBGrid* grid, TDataSet* dataSet, const QString& fieldName, TMDColumnItem* column,
                        bool readOnly);
    // The sender as a grid column's, else nullptr.
    static TMDGridColumnSender* Of(TObject* sender) { return dynamic_cast<TMDGridColumnSender*>(sender); }

    TQzDBGrid* Grid() const { return m_grid.data(); }
    // The dataset as the forms' client dataset (nullptr for another kind, or once destroyed).
    TQzADOClientDataSet* DataSet() const;
    TField* Field() const;
    TMDColumnItem* Column() const;
    bool ReadOnly() const noexcept { return m_readOnly; }

private:
    QPointer<TQzDBGrid> m_grid;
    std::shared_ptr<TObjectGuard> m_dataSet;
    QString m_fieldName;
    std::shared_ptr<TObjectGuard> m_column;
    bool m_readOnly;
};

// "_Cols_": every column shows while the list is empty; otherwise a column shows when an entry
// name=caption names it (ignoring case; an entry without "=" names nothing).
bool CheckVisCond(const QStringList& visibleColumns, const TMDColumnItem& column);
// The column's caption, or the caption of its entry when that is not empty.
QString GetColCaption(const QStringList& visibleColumns, const TMDColumnItem& column);
