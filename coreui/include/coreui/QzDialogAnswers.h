#pragma once
// Answering message boxes without a window: a dialog class that records every box it is asked to
// show and lets a function play the user. The result is what the same action gives the real
// dialog: a button's modal result (or, in a buttons-expression run, its tag), Esc on the cancel
// button, Enter on the default one, mrCancel for closing the window. No QApplication is needed.
//
//     TQzDialogAnswerScope answers({TQzDialogAnswer::Press(QStringLiteral("Нет"))});
//     EXPECT_FALSE(ConfirmMsg(QStringLiteral("Удалить?")));
//     EXPECT_EQ(answers.Requests().at(0).Caption, RSConfirm);

#include "coreui/QzModalDialog.h"

#include <deque>
#include <functional>
#include <memory>
#include <vector>

struct TQzDialogButton {
    QString Caption;
    int ModalResult = 0;
    int Tag = 0;
    bool Default = false;
    bool Cancel = false;
    bool Visible = true;
    bool Enabled = true;
};

// A box as the user sees it.
struct TQzDialogRequest {
    QString Caption; // as shown: the application's title when the dialog has none
    QString Text;    // the lines joined with "\n"
    TDlgImage DlgImage = diNone;
    std::vector<TQzDialogButton> Buttons;
    int HelpContext = 0;

    QStringList Captions() const;
    // The index of the default (Enter) or cancel (Esc) button, -1 when there is none.
    int DefaultButton() const;
    int CancelButton() const;
};

// What the user does with a box.
struct TQzDialogAnswer {
    enum TKind { akPress, akEnter, akEscape, akClose };
    TKind Kind = akClose;
    int Index = -1;  // akPress by index
    QString Caption; // akPress by caption, when Index is -1

    static TQzDialogAnswer Press(int index) { return {akPress, index, {}}; }
    static TQzDialogAnswer Press(const QString& caption) { return {akPress, -1, caption}; }
    // The default button; without one the first button (which has the focus).
    static TQzDialogAnswer Enter() { return {akEnter, -1, {}}; }
    // The cancel button; without one the box stays open.
    static TQzDialogAnswer Escape() { return {akEscape, -1, {}}; }
    // The window's close command.
    static TQzDialogAnswer Close() { return {akClose, -1, {}}; }
};

// Asked again while the box stays open (a button without a modal result, Esc without a cancel
// button).
using TQzDialogAnswerer = std::function<TQzDialogAnswer(const TQzDialogRequest&)>;

class TQzAnsweringDialogClass : public TQzModalDialogClass {
public:
    explicit TQzAnsweringDialogClass(TQzDialogAnswerer answerer);
    std::unique_ptr<TCustomQzModalDialog> Create(QObject* owner) const override;
    // Every box asked, in order (a box asked again after an answer that left it open appears
    // again).
    const std::vector<TQzDialogRequest>& Requests() const;

    struct TState;

private:
    std::shared_ptr<TState> m_state;
};

// Puts an answering class in place of GlobalMsgDialogClass while it lives, and the previous
// class back afterwards.
class TQzDialogAnswerScope {
public:
    explicit TQzDialogAnswerScope(TQzDialogAnswerer answerer);
    // Answers the boxes in turn; a box beyond the list raises an exception.
    explicit TQzDialogAnswerScope(std::vector<TQzDialogAnswer> answers);
    ~TQzDialogAnswerScope();
    TQzDialogAnswerScope(const TQzDialogAnswerScope&) = delete;
    TQzDialogAnswerScope& operator=(const TQzDialogAnswerScope&) = delete;

    const std::vector<TQzDialogRequest>& Requests() const { return m_class->Requests(); }

private:
    std::shared_ptr<TQzAnsweringDialogClass> m_class;
    std::shared_ptr<const TQzModalDialogClass> m_previous;
};
