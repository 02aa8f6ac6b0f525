// The browser form's commands on the focused grid (layout and selection switches, colour rules,
// footer totals, the grid's own filter, band fixing), the grid filter event and the quick
// "contains" filter of the master.

#include "formrun/MDBrowserViewCommands.h"

#include "formrun/frmMDBrowser.h"

#include "FormRunLog.h"
#include "formrun/QzDBItemGrid.h"

#include <coreui/ActnList.h>
#include <coreui/QzDialogs.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataclient/QzADOClient.h>
#include <dataset/DataSource.h>
#include <dataset/FilterExpression.h>
#include <widgets/BarManager.h>

#include <QActionGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// One row of the command table: the action's name, by which it is looked up again later, its menu
// caption, whether it keeps a check mark, and whether a separator group starts at it. The flags
// default to false, so a plain command gives just the two strings.
struct TGridCommandEntry {
    const char* Name;
    const char* Caption;
    bool Checkable = false;
    bool BeginGroup = false;
};

// The order here is the order in the menu. BuildGridCommands creates an action for every row and
// UpdateGridCommands enables or disables them from the same table; a new row also needs its own
// handler connected in BuildGridCommands, or the command does nothing.
const TGridCommandEntry GridCommandEntries[] = {{"actAutoFit", "Подобрать ширину колонок", false, true},
                                                {"actAutoWidth", "Выровнять колонки по размеру окна"},
                                                {"actHighlight", "Выделение цветом..."},
                                                {"actAutoSearch", "Последовательный поиск", true, true},
                                                {"actMultiSelect", "Групповой выбор", true},
                                                {"actInvertSelect", "Выделить всю строку", true},
                                                {"actRowAutoHeight", "Подобрать высоту строк", true},
                                                {"actFixedNone", "Не фиксировать", true, true},
                                                {"actFixedLeft", "Зафиксировать слева", true},
                                                {"actFixedRight", "Зафиксировать справа", true}};

// The band of the grid's focused column (band 0 without one).
int CurrentBand(const TQzDBGrid& grid) {
    // The column is checked against the count as well, since an index past the grid's columns
    // would have no column to read; that case falls back to band 0 like a grid without focus.
    const QModelIndex current = grid.currentIndex();
    if (!current.isValid() || current.column() >= grid.ColumnCount()) return 0;
    return grid.Column(current.column()).BandIndex;
}

} // namespace

// The menu and the filter bar do not exist yet; BuildGridCommands makes them, and the methods that
// use an action or the filter boxes need that call first.
TMDBrowserViewCommands::TMDBrowserViewCommands(TfrmMDBrowser& browser) : m_browser(browser) {}

TMDBrowserViewCommands::~TMDBrowserViewCommands() = default;

