// Every node of the demo catalog "Магазин" opened from the catalog pane and closed again, by the
// administrator and by the seller ivanova, each in one console session, on SQLite and on
// PostgreSQL: a window with its title, a dialog the node asks answered by its caption, a
// procedure that reports it ran, or for the seller a refusal in Russian. An error box nobody
// asked for, a window that does not come or does not close, a parameter label or an org chart
// name cut short fail the journey, except where a known fault of an open issue is marked. The
// movie runs in a copy of this program: a movie that ends the console would end the journey with
// it.
//
// Every window that opens is read as its user reads it: each of its tabs opened as a click opens
// it, and every grid then showing (a browser's overview and its detail pages, a tree browser's
// tree, a view's rows, a pivot's table, a list form's list) checked:
// - a grid with a row of captions shows columns, each captioned in Russian (a bare field name is
//   no caption) and whole in its header;
// - it shows rows, unless the demo has none for it (the node's table names those grids);
// - where the catalog makes a column a lookup (the customer, the goods, the category, the
//   journal), its cells show names, not the keys the shop keeps.
// A report's preview draws pages and a chart draws slices: neither is a grid, and the journeys of
// the views read what they show.

#include "support/JourneyConsole.h"
#include "support/SiteJourney.h"

#include <DemoCatalog.h>
#include <catalog/MDColumns.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>

#include <dataset/Fields.h>
#include <sqldb/ADODataSet.h>

#include <testing/ItemViews.h>
#include <testing/JourneyRecord.h>
#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>
#include <testing/WindowLayoutCheck.h>
#include <widgets/OrgChart.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QHeaderView>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cmath>
#include <gtest/gtest.h>
#include <iostream>
#include <unistd.h>

using namespace journey;
using namespace Qt::StringLiterals;

