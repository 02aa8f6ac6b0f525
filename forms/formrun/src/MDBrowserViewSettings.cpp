// The browser form's own layout in the node's settings file (MDSettings.h): the value list of
// find and replace, the widths of the navigation panes, the sizes of the record form's page
// panels and of the top grid. The items keep their grid layouts and colour rules themselves.

#include "formrun/MDBrowserViewCommands.h"

#include "formrun/frmMDBrowser.h"

#include "FormRunLog.h"
#include "formrun/DocFormView.h"
#include "formrun/MDSettings.h"
#include "formrun/ServiceMenu.h"

#include <ctrlkit/QzDBGrid.h>

#include <QSplitter>
#include <QTabWidget>

namespace {

constexpr int MinPaneWidth = 40;
constexpr int MaxPaneSize = 4000;

// The holder of a page control of the record form view by layout (its panel), else nullptr.
QWidget* PagePanelHolder(TDocFormView* view, TMDLinkPageLayout layout) {
    if (!view) return nullptr;
    QTabWidget* pages = layout == lplFormView ? view->PgControl() : view->GetPageControls(layout);
    if (!pages || layout == lplFormView) return nullptr;
    return pages->parentWidget();
}

bool IsHorizontalPanel(TMDLinkPageLayout layout) {
    return layout == lplBottom || layout == lplTop;
}

} // namespace

void TMDBrowserViewCommands::LoadSettings() {
    m_settingsLoaded = true;
    const QString fileName = m_browser.GetSettingsFileName();
    if (fileName.isEmpty()) return;
    try {
        TMDSettingsFile file(fileName);
        TMemIniFile& ini = file.Ini();
        try {
            m_browser.m_import->ReplaceValues().Values =
                LoadReplaceValueList(file.ReadStream(mdsettings::Settings, mdsettings::BufferStream));
        } catch (const Exception& e) {
            // The user's value list is lost; find and replace starts with an empty one.
            qCWarning(lcFormRun) << "value list of" << m_browser.windowTitle() << "not read:" << e.Message();
            m_browser.m_import->ReplaceValues().Values.clear();
        }
        for (TLinksNavBar* pane : m_browser.findChildren<TLinksNavBar*>()) {
            const int width = ini.ReadInteger(mdsettings::Settings,
                                              pane->objectName() + mdsettings::WidthSuffix, pane->width());
            if (width >= MinPaneWidth && width <= MaxPaneSize) pane->setFixedWidth(width);
        }
        if (m_browser.TopGrid && m_browser.m_grid->isVisible()) {
            const int height =
                ini.ReadInteger(mdsettings::Settings, mdsettings::OverViewSize, m_browser.m_grid->height());
            if (height > 0 && height <= MaxPaneSize) {
                QList<int> sizes = m_browser.m_splitter->sizes();
                const int total = sizes.isEmpty() ? 0 : sizes[0] + (sizes.size() > 1 ? sizes[1] : 0);
                if (sizes.size() > 1 && total > 0) {
                    sizes[0] = std::min(height, total);
                    sizes[1] = total - sizes[0];
                    m_browser.m_splitter->setSizes(sizes);
                }
            }
        }
        for (int layout = lplFormView; layout <= lplRight; ++layout) {
            const auto pageLayout = TMDLinkPageLayout(layout);
            QWidget* holder = PagePanelHolder(m_browser.FormView(), pageLayout);
            if (!holder) continue;
            const QString key = mdsettings::PageSizeKey(cPgLayoutNames[size_t(layout - 1)]);
            const bool horizontal = IsHorizontalPanel(pageLayout);
            int size =
                ini.ReadInteger(mdsettings::Settings, key, horizontal ? holder->height() : holder->width());
            // A bottom or right panel saved closed comes back one pixel wide, so its splitter
            // can still be taken.
            if (size < 1 && (pageLayout == lplBottom || pageLayout == lplRight)) size = 1;
            size = std::clamp(size, 0, MaxPaneSize);
            if (horizontal)
                holder->setFixedHeight(size);
            else
                holder->setFixedWidth(size);
        }
    } catch (const Exception& e) {
        qCWarning(lcFormRun) << "settings of" << m_browser.windowTitle() << "not read:" << e.Message();
    }
}

void TMDBrowserViewCommands::SaveSettings() {
    try {
        m_browser.m_items->SaveSettings();
    } catch (const Exception& e) {
        // The window closes all the same; the settings stay as they were kept.
        qCWarning(lcFormRun) << "grid settings of" << m_browser.windowTitle() << "not saved:" << e.Message();
    }
    const QString fileName = m_browser.GetSettingsFileName();
    if (fileName.isEmpty()) return;
    try {
        TMDSettingsFile file(fileName);
        TMemIniFile& ini = file.Ini();
        file.WriteStream(mdsettings::Settings, mdsettings::BufferStream,
                         SaveReplaceValueList(m_browser.m_import->ReplaceValues().Values));
        for (TLinksNavBar* pane : m_browser.findChildren<TLinksNavBar*>())
            if (pane->width() > 0)
                ini.WriteInteger(mdsettings::Settings, pane->objectName() + mdsettings::WidthSuffix,
                                 pane->width());
        for (int layout = lplFormView; layout <= lplRight; ++layout) {
            const auto pageLayout = TMDLinkPageLayout(layout);
            const QString key = mdsettings::PageSizeKey(cPgLayoutNames[size_t(layout - 1)]);
            QWidget* holder = PagePanelHolder(m_browser.FormView(), pageLayout);
            if (!holder) {
                ini.DeleteKey(mdsettings::Settings, key);
                continue;
            }
            ini.WriteInteger(mdsettings::Settings, key,
                             IsHorizontalPanel(pageLayout) ? holder->height() : holder->width());
        }
        if (m_browser.TopGrid)
            ini.WriteInteger(mdsettings::Settings, mdsettings::OverViewSize, m_browser.m_grid->height());
        file.Update();
    } catch (const Exception& e) {
        qCWarning(lcFormRun) << "settings of" << m_browser.windowTitle() << "not saved to" << fileName << ':'
                             << e.Message();
    }
}
