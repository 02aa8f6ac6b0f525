// Every text of the console that a Russian user reads is Russian: the commands of every
// registered action and menu (their texts, tool tips and status tips), the titles of the menus,
// tool bars and panes, and what the windows the administrator opens show: the catalog pane's
// every page, the administration windows with the user dialog, the catalog editor with a catalog
// open and its import dialog. Latin words are allowed only as
// proper names and key names (below); Qt's own dialogs are left to their translations.

#include "support/JourneyConsole.h"

#include <testing/ItemViews.h>
#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QToolBar>
#include <gtest/gtest.h>
#include <utility>

using namespace journey;
using namespace Qt::StringLiterals;

namespace {

// Names that stay as they are in a Russian program: the product, formats, languages and other
// programs it works with, abbreviations read as they are, and the keys as the keyboard labels
// them.
const QSet<QString>& AllowedLatinWords() {
    static const QSet<QString> words = {
        u"VORNA"_s, u"HTML"_s, u"PDF"_s,    u"SQL"_s,       u"XML"_s,   u"ID"_s,   u"OK"_s,
        u"Excel"_s, u"Word"_s, u"ODBC"_s,   u"ORACLE"_s,    u"ERwin"_s, u"Ctrl"_s, u"Shift"_s,
        u"Alt"_s,   u"Del"_s,  u"Ins"_s,    u"Esc"_s,       u"Enter"_s, u"Tab"_s,  u"Home"_s,
        u"End"_s,   u"PgUp"_s, u"PgDown"_s, u"Backspace"_s, u"Space"_s, u"Num"_s,
        // The designer's palette page of the mail components, named so by their package.
        u"SMComponents"_s,
        // The database engines a site runs on, as the data dictionary's synchronisation names them.
        u"SQLite"_s, u"PostgreSQL"_s,
    };
    return words;
}

// A class of the script language, as the form designer's palette names its components.
bool ScriptClassName(const QString& word) {
    static const QRegularExpression className(u"^T(Qz)?[A-Z][A-Za-z]+$"_s);
    return className.match(word).hasMatch();
}

// The Latin words of `text` that are not allowed; `data` holds words the journey's own data
// brings (the account's name the status shows).
QStringList LatinWords(const QString& text, const QSet<QString>& data) {
    static const QRegularExpression word(u"[A-Za-z]{2,}"_s);
    QStringList found;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured();
        if (!AllowedLatinWords().contains(w) && !data.contains(w) && !ScriptClassName(w)) found << w;
    }
    return found;
}

// Whether `object` belongs to one of Qt's own dialogs or widgets' built-in menus, which Qt's
// translations cover.
bool QtsOwn(const QObject* object) {
    for (const QObject* o = object; o; o = o->parent()) {
        const QString name = QString::fromLatin1(o->metaObject()->className());
        if (name == u"QFileDialog" || name == u"QColorDialog" || name == u"QFontDialog" ||
            name == u"QPrintDialog" || name == u"QPageSetupDialog" || name == u"QPrintPreviewDialog" ||
            name == u"QMessageBox" || name == u"QInputDialog" || name == u"QLineEdit" ||
            name == u"QTextEdit" || name == u"QPlainTextEdit" || name == u"QAbstractSpinBox")
            return true;
    }
    return false;
}

class TLatinTexts {
public:
    explicit TLatinTexts(QSet<QString> data) : m_data(std::move(data)) {}

    // Every action and menu of the process, and what the windows that show now say of
    // themselves (their titles, labels, buttons, group, tab and column captions; not the data
    // they show).
    void Look(const QString& where) {
        for (QWidget* widget : QApplication::allWidgets()) {
            if (QtsOwn(widget)) continue;
            for (QAction* action : widget->actions())
                Action(where, action);
            if (auto* menu = qobject_cast<QMenu*>(widget)) Check(where, u"меню"_s, menu->title());
            if (auto* bar = qobject_cast<QToolBar*>(widget)) Check(where, u"панель"_s, bar->windowTitle());
            if (auto* dock = qobject_cast<QDockWidget*>(widget))
                Check(where, u"панель"_s, dock->windowTitle());
        }
        for (QWidget* window : TitledWindows())
            Window(where, window);
    }

    void Window(const QString& where, QWidget* window) {
        const QString title = TitleOf(window);
        Check(where, u"заголовок"_s, title);
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(window) || QtsOwn(w)) continue;
            Check(where, title, w->toolTip());
            if (auto* label = qobject_cast<QLabel*>(w)) Check(where, title, label->text());
            if (auto* button = qobject_cast<QAbstractButton*>(w)) Check(where, title, button->text());
            if (auto* group = qobject_cast<QGroupBox*>(w)) Check(where, title, group->title());
            if (auto* tabs = qobject_cast<QTabBar*>(w))
                for (int i = 0; i < tabs->count(); ++i)
                    Check(where, title, tabs->tabText(i));
            if (auto* view = qobject_cast<QAbstractItemView*>(w);
                view && !qobject_cast<QHeaderView*>(w) && view->model())
                for (const QString& caption : ColumnCaptions(view))
                    Check(where, title, caption);
        }
    }

    QString Report() const { return m_found.join(u'\n'); }

    // A text of the program's own that a window shows among its data.
    void Text(const QString& where, const QString& what, const QString& text) { Check(where, what, text); }