namespace {

// ---- what a user meets at a node

// A dialog the node asks and the user's answer: matched by its title and by a part of its text
// (either may be empty: any), answered by pressing `button`.
struct TAnswer {
    QString title;
    QString text;
    QString button;
};

TAnswer Parameters(const QString& button) {
    return {u"Введите параметры"_s, {}, button};
}
TAnswer Box(const QString& text, const QString& button = u"OK"_s) {
    return {{}, text, button};
}
const QString AdminOnlyRefusal = u"Запуск данного модуля разрешен только Администратору"_s;

// What the prices of the goods out of stock do when the node ran (the repricing procedure cuts
// them by the percent its parameter dialog offers, 10).
enum class TPrices { NotLookedAt, Kept, CutByTen };

struct TMeets {
    QString window;               // the title of the window that opens; empty: none opens
    std::vector<TAnswer> dialogs; // asked in this order, each answered
    TPrices prices = TPrices::NotLookedAt;
    bool movie = false; // opened in a copy of this program
    // The grids of the window that show no rows on a fresh demo site, by where they are (see
    // GridPlace).
    QStringList noRows = {};
};

// The window's grids at `places` show no rows on a fresh site.
TMeets Empty(TMeets meets, const QStringList& places) {
    meets.noRows = places;
    return meets;
}

TMeets Window(const QString& title, std::vector<TAnswer> dialogs = {}) {
    return {title, std::move(dialogs)};
}
TMeets Runs(std::vector<TAnswer> dialogs = {}, TPrices prices = TPrices::NotLookedAt) {
    return {{}, std::move(dialogs), prices};
}
TMeets Refused() {
    return {{}, {Box(AdminOnlyRefusal)}};
}
TMeets Movie() {
    return {DemoMovieCaption, {}, TPrices::NotLookedAt, true};
}

struct TNode {
    QString path; // under "Магазин", as the pane shows it
    TMeets admin;
    TMeets seller;
    bool sellerSeesIt = true; // the sellers' catalog holds it
};

TNode Both(const QString& path, const TMeets& meets) {
    return {path, meets, meets};
}

// A node of the administrator's alone: the sellers' catalog does not hold it.
TNode AdministratorsOwn(const QString& path, const TMeets& meets) {
    return {path, meets, {}, false};
}

// Every node the pane shows, in its order. The catalog's hidden nodes ("Разделы товаров" and
// "Категории раздела товаров" of the goods' navigator, the lookup book "Товары по условию", and
// the service forms that work on their caller's rows: "Товары из Excel", "Заказы из Excel",
// "Накладная", "Карточка товара") do not show in the pane and are opened by the windows that use
// them, not from here; the sample catalog "Склад (образец)" is the catalog editor's, not a
// catalog of the console.
const std::vector<TNode>& Nodes() {
    static const std::vector<TNode> nodes = {
        Both(u"Справочники/Категории товаров"_s, Window(u"Категории товаров"_s)),
        Both(u"Справочники/Товары"_s, Window(u"Товары"_s)),
        Both(u"Справочники/Покупатели"_s, Window(u"Покупатели"_s)),
        // Opened from the pane, the forms of one category, goods or customer have none to show.
        Both(u"Справочники/Товары категории"_s, Empty(Window(u"Товары категории"_s), {u"Обзор"_s})),
        Both(u"Справочники/Выбор категории"_s, Window(u"Выбор категории"_s)),
        // The first category holds categories, no goods of its own.
        Both(u"Справочники/Категории с товарами"_s,
             Empty(Window(u"Категории с товарами"_s), {u"Товары категории"_s})),
        Both(u"Справочники/Дерево категорий"_s,
             Empty(Window(u"Дерево категорий"_s), {u"Товары категории"_s})),
        Both(u"Справочники/Разделы категорий"_s, Window(u"Разделы категорий"_s)),
        Both(u"Справочники/Категории раздела"_s, Window(u"Категории раздела"_s)),
        Both(u"Справочники/Категории по разделам"_s, Window(u"Категории по разделам"_s)),
        Both(u"Справочники/Новые поступления от поставщика"_s, Window(u"Новые поступления от поставщика"_s)),
        Both(u"Справочники/Ячейки прайс-листа"_s, Window(u"Ячейки прайс-листа"_s)),
        Both(u"Справочники/Прайс-лист в Excel"_s, Window(u"Экспорт данных в Excel"_s)),
        Both(u"Справочники/Товар по коду"_s, Empty(Window(u"Товар по коду"_s), {u"Обзор"_s})),
        Both(u"Справочники/Редактор текста"_s, Window(u"Редактор текста"_s)),
        Both(u"Продажи/Заказы"_s, Window(u"Заказы"_s)),
        Both(u"Продажи/Заказы покупателя"_s, Empty(Window(u"Заказы покупателя"_s), {u"Обзор"_s})),
        Both(u"Продажи/Журнал заказов"_s, Window(u"Журнал заказов"_s, {Parameters(u"OK"_s)})),
        Both(u"Продажи/Заказы по условию"_s,
             Window(u"Заказы по условию"_s, {{u"Заказы по условию - Запрос"_s, {}, u"OK"_s}})),
        Both(u"Продажи/Выбрать товары"_s, Window(u"Выбрать товары"_s)),
        Both(u"Продажи/Заказы по товару"_s, Empty(Window(u"Заказы по товару"_s), {u"Обзор"_s})),
        Both(u"Склад/Поступления"_s, Window(u"Поступления"_s)),
        // The posting procedures run silently; from the pane they have no journal to post.
        Both(u"Склад/Учет поступления"_s, Runs()),
        Both(u"Склад/Отмена учета поступления"_s, Runs()),
        // Nothing is posted on a fresh site, nothing has come from other sites.
        Both(u"Склад/Движения товаров"_s, Empty(Window(u"Движения товаров"_s), {u"Обзор"_s})),
        Both(u"Склад/Движение по поступлению"_s, Runs()),
        Both(u"Склад/Отмена движения по поступлению"_s, Runs()),
        // The structure of an exchange file shows once a file is read.
        {u"Склад/Импорт файла обмена 1С"_s, Empty(Window(u"Импорт файла обмена 1С"_s), {u"Структура"_s}),
         Refused()},
        Both(u"Склад/Пользователи"_s, Window(u"Пользователи"_s)),
        Both(u"Ролики/"_s + DemoMovieCaption, Movie()),
        Both(u"Формы сценариев/"_s + DemoScriptFormCaption, Window(DemoScriptFormCaption)),
        // The administrator runs the repricing; the seller thinks better of it at its parameter.
        {u"Сервис/Переоценка товаров"_s,
         Runs({Parameters(u"OK"_s), Box(u"Процедура 'Переоценка товаров' выполнена."_s)}, TPrices::CutByTen),
         Runs({Parameters(u"Отмена"_s)}, TPrices::Kept)},
        AdministratorsOwn(u"Сервис/Цены и остатки (администратор)"_s,
                          Window(u"Цены и остатки (администратор)"_s)),
        Both(u"Сервис/Закрытие дня"_s,
             Runs({Box(u"Начинается закрытие дня."_s),
                   Box(u"Уценить товары, которых нет на складе?"_s, u"Да"_s), Parameters(u"OK"_s),
                   Box(u"Процедура 'Переоценка товаров' выполнена."_s)},
                  TPrices::CutByTen)),
        Both(u"Отчеты/Продажи по покупателям и товарам"_s, Window(u"Продажи по покупателям и товарам"_s)),
        Both(u"Отчеты/Продажи по категориям"_s, Window(u"Продажи по категориям"_s)),
        Both(u"Отчеты/Заказы по покупателям"_s, Window(u"Заказы по покупателям"_s)),
        // The workbook goes to a file: the user is told where, or that no program opens it here.
        Both(u"Отчеты/Журнал заказов в Excel"_s,
             Runs({Box(u"Отчет «Журнал заказов в Excel» записан в файл"_s)})),
        Both(u"Отчеты/Дерево категорий"_s, Window(u"Дерево категорий"_s)),
        AdministratorsOwn(u"Транзит/Прием документов"_s, Empty(Window(u"Прием документов"_s), {u"Обзор"_s})),
        AdministratorsOwn(u"Транзит/Журнал транзита"_s, Empty(Window(u"Журнал транзита"_s), {u"Обзор"_s})),
    };
    return nodes;
}

// ---- what went wrong, and the faults known today

enum class TSign {
    UnaskedWindow, // a box or window the node was not expected to show
    Missing,       // a dialog or window the node was expected to show did not come
    CutText,       // a label or cell of a dialog the user answered does not fit
    CutChartName,  // a box of an org chart cuts its name
    GridColumns,   // a grid without columns, or a column without a Russian caption
    CutCaption,    // a grid's header cuts a column's caption
    GridRows,      // a grid without rows where the demo has data
    GridKeys,      // a lookup column that shows the keys, not the names
    GridFormat,    // a number shown with other decimals than its column's format asks
};

struct TProblem {
    TSign sign;
    QString text;
};

struct TFault {
    QString path;
    TSign sign;
    QString fragment; // a part of the problem's text
    int adminIssue;   // 0: the administrator does not meet it
    int sellerIssue;  // 0: the seller does not meet it
    QString what;
};

// The faults the journey meets today at a node: the problems they claim, and for each user the
// issue that KnownFault is told mends it.

const std::vector<TFault>& Faults() {
    static const std::vector<TFault> faults = {};
    return faults;
}

// ---- what the user sees cut short

// The text a cell shows: its delegate's text for its value.
QString ShownText(QAbstractItemView* view, const QModelIndex& index) {
    const QVariant value = index.data(Qt::DisplayRole);
    if (auto* delegate = qobject_cast<QStyledItemDelegate*>(view->itemDelegateForIndex(index)))
        return delegate->displayText(value, view->locale());
    return value.toString();
}

QList<int> ShownColumns(QAbstractItemView* view) {
    const QHeaderView* header = nullptr;
    if (auto* tree = qobject_cast<QTreeView*>(view)) header = tree->header();
    if (auto* table = qobject_cast<QTableView*>(view)) header = table->horizontalHeader();
    if (!header) return {0};
    QList<int> columns;
    for (int column = 0; column < header->count(); ++column)
        if (!header->isSectionHidden(column) && header->sectionSize(column) > 0) columns << column;
    return columns;
}

// The cells of the views of `window` whose text is wider than the cell shows it (the delegate
// cuts it to "П…"), as "«text» (needs N of M pixels)".
QStringList CutCells(QWidget* window) {
    QStringList cut;
    for (QAbstractItemView* view : VisibleViews(window)) {
        const QAbstractItemModel* model = view->model();
        const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
            for (int column : ShownColumns(view)) {
                const QModelIndex index = model->index(row, column, view->rootIndex());
                const QString text = ShownText(view, index);
                const QRect cell = view->visualRect(index);
                if (text.isEmpty() || !cell.isValid()) continue;
                const QVariant font = index.data(Qt::FontRole);
                const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : view->font());
                int room = cell.width() - 2 * margin;
                if (index.data(Qt::DecorationRole).isValid()) room -= view->iconSize().width() + margin;
                const int needs = metrics.horizontalAdvance(text);
                if (needs > room)
                    cut << u"«%1» (нужно %2 из %3 пикс.)"_s.arg(text).arg(needs).arg(std::max(room, 0));
            }
    }
    return cut;
}

