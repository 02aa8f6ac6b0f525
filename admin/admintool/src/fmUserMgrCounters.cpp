// The main window's page "Генераторы": the site's counters and number series (QzNumerator.h),
// read again whenever the page shows, since the server steps them meanwhile.

#include "fmUserMgr.h"

#include "AdminSite.h"
#include "AdminToolLog.h"
#include "QzNumerator.h"
#include "UserMgrViews.h"

#include <coreui/QzDialogs.h>
#include <dataset/ClientDataSet.h>
#include <dataset/Fields.h>
#include <srvcore/CounterRules.h>
#include <variant/ExceptionText.h>

#include <QEvent>
#include <QHeaderView>
#include <QTabWidget>
#include <functional>

using namespace UserMgrViews;

namespace {

// Runs `shown` each time the watched widget is shown.
class TShowWatch : public QObject {
public:
    // Shows the site's counters and number series in two grids and edits them through dialogs.
    // Showing the page triggers ReloadCounters, which refreshes the store's tables and copies them
    // into rows. A row keeps only texts and flags, so the commands find their record by the code
    // in column 0. A command takes the current row or a dialog's values, calls the store inside
    // WithCounters and reloads the grids, so that they show what the store really holds.
    TShowWatch(QWidget* watched, std::function<void()> shown) : QObject(watched), m_shown(std::move(shown)) {
        watched->installEventFilter(this);
    }
    // Runs the callback before the widget handles the event itself, and passes the event on rather
    // than consuming it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) m_shown();
        return QObject::eventFilter(watched, event);
    }

private:
    // The watch is a child of the watched widget and goes with it, so whatever the callback
    // captures has to live as long as that widget.
    std::function<void()> m_shown;
};

// Runs an operation of the store; a store that is locked or damaged says why in a box.
template <class F> void WithCounters(F&& operation) {
    // The exception ends here, so the code after a WithCounters call, such as ReloadCounters, runs
    // after a failure too.
    try {
        operation();
    } catch (const std::exception& e) {
        qCWarning(lcAdminTool) << "A counters operation failed:" << e.what();
        ErrorMsg(ExceptionText(e));
    }
}

// Every caption and value whole: the columns follow their contents, the view scrolls sideways.
QTreeWidget* FittedView(QWidget* parent, const char* name, const QStringList& columns) {
    QTreeWidget* view = MakeView(parent, name, columns);
    view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->header()->setStretchLastSection(false);
    return view;
}

} // namespace

// Builds the two grids empty. Their first rows come with the first show event, through the watch.
QWidget* TfmUserManager::MakeCountersPage() {
    m_counterPages = new QTabWidget(this);
    m_counterPages->setObjectName(QStringLiteral("pcCounters"));
    m_counters = FittedView(m_counterPages, "grCounters",
                            {QStringLiteral("Код"), QStringLiteral("Наименование"), QStringLiteral("Тип"),
                             QStringLiteral("Начальное значение"), QStringLiteral("Инкремент"),
                             QStringLiteral("Текущее значение"), QStringLiteral("Условия сброса")});
    m_numerators =
        FittedView(m_counterPages, "grNumerators",
                   {QStringLiteral("Код"), QStringLiteral("Наименование"), QStringLiteral("Формат")});
    // No pointer is kept, because the tab widget is the watch's parent and deletes it.
    new TShowWatch(m_counterPages, [this] {
        ReloadCounters();
        UpdateActions();
    });
    m_counterPages->addTab(m_counters, QStringLiteral("Счетчики"));
    m_counterPages->addTab(m_numerators, QStringLiteral("Серии номеров"));
    // The clicked item is not passed on; EditCounter works on the grid's current row.
    connect(m_counters, &QTreeWidget::itemDoubleClicked, this, [this] {
        EditCounter();
        UpdateActions();
    });
    connect(m_numerators, &QTreeWidget::itemDoubleClicked, this, [this] {
        EditNumerator();
        UpdateActions();
    });
    return m_counterPages;
}