// Creates the menu commands before anything is connected, because the connections find their
// actions by name. The commands act on the grid focused at the time of the click, not on one
// chosen here.
void TMDBrowserViewCommands::BuildGridCommands() {
    TBarSubItem* view = m_browser.Actions().ViewMenu();
    for (const TGridCommandEntry& entry : GridCommandEntries)
        m_browser.Actions().AddMenuCommand(view, entry.Name, entry.Caption, entry.Checkable, entry.BeginGroup);
    // "Выделить все" belongs to "Правка".
    m_browser.Actions().AddMenuCommand(m_browser.Actions().EditMenu(), "actGridSelectAll", "Выделить все", false,
                                       true);

    // The exclusive group makes the three fixing commands behave as radio buttons: checking one
    // clears the other two.
    auto* fixing = new QActionGroup(&m_browser);
    fixing->setExclusive(true);
    const char* fixNames[] = {"actFixedNone", "actFixedLeft", "actFixedRight"};
    // The index doubles as the TQzBandFixed value that SetBandFixing casts to, so the names must
    // stay in the order of that enum: none 0, left 1, right 2.
    for (int kind = 0; kind < 3; ++kind) {
        QAction* action = m_browser.Actions().BrowserAction(QString::fromLatin1(fixNames[kind]));
        action->setData(kind);
        fixing->addAction(action);
        QObject::connect(action, &QAction::triggered, &m_browser, [this, kind] { SetBandFixing(kind); });
    }

    // Connects a named action to a function that gets the current grid and the action's new check
    // state. For an action that is not checkable Qt passes false, which is why those functions
    // leave the flag unnamed. Without a grid the click is ignored.
    const auto onGrid = [this](const char* name, auto apply) {
        QObject::connect(m_browser.Actions().BrowserAction(QString::fromLatin1(name)), &QAction::triggered,
                         &m_browser, [this, apply](bool on) {
                             if (TQzDBGrid* grid = CommandGrid()) apply(*grid, on);
                         });
    };
    onGrid("actAutoFit", [](TQzDBGrid& grid, bool) {
        for (int column = 0; column < grid.ColumnCount(); ++column)
            ApplyBestFit(&grid, column);
    });
    onGrid("actAutoWidth", [](TQzDBGrid& grid, bool) { AdjustColumnsWidth(&grid); });
    onGrid("actHighlight", [this](TQzDBGrid& grid, bool) {
        // The grid may belong to a linked item, so the item is found through the grid's data set.
        // A grid without an item still opens the editor, with no stored colours.
        TMDBrowserItem* item =
            m_browser.m_items->ItemByDataSet(grid.DataSource() ? grid.DataSource()->DataSet() : nullptr);
        EditGridColors(&grid, item ? &item->GridColors() : nullptr);
    });
    onGrid("actAutoSearch", [](TQzDBGrid& grid, bool on) { grid.SetAutoSearch(on); });
    onGrid("actMultiSelect", [](TQzDBGrid& grid, bool on) {
        // All rows are loaded before the multiple choice is switched on, so a selection can reach
        // rows that were not fetched yet. Switching it off clears the selection but leaves the
        // rows loaded.
        if (on) {
            grid.SetLoadAllRecords(true);
            grid.SetMultiSelect(true);
        } else {
            grid.SetMultiSelect(false);
            grid.clearSelection();
        }
    });
    // Loads every row and allows multiple choice before selecting; otherwise selectAll could cover
    // just the rows fetched so far.
    onGrid("actGridSelectAll", [](TQzDBGrid& grid, bool) {
        grid.SetLoadAllRecords(true);
        grid.SetMultiSelect(true);
        grid.selectAll();
    });
    onGrid("actInvertSelect", [](TQzDBGrid& grid, bool on) { grid.SetInvertSelect(on); });
    onGrid("actRowAutoHeight", [](TQzDBGrid& grid, bool on) { grid.SetAutoHeight(on); });

    // These four actions are not in the table above, so they must have been added to the browser
    // before this method runs.
    QObject::connect(m_browser.Actions().BrowserAction(QStringLiteral("actFindReplace")), &QAction::triggered,
                     &m_browser, [this] { m_browser.m_import->FindAndReplace(); });
    QObject::connect(m_browser.Actions().BrowserAction(QStringLiteral("actImportRecords")),
                     &QAction::triggered, &m_browser, [this] { m_browser.m_import->ImportRecords(); });
    QObject::connect(m_browser.Actions().BrowserAction(QStringLiteral("actSQLScript")), &QAction::triggered,
                     &m_browser, [this] { m_browser.m_import->ShowSQLScript(); });
    QObject::connect(m_browser.Actions().BrowserAction(QStringLiteral("actRecalcFormulas")),
                     &QAction::triggered, &m_browser, [this] {
                         // The exception is shown here because it must not leave a Qt slot and
                         // pass through the event loop.
                         try {
                             m_browser.m_import->RecalcFormulas();
                         } catch (const Exception& e) {
                             ErrorMsg(e.Message());
                         }
                     });
    BuildQuickFilterBar();
    // This is connected for the browser's own grid and hands its filter text to GridFilterChanged.
    QObject::connect(m_browser.m_grid, &TQzDBGrid::FilterChanged, &m_browser,
                     [this](const QString& text) { GridFilterChanged(*m_browser.m_grid, text); });
}