// The names an org chart of `window` draws wider or taller than their boxes.
QStringList CutChartNames(QWidget* window) {
    constexpr double TextMargin = 4; // the chart's own margin inside a box
    QStringList cut;
    for (TOrgChart* chart : window->findChildren<TOrgChart*>()) {
        if (!chart->isVisibleTo(window)) continue;
        const QFontMetricsF metrics(chart->font());
        const TOrgChartTextMode& mode = chart->TextMode();
        for (int node = 0; node < chart->NodeCount(); ++node) {
            if (!chart->IsVisible(node)) continue;
            QString name = chart->Record(node).Text;
            if (mode.UpperCase) name = name.toUpper();
            if (mode.LowerCase) name = name.toLower();
            const QRectF inside =
                chart->NodeRect(node).adjusted(TextMargin, TextMargin, -TextMargin, -TextMargin);
            const QRectF needs =
                metrics.boundingRect(QRectF(0, 0, inside.width(), 1e6),
                                     int(mode.Alignment) | (mode.WordWrap ? Qt::TextWordWrap : 0), name);
            if (needs.width() > inside.width() + 0.5 || needs.height() > inside.height() + 0.5)
                cut << u"«%1» (нужно %2×%3, в рамке %4×%5)"_s.arg(name)
                           .arg(std::ceil(needs.width()))
                           .arg(std::ceil(needs.height()))
                           .arg(std::floor(inside.width()))
                           .arg(std::floor(inside.height()));
        }
    }
    return cut;
}

