#pragma once
// A dialog laid out on the window that uses it instead of as a form class of its own. The speed
// form is a hidden control whose ScrollBox() holds the dialog's controls; ShowModal or Show
// builds a real window (TTaskBarForm), moves the scroll box with the controls into it, shows it,
// and moves them back when it is released, taking the window's final size with them so that a
// resized dialog opens at its new size next time.
//
// Hidden (no window) → shown modelessly or modally (the controls inside the window) → released.
// A modal run always ends in release; a modeless show ends with Close. Main thread only.

#include <coreui/Forms.h>
#include <variant/Exceptions.h>

#include <QEvent>
#include <QIcon>
#include <QPointer>
#include <QScrollArea>
#include <array>
#include <functional>

class QMenu;
class QPagedPaintDevice;

VORNA_EXCEPTION(EPrinterError, Exception)

// The window a speed form builds: a modal form that can show on the task bar.
class TTaskBarForm : public TForm {
    Q_OBJECT
public:
    explicit TTaskBarForm(QWidget* parent = nullptr);

    // A window of its own on the task bar, else a transient one of the active window. Changing it
    // re-creates the window.
    bool ShowOnTaskBar() const noexcept { return m_showOnTaskBar; }
    void SetShowOnTaskBar(bool value);
    // Focused when the window shows.
    QWidget* ShowControl() const { return m_showControl; }
    void SetShowControl(QWidget* control) { m_showControl = control; }

    // What the window tells its speed form of the events it gets.
    std::function<void(QEvent* event)> OnEvent;

    // The form sees the key events of its controls before they do.
    bool KeyPreview() const noexcept { return m_keyPreview; }
    void SetKeyPreview(bool value);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool m_showOnTaskBar = false;
    bool m_keyPreview = false;
    QPointer<QWidget> m_showControl;
};

class TSpeedForm : public QWidget {
    Q_OBJECT
public:
    enum TStyle { dsIcon, dsWindow };
    enum TBorderIcon { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
    enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
    enum TPosition { poDesigned, poDefault, poScreenCenter, poMainFormCenter, poOwnerFormCenter };
    enum TWindowState { wsNormal, wsMinimized, wsMaximized };
    // The events of the built window, each handed the Qt event (a close query may ignore its
    // close event to keep the window open).
    enum TFormEvent {
        feActivate,
        feDeactivate,
        feClick,
        feDblClick,
        feClose,
        feCloseQuery,
        feContextPopup,
        feCreate,
        feDestroy,
        feHelp,
        feHide,
        feShow,
        feKeyDown,
        feKeyUp,
        feKeyPress,
        feMouseDown,
        feMouseMove,
        feMouseUp,
        feMouseWheel,
        feMouseWheelDown,
        feMouseWheelUp,
        fePaint,
        feResize,
        feShortCut,
        feCanResize,
        feConstrainedResize,
        FormEventCount
    };
    using TFormEventHandler = std::function<void(TTaskBarForm* form, QEvent* event)>;

    // The frame around the scroll box: 4 on each side, 23 above (the caption strip).
    static constexpr int FrameLeft = 4;
    static constexpr int FrameTop = 23;
    static constexpr int FrameWidth = 8;
    static constexpr int FrameHeight = 27;
    static constexpr int DefaultWidth = 200;
    static constexpr int DefaultHeight = 150;
    static constexpr int MinWidth = 104;
    static constexpr int MinHeight = 28;

    explicit TSpeedForm(QWidget* parent = nullptr);
    // During a modal run the run ends with mrCancel; a modeless window is hidden.
    ~TSpeedForm() override;

    // Where the dialog's controls go.
    QWidget* ScrollBox() const { return m_scrollBox->widget(); }
    QScrollArea* ScrollArea() const { return m_scrollBox; }
    // The window while shown, nullptr while hidden.
    TTaskBarForm* Form() const { return m_form; }

    // Runs the dialog modally: its modal result, or 0 at once while it runs modally already or
    // is shown modelessly.
    int ShowModal();
    void Show();
    void Hide();
    // Modal: ends the run with mrCancel; modeless: hides and releases the window.
    void Close();
    int ModalResult() const noexcept { return m_modalResult; }
    void SetModalResult(int value);

