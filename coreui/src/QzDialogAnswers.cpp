/*
 * Answers modal boxes from code instead of showing them. A scope object installs a dialog class as
 * the global one and puts the previous one back when it ends. The dialogs that class creates share
 * one state with it: the answerer and the list of requests seen. Running a dialog describes the
 * box, asks the answerer, presses the chosen button and repeats until a modal result is set.
 */
#include "coreui/QzDialogAnswers.h"

#include "coreui/Forms.h"
#include "coreui/ModalResults.h"

#include <variant/Exceptions.h>

QStringList TQzDialogRequest::Captions() const {
    QStringList captions;
    for (const TQzDialogButton& button : Buttons)
        captions << button.Caption;
    return captions;
}

// Takes the first button marked default, even a hidden or disabled one; -1 when there is none. The
// akEnter answer is stricter and skips unusable buttons.
int TQzDialogRequest::DefaultButton() const {
    for (size_t i = 0; i < Buttons.size(); ++i)
        if (Buttons[i].Default) return int(i);
    return -1;
}

int TQzDialogRequest::CancelButton() const {
    for (size_t i = 0; i < Buttons.size(); ++i)
        if (Buttons[i].Cancel) return int(i);
    return -1;
}

// Held by shared pointer, so a dialog can outlive the class that created it and still record its
// request.
struct TQzAnsweringDialogClass::TState {
    TQzDialogAnswerer answerer;
    std::vector<TQzDialogRequest> requests;
};

namespace {

// Boxes asked again this often without closing point to answers that cannot close them.
constexpr int MaxRounds = 100;

bool Usable(const TQzDialogButton& button) {
    return button.Visible && button.Enabled;
}

// The button the answer presses; -1 when it presses none.
int PressedButton(const TQzDialogAnswer& answer, const TQzDialogRequest& request) {
    const auto& buttons = request.Buttons;
    switch (answer.Kind) {
    case TQzDialogAnswer::akPress: {
        int index = answer.Index;
        // An index of 0 or more wins over the caption. Otherwise the first visible button with
        // exactly that caption is taken: with a hidden "OK" at 0 and a visible one at 1, the
        // result is 1. A visible but disabled match ends the search and throws below.
        if (index < 0) {
            for (size_t i = 0; i < buttons.size() && index < 0; ++i)
                if (buttons[i].Caption == answer.Caption && buttons[i].Visible) index = int(i);
        }
        if (index < 0 || index >= int(buttons.size()) || !Usable(buttons[size_t(index)]))
            throw Exception(QStringLiteral("The answer presses no usable button of the box \"%1\": %2")
                                .arg(request.Caption, request.Text));
        return index;
    }
    case TQzDialogAnswer::akEnter:
        for (size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i].Default && Usable(buttons[i])) return int(i);
        // Without a usable default button, Enter falls to the first usable one.
        for (size_t i = 0; i < buttons.size(); ++i)
            if (Usable(buttons[i])) return int(i);
        return -1;
    case TQzDialogAnswer::akEscape:
        for (size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i].Cancel && Usable(buttons[i])) return int(i);
        // No usable cancel button: the box stays open and the answerer is asked again.
        return -1;
    case TQzDialogAnswer::akClose:
        return -1;
    }
    return -1;
}

class TQzAnsweringDialog : public TCustomQzModalDialog {
public:
    TQzAnsweringDialog(QObject* owner, std::shared_ptr<TQzAnsweringDialogClass::TState> state)
        : TCustomQzModalDialog(owner), m_state(std::move(state)) {}

protected:
    bool PublishesButtons() const override { return true; }

    void DoExecute(int& modalResult, QObject*) override {
        for (int round = 0; round < MaxRounds; ++round) {
            // Built anew each round, since click handlers may have changed the text or the
            // buttons.
            const TQzDialogRequest request = Request();
            // Recorded before the answerer runs, so a request whose answer throws is still listed.
            m_state->requests.push_back(request);
            const TQzDialogAnswer answer = m_state->answerer(request);
            // Closing gives mrCancel without pressing a button, so no click handler runs, even if
            // the box has no cancel button.
            if (answer.Kind == TQzDialogAnswer::akClose) {
                modalResult = mrCancel;
                return;
            }
            const int index = PressedButton(answer, request);
            // An answer that presses nothing still uses up one of the MaxRounds rounds.
            if (index < 0) continue;
            // As a pressed button does: its modal result goes to the form, then the click
            // handlers run and may end the run themselves.
            ResetEndedResult();
            EndModal(Buttons()[index]->ModalResult());
            DoButtonClick(this, index);
            // Read after the handlers, so a result they set replaces the button's own. With mrNone
            // the box stays open for another round.
            if (EndedResult() != mrNone) {
                modalResult = EndedResult();
                return;
            }
        }
        throw Exception(QStringLiteral("The answers leave the box \"%1\" open").arg(Caption()));
    }

private:
    TQzDialogRequest Request() const {
        TQzDialogRequest request;
        request.Caption = Caption().isEmpty() ? ApplicationTitle() : Caption();
        request.Text = Text().join(QLatin1Char('\n'));
        request.DlgImage = DlgImage();
        request.HelpContext = HelpContext();
        const TQzButtonItems& items = Buttons();
        // Hidden and disabled buttons are included too, so that an index into the request is also
        // an index into Buttons().
        for (int i = 0; i < items.Count(); ++i) {
            const TQzButtonItem* item = items[i];
            request.Buttons.push_back({item->Caption(), item->ModalResult(), item->Tag(), item->Default(),
                                       item->Cancel(), item->Visible(), item->Enabled()});
        }
        return request;
    }

    std::shared_ptr<TQzAnsweringDialogClass::TState> m_state;
};

} // namespace

TQzAnsweringDialogClass::TQzAnsweringDialogClass(TQzDialogAnswerer answerer)
    : m_state(std::make_shared<TState>()) {
    m_state->answerer = std::move(answerer);
}

std::unique_ptr<TCustomQzModalDialog> TQzAnsweringDialogClass::Create(QObject* owner) const {
    return std::make_unique<TQzAnsweringDialog>(owner, m_state);
}

// The list grows with every round of every dialog of this class, so references to its elements may
// not survive the next box.
const std::vector<TQzDialogRequest>& TQzAnsweringDialogClass::Requests() const {
    return m_state->requests;
}

// The previous class is read before the new one is installed. Nested scopes must end in reverse
// order, or an outer class is put back too early.
TQzDialogAnswerScope::TQzDialogAnswerScope(TQzDialogAnswerer answerer)
    : m_class(std::make_shared<TQzAnsweringDialogClass>(std::move(answerer))),
      m_previous(GlobalMsgDialogClass()) {
    SetGlobalMsgDialogClass(m_class);
}

// Answers are used up one per round, not one per box: a box that stays open after the first takes
// the second as well. The queue sits behind a shared pointer because the lambda's call operator is
// const and copies of the lambda must draw from the same queue.
TQzDialogAnswerScope::TQzDialogAnswerScope(std::vector<TQzDialogAnswer> answers)
    : TQzDialogAnswerScope([queue = std::make_shared<std::deque<TQzDialogAnswer>>(
                                answers.begin(), answers.end())](const TQzDialogRequest& request) {
          if (queue->empty())
              throw Exception(
                  QStringLiteral("No answer left for the box \"%1\": %2").arg(request.Caption, request.Text));
          const TQzDialogAnswer answer = queue->front();
          queue->pop_front();
          return answer;
      }) {}

TQzDialogAnswerScope::~TQzDialogAnswerScope() {
    SetGlobalMsgDialogClass(m_previous);
}
