#include "formrun/MDGridColumns.h"

#include "FormRunLog.h"
#include "formrun/FormRunUtils.h"
#include "formrun/GridPreparation.h"
#include "formrun/MDSettings.h"

#include <catalog/ContentsImageList.h>
#include <catalog/MDColumns.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContentNodes.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/ContentsIntf.h>
#include <coreui/ImgList.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataclient/QzADOClient.h>
#include <dataset/DataSet.h>
#include <dataset/Fields.h>
#include <modkit/NodeGridColumns.h>

namespace {

TCustomQzNode* FindAnyNode(const TCustomQzContentNode* from, const TGUID& id) {
    // A window's own copy of its node belongs to no catalog, and the catalog's node of that ID may
    // differ from it: the copy answers for itself.
    if (from && from->ID() == id) return const_cast<TCustomQzContentNode*>(from);
    if (from) return from->FindNode(id);
    if (ContentsInterface) return ContentsInterface->FindNode(id, GUID_NULL);
    return nullptr;
}

// The entry of `_Cols_` that names the column: its caption text; false when none names it.
bool ColumnEntry(const QStringList& visibleColumns, const TMDColumnItem& column, QString& caption) {
    for (const QString& entry : visibleColumns) {
        const qsizetype equals = entry.indexOf(u'=');
        if (equals < 0) continue;
        if (entry.left(equals).compare(column.Name(), Qt::CaseInsensitive) != 0) continue;
        caption = entry.mid(equals + 1);
        return true;
    }
    return false;
}

// Holds back the grid's repainting while the columns are built.
struct TGridUpdateBracket {
    explicit TGridUpdateBracket(TQzDBGrid& grid) : grid(grid), enabled(grid.updatesEnabled()) {
        grid.setUpdatesEnabled(false);
    }
    ~TGridUpdateBracket() { grid.setUpdatesEnabled(enabled); }
    TQzDBGrid& grid;
    bool enabled;
};

void LoadGridLayout(TQzDBGrid& grid, const QString& fileName) {
    if (fileName.isEmpty()) return;
    try {
        TMDSettingsFile file(fileName);
        TQzIniGridSettings store(file.Ini());
        grid.LoadLayout(store, QLatin1Char('\\') + grid.objectName());
        // A layout saved before the node hid a column does not show it again.
        for (int i = 0; i < grid.ColumnCount(); ++i)
            if (grid.Column(i).DisableCustomizing) grid.Columns().SetVisible(i, false);
    } catch (const Exception& e) {
        // A layout that cannot be read leaves the columns as the node gives them.
        qCWarning(lcFormRun).noquote()
            << QStringLiteral("Настройки таблицы \"%1\": %2").arg(grid.objectName(), e.Message());
    }
}

bool HasPickListImages(const TMDTableNode& node) {
    for (int i = 0; i < node.Columns()->Count(); ++i)
        if (node.Columns()->Item(i)->IsImageIndexesStored()) return true;
    return false;
}

// The record form's pictures when the window has none to give: a copy of the catalog's own,
// kept by the grid.
TCustomImageList* CatalogPictures(TQzDBGrid& grid, const TMDTableNode& node) {
    const TQzContentsRootNode* root = node.GetContentsRootNode();
    const TContentsImageList* images = root ? root->GetImages() : nullptr;
    if (!images || images->Count() == 0 || !HasPickListImages(node)) return nullptr;
    const QString name = QStringLiteral("CatalogPictures");
    auto* pictures = grid.findChild<TCustomImageList*>(name, Qt::FindDirectChildrenOnly);
    if (!pictures) {
        pictures = new TCustomImageList(&grid, images->Width(), images->Height());
        pictures->setObjectName(name);
    }
    pictures->Clear();
    for (int i = 0; i < images->Count(); ++i)
        pictures->Add(images->Image(i));
    return pictures;
}

// The names of the grid's key columns follow its rows: read again when the rows come to show a
// key they do not name (a journal made since, a dictionary row added since), whether the rows
// were read again or one was added or changed.
void FollowLookupNames(TQzDBGrid& grid, const TMDTableNode& node, TDataSet* dataSet, TMDBrowserItems& items) {
    const QString followerName = QStringLiteral("LookupNamesFollower");
    delete grid.findChild<QObject*>(followerName, Qt::FindDirectChildrenOnly);
    std::vector<std::shared_ptr<TMDColumnItem>> keyed;
    for (int i = 0; i < node.Columns()->Count(); ++i) {
        const TMDColumnItem& column = *node.Columns()->Item(i);
        if (!HasLookupNames(column) || grid.Columns().OfField(column.Name()) < 0) continue;
        keyed.push_back(std::make_shared<TMDColumnItem>());
        keyed.back()->Assign(column);
    }
    if (keyed.empty() || !dataSet) return;
    auto* follower = new QObject(&grid);
    follower->setObjectName(followerName);
    const std::shared_ptr<TObjectGuard> data = dataSet->Guard();
    const std::shared_ptr<TObjectGuard> owner = items.Guard();
    QPointer<TQzDBGrid> view(&grid);
    // Rows from `first` to `last` of the model, or every record of the dataset without them.
    const auto follow = [keyed, data, owner, view](int first, int last) {
        auto* rows = dynamic_cast<TDataSet*>(data->object.load());
        auto* names = dynamic_cast<TMDBrowserItems*>(owner->object.load());
        // While the dataset's controls are off the model still holds what it showed before.
        if (!rows || !names || !view || rows->ControlsDisabled()) return;
        for (const auto& column : keyed) {
            const int at = view->Columns().OfField(column->Name());
            if (at < 0) continue;
            if (first < 0) {
                names->RenewLookupNames(*column, *rows);
            } else {
                QSet<QString> shown;
                for (int row = first; row <= last; ++row)
                    if (const Variant key = view->Model()->IndexValue(view->Model()->index(row, at));
                        !key.IsEmptyOrNull())
                        shown.insert(key.ToString());
                names->RenewLookupNames(*column, shown);
            }
            // Another view of the same names (the record form) may have read them again first.
            QStringList keys, shownNames;
            names->GetLookupNames(*column, keys, shownNames);
            view->Columns().SetNames(at, keys, shownNames);
        }
    };
    QObject::connect(grid.model(), &QAbstractItemModel::modelReset, follower, [follow] { follow(-1, -1); });
    QObject::connect(grid.model(), &QAbstractItemModel::dataChanged, follower,
                     [follow](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                         if (topLeft.isValid() && !topLeft.parent().isValid())
                             follow(topLeft.row(), bottomRight.row());
                     });
}

} // namespace

