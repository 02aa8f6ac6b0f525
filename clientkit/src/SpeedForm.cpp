/*
 * Turns a child widget into a real window on demand and back again. The controls live in a scroll
 * box: PrepareForm creates the window, copies the stored settings to it and moves the scroll box
 * in, and ReleaseForm moves it back and discards the window. m_form is null while there is no
 * window, and setters such as SetCaption store the value and pass it on if there is one. The
 * window reports its events through OnEvent, and FormEvent sorts them into handlers. During a
 * modal run the release is left to ShowModal.
 */
#include "clientkit/SpeedForm.h"

#include "DefaultPrinter.h"

#include <coreui/ModalResults.h>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <QVBoxLayout>
#include <QWheelEvent>

// --- TTaskBarForm ---

TTaskBarForm::TTaskBarForm(QWidget* parent) : TForm(parent) {}

void TTaskBarForm::SetShowOnTaskBar(bool value) {
    if (value == m_showOnTaskBar) return;
    m_showOnTaskBar = value;
    // A window without a transient parent is a window of its own on the task bar.
    const bool shown = isVisible();
    // setParent hides the window, hence the show afterwards, and would lose the window type if the
    // flags were not passed along.
    const Qt::WindowFlags flags = windowFlags();
    setParent(value ? nullptr : QApplication::activeWindow(), flags);
    if (shown) show();
}