// Builds the bar with the field list and the text box. Both boxes lead to QuickFilterChanged, so
// typing a letter or choosing another field filters at once, with no button to press.
void TMDBrowserViewCommands::BuildQuickFilterBar() {
    m_quickFilterBar = new QToolBar(&m_browser);
    m_quickFilterBar->setObjectName(QStringLiteral("barQuickFilter"));
    m_quickFilterBar->addWidget(new QLabel(QStringLiteral("Поле"), m_quickFilterBar));
    m_quickFilterField = new QComboBox(m_quickFilterBar);
    m_quickFilterField->setObjectName(QStringLiteral("Menu_FldList"));
    m_quickFilterField->setMinimumContentsLength(14);
    m_quickFilterBar->addWidget(m_quickFilterField);
    m_quickFilterBar->addWidget(new QLabel(QStringLiteral(" Содержит "), m_quickFilterBar));
    m_quickFilterText = new QLineEdit(m_quickFilterBar);
    m_quickFilterText->setObjectName(QStringLiteral("Menu_SmartFilter"));
    m_quickFilterText->setToolTip(QStringLiteral("Условие отбора записей"));
    m_quickFilterText->setClearButtonEnabled(true);
    m_quickFilterBar->addWidget(m_quickFilterText);
    // The bar goes to the top of the form when its layout is vertical; with another layout it
    // stays a child of the form but is not placed.
    if (auto* box = qobject_cast<QVBoxLayout*>(m_browser.layout())) box->insertWidget(0, m_quickFilterBar);
    QObject::connect(m_quickFilterText, &QLineEdit::textChanged, &m_browser,
                     [this] { QuickFilterChanged(); });
    QObject::connect(m_quickFilterField, &QComboBox::currentIndexChanged, &m_browser,
                     [this] { QuickFilterChanged(); });
}

// The field name is kept as the item's data and is what duplicates are tested by, so a field
// offered twice appears once, under its first caption. Qt makes the first item of an empty list
// current, so adding it also sets off QuickFilterChanged.
void TMDBrowserViewCommands::AddQuickFilterField(const QString& caption, const QString& fieldName) {
    if (m_quickFilterField->findData(fieldName) < 0) m_quickFilterField->addItem(caption, fieldName);
}

// Signals are blocked, so the box is emptied without a call to QuickFilterChanged and the master's
// present filter stays untouched. Before the bar is built the call does nothing.
void TMDBrowserViewCommands::ClearQuickFilterText() {
    if (!m_quickFilterText) return;
    const QSignalBlocker blocker(m_quickFilterText);
    m_quickFilterText->clear();
}

// Blocked for the same reason: emptying the list changes the current index and would otherwise
// start the filter in the middle of a refill. Unlike the text, this needs the bar to be built.
void TMDBrowserViewCommands::ClearQuickFilterFields() {
    const QSignalBlocker blocker(m_quickFilterField);
    m_quickFilterField->clear();
}

// Turns the typed text into a "contains" test that ignores case, by raising both sides to upper
// case. Empty text gives an empty condition, that is, no restriction.
QString MDBrowserQuickFilterCondition(const QString& fieldName, const QString& text) {
    if (text.isEmpty()) return QString();
    // Every character the user typed stands for itself: quotes, "%", "*" and "_" included.
    QString pattern = QStringLiteral("%");
    // Wildcards and the escape character itself get the escape in front. With E for
    // LikeEscapeChar, the text a_b becomes %aE_b% and 5% becomes %5E%%, so only the outer two
    // percent signs act as wildcards.
    for (const QChar c : text) {
        if (c == u'%' || c == u'*' || c == u'_' || c == LikeEscapeChar) pattern += LikeEscapeChar;
        pattern += c;
    }
    pattern += u'%';
    // The three values go in with a single arg call, which replaces the markers in one pass. With
    // chained calls, a typed "%2" inside the pattern could be taken for a marker.
    return QStringLiteral("UPPER(%1) like UPPER(%2) escape %3")
        .arg(FilterFieldName(fieldName), FilterQuotedString(pattern),
             FilterQuotedString(QString(LikeEscapeChar)));
}

