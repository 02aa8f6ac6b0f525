#pragma once
// What a user sees on the screen, found the way the user finds it: windows by their titles,
// commands by the text of their menu items and buttons, fields by the label beside them. Nothing
// here reads a private member of a program: only the widgets Qt shows.
//
// A thing that is not there ends the step with TStepFailed, whose text names what was looked
// for and lists what the window showed instead (its labels, buttons, menu items, titles), so a
// failing journey says what the user would have seen. Waits for a window are bounded
// (WindowWaitMs); none lasts until the test's time-out.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

class QAbstractButton;
class QAction;
class QWidget;

namespace journey {

// How long a step waits for a window, a row or a state to show: long enough for a sanitized
// build that asks the server on the way, short enough that a window that never comes fails
// the journey at once, not at the test's time-out.
constexpr int WindowWaitMs = 15000;

// A step that could not be taken: the text says what was looked for and what was there. Made,
// it photographs the windows (JourneyRecord.h) while they still stand: by the time GoogleTest
// reports it, the journey's windows are gone with the test's objects.
class TStepFailed : public std::runtime_error {
public:
    explicit TStepFailed(const QString& text);
    QString Text() const;
};

// While one lives, a step that fails is a probe's answer ("is it there?"), not the journey's
// failure: no screenshots are taken.
class TQuietProbe {
public:
    TQuietProbe();
    ~TQuietProbe();
    TQuietProbe(const TQuietProbe&) = delete;
    TQuietProbe& operator=(const TQuietProbe&) = delete;
    static bool Active();
};

// Runs `find` until it answers: a window fills itself after it shows, often from the server.
// In a probe at once; else retried within WindowWaitMs, and its last failure stands.
template <class Find> auto Awaited(Find find) -> decltype(find());

// Ends the step: `what` and then the texts `window` shows (none without a window).
[[noreturn]] void Fail(const QString& what, QWidget* window = nullptr);

// Text as the user reads it: accelerator marks gone ("&&" is one "&"), a shortcut after a tab
// gone, spaces at the ends gone.
QString Plain(const QString& text);

// Runs the event loop until `condition` holds: false when `ms` passed first.
bool WaitUntil(const std::function<bool()>& condition, int ms = WindowWaitMs);
// Lets the windows settle: posted events, layouts, deferred deletes.
void Settle();

// Starts noting the order in which windows show (the journeys' main does it first thing).
void TrackWindows();
// The window the user works in now: the active modal window, else the active window, else the
// top-level window shown last.
QWidget* ActiveWindow();
// Every visible top-level window, the active one first.
QList<QWidget*> VisibleWindows();
// The windows of a work area (MDI children, their content widget) and the top-level windows,
// visible, as the user would name them by their titles.
QList<QWidget*> TitledWindows();
// The window (top-level or a child of a work area) titled `title` (or whose title begins with
// it), once it shows; fails after `ms` with the titles that were there.
QWidget* WaitForWindow(const QString& title, int ms = WindowWaitMs);
// The window a control shows in as the user names it: the content of its work-area child, else
// its top-level window.
QWidget* OwnerWindow(QWidget* control);
// Its title as the user reads it (an MDI child's content: the child's title).
QString TitleOf(const QWidget* window);

// Texts `window` shows: its title, labels, buttons, group and tab captions, menu items,
// field contents. For failure messages and for reading a box.
QStringList VisibleTexts(QWidget* window);

// The commands the user reaches in `window`: the menu bars and tool bars that show on the screen
// (with the items of their visible sub-menus), and the commands the window answers by a key; for
// the content of a work area's child window, those of its main window too, where the child's
// menus join the main menu bar while it is the active one. A bar the user does not see (a
// document window's own menu bar, hidden while it is a child of the work area) is out of reach,
// and so are the bars of the other document windows.
QList<QAction*> Actions(QWidget* window);
// The command whose text is `path`: "Сохранить", or "Правка/Найти..." (menu titles before the
// item), reachable as Actions says; a document window of a work area is made the active one
// first, as the user's click on it makes it. Fails with the commands' texts, and names the path
// when the command stands only where the user cannot reach it.
QAction* FindAction(QWidget* window, const QString& path);
// The visible button captioned `caption` (its tool tip, when it shows only a picture), scrolled
// into view; fails when the edges of its window or of the work area cut it away to nothing.
QAbstractButton* FindButton(QWidget* window, const QString& caption);
// The input that the label `label` names ("Наименование", with or without its colon): the
// label's buddy, the field of its form-layout row, else the nearest input right of it on its
// line, else below it. A check box or a group box captioned `label` is itself the field. Like a
// button, it must be within the user's sight.
QWidget* FindField(QWidget* window, const QString& label);

template <class Find> auto Awaited(Find find) -> decltype(find()) {
    if (!TQuietProbe::Active()) {
        bool found = false;
        WaitUntil([&] {
            const TQuietProbe quiet;
            try {
                find();
                found = true;
            } catch (const TStepFailed&) {
            }
            return found;
        });
    }
    return find();
}

} // namespace journey
