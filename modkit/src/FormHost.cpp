#include "modkit/FormHost.h"

#include "modkit/fmIniForm.h"

#include "IniPropStorage.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDialog>
#include <QEventLoop>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>

#include <algorithm>

namespace {

// Follows one form for the host (a child of the form, found by its object name): mirrors the
// form's own showing and hiding onto the MDI sub-window that holds it, frees that window with the
// form, shows the window-menu entries as the context menu of a top-level form, and keeps an
// embedded form over the whole of its parent.
class TFormWatcher : public QObject {
public:
    static TFormWatcher* Of(QWidget* form) {
        if (auto* watcher = form->findChild<TFormWatcher*>(WatcherName(), Qt::FindDirectChildrenOnly))
            return watcher;
        return new TFormWatcher(form);
    }

    QWidget* Form() const { return static_cast<QWidget*>(parent()); }

    void AddItem(QAction* item) {
        if (!m_items.contains(item)) m_items.append(item);
        if (m_subWindow) PutItems(m_subWindow);
    }

    void EnterSubWindow(QMdiSubWindow* subWindow) {
        m_subWindow = subWindow;
        subWindow->installEventFilter(this);
        KeepNormalGeometry(subWindow);
        // The form goes, its window goes: a window left without its form would stay empty.
        QObject::connect(Form(), &QObject::destroyed, subWindow, &QObject::deleteLater);
        // Qt's own entry of that name only orders the sub-windows among themselves; the
        // console's entry takes its place.
        for (QAction* action : subWindow->systemMenu()->actions())
            if (action->isCheckable() && !m_items.contains(action))
                subWindow->systemMenu()->removeAction(action);
        PutItems(subWindow);
    }

    // Takes the form out of its sub-window; the window is freed once the event that asked for
    // this is done (the request may come from the window's own menu).
    void LeaveSubWindow() {
        QMdiSubWindow* subWindow = m_subWindow;
        if (!subWindow) return;
        m_subWindow = nullptr;
        subWindow->removeEventFilter(this);
        QObject::disconnect(Form(), &QObject::destroyed, subWindow, nullptr);
        subWindow->setWidget(nullptr);
        subWindow->hide();
        subWindow->deleteLater();
    }

