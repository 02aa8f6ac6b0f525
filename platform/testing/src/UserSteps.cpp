/*
 * Drives a window the way a person would: by commands, buttons, fields, lists, tabs, context menus
 * and key strokes. Steps such as Press and PickInCombo find their widget by its shown text, check
 * that it is enabled, then send it mouse or key events, or run a direct call inside an event
 * through AsUserEvent. The field steps share InputOf, which finds the real control inside a
 * composite one. A step that cannot be done ends in Fail, which the code relies on not to return.
 * Pending events are run after an action, so that the next one meets the updated window.
 */
#include "testing/UserSteps.h"

#include "testing/ModalWindows.h"
#include "testing/UserScreen.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>

namespace journey {

namespace {

// The window of a widget that can take keys: a focus taken on the offscreen platform needs the
// window active.
void Focus(QWidget* field) {
    QWidget* window = field->window();
    // While a modal dialog is up the window is left alone, since the dialog holds the input.
    if (QApplication::activeWindow() != window && !QApplication::activeModalWidget())
        window->activateWindow();
    field->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
}

// A key typed as a keyboard types it: the key (unknown for letters outside Latin) and its text.
void TypeChar(QWidget* target, QChar c) {
    Qt::Key key = Qt::Key_unknown;
    // For ASCII letters, digits and the space the Qt key code equals the upper-case character: 'a'
    // becomes 'A', 0x41, which is Qt::Key_A. Punctuation keeps Key_unknown like non-Latin letters,
    // and reaches the field through the event's text.
    if (c.unicode() < 0x80) {
        const QChar upper = c.toUpper();
        if (upper.isLetterOrNumber() || upper == u' ') key = Qt::Key(upper.unicode());
    }
    QTest::sendKeyEvent(QTest::Press, target, key, QString(c), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, target, key, QString(c), Qt::NoModifier);
}

// Date and time editors count here too, since they derive from QAbstractSpinBox.
bool IsInputControl(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QCheckBox*>(w);
}

// An editable combo box takes its typing in an inner line edit, so keys go there; other widgets
// take their keys themselves.
QWidget* KeyTarget(QWidget* field) {
    if (auto* combo = qobject_cast<QComboBox*>(field); combo && combo->lineEdit()) return combo->lineEdit();
    return field;
}

} // namespace

namespace {

// Carries a step by reference, not by copy, so it may only be sent synchronously: posted to the
// queue, it would outlive the function it points to.
class TUserEvent : public QEvent {
public:
    explicit TUserEvent(const std::function<void()>& step) : QEvent(Type()), m_step(step) {}
    static QEvent::Type Type() {
        // The type number is registered once, on first use, and shared by the sender and the
        // target's check.
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    void Run() const { m_step(); }

private:
    const std::function<void()>& m_step;
};

// Runs the step from inside event delivery, so that code called by the step finds itself under an
// event handler, as it would after real input.
class TUserEventTarget : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() != TUserEvent::Type()) return QObject::event(event);
        static_cast<TUserEvent*>(event)->Run();
        return true;
    }
};

} // namespace

// Returns after the step has run, because sendEvent delivers at once; a temporary lambda is
// therefore a fit argument. The target is made on the first call and kept for the life of the
// process.
void AsUserEvent(const std::function<void()>& step) {
    static TUserEventTarget* target = new TUserEventTarget;
    TUserEvent event(step);
    QCoreApplication::sendEvent(target, &event);
}

// A hidden or disabled command becomes a failure that names it, since trigger() itself reports
// nothing back to the caller.
void Trigger(QWidget* window, const QString& path) {
    QAction* action = FindAction(window, path);
    if (!action->isVisible()) Fail(QStringLiteral("Команда «%1» скрыта").arg(path), window);
    if (!action->isEnabled()) Fail(QStringLiteral("Команда «%1» недоступна").arg(path), window);
    AsUserEvent([action] { action->trigger(); });
    QCoreApplication::processEvents();
}

// Answers false for a missing command as well as for a hidden or disabled one: the failed lookup's
// exception is caught here. The probe object is made before the try, so it lives through the
// lookup and the catch.
bool IsEnabled(QWidget* window, const QString& path) {
    const TQuietProbe probe;
    try {
        QAction* action = FindAction(window, path);
        return action->isVisible() && action->isEnabled();
    } catch (const TStepFailed&) {
        return false;
    }
}