    // Size as designed (also the size of the window's client area plus the frame).
    void SetBounds(int left, int top, int width, int height);
    int StoredWidth() const noexcept { return m_storedWidth; }
    int StoredHeight() const noexcept { return m_storedHeight; }
    int ClientWidth() const { return m_scrollBox->width(); }
    int ClientHeight() const { return m_scrollBox->height(); }
    void SetClientWidth(int value) { SetBounds(x(), y(), value + FrameWidth, height()); }
    void SetClientHeight(int value) { SetBounds(x(), y(), width(), value + FrameHeight); }

    // How the control shows on a form under design: dsWindow its frame with the controls at the
    // stored size, dsIcon rolled up to an icon. Shown, it is always a window.
    TStyle Style() const noexcept { return m_style; }
    void SetStyle(TStyle style);
    static constexpr int IconSize = 28;
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& value);
    QIcon Icon() const { return m_icon; }
    void SetIcon(const QIcon& value);
    int BorderIcons() const noexcept { return m_borderIcons; }
    void SetBorderIcons(int value);
    TFormBorderStyle BorderStyle() const noexcept { return m_borderStyle; }
    void SetBorderStyle(TFormBorderStyle value) { m_borderStyle = value; }
    // The frame inside the scroll box.
    int BorderWidth() const { return m_scrollBox->contentsMargins().left(); }
    void SetBorderWidth(int value);
    TPosition Position() const noexcept { return m_position; }
    void SetPosition(TPosition value);
    TWindowState WindowState() const noexcept { return m_windowState; }
    // Minimised is refused.
    void SetWindowState(TWindowState value);
    bool StayOnTop() const noexcept { return m_stayOnTop; }
    void SetStayOnTop(bool value) { m_stayOnTop = value; }
    bool ShowOnTaskBar() const noexcept { return m_showOnTaskBar; }
    void SetShowOnTaskBar(bool value);
    bool KeyPreview() const noexcept { return m_keyPreview; }
    void SetKeyPreview(bool value) { m_keyPreview = value; }
    QString HelpFile() const { return m_helpFile; }
    void SetHelpFile(const QString& value);
    int HelpContext() const noexcept { return m_helpContext; }
    void SetHelpContext(int value) { m_helpContext = value; }
    QString HelpKeyword() const { return m_helpKeyword; }
    void SetHelpKeyword(const QString& value) { m_helpKeyword = value; }
    QMenu* PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(QMenu* menu) { m_popupMenu = menu; }
    // nullptr or a control inside the scroll box; any other control is refused.
    QWidget* ActiveControl() const { return m_activeControl; }
    void SetActiveControl(QWidget* control);
    bool Visible() const noexcept { return m_visible; }
    void SetVisible(bool value);

    TFormEventHandler& Event(TFormEvent kind) { return m_events[size_t(kind)]; }

    // These act on the window while there is one.
    void FocusControl(QWidget* control);
    // Makes a control of the window its focused control: false while hidden and for a control
    // outside the window.
    bool SetFocusedControl(QWidget* control);
    void SetFocus();
    // The window's picture; null while hidden.
    QImage GetFormImage() const;
    // Prints the window's picture on the default printer at its size on the screen; nothing while
    // hidden. EPrinterError when no printer is set up.
    void Print();
    // The same on any paged device (a PDF file, a printer chosen elsewhere).
    void PrintOn(QPagedPaintDevice& device) const;

private:
    void PrepareForm();
    void ReleaseForm();
    void FormEvent(QEvent* event);
    void ApplyWindowFlags();
    void LayOutScrollBox();
    void ApplyStyle();

    QScrollArea* m_scrollBox;
    QPointer<TTaskBarForm> m_form;
    bool m_modal = false;
    TStyle m_style = dsWindow;
    int m_modalResult = 0;
    int m_storedWidth = DefaultWidth;
    int m_storedHeight = DefaultHeight;
    QString m_caption;
    QIcon m_icon;
    int m_borderIcons = biSystemMenu | biMinimize | biMaximize;
    TFormBorderStyle m_borderStyle = bsDialog;
    TPosition m_position = poScreenCenter;
    TWindowState m_windowState = wsNormal;
    bool m_stayOnTop = false;
    bool m_showOnTaskBar = false;
    bool m_keyPreview = false;
    QString m_helpFile;
    int m_helpContext = 0;
    QString m_helpKeyword;
    QPointer<QMenu> m_popupMenu;
    QPointer<QWidget> m_activeControl;
    bool m_visible = false;
    std::array<TFormEventHandler, FormEventCount> m_events;
};
