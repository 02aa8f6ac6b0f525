/*
 * Saves chosen properties of a form and its children to a section of an ini file and restores
 * them. Each entry of the list is a dotted path that serves as the key in the file and that
 * Resolve turns into an object and a property name. Placement names such as Left or WindowState go
 * through the window's geometry and state, with the sub-window standing in for an MDI child; other
 * names go through Qt's meta-properties. Entries are applied in list order, and a path that names
 * nothing is skipped both ways.
 */
#include "IniPropStorage.h"

#include <corelib/IniFiles.h>

#include <QDir>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QMetaProperty>
#include <QWidget>

namespace {

enum class TPlacement { None, Left, Top, Width, Height, WindowState, PixelsPerInch };

const QString FormPart = QStringLiteral("<P>");

// The object and property a path names; no object when the path names nothing.
struct TTarget {
    QObject* object = nullptr;
    QString property;
};

TTarget Resolve(QWidget* form, const QString& path) {
    const qsizetype dot = path.lastIndexOf(u'.');
    // Text is needed on both sides of the last dot: "Left", ".Left" and "Grid." all give no
    // target.
    if (dot <= 0 || dot == path.size() - 1) return {};
    QObject* object = form;
    const QStringList parts = path.left(dot).split(u'.');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // The form's own mark counts only as the first part: "<P>.Width" means the form's width,
        // and "<P>.Panel.Width" that of its child Panel.
        if (i == 0 && parts[i] == FormPart) continue;
        // The search is recursive, so a part may name a deeper descendant and the path need not
        // list each parent between.
        object = object->findChild<QObject*>(parts[i]);
        if (!object) return {};
    }
    return {object, path.mid(dot + 1)};
}