    void FillParent(QWidget* parent) {
        if (m_fillParent) m_fillParent->removeEventFilter(this);
        m_fillParent = parent;
        if (!parent) return;
        if (parent->layout()) {
            parent->layout()->addWidget(Form());
            m_fillParent = nullptr;
            return;
        }
        parent->installEventFilter(this);
        Form()->setGeometry(parent->rect());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        QWidget* form = Form();
        if (watched == m_fillParent && event->type() == QEvent::Resize &&
            form->parentWidget() == m_fillParent) {
            form->setGeometry(m_fillParent->rect());
            return false;
        }
        if (watched != form) {
            // The form's sub-window (not one any more while it is being destroyed).
            if (auto* subWindow = qobject_cast<QMdiSubWindow*>(watched);
                subWindow && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
                KeepNormalGeometry(subWindow);
            return false;
        }
        // Found anew each time: while the sub-window is being destroyed it is one no more.
        QMdiSubWindow* subWindow = qobject_cast<QMdiSubWindow*>(form->parentWidget());
        switch (event->type()) {
        case QEvent::HideToParent:
            // A minimized or shaded sub-window hides its form itself and must stay.
            if (subWindow && form->isHidden() && !subWindow->isShaded() &&
                !(subWindow->windowState() & Qt::WindowMinimized))
                subWindow->hide();
            break;
        case QEvent::ShowToParent:
            if (subWindow && !subWindow->isVisible()) subWindow->show();
            break;
        case QEvent::ContextMenu:
            if (form->isWindow() && !m_items.isEmpty()) {
                QMenu menu;
                for (const QPointer<QAction>& item : std::as_const(m_items))
                    if (item) menu.addAction(item);
                menu.exec(static_cast<QContextMenuEvent*>(event)->globalPos());
                return true;
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    explicit TFormWatcher(QWidget* form) : QObject(form) {
        setObjectName(WatcherName());
        form->installEventFilter(this);
    }
    static QString WatcherName() { return QStringLiteral("__FormWatcher"); }

    static void KeepNormalGeometry(QMdiSubWindow* subWindow) {
        if (!(subWindow->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
            subWindow->setProperty(NormalGeometryProperty, subWindow->geometry());
    }

    void PutItems(QMdiSubWindow* subWindow) {
        QMenu* menu = subWindow->systemMenu();
        if (!menu) return;
        for (const QPointer<QAction>& item : std::as_const(m_items))
            if (item && !menu->actions().contains(item)) menu->addAction(item);
    }

    QList<QPointer<QAction>> m_items;
    QPointer<QMdiSubWindow> m_subWindow;
    QPointer<QWidget> m_fillParent;
};

QMdiSubWindow* SubWindowOf(QWidget* form) {
    return qobject_cast<QMdiSubWindow*>(form->parentWidget());
}

// A window that lies partly beyond the work area (a placement kept on a larger screen, or Qt's
// placement beside the windows already open) is moved inside it, made smaller where it is
// larger: what lies beyond the area's edge is out of the user's reach.
void KeepInsideWorkArea(QMdiSubWindow* subWindow) {
    QMdiArea* area = subWindow->mdiArea();
    if (!area || subWindow->isMaximized() || subWindow->isMinimized()) return;
    const QRect inside = area->viewport()->rect();
    QRect place = subWindow->geometry();
    if (inside.isEmpty() || inside.contains(place)) return;
    place.setWidth(std::min(place.width(), inside.width()));
    place.setHeight(std::min(place.height(), inside.height()));
    place.moveLeft(std::clamp(place.left(), 0, inside.width() - place.width()));
    place.moveTop(std::clamp(place.top(), 0, inside.height() - place.height()));
    subWindow->setGeometry(place);
}

// Makes the form a top-level window, on top of the others or not, with its size.
void MakeWindow(QWidget* form, bool stayOnTop) {
    const QSize size = form->size();
    Qt::WindowFlags flags =
        (form->windowFlags() & ~Qt::WindowType_Mask & ~Qt::WindowStaysOnTopHint) | Qt::Window;
    if (stayOnTop) flags |= Qt::WindowStaysOnTopHint;
    if (form->parentWidget())
        form->setParent(nullptr, flags);
    else if (flags != form->windowFlags())
        form->setWindowFlags(flags);
    form->resize(size);
}

// Quits a local event loop once its form is hidden (or gone).
class TModalEnd : public QObject {
public:
    TModalEnd(QWidget* form, QEventLoop& loop) : m_loop(loop) {
        form->installEventFilter(this);
        connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide) m_loop.quit();
        return false;
    }

private:
    QEventLoop& m_loop;
};

std::shared_ptr<IFormHost>& InstalledHost() {
    static std::shared_ptr<IFormHost> host;
    return host;
}

} // namespace

TWidgetFormHost::TWidgetFormHost(QMdiArea* mdiArea) : m_mdiArea(mdiArea) {}

TFormStyle TWidgetFormHost::GetFormStyle(QWidget* form) {
    if (SubWindowOf(form)) return fsMDIChild;
    if (form->isWindow() && (form->windowFlags() & Qt::WindowStaysOnTopHint)) return fsStayOnTop;
    return fsNormal;
}

void TWidgetFormHost::SetFormStyle(QWidget* form, TFormStyle style) {
    if (style == GetFormStyle(form)) return;
    const bool visible = form->isVisible();
    // Moving the form between windows shows it anew; its placement stays as it is.
    TfrmIniForm::KeepPlacement keep(form);
    TFormWatcher* watcher = TFormWatcher::Of(form);
    watcher->FillParent(nullptr);
    watcher->LeaveSubWindow();
    if (style == fsMDIChild && m_mdiArea) {
        const QSize size = form->size();
        if (form->windowFlags() & Qt::WindowStaysOnTopHint)
            form->setWindowFlags(form->windowFlags() & ~Qt::WindowStaysOnTopHint);
        auto* subWindow = new QMdiSubWindow;
        subWindow->setAttribute(Qt::WA_DeleteOnClose, false);
        subWindow->setWidget(form);
        m_mdiArea->addSubWindow(subWindow);
        const QMargins frame = subWindow->contentsMargins();
        subWindow->resize(size.grownBy(frame));
        subWindow->setWindowTitle(form->windowTitle());
        subWindow->setWindowIcon(form->windowIcon());
        watcher->EnterSubWindow(subWindow);
    } else {
        MakeWindow(form, style == fsStayOnTop);
    }
    if (visible) ShowForm(form);
}

void TWidgetFormHost::EmbedForm(QWidget* form, QWidget* parent) {
    TFormWatcher* watcher = TFormWatcher::Of(form);
    watcher->LeaveSubWindow();
    form->setParent(parent, (form->windowFlags() & ~Qt::WindowType_Mask) | Qt::Widget);
    form->setWindowTitle(QString());
    watcher->FillParent(parent);
}

void TWidgetFormHost::ShowForm(QWidget* form) {
    if (QMdiSubWindow* subWindow = SubWindowOf(form)) {
        form->show();
        subWindow->show();
        KeepInsideWorkArea(subWindow);
        if (QMdiArea* area = subWindow->mdiArea()) area->setActiveSubWindow(subWindow);
        return;
    }
    form->show();
    if (form->isWindow()) {
        form->raise();
        form->activateWindow();
    }
}

void TWidgetFormHost::HideForm(QWidget* form) {
    form->hide();
}

void TWidgetFormHost::ShowModal(QWidget* form) {
    if (auto* modalForm = qobject_cast<TForm*>(form)) {
        modalForm->ShowModal();
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(form)) {
        dialog->exec();
        return;
    }
    QPointer<QWidget> guard(form);
    QEventLoop loop;
    TModalEnd end(form, loop);
    const Qt::WindowModality modality = form->windowModality();
    form->setWindowModality(Qt::ApplicationModal);
    form->show();
    if (form->isVisible()) loop.exec();
    if (guard) {
        guard->removeEventFilter(&end);
        guard->setWindowModality(modality);
    }
}

void TWidgetFormHost::AddWindowMenuItem(QWidget* form, QAction* item) {
    TFormWatcher::Of(form)->AddItem(item);
}

IFormHost& FormHost() {
    if (const std::shared_ptr<IFormHost>& host = InstalledHost()) return *host;
    static TWidgetFormHost plain;
    return plain;
}

std::shared_ptr<IFormHost> SetFormHost(std::shared_ptr<IFormHost> host) {
    std::swap(InstalledHost(), host);
    return host;
}
