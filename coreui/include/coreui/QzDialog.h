#pragma once
// The message dialog form: a picture on the left, a word-wrapped text, a buttons panel at the
// bottom (OK as default and Отмена as cancel until the dialog component gives its own), sized
// to its contents by PrepareSize.

#include "coreui/QzBaseDialog.h"
#include "coreui/QzBtnsPnl.h"

#include <QLabel>

// The width a window needs for its title bar to show `title` whole: the title with the
// program's name the platform adds after it, in the bold face title bars use, and the room of
// the bar's buttons.
int TitleBarWidth(const QString& title);

class TQzDialog : public TQzBaseDialog {
    Q_OBJECT
public:
    explicit TQzDialog(QWidget* owner = nullptr);

    QWidget* paLeft() const { return m_paLeft; }
    QLabel* Image() const { return m_image; }
    QWidget* paClient() const { return m_paClient; }
    QLabel* laText() const { return m_laText; }
    TQzButtonsPanel* ButtonsPanel() const { return m_buttonsPanel; }

    // The text without one trailing CR LF.
    void SetText(const QString& text) override;
    // Wide enough for every button, for the text wrapped at half the screen's width, and for
    // the title as the window manager shows it (TitleBarWidth).
    void PrepareSize() override;

    // The picture the image shows, at its own size; a null image shows none.
    void SetPicture(const QImage& picture);
    // The width of paLeft.
    int LeftWidth() const { return m_leftWidth; }
    void SetLeftWidth(int width);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Places paLeft, paClient and the buttons panel in the client area.
    void AlignPanels();
    // Whether the image shows a picture.
    bool HasPicture() const;

private:
    QWidget* m_paLeft;
    QLabel* m_image;
    QWidget* m_paClient;
    QLabel* m_laText;
    TQzButtonsPanel* m_buttonsPanel;
    int m_leftWidth = 29;
};