void Press(QWidget* window, const QString& caption) {
    QAbstractButton* button = FindButton(window, caption);
    if (!button->isEnabled()) Fail(QStringLiteral("Кнопка «%1» недоступна").arg(caption), window);
    // A mouse click needs a spot on the screen. A button with no size, or on a page not shown now,
    // is clicked by a direct call instead.
    if (button->width() > 0 && button->height() > 0 && button->isVisible())
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    else
        AsUserEvent([button] { button->click(); });
    QCoreApplication::processEvents();
}

// Replaces the field's content key by key, without taking focus or leaving the field; TypeText
// adds both. With "abc" in the field and "12" to type, Ctrl+A selects "abc", '1' replaces it and
// '2' follows.
void TypeKeys(QWidget* input, const QString& text) {
    QWidget* target = KeyTarget(InputOf(input));
    // All that the field held, selected and typed over.
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    // With no characters to type over the selection, Delete has to clear it.
    if (text.isEmpty()) QTest::keyClick(target, Qt::Key_Delete);
    for (const QChar c : text)
        TypeChar(target, c);
}

// Gives the field itself if it is a control, else the first control inside it that is not hidden,
// else the field again. Calling it on its own result changes nothing, which lets TypeText hand an
// already resolved target to TypeKeys.
QWidget* InputOf(QWidget* field) {
    if (IsInputControl(field)) return field;
    for (QWidget* inner : field->findChildren<QWidget*>())
        if (IsInputControl(inner) && inner->isVisibleTo(field)) return inner;
    return field;
}

// Types as a user does from entering a field to leaving it. The leaving matters: line edits and
// spin boxes report editingFinished when the focus goes, and forms often take the value over at
// that point.
void TypeText(QWidget* shown, const QString& text) {
    QWidget* field = InputOf(shown);
    if (!field->isEnabled()) Fail(QStringLiteral("Поле недоступно"), field->window());
    Focus(field);
    QWidget* target = KeyTarget(field);
    // A read-only line edit ignores typed keys without a sign, so it is refused beforehand.
    // Testing the target also covers the inner edit of an editable combo box.
    if (auto* edit = qobject_cast<QLineEdit*>(target); edit && edit->isReadOnly())
        Fail(QStringLiteral("Поле только для чтения"), field->window());
    TypeKeys(target, text);
    // Multi-line fields keep Tab as text in some editors: leave them by the focus chain.
    if (qobject_cast<QTextEdit*>(field) || qobject_cast<QPlainTextEdit*>(field))
        field->nextInFocusChain()->setFocus(Qt::TabFocusReason);
    else
        QTest::keyClick(target, Qt::Key_Tab);
    QCoreApplication::processEvents();
}

void TypeInto(QWidget* window, const QString& label, const QString& text) {
    TypeText(FindField(window, label), text);
}

void PickInCombo(QWidget* window, const QString& label, const QString& item) {
    // The label may belong to a composite field, so the combo box is sought inside it; another
    // kind of control found there fails the step.
    auto* combo = qobject_cast<QComboBox*>(InputOf(FindField(window, label)));
    if (!combo) Fail(QStringLiteral("Поле «%1» - не список").arg(label), window);
    if (!combo->isEnabled()) Fail(QStringLiteral("Список «%1» недоступен").arg(label), window);
    QStringList items;
    int found = -1;
    for (int i = 0; i < combo->count(); ++i) {
        items << Plain(combo->itemText(i));
        // The first match wins when texts repeat. Only the list's text goes through Plain; the
        // wanted item is compared as the caller gave it.
        if (found < 0 && Plain(combo->itemText(i)) == item) found = i;
    }
    if (found < 0)
        Fail(QStringLiteral("В списке «%1» нет «%2». Есть: %3")
                 .arg(label, item, items.join(QStringLiteral(", "))),
             window);
    // Taking the focus first makes the field edited before lose it, and so finish its editing.
    Focus(combo);
    // setCurrentIndex does not emit activated or textActivated, which Qt keeps for a user's
    // choice, so both are emitted by hand. They go out even when the item was already current, as
    // they do when a user picks it again.
    AsUserEvent([combo, found] {
        combo->setCurrentIndex(found);
        Q_EMIT combo->activated(found);
        Q_EMIT combo->textActivated(combo->itemText(found));
    });
    QCoreApplication::processEvents();
}

