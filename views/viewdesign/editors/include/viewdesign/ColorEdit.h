#pragma once
// A colour picker of the kind editors: an automatic entry (a colour value that means "the
// system's own"), the chosen colour, and a button that opens the colour dialog.

#include <coreui/Colors.h>

#include <QWidget>

class QComboBox;
class QToolButton;

class TColorEdit : public QWidget {
    Q_OBJECT
public:
    explicit TColorEdit(QWidget* parent = nullptr);

    // The value the automatic entry stands for.
    void SetAutoColor(TColor color);
    TColor Color() const noexcept { return m_color; }
    void SetColor(TColor color);

Q_SIGNALS:
    void ColorChanged();

private:
    void Show();

    QComboBox* m_box;
    QToolButton* m_pick;
    TColor m_auto = clDefault;
    TColor m_color = clDefault;
    TColor m_custom = clWhite;
};