// The filter sits on the application, because keys go straight to the focused control and the
// window would not see them first.
void TTaskBarForm::SetKeyPreview(bool value) {
    if (value == m_keyPreview) return;
    m_keyPreview = value;
    if (value)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool TTaskBarForm::eventFilter(QObject* watched, QEvent* event) {
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (key && OnEvent && widget && widget != this && isAncestorOf(widget)) {
        event->setAccepted(false);
        OnEvent(event);
        // A handler that accepted the key keeps it from the control.
        if (event->isAccepted()) return true;
    }
    return TForm::eventFilter(watched, event);
}

// The handler sees these events before the form acts on them. Show and Close are not in the list
// because showEvent and closeEvent report them; listed here, they would be delivered twice.
bool TTaskBarForm::event(QEvent* event) {
    if (OnEvent) {
        switch (event->type()) {
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::Hide:
        case QEvent::Resize:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::Paint:
        case QEvent::ContextMenu:
        case QEvent::WhatsThis:
        case QEvent::Shortcut:
            OnEvent(event);
            break;
        default:
            break;
        }
    }
    return TForm::event(event);
}

void TTaskBarForm::closeEvent(QCloseEvent* event) {
    // The handler comes first so that it can ignore the event; the base is then not called and the
    // window stays open.
    if (OnEvent) OnEvent(event);
    if (event->isAccepted()) TForm::closeEvent(event);
}

void TTaskBarForm::showEvent(QShowEvent* event) {
    TForm::showEvent(event);
    if (m_showControl) m_showControl->setFocus();
    if (OnEvent) OnEvent(event);
}

// --- TSpeedForm ---

TSpeedForm::TSpeedForm(QWidget* parent) : QWidget(parent), m_scrollBox(new QScrollArea(this)) {
    m_scrollBox->setFrameShape(QFrame::NoFrame);
    m_scrollBox->setWidgetResizable(true);
    m_scrollBox->setWidget(new QWidget);
    QWidget::setVisible(false);
    SetBounds(0, 0, DefaultWidth, DefaultHeight);
}

// The scroll box and its controls belong to the window at this point and are deleted with it.
// OnEvent captures this, so it is cleared before done or hide can raise an event. The deletion is
// deferred because a modal run may still be on the stack inside the window.
TSpeedForm::~TSpeedForm() {
    if (!m_form) return;
    // The window goes with its speed form; a modal run ends with cancel.
    m_form->OnEvent = nullptr;
    m_form->SetKeyPreview(false);
    if (m_modal)
        m_form->done(mrCancel);
    else
        m_form->hide();
    m_form->deleteLater();
}

// The clamped size is stored apart from the geometry, because the icon style shrinks the widget
// and a return to another style has to restore it. The scroll box is laid out from the stored size
// for the same reason.
void TSpeedForm::SetBounds(int left, int top, int width, int height) {
    width = std::max(width, MinWidth);
    height = std::max(height, MinHeight);
    setGeometry(left, top, width, height);
    m_storedWidth = width;
    m_storedHeight = height;
    LayOutScrollBox();
    ApplyStyle();
}

void TSpeedForm::SetStyle(TStyle style) {
    m_style = style;
    ApplyStyle();
}

void TSpeedForm::ApplyStyle() {
    if (m_form) return; // a shown speed form is a window whatever its style
    m_scrollBox->setVisible(m_style == dsWindow);
    if (m_style == dsIcon)
        setGeometry(x(), y(), IconSize, IconSize);
    else
        setGeometry(x(), y(), m_storedWidth, m_storedHeight);
}

void TSpeedForm::LayOutScrollBox() {
    if (m_form) return; // the window lays it out while it holds it
    m_scrollBox->setGeometry(FrameLeft, FrameTop, m_storedWidth - FrameWidth, m_storedHeight - FrameHeight);
}

void TSpeedForm::SetCaption(const QString& value) {
    m_caption = value;
    if (m_form) m_form->SetCaption(value);
}

void TSpeedForm::SetIcon(const QIcon& value) {
    m_icon = value;
    if (m_form) m_form->setWindowIcon(value);
}

void TSpeedForm::SetBorderIcons(int value) {
    m_borderIcons = value;
    if (m_form) ApplyWindowFlags();
}

void TSpeedForm::SetBorderWidth(int value) {
    m_scrollBox->setContentsMargins(value, value, value, value);
}

void TSpeedForm::SetPosition(TPosition value) {
    m_position = value;
    if (m_form && value == poScreenCenter) m_form->SetCenterOnScreen(true);
}

void TSpeedForm::SetWindowState(TWindowState value) {
    if (value == wsMinimized) return;
    m_windowState = value;
    if (m_form) m_form->setWindowState(value == wsMaximized ? Qt::WindowMaximized : Qt::WindowNoState);
}

void TSpeedForm::SetShowOnTaskBar(bool value) {
    m_showOnTaskBar = value;
    if (m_form) m_form->SetShowOnTaskBar(value);
}

void TSpeedForm::SetHelpFile(const QString& value) {
    m_helpFile = value;
    if (m_form) m_form->SetHelpFile(value);
}

void TSpeedForm::SetActiveControl(QWidget* control) {
    // Null clears the choice; a control outside the scroll box is ignored and the old choice
    // stays.
    if (control && !ScrollBox()->isAncestorOf(control)) return;
    m_activeControl = control;
    if (m_form) m_form->SetActiveControl(control);
}

void TSpeedForm::SetVisible(bool value) {
    m_visible = value;
    QWidget::setVisible(value);
}

void TSpeedForm::SetModalResult(int value) {
    m_modalResult = value;
    if (m_form) m_form->SetModalResult(value);
}

// Needs m_form to be set. The flags are built anew from border style, icons and stay-on-top;
// bsNone replaces the title flags instead of adding to them. setWindowFlags hides the window, so a
// visible one is shown again.
void TSpeedForm::ApplyWindowFlags() {
    Qt::WindowFlags flags =
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (m_borderStyle == bsNone) flags = Qt::Dialog | Qt::FramelessWindowHint;
    if (m_borderStyle == bsToolWindow || m_borderStyle == bsSizeToolWin) flags |= Qt::Tool;
    if (m_borderIcons & biSystemMenu) flags |= Qt::WindowSystemMenuHint;
    if (m_borderIcons & biMinimize) flags |= Qt::WindowMinimizeButtonHint;
    if (m_borderIcons & biMaximize) flags |= Qt::WindowMaximizeButtonHint;
    if (m_borderIcons & biHelp) flags |= Qt::WindowContextHelpButtonHint;
    if (m_stayOnTop) flags |= Qt::WindowStaysOnTopHint;
    const bool shown = m_form->isVisible();
    m_form->setWindowFlags(flags);
    if (shown) m_form->show();
}

// The settings go in before OnEvent is connected, so applying them reaches no handler. feCreate
// then runs while the controls are still in the speed form, before the scroll box moves.
void TSpeedForm::PrepareForm() {
    m_form = new TTaskBarForm(QApplication::activeWindow());
    TTaskBarForm& form = *m_form;
    form.SetShowControl(m_activeControl);
    form.SetCaption(m_caption);
    form.setWindowIcon(m_icon);
    ApplyWindowFlags();
    form.SetCenterOnScreen(m_position == poScreenCenter);
    if (m_position == poDesigned) form.move(mapToGlobal(QPoint(0, 0)));
    form.setPalette(palette());
    form.setFont(font());
    form.setEnabled(isEnabled());
    form.SetHelpFile(m_helpFile);
    form.SetHelpContext(m_helpContext);
    form.SetHelpKeyword(m_helpKeyword);
    form.setMinimumSize(minimumSize());
    form.setMaximumSize(maximumSize());
    form.SetKeyPreview(m_keyPreview);
    form.OnEvent = [this](QEvent* event) { FormEvent(event); };
    if (TFormEventHandler& onCreate = Event(feCreate)) onCreate(m_form, nullptr);
    form.SetShowOnTaskBar(m_showOnTaskBar);
    // The controls move into the window, filling its client area.
    const QSize client = m_scrollBox->size();
    auto* layout = new QVBoxLayout(&form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scrollBox);
    if (m_borderStyle == bsSizeable || m_borderStyle == bsSizeToolWin)
        form.resize(client);
    else
        form.SetClientSize(client.width(), client.height());
    if (m_windowState == wsMaximized) form.setWindowState(Qt::WindowMaximized);
}

// The order matters. feDestroy runs while the window still holds the controls, and OnEvent is
// cleared next, so the final hide raises no feHide. The scroll box must leave the window before
// that is deleted, and m_form must be null before SetBounds, because layout and style are skipped
// while it is set.
void TSpeedForm::ReleaseForm() {
    if (!m_form) return;
    TTaskBarForm* form = m_form;
    const QSize client = m_scrollBox->size();
    if (TFormEventHandler& onDestroy = Event(feDestroy)) onDestroy(form, nullptr);
    form->OnEvent = nullptr;
    form->SetKeyPreview(false);
    m_scrollBox->setParent(this);
    m_form = nullptr;
    m_scrollBox->show();
    // Reverses LayOutScrollBox, so a size the user gave the window is kept: a box 300 wide stores
    // 300 + FrameWidth, which lays the box out 300 wide again, unless MinWidth is larger.
    SetBounds(x(), y(), client.width() + FrameWidth, client.height() + FrameHeight);
    m_modalResult = form->ModalResult();
    form->hide();
    form->deleteLater();
}

// Returns 0 at once when a run is on or the window is visible; a window that was merely hidden is
// reused. A handler may destroy the speed form during the run, so afterwards members are touched
// only while alive is set, and the result is kept in a local.
int TSpeedForm::ShowModal() {
    m_modalResult = -1;
    if (m_modal || (m_form && m_form->isVisible())) return 0;
    if (!m_form) PrepareForm();
    m_modal = true;
    const QPointer<TSpeedForm> alive(this);
    const QPointer<TTaskBarForm> form(m_form);
    int result = mrCancel;
    {
        // Runs at the end of the block, also when the run throws, so the controls return to the
        // speed form.
        const auto release = qScopeGuard([&] {
            if (!alive) return; // destroyed during the run: its window is gone with it
            m_modal = false;
            ReleaseForm();
        });
        result = form->ShowModal();
        if (alive) m_modalResult = result;
    }
    return result;
}

void TSpeedForm::Show() {
    if (m_modal) return;
    if (!m_form) PrepareForm();
    m_form->show();
}

// Keeps the window with the controls in it, so a later Show reuses it and raises no second
// feCreate.
void TSpeedForm::Hide() {
    if (!m_modal && m_form) m_form->hide();
}

// In a modal run this sets mrCancel and leaves the release to ShowModal. Otherwise the window is
// hidden while OnEvent is still connected, so feHide fires before feDestroy; feCloseQuery and
// feClose do not, since hiding sends no close event.
void TSpeedForm::Close() {
    if (!m_form) return;
    if (m_modal) {
        SetModalResult(mrCancel);
        return;
    }
    m_form->hide();
    ReleaseForm();
}

void TSpeedForm::FocusControl(QWidget* control) {
    if (m_form && control) control->setFocus();
}

void TSpeedForm::SetFocus() {
    if (m_form)
        m_form->activateWindow();
    else
        setFocus();
}

bool TSpeedForm::SetFocusedControl(QWidget* control) {
    if (!m_form || !control || !m_form->isAncestorOf(control)) return false;
    control->setFocus();
    return true;
}

QImage TSpeedForm::GetFormImage() const {
    return m_form ? m_form->grab().toImage() : QImage();
}

void TSpeedForm::Print() {
    if (!m_form) return;
    PrintOn(*OpenDefaultPrinter());
}

void TSpeedForm::PrintOn(QPagedPaintDevice& device) const {
    if (!m_form) return;
    const QImage image = GetFormImage();
    QPainter painter;
    if (!painter.begin(&device)) throw EPrinterError(QStringLiteral("Не удалось начать печать"));
    // As large on paper as on the screen.
    const double scale = double(device.logicalDpiX()) / double(m_form->logicalDpiX());
    const QSizeF size = QSizeF(image.size()) / image.devicePixelRatio() * scale;
    painter.drawImage(QRectF(QPointF(0, 0), size), image);
    painter.end();
}

// Kinds without a handler are skipped. The handlers get the window's own event object, so
// accepting or ignoring it is seen by the TTaskBarForm method that called OnEvent.
void TSpeedForm::FormEvent(QEvent* event) {
    const auto fire = [&](TFormEvent kind) {
        if (TFormEventHandler& handler = Event(kind)) handler(m_form, event);
    };
    switch (event->type()) {
    case QEvent::WindowActivate:
        fire(feActivate);
        break;
    case QEvent::WindowDeactivate:
        fire(feDeactivate);
        break;
    case QEvent::Show:
        fire(feShow);
        break;
    case QEvent::Hide:
        fire(feHide);
        break;
    case QEvent::Resize:
        fire(feCanResize);
        fire(feConstrainedResize);
        fire(feResize);
        break;
    case QEvent::Close:
        // The query first: a handler that ignores the event keeps the window open.
        fire(feCloseQuery);
        if (event->isAccepted()) fire(feClose);
        break;
    case QEvent::KeyPress:
        fire(feKeyDown);
        // A letter raises both handlers; an arrow key carries no text and raises just feKeyDown.
        if (!static_cast<QKeyEvent*>(event)->text().isEmpty()) fire(feKeyPress);
        break;
    case QEvent::KeyRelease:
        fire(feKeyUp);
        break;
    case QEvent::MouseButtonPress:
        fire(feMouseDown);
        break;
    case QEvent::MouseButtonRelease:
        fire(feMouseUp);
        fire(feClick);
        break;
    case QEvent::MouseButtonDblClick:
        fire(feDblClick);
        break;
    case QEvent::MouseMove:
        fire(feMouseMove);
        break;
    case QEvent::Wheel:
        fire(feMouseWheel);
        // After feMouseWheel, a vertical delta of -120 raises feMouseWheelDown and one of 120
        // raises feMouseWheelUp.
        fire(static_cast<QWheelEvent*>(event)->angleDelta().y() < 0 ? feMouseWheelDown : feMouseWheelUp);
        break;
    case QEvent::Paint:
        fire(fePaint);
        break;
    case QEvent::ContextMenu:
        fire(feContextPopup);
        // The event starts out accepted, so the menu opens unless a handler ignores it.
        if (m_popupMenu && event->isAccepted())
            m_popupMenu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        break;
    case QEvent::WhatsThis:
        fire(feHelp);
        break;
    case QEvent::Shortcut:
        fire(feShortCut);
        break;
    default:
        break;
    }
}