// Searches the tab bars in turn and opens the first shown tab with this caption. The captions
// passed on the way are collected for the failure message.
void OpenTab(QWidget* window, const QString& caption) {
    QStringList tabs;
    for (QTabBar* bar : window->findChildren<QTabBar*>()) {
        // A bar on a page that is hidden now is out of the user's reach, so its tabs neither match
        // nor get listed.
        if (!bar->isVisibleTo(window)) continue;
        for (int i = 0; i < bar->count(); ++i) {
            tabs << Plain(bar->tabText(i));
            if (Plain(bar->tabText(i)) != caption || !bar->isTabVisible(i)) continue;
            if (!bar->isTabEnabled(i)) Fail(QStringLiteral("Вкладка «%1» недоступна").arg(caption), window);
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(i).center());
            QCoreApplication::processEvents();
            // The click may miss, for instance when the tab is scrolled out of its bar; the index
            // is then set directly.
            if (bar->currentIndex() != i) bar->setCurrentIndex(i);
            QCoreApplication::processEvents();
            return;
        }
    }
    Fail(QStringLiteral("Нет вкладки «%1». Вкладки: %2").arg(caption, tabs.join(QStringLiteral(", "))),
         window);
}

// Opens the widget's context menu at a place and follows a path such as "A/B": "A" must have a
// submenu, and "B" in it gets clicked.
void ChooseInContextMenu(QWidget* widget, const QPoint& place, const QString& path) {
    const QStringList steps = path.split(u'/');
    // The handler shares this flag by pointer, so the flag stays valid even if the handler runs
    // after this function has left.
    auto chosen = std::make_shared<bool>(false);
    // The handler is set up before the click, because a menu opened with exec() keeps the click
    // from returning until the menu closes.
    WhenShown([] { return QApplication::activePopupWidget(); },
              [steps, chosen](QWidget* popup) {
                  auto* menu = qobject_cast<QMenu*>(popup);
                  // Closes the menu on every way out, a failure included; left open, a menu run by
                  // exec() would block the test.
                  const auto closeAll = qScopeGuard([popup] {
                      if (popup->isVisible()) popup->close();
                  });
                  if (!menu) Fail(QStringLiteral("Это не меню"), popup);
                  for (int i = 0; i < steps.size(); ++i) {
                      // Menus that fill themselves in a slot on aboutToShow get the signal before
                      // their items are read. Such a slot can run twice for one opening.
                      Q_EMIT menu->aboutToShow();
                      QAction* item = nullptr;
                      QStringList items;
                      for (QAction* action : menu->actions()) {
                          if (action->isSeparator() || !action->isVisible()) continue;
                          items << Plain(action->text());
                          if (!item && Plain(action->text()) == steps[i]) item = action;
                      }
                      if (!item)
                          Fail(QStringLiteral("В меню нет «%1». Есть: %2")
                                   .arg(steps[i], items.join(QStringLiteral(", "))));
                      if (!item->isEnabled())
                          Fail(QStringLiteral("Пункт меню «%1» недоступен").arg(steps[i]));
                      // All steps but the last must open a submenu, and the search goes on in it.
                      if (i + 1 < steps.size()) {
                          if (!item->menu()) Fail(QStringLiteral("У пункта «%1» нет подменю").arg(steps[i]));
                          menu->setActiveAction(item);
                          QTest::keyClick(menu, Qt::Key_Right);
                          QMenu* sub = item->menu();
                          // If the Right key has not opened the submenu within two seconds, it is
                          // put up directly at the item's top right corner.
                          if (!WaitUntil([sub] { return sub->isVisible(); }, 2000))
                              sub->popup(menu->mapToGlobal(menu->actionGeometry(item).topRight()));
                          menu = sub;
                          continue;
                      }
                      *chosen = true;
                      // The flag is set before this click, since the item's command may open a
                      // dialog and hold the click until that closes.
                      QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                                        menu->actionGeometry(item).center());
                  }
              });
    // The right button, pressed and let go: the window makes its context-menu event of it, and
    // views that open their menu as the button comes up get that too.
    QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, place);
    QCoreApplication::processEvents();
    // The test's click goes to the widget itself, past the window that would make the event.
    if (!*chosen && !QApplication::activePopupWidget()) {
        // Reached when the click brought no choice and no popup is open, so a menu already up is
        // not asked for twice.
        QContextMenuEvent event(QContextMenuEvent::Mouse, place, widget->mapToGlobal(place));
        QCoreApplication::sendEvent(widget, &event);
        QCoreApplication::processEvents();
    }
    // A menu that opens late still has two seconds to be handled.
    if (!*chosen && !WaitUntil([&] { return *chosen; }, 2000))
        Fail(QStringLiteral("Контекстное меню не дало «%1»").arg(path), OwnerWindow(widget));
}