void TfmUserManager::ReloadCounters() {
    namespace CF = CounterFields;
    try {
        m_site.Numerator().Refresh();
    } catch (const std::exception& e) {
        // The copies stay as last read; the operation that meets the store says why.
        qCWarning(lcAdminTool) << "The counters were not read again:" << e.what();
    }
    // Refills one grid from one table. A missing or inactive table leaves the grid empty.
    const auto fill = [this](QTreeWidget* grid, TClientDataSet* table, const QStringList& fields) {
        // Remembered as text, because clear deletes the row. If ORDER was current, the new ORDER
        // row becomes current again; if it has been deleted, the first row is taken.
        const QString current = grid->currentItem() ? grid->currentItem()->text(0) : QString();
        ++m_filling;
        grid->clear();
        if (table && table->Active())
            for (table->First(); !table->Eof(); table->Next()) {
                QStringList texts;
                for (const QString& field : fields)
                    texts.append(field == CF::Type
                                     ? CounterTypeGridText(table->FieldByName(field)->AsInteger())
                                     : table->FieldByName(field)->AsString());
                auto* row = new TTextItem(grid, texts);
                row->setData(0, StateRole, table->FieldByName(CF::Flags)->AsInteger());
                if (texts.first() == current) grid->setCurrentItem(row);
            }
        // The edit, delete and value commands do nothing without a current row, so one is chosen
        // whenever the grid has rows.
        if (!grid->currentItem() && grid->topLevelItemCount() > 0)
            grid->setCurrentItem(grid->topLevelItem(0));
        --m_filling;
    };
    // The fields follow the order of the column captions in MakeCountersPage. The code has to stay
    // first, as the commands read it from column 0.
    fill(m_counters, m_site.Numerator().Counters(),
         {CF::Code, CF::Name, CF::Type, CF::InitialValue, CF::Increment, CF::CurrentValue,
          CF::ResetCondition});
    fill(m_numerators, m_site.Numerator().Numerators(), {CF::Code, CF::Name, CF::Format});
}

void TfmUserManager::NewCounter() {
    TCounterValues values;
    if (!CounterDialog(values)) return;
    TQzNumerator& store = m_site.Numerator();
    // A local copy, since the store can write back to it: an empty code is replaced by a generated
    // one, which the message would then show.
    QString code = values.Code;
    WithCounters([&] {
        // A false result is a refusal without an exception, so it needs its own message;
        // exceptions are reported by WithCounters.
        if (!store.SetCounter(code, values.Name, values.InitialValue, values.CurrentValue,
                              values.ResetCondition, values.Type, values.Increment, values.System))
            ErrorMsg(QStringLiteral("Счетчик %1 не записан").arg(code));
    });
    ReloadCounters();
}

void TfmUserManager::EditCounter() {
    namespace CF = CounterFields;
    QTreeWidgetItem* row = m_counters->currentItem();
    TClientDataSet* table = m_site.Numerator().Counters();
    // The record may have gone since the grid was filled; then no dialog opens.
    if (!row || !table || !table->Locate(CF::Code, Variant(row->text(0)))) return;
    TCounterValues values;
    values.Code = table->FieldByName(CF::Code)->AsString();
    values.Type = table->FieldByName(CF::Type)->AsInteger();
    values.Name = table->FieldByName(CF::Name)->AsString();
    values.InitialValue = table->FieldByName(CF::InitialValue)->AsString();
    values.Increment = table->FieldByName(CF::Increment)->AsInteger();
    values.CurrentValue = table->FieldByName(CF::CurrentValue)->AsString();
    values.ResetCondition = table->FieldByName(CF::ResetCondition)->AsString();
    values.System = IsSystemEntry(table->FieldByName(CF::Flags)->AsInteger());
    const QString shownValue = values.CurrentValue;
    if (!CounterDialog(values)) return;
    // A changed code adds a counter under the new code and leaves the old one. A current value left
    // as shown keeps what the server may have issued while the dialog was open.
    QString code = values.Code;
    // With 41 shown and left alone this is true, and a 42 issued meanwhile stays. With 45 typed
    // over it this is false, and 45 is written.
    const bool keepIssuedValue = values.CurrentValue == shownValue;
    WithCounters([&] {
        if (!m_site.Numerator().SetCounter(code, values.Name, values.InitialValue, values.CurrentValue,
                                           values.ResetCondition, values.Type, values.Increment,
                                           values.System, keepIssuedValue))
            ErrorMsg(QStringLiteral("Счетчик %1 не записан").arg(code));
    });
    ReloadCounters();
}