// Reads both boxes anew at each change and sets the filter on item 0. With no field chosen or no
// items it leaves the filter as it is.
void TMDBrowserViewCommands::QuickFilterChanged() {
    const QString fieldName = m_quickFilterField->currentData().toString();
    TMDBrowserItem* master = m_browser.m_items->Count() > 0 ? m_browser.m_items->GetItem(0) : nullptr;
    if (fieldName.isEmpty() || !master) return;
    try {
        master->SetFilter(MDBrowserQuickFilterCondition(fieldName, m_quickFilterText->text()));
        master->SetFiltered(true);
        // Moves to the first row left by the new filter, since the row that was current may no
        // longer be among them. A closed master keeps the filter but has no row to go to.
        if (m_browser.m_master->Active()) m_browser.m_master->First();
    } catch (const Exception& e) {
        qCWarning(lcFormRun) << "quick filter of" << m_browser.windowTitle() << "refused:" << e.Message();
        ErrorMsg(e.Message());
    }
}

// The focused grid wins, so commands work on a detail's grid too; without one they fall back to
// the browser's main grid.
TQzDBGrid* TMDBrowserViewCommands::CommandGrid() const {
    if (TQzDBGrid* grid = m_browser.GetCurrentGrid()) return grid;
    return m_browser.m_grid;
}

// Switches the grid's own filter row. On a small open data set, below GridLoadAllLimit rows, all
// rows are loaded so the filter has the whole set before it; at the limit or above, the loading
// mode stays as it was.
void TMDBrowserViewCommands::SetGridFilter(TQzDBGrid& grid, bool on) {
    TDataSet* dataSet = grid.DataSource() ? grid.DataSource()->DataSet() : nullptr;
    if (on) {
        // RecordCount is asked only of an open data set, so a grid without data skips the loading
        // and still gets its filter.
        if (dataSet && dataSet->Active() && dataSet->RecordCount() < GridLoadAllLimit)
            grid.SetLoadAllRecords(true);
    } else if (!grid.ShowFooter()) {
        // A footer that is showing needs all the rows for its totals, so loading everything is
        // given up only when there is none.
        grid.SetLoadAllRecords(false);
    }
    grid.SetAutoFilter(on);
    grid.SetFilterActive(on);
}

// Totals need every row, so above GridLoadAllLimit the user is asked first. Switching the footer
// off, or a set at or under the limit, raises no question.
void TMDBrowserViewCommands::SetGridSummary(TQzDBGrid& grid, bool on) {
    TDataSet* dataSet = grid.DataSource() ? grid.DataSource()->DataSet() : nullptr;
    if (on && dataSet && dataSet->Active() && dataSet->RecordCount() > GridLoadAllLimit &&
        !YesNoMsg(RSMDBrowserLoadAllRecords)) {
        // After a refusal the footer has not changed, while the clicked command may already show
        // the new state, so the menu is brought back in line with the grid.
        m_browser.Actions().UpdatePopupMenu();
        return;
    }
    TMDBrowserItem* item = m_browser.m_items->ItemByDataSet(dataSet);
    // A grid that belongs to an item gets its summary through the items list before the footer is
    // shown. A grid without an item loads its rows directly.
    if (TMDItemGrid* itemGrid = item ? item->Grid() : nullptr) {
        m_browser.m_items->SetLinkedGridSummary(*itemGrid, on);
        grid.SetShowFooter(on);
    } else {
        if (on) grid.SetLoadAllRecords(true);
        grid.SetShowFooter(on);
    }
}