TPlacement PlacementOf(const QString& property) {
    static const std::pair<const char*, TPlacement> names[] = {{"Left", TPlacement::Left},
                                                               {"Top", TPlacement::Top},
                                                               {"Width", TPlacement::Width},
                                                               {"Height", TPlacement::Height},
                                                               {"WindowState", TPlacement::WindowState},
                                                               {"PixelsPerInch", TPlacement::PixelsPerInch}};
    for (const auto& [name, placement] : names)
        if (property.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return placement;
    // Sends the caller on to the object's meta-properties.
    return TPlacement::None;
}

// The window whose placement a widget's placement properties mean: the sub-window of a form
// that is an MDI child, else the widget itself.
QWidget* PlacedWidget(QWidget* widget, QWidget* form) {
    if (widget == form)
        if (auto* subWindow = qobject_cast<QMdiSubWindow*>(form->parentWidget())) return subWindow;
    return widget;
}

// The bounds the window has when neither minimized nor maximized.
QRect RestoredGeometry(const QWidget* window) {
    if (!(window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) return window->geometry();
    // A sub-window is not a top-level window, so it passes this line and relies on the bounds
    // recorded in its dynamic property while it was in its normal state.
    if (window->isWindow() && window->normalGeometry().isValid()) return window->normalGeometry();
    if (const QRect normal = window->property(NormalGeometryProperty).toRect(); normal.isValid())
        return normal;
    // With no recorded bounds the current ones have to serve.
    return window->geometry();
}

QString WindowStateName(Qt::WindowStates state) {
    // Tested first, so a window that is both minimized and maximized is stored as minimized.
    if (state & Qt::WindowMinimized) return QStringLiteral("wsMinimized");
    if (state & Qt::WindowMaximized) return QStringLiteral("wsMaximized");
    return QStringLiteral("wsNormal");
}

// An unknown name returns false and leaves state unset, so the result must be tested before state
// is read.
bool WindowStateFromName(const QString& name, Qt::WindowState& state) {
    if (name.compare(u"wsNormal", Qt::CaseInsensitive) == 0)
        state = Qt::WindowNoState;
    else if (name.compare(u"wsMinimized", Qt::CaseInsensitive) == 0)
        state = Qt::WindowMinimized;
    else if (name.compare(u"wsMaximized", Qt::CaseInsensitive) == 0)
        state = Qt::WindowMaximized;
    else
        return false;
    return true;
}

QMetaProperty FindProperty(const QObject* object, const QString& name) {
    const QMetaObject* meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        // Names match whatever their letter case, so "Enabled" finds Qt's "enabled".
        if (name.compare(QLatin1String(property.name()), Qt::CaseInsensitive) == 0) return property;
    }
    return {};
}

// The stored text of a property; a null string when the target has no such property.
QString ReadProperty(QWidget* form, const TTarget& target) {
    // Null for an object that is not a widget; a property of it named "Width" is then an ordinary
    // meta-property.
    auto* widget = qobject_cast<QWidget*>(target.object);
    const TPlacement placement = PlacementOf(target.property);
    if (widget && placement != TPlacement::None) {
        const QWidget* placed = PlacedWidget(widget, form);
        const QRect bounds = RestoredGeometry(placed);
        switch (placement) {
        case TPlacement::Left:
            return QString::number(bounds.x());
        case TPlacement::Top:
            return QString::number(bounds.y());
        case TPlacement::Width:
            return QString::number(bounds.width());
        case TPlacement::Height:
            return QString::number(bounds.height());
        case TPlacement::WindowState:
            return WindowStateName(placed->windowState());
        case TPlacement::PixelsPerInch:
            return QString::number(widget->logicalDpiY());
        case TPlacement::None:
            break;
        }
    }
    const QMetaProperty property = FindProperty(target.object, target.property);
    if (!property.isValid() || !property.isReadable()) return QString();
    const QVariant value = property.read(target.object);
    // A value with no text form gives a null string, which keeps it out of the file.
    return value.canConvert<QString>() ? value.toString() : QString();
}

void WriteProperty(QWidget* form, const TTarget& target, const QString& text) {
    auto* widget = qobject_cast<QWidget*>(target.object);
    const TPlacement placement = PlacementOf(target.property);
    if (widget && placement != TPlacement::None) {
        QWidget* placed = PlacedWidget(widget, form);
        if (placement == TPlacement::WindowState) {
            Qt::WindowState state;
            const Qt::WindowStates kept = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
            // Only these three bits are compared and replaced; others, such as the active bit,
            // survive. A maximized active window given "wsNormal" becomes just active, and a
            // window already in the stored state is not touched.
            if (WindowStateFromName(text, state) && (placed->windowState() & kept) != state)
                placed->setWindowState((placed->windowState() & ~kept) | state);
            return;
        }
        bool ok = false;
        const int number = text.toInt(&ok);
        // Text that is not a whole number, such as "12px", leaves the bounds as they are.
        if (!ok) return;
        // A maximised or minimised window of a work area keeps its place for restoring to itself:
        // setting its bounds now would make the whole area that place.
        if (!placed->isWindow() && (placed->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
            return;
        // Each entry changes one value and takes the rest from the current bounds: Left=50 on a
        // 300 by 200 window at 10,10 moves it to 50,10 and keeps its size.
        QRect bounds = placed->geometry();
        switch (placement) {
        case TPlacement::Left:
            bounds.moveLeft(number);
            break;
        case TPlacement::Top:
            bounds.moveTop(number);
            break;
        case TPlacement::Width:
            bounds.setWidth(number);
            break;
        case TPlacement::Height:
            bounds.setHeight(number);
            break;
        default:
            return; // the screen's density is the screen's, not the form's
        }
        placed->setGeometry(bounds);
        return;
    }
    const QMetaProperty property = FindProperty(target.object, target.property);
    if (!property.isValid() || !property.isWritable()) return;
    QVariant value(text);
    // The text is converted to the property's own type first; if that fails, as with "abc" for an
    // integer, the property keeps its value.
    if (value.convert(property.metaType())) property.write(target.object, value);
}

} // namespace

void LoadStoredProperties(QWidget* form, const QString& fileName, const QString& section,
                          const QStringList& props) {
    // Without a file the form keeps the state it was built with.
    if (!QFileInfo::exists(fileName)) return;
    TMemIniFile ini(fileName);
    // A window of a work area that came maximised before its placement was read (the area
    // maximises the window that takes the place of a maximised one) stays maximised, and the
    // stored place is where it is restored to.
    QWidget* placed = PlacedWidget(form, form);
    const bool keepMaximized = !placed->isWindow() && (placed->windowState() & Qt::WindowMaximized);
    // WriteProperty skips the bounds of a maximized sub-window, so the flag is lifted while the
    // entries are applied.
    if (keepMaximized) placed->setWindowState(placed->windowState() & ~Qt::WindowMaximized);
    for (const QString& line : props) {
        const QString path = line.trimmed();
        // A key absent from the section leaves its property alone, so entries can be added to the
        // list while older files stay usable.
        if (path.isEmpty() || !ini.ValueExists(section, path)) continue;
        const TTarget target = Resolve(form, path);
        if (target.object) WriteProperty(form, target, ini.ReadString(section, path, QString()));
    }
    // Maximizes again unless a stored state has already minimized or maximized the window; a
    // stored "wsNormal" therefore gives way to the maximized state.
    if (keepMaximized && !(placed->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
        placed->setWindowState(placed->windowState() | Qt::WindowMaximized);
}

void SaveStoredProperties(QWidget* form, const QString& fileName, const QString& section,
                          const QStringList& props) {
    // The existing file is read in first, so sections and keys not named in props are kept when it
    // is written back.
    TMemIniFile ini(fileName);
    for (const QString& line : props) {
        const QString path = line.trimmed();
        const TTarget target = Resolve(form, path);
        if (!target.object) continue;
        const QString text = ReadProperty(form, target);
        // Tests for null rather than empty: an empty, non-null text is a value and is stored.
        if (!text.isNull()) ini.WriteString(section, path, text);
    }
    // The folder has to exist before UpdateFile writes the collected values to disk.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    ini.UpdateFile();
}
