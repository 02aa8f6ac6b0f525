#pragma once
// Modal windows as the user meets them. The call that shows one blocks in its own event loop,
// so the user's answer is armed before that call and runs once the window is up:
//
//     const QString text = journey::AnswerBox(u"Да"_s, [&] { journey::Trigger(form, u"Учет"_s); });
//     journey::InModal([](QWidget* login) { ... journey::Press(login, u"Вход"_s); },
//                      [&] { console.Start(); });
//
// Each armed answer waits a bounded time for its window and fails when none came. A modal window
// that nobody armed an answer for (an error box in the middle of a journey) fails the journey
// after ModalGraceMs with its texts, is photographed and closed, so the journey ends instead of
// hanging until the test's time-out (ModalGuard, which the journeys' main starts).

#include <QString>
#include <functional>

class QWidget;

namespace journey {

// How long a modal window that no step expects may stay up before it fails the journey.
constexpr int ModalGraceMs = 3000;

// Runs `step` on the next modal window that shows (not one that shows already), within
// WindowWaitMs. A step that fails (an exception or a fatal assertion) is reported and its window
// closed, so that the call waiting for the window returns.
void WhenModal(std::function<void(QWidget*)> step);
// Runs `step` on the next visible window `find` answers.
void WhenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> step);
// Arms `step` for the next modal window, runs `action` (which shows it), and fails when no
// modal window came.
void InModal(std::function<void(QWidget*)> step, const std::function<void()>& action);
// Answers the next message box that `action` shows by pressing `button`; its text (the lines
// of its labels, joined with "\n").
QString AnswerBox(const QString& button, const std::function<void()>& action);
// Answers a file dialog as its user does: the file type whose description contains `type` (any
// letter case; none: the one shown), the file `path`, then the dialog's accepting button. Fails
// with the file types offered when none matches.
void AnswerFileDialog(QWidget* dialog, const QString& path, const QString& type = QString());
// Runs `action`; a modal window it shows is answered by pressing `button`, and none is no fault
// (a question that comes only in some states, such as unsaved changes). Whether one came.
bool AnswerIfAsked(const QString& button, const std::function<void()>& action);
// The text of a box: its labels' lines, joined with "\n".
QString BoxText(QWidget* box);
// Closes a modal window as the window's close button does (a dialog is rejected).
void CloseWindow(QWidget* window);

// Watches for modal windows that no step expects (see above). One per journey program.
class ModalGuard {
public:
    ModalGuard();
    ~ModalGuard();
    ModalGuard(const ModalGuard&) = delete;
    ModalGuard& operator=(const ModalGuard&) = delete;
};

} // namespace journey