// Carries the text of the grid's filter over to the item that owns its data set. Nothing happens
// while the grid's filter is off or when no item is found.
void TMDBrowserViewCommands::GridFilterChanged(TQzDBGrid& grid, const QString& filterText) {
    TDataSet* dataSet = grid.DataSource() ? grid.DataSource()->DataSet() : nullptr;
    TMDBrowserItem* item = m_browser.m_items->ItemByDataSet(dataSet);
    if (!grid.FilterActive() || !item) return;
    // "x = NULL" is how the item's filter language asks for an empty value.
    static const QRegularExpression isNull(QStringLiteral("\\bIS\\s+NULL\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString text = filterText;
    // For example, "A is  null" becomes "A = NULL", whatever the case and the number of spaces.
    // "IS NOT NULL" does not match the expression and passes unchanged.
    text.replace(isNull, QStringLiteral("= NULL"));
    try {
        item->SetFilter(text);
        // An empty text switches the filtering off, so clearing the grid's filter brings all rows
        // back.
        item->SetFiltered(!filterText.isEmpty());
        if (dataSet->Active()) dataSet->First();
    } catch (const Exception& e) {
        // A refused filter goes to the log without a dialog, unlike in QuickFilterChanged.
        qCWarning(lcFormRun) << "grid filter of" << m_browser.windowTitle() << "refused:" << e.Message();
    }
}

// Changes the whole band of the focused column, so the other columns of that band are fixed with
// it. The kind is 0, 1 or 2, as numbered in BuildGridCommands.
void TMDBrowserViewCommands::SetBandFixing(int kind) {
    TQzDBGrid* grid = CommandGrid();
    if (!grid) return;
    // A copy is changed and handed back through SetBands, so the grid learns of the change;
    // writing to the copy alone would not reach it.
    std::vector<TQzDBGridBand> bands = grid->Bands();
    const int band = CurrentBand(*grid);
    if (band < 0 || band >= int(bands.size())) return;
    bands[size_t(band)].Fixed = TQzBandFixed(kind);
    grid->SetBands(bands);
}

// Brings the menu into line with the given grid. Without one the commands are disabled and their
// check marks stay as they were. Setting a check mark does not emit triggered, the signal the
// handlers listen to, so this does not run the commands again.
void TMDBrowserViewCommands::UpdateGridCommands(TQzDBGrid* grid) {
    for (const TGridCommandEntry& entry : GridCommandEntries)
        m_browser.Actions().BrowserAction(QString::fromLatin1(entry.Name))->setEnabled(grid != nullptr);
    m_browser.Actions().BrowserAction(QStringLiteral("actGridSelectAll"))->setEnabled(grid != nullptr);
    if (!grid) return;
    m_browser.Actions().BrowserAction(QStringLiteral("actAutoSearch"))->setChecked(grid->AutoSearch());
    m_browser.Actions().BrowserAction(QStringLiteral("actMultiSelect"))->setChecked(grid->MultiSelect());
    m_browser.Actions().BrowserAction(QStringLiteral("actInvertSelect"))->setChecked(grid->InvertSelect());
    m_browser.Actions().BrowserAction(QStringLiteral("actRowAutoHeight"))->setChecked(grid->AutoHeight());
    m_browser.Actions().BrowserAction(QStringLiteral("actAutofilter"))->setChecked(grid->FilterActive());
    const int band = CurrentBand(*grid);
    // A band index past the list counts as not fixed, which is also what a grid without any bands
    // shows.
    const TQzBandFixed fixed =
        band < int(grid->Bands().size()) ? grid->Bands()[size_t(band)].Fixed : TQzBandFixed::bfNone;
    const char* fixNames[] = {"actFixedNone", "actFixedLeft", "actFixedRight"};
    // The names are indexed by the enum's value, so the array must keep the enum's order. Checking
    // one action is enough, since the exclusive group clears the other two.
    m_browser.Actions().BrowserAction(QString::fromLatin1(fixNames[int(fixed)]))->setChecked(true);
}