// ---- what the grids of a window show

// The captions of the columns the demo's catalog makes lookups of: the shop keeps a key there
// and the user reads the name it stands for.
const QSet<QString>& LookupCaptions() {
    static const QSet<QString> captions = [] {
        QSet<QString> found;
        const std::unique_ptr<TQzContents> catalog = MakeDemoCatalog();
        catalog->IterateSubtree(
            nullptr,
            [&found](TCustomQzTree&, TCustomQzNode& node, bool&) {
                const auto* table = dynamic_cast<const TMDTableNode*>(&node);
                for (int i = 0; table && i < table->Columns()->Count(); ++i) {
                    const TMDColumnItem& column = *table->Columns()->Item(i);
                    if (column.LookupNodeID() != GUID_NULL &&
                        !column.GetStrProp(csLookupResultField).trimmed().isEmpty())
                        found.insert(column.Caption());
                }
            },
            false);
        return found;
    }();
    return captions;
}

// The decimals a number shows under a display format: at least its zeros after the point, at most
// its zeros and hashes there ("#,##0.00": 2 and 2; "0.##": 0 and 2).
struct TDecimals {
    int least = 0;
    int most = 0;
    QString format;
};

// The node's columns whose display format asks for decimals, by caption, for each node of the
// demo's catalog by its path under the catalog ("Продажи/Журнал заказов").
const QHash<QString, QHash<QString, TDecimals>>& FormattedColumns() {
    static const QHash<QString, QHash<QString, TDecimals>> nodes = [] {
        QHash<QString, QHash<QString, TDecimals>> found;
        const std::unique_ptr<TQzContents> catalog = MakeDemoCatalog();
        const auto pathOf = [](const TCustomQzNode& node) {
            QStringList path;
            for (const TCustomQzNode* at = &node; at && !at->IsRoot(); at = at->GetParent())
                if (const auto* named = dynamic_cast<const TQzTextNode*>(at)) path.prepend(named->GetText());
            return path.join(u'/');
        };
        const auto take = [&](const TCustomQzNode& node, const TCustomMDColumnItem& column) {
            const QString format = column.DisplayFormat().section(u';', 0, 0);
            const qsizetype point = format.indexOf(u'.');
            if (point < 0) return;
            TDecimals decimals{0, 0, column.DisplayFormat()};
            for (const QChar c : format.mid(point + 1)) {
                if (c == u'0') ++decimals.least;
                if (c != u'0' && c != u'#') break;
                ++decimals.most;
            }
            if (decimals.most > 0) found[pathOf(node)].insert(column.Caption(), decimals);
        };
        catalog->IterateSubtree(
            nullptr,
            [&](TCustomQzTree&, TCustomQzNode& node, bool&) {
                if (const auto* table = dynamic_cast<const TMDTableNode*>(&node))
                    for (int i = 0; i < table->Columns()->Count(); ++i)
                        take(node, *table->Columns()->Item(i));
                if (const auto* view = dynamic_cast<const TMDViewNode*>(&node))
                    for (int i = 0; i < view->Columns()->Count(); ++i)
                        take(node, *view->Columns()->Item(i));
            },
            false);
        return found;
    }();
    return nodes;
}

// Where a grid sits in its window, as the user finds it: the captions of the tabs that hold it,
// outermost first ("Обзор", "Форма/Заказы"); empty for a grid on no tab.
QString GridPlace(QAbstractItemView* view, QWidget* window) {
    QStringList tabs;
    for (QWidget* page = view; page && page != window; page = page->parentWidget()) {
        auto* pages =
            page->parentWidget() ? qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget()) : nullptr;
        if (!pages) continue;
        const int tab = pages->indexOf(page);
        if (tab >= 0) tabs.prepend(Plain(pages->tabText(tab)));
    }
    return tabs.join(u'/');
}

// A text that is a key rather than a name: a number, a GUID.
bool LooksLikeKey(const QString& text) {
    static const QRegularExpression key(u"^(-?\\d+|\\{[0-9A-Fa-f-]{36}\\})$"_s);
    return key.match(text.trimmed()).hasMatch();
}

