// The items' part of the node's settings file (MDSettings.h): grid layouts and colour rules.

#include "formrun/FormRunUtils.h"

#include "FormRunLog.h"
#include "formrun/GridColorsStream.h"
#include "formrun/MDSettings.h"

#include <catalog/QzContentNodes.h>
#include <ctrlkit/GridColors.h>
#include <dataclient/QzADOClient.h>
#include <modkit/fmFormBase.h>

namespace {

// Below this many records a grid whose filter is on reads them all when it opens.
constexpr int LoadAllRecordsLimit = 10000;

void Warn(const QString& what, const QString& caption, const Exception& e) {
    qCWarning(lcFormRun).noquote() << QStringLiteral("%1 \"%2\": %3").arg(what, caption, e.Message());
}

} // namespace

// RunNodeID comes first, and the run node of the form's module is asked only when it is the null
// GUID. If both give nothing the name is empty, which callers take to mean that there are no
// settings to read or write.
QString TMDBrowserItems::GetIniFileName() const {
    TGUID node = RunNodeID;
    if (node == TGUID{})
        if (auto* form = qobject_cast<TfmConsoleFormBase*>(m_form.data()); form && form->Module())
            if (auto* run = dynamic_cast<TCustomQzContentNode*>(form->Module()->GetRunNode()))
                node = run->ID();
    return node == TGUID{} ? QString() : GetMDBrowserFileName(node);
}

void TMDBrowserItems::SaveSettings() {
    const QString fileName = GetIniFileName();
    if (fileName.isEmpty()) return;
    TMDSettingsFile file(fileName);
    for (int i = 0; i < Count(); ++i) {
        TMDBrowserItem* item = GetItem(i);
        TMDItemGrid* grid = item->Grid();
        if (!grid) continue;
        // The first item's grid uses a fixed section name and the others use their own.
        // CheckLoadSettings chooses by the same rule, so the two must change together or saved
        // layouts will not be found.
        grid->SaveLayout(file.Ini(), i == 0 ? mdsettings::GridSettings : grid->Name());
        item->SaveGridColorsSettings(file);
    }
    file.Update();
}

void TMDBrowserItem::SetGrid(TMDItemGrid* grid) {
    if (grid == Grid()) return;
    m_grid = grid ? grid->Guard() : nullptr;
    if (!grid) return;
    // The grid gets the rules object before it is filled; the loading below changes that same
    // object. Only colours are read here, since the layout waits in CheckLoadSettings for an open
    // dataset.
    grid->SetColors(m_gridColors.get());
    RefreshGridColors();
    const QString fileName = GetCollection() ? GetCollection()->GetIniFileName() : QString();
    if (fileName.isEmpty()) return;
    TMDSettingsFile file(fileName);
    LoadGridColorsSettings(file);
}

void TMDBrowserItem::RefreshGridColors() {
    m_gridColors->SetDataSet(DataSet());
}

void TMDBrowserItem::LoadGridColorsSettings(TMDSettingsFile& file) {
    TMDItemGrid* grid = Grid();
    if (!grid) return;
    const QString section = grid->Name() + mdsettings::ColorsSuffix;
    if (file.Ini().SectionExists(section)) {
        try {
            // A damaged block throws before m_gridColors is changed.
            LoadGridColorRules(file.ReadStream(section, mdsettings::RecordsInfo), *m_gridColors);
        } catch (const Exception& e) {
            // The user's rules are lost; the grid shows the records plain.
            Warn(QStringLiteral("Правила раскраски"), m_caption, e);
        }
    }
    // Rules the node's designer gave count over the user's.
    const auto* visual = dynamic_cast<const TCustomMDVisualNode*>(Node());
    if (!visual || visual->GridColors().isEmpty()) return;
    try {
        // Parsed into a separate object, so damaged designer rules leave the user's rules in
        // force. A block that parses replaces them entirely; the two sets are not merged.
        TGridColors designed;
        LoadGridColorRules(visual->GridColors(), designed);
        m_gridColors->Assign(designed);
    } catch (const Exception& e) {
        Warn(QStringLiteral("Правила раскраски документа"), m_caption, e);
    }
}

void TMDBrowserItem::SaveGridColorsSettings(TMDSettingsFile& file) {
    TMDItemGrid* grid = Grid();
    if (!grid) return;
    const QString section = grid->Name() + mdsettings::ColorsSuffix;
    // Erased even when there are no rules to write. Otherwise rules the user has deleted would
    // come back at the next load.
    file.Ini().EraseSection(section);
    if (m_gridColors->Count() > 0)
        file.WriteStream(section, mdsettings::RecordsInfo, SaveGridColorRules(*m_gridColors));
}

void TMDBrowserItem::CheckLoadSettings() {
    TMDItemGrid* grid = Grid();
    TQzADOClientDataSet* dataSet = DataSet();
    // Returning here leaves the flag unset, so the call can be repeated until both the grid and an
    // open dataset are there.
    if (SettingsLoaded || !grid || !dataSet || !dataSet->Active()) return;
    // Set before the work starts, so a load that fails is not tried again.
    SettingsLoaded = true;
    TMDBrowserItems* items = GetCollection();
    const QString fileName = items ? items->GetIniFileName() : QString();
    try {
        // Comes before the layout is read, so that saved widths have the last word over fitted
        // ones.
        grid->FitColumnWidths();
        if (!fileName.isEmpty()) {
            TMDSettingsFile file(fileName);
            grid->LoadLayout(file.Ini(), Index() == 0 ? mdsettings::GridSettings : grid->Name());
            LoadGridColorsSettings(file);
        }
        items->SetLinkedGridSummary(*grid, grid->FooterVisible());
        // With a filter on, 9999 records are all loaded, while 10000 are left to the grid's
        // current loading mode.
        if (grid->FilterActive() && dataSet->RecordCount() < LoadAllRecordsLimit)
            grid->SetLoadAllRecords(true);
        // Columns the node hides, or keeps out of the grid.
        if (const TMDTableNode* table = TableNode()) {
            // Hiding comes after LoadLayout, so a saved layout cannot bring back a column that the
            // node hides.
            grid->BeginUpdate();
            for (int i = 0; i < table->Columns()->Count(); ++i)
                if (const TMDColumnItem* column = table->Columns()->Item(i);
                    column->Hidden() || !column->GridOutput())
                    grid->HideColumn(column->Name());
            grid->EndUpdate();
        } else if (const auto* view = dynamic_cast<const TMDViewNode*>(Node())) {
            // A view node's columns are checked for Hidden alone; GridOutput is consulted only for
            // table nodes.
            for (int i = 0; i < view->Columns()->Count(); ++i)
                if (const TCustomMDColumnItem* column = view->Columns()->Item(i); column->Hidden())
                    grid->HideColumn(column->Name());
        }
    } catch (const Exception& e) {
        // The form opens with the grid as it is.
        Warn(QStringLiteral("Настройки таблицы"), m_caption, e);
    }
}

// Showing the footer makes the grid load all records, so its totals cover the whole set. Hiding it
// goes back to partial loading only when no filter is active; with a filter on, the loading mode
// stays as it was.
void TMDBrowserItems::SetLinkedGridSummary(TMDItemGrid& grid, bool visible) {
    grid.BeginUpdate();
    if (visible)
        grid.SetLoadAllRecords(true);
    else if (!grid.FilterActive())
        grid.SetLoadAllRecords(false);
    grid.SetFooterVisible(visible);
    grid.EndUpdate();
}