void TfmUserManager::DeleteCounter() {
    QTreeWidgetItem* row = m_counters->currentItem();
    if (!row) return;
    if (!YesNoMsg(QStringLiteral("Удалить Счетчик ") + row->text(0), btYes)) return;
    // Copied before the reload deletes the row.
    const QString code = row->text(0);
    WithCounters([&] { m_site.Numerator().DeleteCounter(code); });
    ReloadCounters();
}

// Issues a value rather than just looking: NextCounter steps the counter, so the number shown is
// used up.
void TfmUserManager::GetCounterValue() {
    QTreeWidgetItem* row = m_counters->currentItem();
    if (!row) return;
    const QString code = row->text(0);
    WithCounters([&] {
        const QString value = m_site.Numerator().NextCounter(code);
        // Reloaded before the box opens, so the grid behind it already shows the new value. After
        // an exception neither happens.
        ReloadCounters();
        InfoMsg(value);
    });
}

// Asks for no confirmation. The current value becomes empty, and the next one issued is the
// initial value.
void TfmUserManager::ResetCounter() {
    QTreeWidgetItem* row = m_counters->currentItem();
    if (!row) return;
    const QString code = row->text(0);
    WithCounters([&] { m_site.Numerator().ResetCounter(code); });
    ReloadCounters();
}

void TfmUserManager::NewNumerator() {
    TNumeratorValues values;
    if (!NumeratorDialog(values)) return;
    QString code = values.Code;
    WithCounters([&] {
        if (!m_site.Numerator().SetNumerator(code, values.Name, values.Format, values.System))
            ErrorMsg(QStringLiteral("Серия номеров %1 не записана").arg(code));
    });
    ReloadCounters();
}

// Works as EditCounter does, but a series has no current value of its own, so there is no issued
// value to keep.
void TfmUserManager::EditNumerator() {
    namespace CF = CounterFields;
    QTreeWidgetItem* row = m_numerators->currentItem();
    TClientDataSet* table = m_site.Numerator().Numerators();
    if (!row || !table || !table->Locate(CF::Code, Variant(row->text(0)))) return;
    TNumeratorValues values;
    values.Code = table->FieldByName(CF::Code)->AsString();
    values.Name = table->FieldByName(CF::Name)->AsString();
    values.Format = table->FieldByName(CF::Format)->AsString();
    values.System = IsSystemEntry(table->FieldByName(CF::Flags)->AsInteger());
    if (!NumeratorDialog(values)) return;
    QString code = values.Code;
    WithCounters([&] {
        if (!m_site.Numerator().SetNumerator(code, values.Name, values.Format, values.System))
            ErrorMsg(QStringLiteral("Серия номеров %1 не записана").arg(code));
    });
    ReloadCounters();
}

void TfmUserManager::DeleteNumerator() {
    QTreeWidgetItem* row = m_numerators->currentItem();
    if (!row) return;
    if (!YesNoMsg(QStringLiteral("Удалить Серия номеров ") + row->text(0), btYes)) return;
    const QString code = row->text(0);
    WithCounters([&] {
        // The store refuses to delete a system series and returns false, which gets its own
        // message. Counters have no such refusal.
        if (!m_site.Numerator().DeleteNumerator(code, false))
            ErrorMsg(QStringLiteral("Системную серию номеров %1 удалить нельзя").arg(code));
    });
    ReloadCounters();
}

// Evaluates the series' format, which may call NextCounter and so step counters. That is why both
// grids are read again.
void TfmUserManager::GetNumeratorValue() {
    QTreeWidgetItem* row = m_numerators->currentItem();
    if (!row) return;
    const QString code = row->text(0);
    WithCounters([&] {
        const QString value = m_site.Numerator().NextNumber(code);
        ReloadCounters();
        InfoMsg(value);
    });
}