private:
    void Action(const QString& where, QAction* action) {
        if (m_seen.contains(action) || QtsOwn(action)) return;
        m_seen.insert(action);
        const QString kind = u"команда %1"_s.arg(action->objectName());
        Check(where, kind, action->text());
        Check(where, kind, action->toolTip());
        Check(where, kind, action->statusTip());
        if (QMenu* menu = action->menu()) Check(where, kind, menu->title());
    }

    void Check(const QString& where, const QString& what, const QString& text) {
        const QStringList latin = LatinWords(text, m_data);
        if (latin.isEmpty()) return;
        // Each text once, where it was first met.
        const QString key = what + u'\n' + text;
        if (m_reported.contains(key)) return;
        m_reported.insert(key);
        m_found << u"%1 — %2: «%3» (%4)"_s.arg(where, what, Plain(text), latin.join(u", "_s));
    }

    QSet<QString> m_data;
    QSet<QAction*> m_seen;
    QSet<QString> m_reported;
    QStringList m_found;
};

TEST(ConsoleTextsJourney, EveryCommandMenuAndAdministrationWindowReadsInRussian) {
    TJourneySite site;
    TJourneyConsole console(site, u"admin"_s);
    // The data the windows name: the account's name, the demo's catalog files.
    TLatinTexts latin({u"admin"_s, u"SHOP"_s, u"WAREHOUSE"_s, u"SVR"_s});
    latin.Look(u"консоль"_s);

    // Each page of the catalog pane.
    auto* pages = qobject_cast<QComboBox*>(FindField(console.Window(), u"Раздел"_s));
    ASSERT_NE(pages, nullptr);
    QStringList captions;
    for (int i = 0; i < pages->count(); ++i)
        captions << pages->itemText(i);
    for (const QString& page : captions) {
        PickInCombo(console.Window(), u"Раздел"_s, page);
        Settle();
        latin.Look(u"страница «%1»"_s.arg(page));
    }

    // The administration windows of the server's page, and the user dialog.
    PickInCombo(console.Window(), u"Раздел"_s, u"Сервер Приложений"_s);
    for (const QString& node : {u"Пользователи"_s, u"Профили"_s, u"Генераторы"_s, u"Блокировки"_s,
                                u"Каталог базы данных"_s, u"Подключения к базам данных"_s}) {
        QWidget* window = console.Open(u"Демо/"_s + node);
        latin.Look(u"окно «%1»"_s.arg(node));
        // The enterprises the profiles tree names: the site's own and the store's built-in one.
        if (node == u"Профили") {
            QAbstractItemView* tree = VisibleViews(window).value(0);
            ASSERT_NE(tree, nullptr);
            for (int row = 0; row < RowCount(tree); ++row)
                latin.Text(u"окно «Профили»"_s, u"предприятие"_s, tree->model()->index(row, 0).data().toString());
        }
        if (node == u"Пользователи") {
            InModal(
                [&](QWidget* dialog) {
                    latin.Look(u"окно «Учетная запись»"_s);
                    Press(dialog, u"Отмена"_s);
                },
                [&] { Trigger(window, u"Новая запись..."_s); });
        }
        console.Close(window);
    }

    // The catalog editor with the shop's catalog open, and its import dialog.
    PickInCombo(console.Window(), u"Раздел"_s, u"Редактор содержания"_s);
    QWidget* pane = WaitForWindow(u"Содержание"_s);
    const auto chooseShop = [](QWidget* choose) {
        QAbstractItemView* list = VisibleViews(choose).value(0);
        Click(list, FindItem(list, {u"SHOP.SVR"_s}));
        Press(choose, u"OK"_s);
    };
    InModal(chooseShop, [&] { Trigger(pane, u"Открыть приложение..."_s); });
    latin.Look(u"редактор содержания"_s);
    InModal(
        [&](QWidget* choose) {
            WhenModal([&](QWidget* import) {
                latin.Look(u"окно «%1»"_s.arg(TitleOf(import)));
                CloseWindow(import);
            });
            // The other catalog of the server: the open one is not offered.
            QAbstractItemView* list = VisibleViews(choose).value(0);
            Click(list, FindItem(list, {u"WAREHOUSE.SVR"_s}));
            Press(choose, u"OK"_s);
        },
        [&] { Trigger(pane, u"Импорт..."_s); });
    Trigger(pane, u"Закрыть"_s);

    EXPECT_EQ(latin.Report().toStdString(), "");
}

} // namespace