TMDTableNode* FindTableNode(const TCustomQzContentNode* from, const TGUID& id) {
    return dynamic_cast<TMDTableNode*>(FindAnyNode(from, id));
}

TMDViewNode* FindViewNode(const TCustomQzContentNode* from, const TGUID& id) {
    return dynamic_cast<TMDViewNode*>(FindAnyNode(from, id));
}

void UpdateMDGridFields(IDocFormOwner& owner, const TGUID& nodeID, TQzADOClientDataSet* dataSet,
                        TQzDBGrid* grid, bool lookupMode, const TMDGridFieldsContext& context) {
    if (!grid) return;
    if (lookupMode)
        if (const TMDViewNode* view = FindViewNode(context.FromNode, nodeID)) {
            SetViewGridPrepared(*grid, false);
            PrepareViewGrid(view, grid, dataSet);
            return;
        }
    TMDTableNode* node = FindTableNode(context.FromNode, nodeID);
    if (!node) return;

    TNodeGridColumnsContext columns;
    columns.LookupMode = lookupMode;
    columns.MasterDataSet = context.MasterDataSet;
    columns.AddQuickFilterField = context.AddQuickFilterField;
    columns.Images = context.Images ? context.Images : CatalogPictures(*grid, *node);
    IDocFormOwner* answers = &owner;
    columns.AddColumnEditorItem = [answers](TDataSet* data, TMDColumnItem* column) {
        answers->AddColumnEditorItem(data, column);
    };
    const auto senderOf = [](const TNodeGridButtonClick& click) {
        return TMDGridColumnSender(click.Grid, click.DataSet, click.FieldName, click.Column, click.ReadOnly);
    };
    columns.OnDictLookup = [answers, senderOf](const TNodeGridButtonClick& click) {
        TMDGridColumnSender sender = senderOf(click);
        answers->DoDictLookup(&sender, click.Button);
    };
    columns.OnCustomEditor = [answers, senderOf](const TNodeGridButtonClick& click) {
        TMDGridColumnSender sender = senderOf(click);
        answers->DoCustomEditor(&sender, click.Button);
    };
    columns.GetGraphicClass = [answers](const Variant& value, QString& graphicClass) {
        answers->GetGraphicClassByValue(value, graphicClass);
    };
    if (TMDBrowserItems* items = context.Items) {
        columns.PickList = [items](const TMDColumnItem& column) { return items->GetColPickList(&column); };
        columns.LookupNames = [items](const TMDColumnItem& column, QStringList& keys, QStringList& names) {
            items->GetLookupNames(column, keys, names);
        };
    }

    {
        const TGridUpdateBracket bracket(*grid);
        BuildNodeGridColumns(*node, dataSet, *grid, columns);
        // A node without columns of its own shows every field its rows bring (a dictionary
        // shows the names its column looks up instead).
        if (!lookupMode && node->Columns()->Count() == 0 && dataSet && dataSet->Active())
            grid->CreateDefaultColumns();
        PrepareGroupFields(*node, *grid);
        for (int i = 0; i < grid->ColumnCount(); ++i)
            ApplyBestFit(grid, i);
        LoadGridLayout(*grid, context.Items ? context.Items->GetIniFileName() : QString());
        if (lookupMode) {
            grid->SetEditingEnabled(false);
            grid->SetAutoSearch(true);
            grid->SetInvertSelect(true);
            if (dataSet) dataSet->SetReadOnly(true);
        }
    }
    if (context.Items && dataSet) context.Items->CheckDataSetFields(dataSet, node);
    if (context.Items) FollowLookupNames(*grid, *node, dataSet, *context.Items);
}

