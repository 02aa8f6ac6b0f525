// Place and size of a control whose class does not publish them.

#include "PlacedProperties.h"

#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <array>

namespace designer {

namespace {

// Gives an object Left, Top, Width and Height from its widget when its class registers no such
// members, and passes every other property to the registered accessors. KeptOn takes that decision
// for both the getter and the setter, so a value is read from the place it was written to.
// PlacedMembers applies the same rule when it lists the members. Component icons are labels marked
// by a dynamic property, and they keep only Left and Top.
const std::array<const char*, 4> kGeometry{"Left", "Top", "Width", "Height"};

bool IsGeometry(const QString& name) {
    return std::any_of(kGeometry.begin(), kGeometry.end(), [&](const char* g) {
        return name.compare(QLatin1String(g), Qt::CaseInsensitive) == 0;
    });
}

constexpr int kIconSize = 28;
const char* const kIconProperty = "designComponentIcon";

bool IsPlace(const QString& name) {
    return name.compare(QLatin1String("Left"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("Top"), Qt::CaseInsensitive) == 0;
}

bool Registered(const QString& className, const QString& name) {
    const auto members = DesignMembers(className);
    return std::any_of(members.begin(), members.end(), [&](const TDesignMember& m) {
        return m.name.compare(name, Qt::CaseInsensitive) == 0;
    });
}

// The widget that keeps the place of an object of a class without geometry; nullptr when the
// class has the property itself or the object shows no widget.
const QWidget* KeptOn(const TObject& object, const QObject* widget, const QString& name) {
    // The cast gives null for a null pointer as well as for an object that is no widget, so
    // callers may pass either.
    const auto* w = qobject_cast<const QWidget*>(widget);
    if (!w || !IsGeometry(name) || Registered(DesignClassOf(object), name)) return nullptr;
    // An icon has a fixed size, so its width and height say nothing about the component.
    if (IsComponentIcon(w) && !IsPlace(name)) return nullptr;
    return w;
}

} // namespace

// The icon is a child of the form, which deletes it with its other children.
QWidget* MakeComponentIcon(const TDesignClass& cls, const QString& name, QWidget* form) {
    auto* icon = new QLabel(form);
    icon->setObjectName(name);
    icon->setProperty(kIconProperty, true);
    icon->setFrameShape(QFrame::Box);
    icon->setAlignment(Qt::AlignCenter);
    icon->setAutoFillBackground(true);
    QPixmap picture;
    // With no picture, or one that can't be decoded, the icon shows two letters after the first of
    // the class name: "TTimer" gives "Ti".
    if (!cls.picture.isEmpty() && picture.loadFromData(cls.picture))
        icon->setPixmap(
            picture.scaled(kIconSize - 4, kIconSize - 4, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        icon->setText(cls.name.mid(1, 2));
    icon->setToolTip(name + QStringLiteral(": ") + cls.name);
    icon->setFixedSize(kIconSize, kIconSize);
    // Qt keeps a child hidden when it is added to a form already on screen, until it is shown
    // explicitly.
    icon->show();
    return icon;
}

bool IsComponentIcon(const QObject* widget) {
    // A widget without the mark returns an invalid QVariant, which reads as false.
    return widget && widget->property(kIconProperty).toBool();
}

bool IsIconPlace(const TObject& object, const QObject* widget, const QString& name) {
    return !qobject_cast<const QWidget*>(widget) && IsPlace(name) && !Registered(DesignClassOf(object), name);
}

std::vector<TDesignMember> PlacedMembers(const QString& className, const QObject* widget) {
    std::vector<TDesignMember> members = DesignMembers(className);
    if (!qobject_cast<const QWidget*>(widget)) return members;
    for (const char* g : kGeometry) {
        const QString name = QLatin1String(g);
        if (IsComponentIcon(widget) && !IsPlace(name)) continue;
        if (std::none_of(members.begin(), members.end(), [&](const TDesignMember& m) {
                return m.name.compare(name, Qt::CaseInsensitive) == 0;
            })) {
            // Only the name is filled in; the other fields keep their defaults.
            TDesignMember member;
            member.name = name;
            members.push_back(member);
        }
    }
    return members;
}

Variant GetPlacedProperty(TObject& object, const QObject* widget, const QString& name) {
    const QWidget* w = KeptOn(object, widget, name);
    if (!w) return GetDesignProperty(object, name);
    const QRect r = w->geometry();
    // The order must match kGeometry, as the index found there selects the value here.
    const int values[] = {r.x(), r.y(), r.width(), r.height()};
    for (size_t i = 0; i < kGeometry.size(); ++i)
        if (name.compare(QLatin1String(kGeometry[i]), Qt::CaseInsensitive) == 0) return Variant(values[i]);
    return Variant();
}

void SetPlacedProperty(TObject& object, QObject* widget, const QString& name, const Variant& value) {
    if (!KeptOn(object, widget, name)) {
        SetDesignProperty(object, name, value);
        return;
    }
    // KeptOn returned non-null, so the object is known to be a QWidget and the static cast holds.
    auto* w = static_cast<QWidget*>(widget);
    const int v = value.ToInt();
    QRect r = w->geometry();
    // Moving keeps the size: with x 10 and width 100, Left 30 gives x 30 and width 100, where
    // setLeft would shrink the width to 80.
    if (name.compare(QLatin1String("Left"), Qt::CaseInsensitive) == 0)
        r.moveLeft(v);
    else if (name.compare(QLatin1String("Top"), Qt::CaseInsensitive) == 0)
        r.moveTop(v);
    else if (name.compare(QLatin1String("Width"), Qt::CaseInsensitive) == 0)
        r.setWidth(std::max(0, v));
    else
        r.setHeight(std::max(0, v));
    // Qt bounds the size by the widget's minimum and maximum, so the value read back may differ
    // from the one set.
    w->setGeometry(r);
}

} // namespace designer
