#pragma once
// The browser window's view and settings commands: the grid commands of "Вид", the quick filter, its layout.
//
// The commands work on the focused grid, else the master's. The window's own layout (the value
// list of find and replace, the navigation panes' widths, the page panels' and the top grid's
// sizes) is kept in the node's settings file; the items keep their grid layouts themselves.

#include <QString>

class QComboBox;
class QLineEdit;
class QToolBar;
class TfrmMDBrowser;
class TQzDBGrid;

// Grids of fewer rows read them all for their own filter; more ask before totals read them all.
inline constexpr int GridLoadAllLimit = 20000;

// The quick filter's condition: the field's value contains `text` ignoring case, every character
// of the text taken literally; empty for an empty text.
QString MDBrowserQuickFilterCondition(const QString& fieldName, const QString& text);

class TMDBrowserViewCommands {
public:
    explicit TMDBrowserViewCommands(TfrmMDBrowser& browser);
    ~TMDBrowserViewCommands();
    TMDBrowserViewCommands(const TMDBrowserViewCommands&) = delete;
    TMDBrowserViewCommands& operator=(const TMDBrowserViewCommands&) = delete;

    // The grid commands of "Вид" and "Выделить все" of "Правка", and the quick filter bar.
    void BuildGridCommands();
    // The commands enabled for `grid` (none for nullptr) and checked by its state.
    void UpdateGridCommands(TQzDBGrid* grid);
    // The focused grid, else the master's: what the commands of "Вид" work on.
    TQzDBGrid* CommandGrid() const;
    // "Фильтр таблицы": the grid's own filter on or off (all rows read below GridLoadAllLimit).
    void SetGridFilter(TQzDBGrid& grid, bool on);
    // "Итоги": footer totals; above GridLoadAllLimit rows the user is asked first.
    void SetGridSummary(TQzDBGrid& grid, bool on);
    // The grid's own filter becomes its item's filter.
    void GridFilterChanged(TQzDBGrid& grid, const QString& filterText);
    // The band of the focused column fixed: 0 none, 1 left, 2 right.
    void SetBandFixing(int kind);
    // The quick filter: "Поле" and "Содержит".
    QComboBox* QuickFilterField() const noexcept { return m_quickFilterField; }
    QLineEdit* QuickFilterText() const noexcept { return m_quickFilterText; }
    void QuickFilterChanged();
    void AddQuickFilterField(const QString& caption, const QString& fieldName);
    void ClearQuickFilterFields();
    // The quick filter's text emptied without filtering again.
    void ClearQuickFilterText();

    // The window's own layout from the node's settings file (on show), and back (on close).
    void LoadSettings();
    void SaveSettings();
    bool SettingsLoaded() const noexcept { return m_settingsLoaded; }

private:
    void BuildQuickFilterBar();

    TfrmMDBrowser& m_browser;
    QToolBar* m_quickFilterBar = nullptr;
    QComboBox* m_quickFilterField = nullptr;
    QLineEdit* m_quickFilterText = nullptr;
    bool m_settingsLoaded = false;
};