// The decimals a number's text shows ("4 200,50": 2); -1 for a text that is no number.
int DecimalsShown(const QString& text) {
    static const QRegularExpression number(u"^-?\\d+(?:,(\\d+))?$"_s);
    const QRegularExpressionMatch match = number.match(QString(text).remove(u' ').remove(QChar(0x00A0)));
    return match.hasMatch() ? int(match.capturedLength(1)) : -1;
}

// The problems of one grid of `window` (that of the node at `path`), read as its user reads it.
void CheckGrid(QAbstractItemView* view, QWidget* window, const QString& path, const TMeets& meets,
               std::vector<TProblem>& problems) {
    const QString place = GridPlace(view, window);
    const QString where = place.isEmpty() ? u"в окне «%1»"_s.arg(TitleOf(window))
                                          : u"в окне «%1» на вкладке «%2»"_s.arg(TitleOf(window), place);
    static const QRegularExpression russian(u"[А-Яа-яЁё]"_s);
    const bool captioned = ShowsCaptions(view);
    const QStringList captions = captioned ? ColumnCaptions(view) : QStringList();
    if (captioned && captions.isEmpty())
        problems.push_back({TSign::GridColumns, where + u": таблица без колонок"_s});
    for (const QString& caption : captions)
        if (!caption.contains(russian))
            problems.push_back({TSign::GridColumns, where + u": колонка «%1» без подписи"_s.arg(caption)});
    for (const QString& cut : CutCaptions(view))
        problems.push_back({TSign::CutCaption, where + u": обрезана подпись колонки "_s + cut});
    // Rows come from the server after the window or its tab shows.
    if (!meets.noRows.contains(place) && !WaitUntil([view] { return RowCount(view) > 0; }, 5000))
        problems.push_back(
            {TSign::GridRows, where + u": нет строк (колонки: %1)"_s.arg(captions.join(u", "_s))});
    for (const QString& caption : captions) {
        if (!LookupCaptions().contains(caption)) continue;
        QStringList keys;
        for (const QString& text : ColumnTexts(view, caption))
            if (LooksLikeKey(text) && !keys.contains(text)) keys << text;
        if (!keys.isEmpty())
            problems.push_back({TSign::GridKeys, where + u": в колонке «%1» ключи вместо названий: %2"_s.arg(
                                                             caption, keys.mid(0, 5).join(u", "_s))});
    }
    // The node's own rows (a grid on no tab, or its overview) show the decimals their formats ask.
    if (!place.isEmpty() && place != u"Обзор") return;
    const QHash<QString, TDecimals> formats = FormattedColumns().value(path);
    for (const QString& caption : captions) {
        if (!formats.contains(caption)) continue;
        const TDecimals wanted = formats.value(caption);
        QStringList wrong;
        for (const QString& text : ColumnTexts(view, caption))
            if (const int shown = DecimalsShown(text);
                shown >= 0 && (shown < wanted.least || shown > wanted.most) && !wrong.contains(text))
                wrong << text;
        if (!wrong.isEmpty())
            problems.push_back(
                {TSign::GridFormat, where + u": в колонке «%1» числа не по формату «%2»: %3"_s.arg(
                                                caption, wanted.format, wrong.mid(0, 5).join(u", "_s))});
    }
}

// Every grid `window` shows, each of its tabs opened as a click opens it, checked once.
void CheckGrids(QWidget* window, const QString& path, const TMeets& meets, std::vector<TProblem>& problems) {
    QSet<QAbstractItemView*> checked;
    const auto checkShown = [&] {
        const std::size_t before = problems.size();
        for (QAbstractItemView* view : VisibleViews(window))
            if (!checked.contains(view)) {
                checked.insert(view);
                CheckGrid(view, window, path, meets, problems);
            }
        // The window as the user saw it then: the failure comes once the walk is over.
        if (problems.size() > before) SaveShots(path.section(u'/', -1));
    };
    checkShown();
    QSet<QPair<QTabBar*, int>> opened;
    for (;;) {
        QTabBar* next = nullptr;
        int tab = -1;
        for (QTabBar* bar : window->findChildren<QTabBar*>()) {
            if (!bar->isVisibleTo(window)) continue;
            for (int i = 0; i < bar->count() && !next; ++i)
                if (bar->isTabVisible(i) && bar->isTabEnabled(i) && !opened.contains({bar, i})) {
                    next = bar;
                    tab = i;
                }
            if (next) break;
        }
        if (!next) break;
        opened.insert({next, tab});
        if (next->currentIndex() != tab) {
            QTest::mouseClick(next, Qt::LeftButton, Qt::NoModifier, next->tabRect(tab).center());
            Settle();
        }
        checkShown();
    }
}

