#pragma once
// Where the forms of running modules live on the desktop. A module decides how its form is shown
// (its run mode, ConsoleModules.h); the form host carries that out. The console installs a host
// over the MDI area of its main window; in any other program the plain host shows MDI children
// as ordinary top-level windows. Tests install a host of their own to watch the decisions.
//
// Form styles:
//   fsNormal     an ordinary top-level window
//   fsMDIChild   a window inside the console's MDI area (a QMdiSubWindow holds the form)
//   fsStayOnTop  a top-level window kept above the others
// A form made a child of another widget (EmbedForm) has no style of its own: it reads as fsNormal.
//
// The window menu of a form is the system menu of its MDI sub-window; a top-level form shows the
// same entries as the context menu of its own background. Entries follow the form when its style
// changes. Main thread only.

#include <QMdiArea>
#include <QPointer>
#include <QWidget>
#include <memory>

class QAction;

enum TFormStyle { fsNormal, fsMDIChild, fsStayOnTop };

class IFormHost {
public:
    virtual ~IFormHost() = default;

    virtual TFormStyle GetFormStyle(QWidget* form) = 0;
    // Moves the form into the window of that style, keeping its size and visibility.
    virtual void SetFormStyle(QWidget* form, TFormStyle style) = 0;
    // Makes the form a frameless child without caption that fills `parent`.
    virtual void EmbedForm(QWidget* form, QWidget* parent) = 0;
    virtual void ShowForm(QWidget* form) = 0;
    virtual void HideForm(QWidget* form) = 0;
    // Shows the form modally and returns once it has been closed (the form may be gone then).
    virtual void ShowModal(QWidget* form) = 0;
    // Adds `item` (owned by the caller) to the window menu of the form.
    virtual void AddWindowMenuItem(QWidget* form, QAction* item) = 0;
};

// The host of Qt Widgets. With an MDI area, fsMDIChild forms live in it; without one (or once it
// is gone) they are ordinary windows.
class TWidgetFormHost : public IFormHost {
public:
    explicit TWidgetFormHost(QMdiArea* mdiArea = nullptr);

    QMdiArea* MdiArea() const { return m_mdiArea; }

    TFormStyle GetFormStyle(QWidget* form) override;
    void SetFormStyle(QWidget* form, TFormStyle style) override;
    void EmbedForm(QWidget* form, QWidget* parent) override;
    void ShowForm(QWidget* form) override;
    void HideForm(QWidget* form) override;
    void ShowModal(QWidget* form) override;
    void AddWindowMenuItem(QWidget* form, QAction* item) override;

private:
    QPointer<QMdiArea> m_mdiArea;
};

// The host the modules use: the one installed, else a plain TWidgetFormHost.
IFormHost& FormHost();
// Installs `host` (nullptr: the plain host again) and answers the one installed before.
std::shared_ptr<IFormHost> SetFormHost(std::shared_ptr<IFormHost> host);
