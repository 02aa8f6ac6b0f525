#pragma once
// The system's modal form on Qt: a dialog window that ends its modal run when its ModalResult
// becomes non-zero. Buttons with a modal result set it when pressed, Esc presses the cancel button
// (TCustomQzButton::Cancel), Enter the default one, and closing the window gives mrCancel.

#include "coreui/Controls.h"

#include <QDialog>
#include <QPointer>
#include <QVariant>
#include <functional>

class TForm : public QDialog {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }

    // Shows the form modally and returns its modal result.
    virtual int ShowModal();
    // True while ShowModal runs.
    bool ModalRunning() const { return m_running; }
    int ModalResult() const { return m_modalResult; }
    // A non-zero value ends the modal run once the event being handled is done, so a click
    // handler that runs after the button set it may still put mrNone back.
    void SetModalResult(int value);

    // The frame inside the window's edge; the client area lies within it.
    int BorderWidth() const { return m_borderWidth; }
    void SetBorderWidth(int value);
    int ClientWidth() const { return width() - 2 * m_borderWidth; }
    int ClientHeight() const { return height() - 2 * m_borderWidth; }
    // The client area's size. A form laid out by a layout takes it as its starting size (never
    // below what the layout needs) and stays resizable; a form whose controls stand at fixed
    // places keeps exactly this size.
    void SetClientSize(int width, int height);

    bool CenterOnScreen() const { return m_centerOnScreen; }
    void SetCenterOnScreen(bool value) { m_centerOnScreen = value; }

    // The control that has the focus when the form is shown.
    QWidget* ActiveControl() const { return m_activeControl; }
    void SetActiveControl(QWidget* control);

    // Help of the form, used by help buttons.
    QString HelpFile() const { return m_helpFile; }
    void SetHelpFile(const QString& file) { m_helpFile = file; }
    THelpType HelpType() const { return m_helpType; }
    void SetHelpType(THelpType type) { m_helpType = type; }
    int HelpContext() const { return m_helpContext; }
    void SetHelpContext(int context) { m_helpContext = context; }
    QString HelpKeyword() const { return m_helpKeyword; }
    void SetHelpKeyword(const QString& keyword) { m_helpKeyword = keyword; }

    // Ends the modal run with `result`; a non-zero ModalResult arrives here too, so a descendant
    // that must agree before the form closes overrides it.
    void done(int result) override;
    void accept() override;
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void EndIfModalResult();

    int m_modalResult = 0;
    bool m_running = false;
    bool m_endQueued = false;
    int m_borderWidth = 0;
    bool m_centerOnScreen = false;
    QPointer<QWidget> m_activeControl;
    QString m_helpFile;
    THelpType m_helpType = htContext;
    int m_helpContext = 0;
    QString m_helpKeyword;
};

// The application's title: what a dialog without a caption of its own shows.
QString ApplicationTitle();

// Help commands of the application's help.
inline constexpr int HELP_CONTEXT = 1; // data: the help context number
inline constexpr int HELP_KEY = 257;   // data: the keyword

// The application's help: shows topic `data` of the help file. By default the file is opened
// with the desktop's viewer; a program puts its own help in place with SetApplicationHelp.
using TApplicationHelp = std::function<void(const QString& helpFile, int command, const QVariant& data)>;
void ApplicationHelpCommand(const QString& helpFile, int command, const QVariant& data);
void SetApplicationHelp(TApplicationHelp help);
