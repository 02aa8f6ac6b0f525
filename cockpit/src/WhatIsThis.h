#pragma once
// The "Что это такое?" mode: the help cursor until the next left press (or Escape), then what
// the control under the press says of itself: its hint in the text window "Описание", else the
// message that there is nothing to tell. Not re-entrant.

#include <QObject>
#include <QPointer>
#include <QWidget>

inline const QString NoInformationText = QStringLiteral("Нет информации по данному элементу");

class TWhatIsThisMode : public QObject {
    Q_OBJECT
public:
    // Runs the mode with its own event loop; false when it was running already.
    static bool Run();
    static bool Running() noexcept;

    // The control under the press, or nullptr when the mode ended otherwise.
    QWidget* Target() const { return m_target; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Finish(QWidget* target);

    QPointer<QWidget> m_target;
    bool m_done = false;
};