// ---- the dialogs of one node, answered as they come

// Answers the modal windows that show while it lives: the expected ones in their order by their
// button, anything else noted as a problem and dismissed as a user dismisses an error box. Each
// is answered at once, so the modal guard never meets one.
class TDialogs {
public:
    TDialogs(const QString& node, const std::vector<TAnswer>& expected, std::vector<TProblem>& problems)
        : m_node(node), m_expected(expected), m_problems(problems) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
        m_timer.start(20);
    }

    bool AllAnswered() const { return m_next == m_expected.size(); }

    // The dialogs that did not come, as problems.
    void Finish() {
        m_timer.stop();
        for (std::size_t i = m_next; i < m_expected.size(); ++i) {
            const TAnswer& answer = m_expected[i];
            QString what = answer.title.isEmpty() ? u"не появилось сообщение"_s
                                                  : u"не появилось окно «%1»"_s.arg(answer.title);
            if (!answer.text.isEmpty()) what += u" с текстом «%1»"_s.arg(answer.text);
            m_problems.push_back({TSign::Missing, what});
        }
    }

private:
    static bool Matches(const TAnswer& answer, QWidget* dialog) {
        return (answer.title.isEmpty() || TitleOf(dialog) == answer.title) &&
               (answer.text.isEmpty() || BoxText(dialog).contains(answer.text));
    }

    void Look() {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible() || dialog == m_last) return;
        m_last = dialog;
        // Runs in the event loop of the window: nothing may leave it.
        try {
            CheckShownWindow(dialog);
            const QString seen = u"«%1»: %2"_s.arg(TitleOf(dialog), VisibleTexts(dialog).join(u" · "_s));
            if (m_next < m_expected.size() && Matches(m_expected[m_next], dialog)) {
                for (const QString& cell : CutCells(dialog))
                    m_problems.push_back(
                        {TSign::CutText, u"в окне «%1» обрезано %2"_s.arg(TitleOf(dialog), cell)});
                Press(dialog, m_expected[m_next++].button);
                return;
            }
            m_problems.push_back({TSign::UnaskedWindow, u"неожиданное окно "_s + seen});
            SaveShots(m_node.section(u'/', -1));
            Press(dialog, u"OK"_s);
        } catch (const std::exception& e) {
            m_problems.push_back({TSign::UnaskedWindow, QString::fromUtf8(e.what())});
            if (m_last && m_last->isVisible()) CloseWindow(m_last);
        }
    }

    const QString m_node;
    const std::vector<TAnswer>& m_expected;
    std::vector<TProblem>& m_problems;
    std::size_t m_next = 0;
    QPointer<QWidget> m_last;
    QTimer m_timer;
};

// ---- the movie, in a copy of this program

constexpr char MovieCopyUser[] = "VORNA_EVERY_NODE_MOVIE_USER";
constexpr char MovieCopyEngine[] = "VORNA_EVERY_NODE_MOVIE_ENGINE"; // "PostgreSQL" or none

QString FullPath(const QString& path) {
    return u"Магазин/"_s + path;
}

void OpenTheMovie(TJourneyConsole& console) {
    QWidget* movie = console.Open(FullPath(u"Ролики/"_s + DemoMovieCaption));
    EXPECT_EQ(TitleOf(movie), DemoMovieCaption);
    // The player starts after its window shows: the window is given time to stay up.
    QPointer<QWidget> shown(movie);
    WaitUntil([] { return false; }, 2000);
    ASSERT_TRUE(shown && shown->isVisible()) << "окно ролика закрылось само";
    // Playing, it shows the movie; unable to, a reason in Russian. As root with the web engine's
    // sandbox on, the reason says how the site allows it.
    const QStringList texts = VisibleTexts(movie).mid(1);
    for (const QString& text : texts)
        EXPECT_TRUE(text.contains(QRegularExpression(u"[А-Яа-яЁё]"_s))) << text.toStdString();
    if (geteuid() == 0)
        EXPECT_TRUE(texts.join(u' ').contains(u"[FlashView]"_s)) << texts.join(u' ').toStdString();
    console.Close(movie);
}

class TMovieCopy : public ::testing::Test {
    void TestBody() override {
        TJourneySite site(qEnvironmentVariable(MovieCopyEngine) == u"PostgreSQL" ? TSqlEngine::PostgreSQL
                                                                                 : TSqlEngine::SQLite);
        TJourneyConsole console(site, qEnvironmentVariable(MovieCopyUser));
        OpenTheMovie(console);
        std::cout << "Консоль пережила ролик" << std::endl;
    }
};

