#pragma once
// The "Что это такое?" mode: the help cursor until the next left press (or Escape), then what
// the control under the press says of itself, the first that applies:
//   a catalog node    a catalog tree with a text node at the press: the node's property window
//   a help context    the control's "HelpContext" (a form's own help context): the application's
//                     help at that context, in the help file of the control's form when it has one
//   a text            the control's (or the nearest parent's) "what is this" text, else its hint,
//                     in the text window "Описание"
// else the message that there is nothing to tell. Not re-entrant.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

inline const QString NoInformationText = QStringLiteral("Нет информации по данному элементу");
// The dynamic property of a control that holds its help context.
inline constexpr char HelpContextProperty[] = "HelpContext";

class TWhatIsThisMode : public QObject {
    Q_OBJECT
public:
    // Runs the mode with its own event loop; false when it was running already.
    // `applicationHelpFile` is the help file of controls whose form has none.
    static bool Run(const QString& applicationHelpFile = QString());
    static bool Running() noexcept;

    // The control under the press, or nullptr when the mode ended otherwise.
    QWidget* Target() const { return m_target; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Finish(QWidget* target, const QPoint& position);
    void Explain(const QString& applicationHelpFile) const;

    QPointer<QWidget> m_target;
    QPoint m_position; // in the target's coordinates
    bool m_done = false;
};