void ShowDictionaryNames(TQzDBGrid& grid, TDataSet& rows, const TMDColumnItem& column) {
    const TField* names = rows.FindField(column.GetStrProp(csLookupResultField).trimmed());
    if (!names) {
        grid.Columns().CreateDefault(&rows);
        return;
    }
    TQzDBGridColumn shown;
    shown.FieldName = names->FieldName();
    shown.Caption = column.Caption();
    grid.Columns().Assign({shown}, {});
    ApplyBestFit(&grid, 0);
}

TMDGridColumnSender::TMDGridColumnSender(TQzDBGrid* grid, TDataSet* dataSet, const QString& fieldName,
                                         TMDColumnItem* column, bool readOnly)
    : m_grid(grid), m_dataSet(dataSet ? dataSet->Guard() : nullptr), m_fieldName(fieldName),
      m_column(column ? column->Guard() : nullptr), m_readOnly(readOnly) {}

TQzADOClientDataSet* TMDGridColumnSender::DataSet() const {
    return m_dataSet ? dynamic_cast<TQzADOClientDataSet*>(m_dataSet->object.load()) : nullptr;
}

TField* TMDGridColumnSender::Field() const {
    TDataSet* dataSet = m_dataSet ? dynamic_cast<TDataSet*>(m_dataSet->object.load()) : nullptr;
    return dataSet ? dataSet->FindField(m_fieldName) : nullptr;
}

TMDColumnItem* TMDGridColumnSender::Column() const {
    return m_column ? dynamic_cast<TMDColumnItem*>(m_column->object.load()) : nullptr;
}

bool CheckVisCond(const QStringList& visibleColumns, const TMDColumnItem& column) {
    QString caption;
    return visibleColumns.isEmpty() || ColumnEntry(visibleColumns, column, caption);
}

QString GetColCaption(const QStringList& visibleColumns, const TMDColumnItem& column) {
    QString caption;
    if (ColumnEntry(visibleColumns, column, caption) && !caption.isEmpty()) return caption;
    return column.Caption();
}