// In the copy only: the console's program asks the web engine's shared graphics contexts before
// its application exists, and so does the copy; the copy's one test opens the movie.
const bool MovieCopyRegistered = [] {
    if (!qEnvironmentVariableIsSet(MovieCopyUser)) return false;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    ::testing::RegisterTest("EveryNodeMovieCopy", "OpensTheMovie", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new TMovieCopy; });
    return true;
}();

// The lines of a copy's output that say why it ended.
QString WhyItEnded(const QString& output) {
    static const QRegularExpression telling(
        u"root|sandbox|SEGV|Sanitizer:|Segmentation|FAILED|Failure|ИЗВЕСТНАЯ"_s);
    QStringList lines;
    for (const QString& line : output.split(u'\n'))
        if (line.contains(telling) && lines.size() < 12) lines << line.trimmed();
    return lines.join(u'\n');
}

void MovieInACopy(TSqlEngine engine, const QString& user) {
    // The player comes to an installation from the package registry (scripts/flashplayer.sh) and
    // is not part of a test build; the viewer starts the web engine for any player script, and
    // the engine's start is what meets the root user.
    QTemporaryDir player;
    QFile script(player.filePath(u"ruffle.js"_s));
    ASSERT_TRUE(player.isValid() && script.open(QIODevice::WriteOnly) && script.write("// player\n") > 0);
    script.close();
    QProcess copy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(MovieCopyUser), user);
    if (engine == TSqlEngine::PostgreSQL) env.insert(QString::fromLatin1(MovieCopyEngine), u"PostgreSQL"_s);
    env.insert(u"VORNA_FLASH_PLAYER_DIR"_s, player.path() + u'/');
    copy.setProcessEnvironment(env);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(QCoreApplication::applicationFilePath(),
               {u"--gtest_filter=EveryNodeMovieCopy.*"_s, u"--gtest_brief=1"_s});
    ASSERT_TRUE(copy.waitForStarted()) << copy.errorString().toStdString();
    // A bound against a hang: the copy starts a site of its own and opens one window.
    const bool ended = copy.waitForFinished(5 * 60 * 1000);
    const QString output = QString::fromUtf8(copy.readAll());
    if (!ended) copy.kill();
    ASSERT_TRUE(ended) << "копия с роликом не закончилась\n" << output.toStdString();
    EXPECT_TRUE(copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0 &&
                output.contains(u"Консоль пережила ролик"_s))
        << "консоль с роликом закончилась: "
        << (copy.exitStatus() == QProcess::CrashExit ? "падение" : "код ")
        << (copy.exitStatus() == QProcess::CrashExit ? "" : std::to_string(copy.exitCode())) << '\n'
        << WhyItEnded(output).toStdString();
}

// ---- one node

// A number as the server's text gives it ("25,5" in the site's locale).
double Number(const QString& text) {
    return QString(text).replace(u',', u'.').toDouble();
}

// The goods out of stock with their prices, "ID|price" with two decimals.
QStringList OutOfStockPrices(TJourneySite& site, double factor = 1) {
    QStringList prices;
    for (const QString& row : site.Rows(u"Товары"_s, {u"ID"_s, u"PRICE"_s, u"QTY"_s}))
        if (Number(row.section(u'|', 2)) <= 0)
            prices << u"%1|%2"_s.arg(row.section(u'|', 0, 0))
                          .arg(std::round(Number(row.section(u'|', 1, 1)) * factor * 100) / 100, 0, 'f', 2);
    return prices;
}

// The pane's view, its current item the node at `path`.
QAbstractItemView* SelectNode(TJourneyConsole& console, const QString& path) {
    console.Select(FullPath(path));
    const QString caption = path.section(u'/', -1);
    for (QWidget* window : VisibleWindows())
        for (QAbstractItemView* view : VisibleViews(window))
            if (view->currentIndex().isValid() && Plain(view->currentIndex().data().toString()) == caption)
                return view;
    Fail(u"Узел «%1» не выбран"_s.arg(path), console.Window());
}