// Opens the menu the same way as ChooseInContextMenu, but only reads the top level and closes it.
// Disabled items are listed like enabled ones, hidden ones are left out.
QStringList ContextMenuItems(QWidget* widget, const QPoint& place) {
    auto items = std::make_shared<QStringList>();
    auto read = std::make_shared<bool>(false);
    WhenShown([] { return QApplication::activePopupWidget(); },
              [items, read](QWidget* popup) {
                  const auto close = qScopeGuard([popup] {
                      if (popup->isVisible()) popup->close();
                  });
                  auto* menu = qobject_cast<QMenu*>(popup);
                  if (!menu) Fail(QStringLiteral("Это не меню"), popup);
                  for (QAction* action : menu->actions()) {
                      if (!action->isVisible()) continue;
                      if (action->isSeparator()) {
                          // Separators are shown as the user sees them: none at the start, one for
                          // several in a row. "A", two separators, "B" and a separator give "A",
                          // "-", "B".
                          if (!items->isEmpty() && items->last() != u'-') *items << QStringLiteral("-");
                      } else {
                          *items << Plain(action->text());
                      }
                  }
                  if (!items->isEmpty() && items->last() == u'-') items->removeLast();
                  *read = true;
              });
    QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, place);
    QCoreApplication::processEvents();
    if (!*read && !QApplication::activePopupWidget()) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, place, widget->mapToGlobal(place));
        QCoreApplication::sendEvent(widget, &event);
        QCoreApplication::processEvents();
    }
    if (!*read && !WaitUntil([&] { return *read; }, 2000))
        Fail(QStringLiteral("Правый щелчок не открыл контекстное меню"), OwnerWindow(widget));
    return *items;
}

// The title bar buttons are painted by the style and are no widgets, so the style is asked where
// the maximize button lies, with an option filled from the sub-window's own flags, state and size.
void MaximizeByTitleButton(QWidget* window) {
    auto* child = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    if (!child) Fail(QStringLiteral("Окно не в рабочей области"), window);
    QStyleOptionTitleBar bar;
    bar.initFrom(child);
    bar.titleBarFlags = child->windowFlags();
    bar.titleBarState = int(child->windowState());
    bar.rect =
        QRect(0, 0, child->width(), child->style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, child));
    const QRect button =
        child->style()->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarMaxButton, child);
    // The style gives an empty rectangle when the window's flags allow no such button.
    if (button.isEmpty()) Fail(QStringLiteral("У окна нет кнопки «Развернуть»"), window);
    // The pointer comes over the button first: the window presses only the button it hovers.
    QTest::mouseMove(child, button.center());
    QTest::mouseClick(child, Qt::LeftButton, Qt::NoModifier, button.center());
    if (!WaitUntil([child] { return child->isMaximized(); }, 2000))
        Fail(QStringLiteral("Окно не развернулось"), window);
    Settle();
}

// Sends each chord of the sequence to the widget with the focus, or to the window itself when the
// focus is elsewhere. "Ctrl+K, Ctrl+C" has a count of 2 and makes two key clicks.
void PressKeys(QWidget* window, const QKeySequence& keys) {
    if (QApplication::activeWindow() != window->window() && !QApplication::activeModalWidget())
        window->window()->activateWindow();
    QCoreApplication::processEvents();
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != window->window()) target = window;
    for (int i = 0; i < keys.count(); ++i) {
        const QKeyCombination combination = keys[i];
        QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
        QCoreApplication::processEvents();
        // A key may have moved the focus (Tab, Enter as Tab) or closed the window.
        if (QWidget* now = QApplication::focusWidget(); now && now->window() == window->window())
            target = now;
    }
}

// Reads what the field shows, not its stored value: a spin box's text includes its prefix and
// suffix, and an editable combo box gives what was typed into it.
QString FieldText(QWidget* shown) {
    QWidget* field = InputOf(shown);
    if (auto* edit = qobject_cast<QLineEdit*>(field)) return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(field)) return combo->currentText();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(field)) return spin->text();
    if (auto* box = qobject_cast<QCheckBox*>(field))
        return box->isChecked() ? QStringLiteral("да") : QStringLiteral("нет");
    if (auto* text = qobject_cast<QTextEdit*>(field)) return text->toPlainText();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) return plain->toPlainText();
    Fail(QStringLiteral("Поле не показывает текста"), field->window());
}

} // namespace journey