// Opens the node, answers what it asks, closes what it opened; the problems it showed.
std::vector<TProblem> Visit(TJourneyConsole& console, TJourneySite& site, const QString& path,
                            const TMeets& meets) {
    std::vector<TProblem> problems;
    // What the prices of the goods out of stock are to be once the node ran.
    const QStringList prices = meets.prices == TPrices::NotLookedAt
                                   ? QStringList()
                                   : OutOfStockPrices(site, meets.prices == TPrices::CutByTen ? 0.9 : 1);
    QSet<QWidget*> before;
    for (QWidget* window : TitledWindows())
        before.insert(window);
    const auto opened = [&] {
        QList<QPointer<QWidget>> windows;
        for (QWidget* window : TitledWindows())
            if (!before.contains(window) && window != console.Window() && !window->isModal())
                windows << window;
        return windows;
    };
    QAbstractItemView* pane = SelectNode(console, path);
    TDialogs dialogs(path, meets.dialogs, problems);
    DoubleClick(pane, pane->currentIndex());
    QPointer<QWidget> window;
    if (!meets.window.isEmpty()) {
        const bool came = WaitUntil([&] {
            for (const QPointer<QWidget>& w : opened())
                if (TitleOf(w) == meets.window) window = w;
            return !window.isNull() && dialogs.AllAnswered();
        });
        if (!came && !window)
            problems.push_back({TSign::Missing, u"не открылось окно «%1»"_s.arg(meets.window)});
    } else {
        WaitUntil([&] { return dialogs.AllAnswered(); });
        // A box that comes a moment later still belongs to this node.
        WaitUntil([] { return false; }, 200);
    }
    Settle();
    // Read while the dialogs are still answered: a tab that asks something is a problem of its own.
    if (window) CheckGrids(window, path, meets, problems);
    dialogs.Finish();
    if (window)
        for (const QString& name : CutChartNames(window))
            problems.push_back(
                {TSign::CutChartName, u"в окне «%1» обрезано %2"_s.arg(TitleOf(window), name)});
    for (const QPointer<QWidget>& other : opened())
        if (other && other != window) {
            problems.push_back({TSign::UnaskedWindow, u"открылось окно «%1»"_s.arg(TitleOf(other))});
            console.Close(other);
        }
    if (window) console.Close(window);
    if (meets.prices != TPrices::NotLookedAt) EXPECT_EQ(OutOfStockPrices(site), prices) << path.toStdString();
    return problems;
}

// Each problem fails the journey, unless a fault known for this node and user claims it; a known
// fault that no longer shows fails it too (KnownFault).
void Judge(const QString& path, bool admin, std::vector<TProblem> problems) {
    for (const TFault& fault : Faults()) {
        const int issue = admin ? fault.adminIssue : fault.sellerIssue;
        if (fault.path != path || issue == 0) continue;
        KnownFault(issue, u"«%1»: %2"_s.arg(path, fault.what), [&] {
            for (auto p = problems.begin(); p != problems.end();)
                if (p->sign == fault.sign && p->text.contains(fault.fragment)) {
                    ADD_FAILURE() << path.toStdString() << ": " << p->text.toStdString();
                    p = problems.erase(p);
                } else {
                    ++p;
                }
        });
    }
    for (const TProblem& problem : problems)
        ADD_FAILURE() << path.toStdString() << ": " << problem.text.toStdString();
}

using EveryNode = TSiteJourney;

void WalkEveryNode(TJourneySite& site, TSqlEngine engine, const QString& user) {
    QElapsedTimer clock;
    clock.start();
    const bool admin = user == u"admin";
    // One goods out of stock, so that the repricing has something to reprice.
    {
        auto session = site.Session();
        auto goods = session->Read(TJourneySite::ProviderOf(u"Товары"_s));
        ASSERT_TRUE(goods->Locate(u"NAME"_s, Variant(u"Картридж лазерный"_s)));
        goods->Edit();
        goods->FieldByName(u"QTY"_s)->SetValue(Variant(0));
        goods->Post();
        ASSERT_EQ(session->Apply(TJourneySite::ProviderOf(u"Товары"_s), *goods), QString());
    }
    ASSERT_EQ(OutOfStockPrices(site), QStringList{u"6|2890.00"_s});
    {
        TJourneyConsole console(site, user);
        QStringList table;
        for (const TNode& node : Nodes())
            if (admin || node.sellerSeesIt) table << node.path;
        // Every node the user sees is in the table, and every node of the table shows.
        ASSERT_EQ(console.LeafPaths(FullPath(Nodes().front().path)), table);
        for (const TNode& node : Nodes()) {
            if (!admin && !node.sellerSeesIt) continue;
            const TMeets& meets = admin ? node.admin : node.seller;
            if (meets.movie)
                MovieInACopy(engine, user);
            else
                Judge(node.path, admin, Visit(console, site, node.path, meets));
        }
    }
    std::cout << "Обход узлов (" << user.toStdString() << ", "
              << (engine == TSqlEngine::PostgreSQL ? "PostgreSQL" : "SQLite")
              << "): " << clock.elapsed() / 1000.0 << " с" << std::endl;
}

TEST_P(EveryNode, AdministratorOpensAndClosesEachNode) {
    WalkEveryNode(*site, GetParam(), u"admin"_s);
}

TEST_P(EveryNode, SellerOpensEachNodeOrIsToldWhyNot) {
    WalkEveryNode(*site, GetParam(), u"ivanova"_s);
}

INSTANTIATE_TEST_SUITE_P(, EveryNode, ShopEngines(), ShopEngineName);

} // namespace
