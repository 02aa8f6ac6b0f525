/*
 * Lets code that works with published properties treat a plain Qt object like a member of the
 * persistent family. TPublishedProps uses the object itself when it is a TPersistent and otherwise
 * wraps it in a TObjectProps with the table that ObjectClassInfo finds for it. That search climbs
 * the Qt meta-object chain through one registry shared by the process and guarded by a mutex. The
 * getters and setters in the widget and panel tables take a TObject and reach the widget through
 * WidgetOf, so one table serves both kinds of object. Tables are held by address and must outlive
 * their registration.
 */
#include "clientkit/WidgetProperties.h"

#include "clientkit/QzGroupBox.h"

#include <coreui/QzPanel.h>

#include <QHash>
#include <QPalette>
#include <mutex>

namespace {

// Registered tables by upper-cased Qt class name; the built-in ones are put in on first use.
class TObjectClassRegistry {
public:
    // The language makes this first initialisation thread-safe, which is why the constructor fills
    // m_tables without taking m_lock. The tables it asks for must not call back into Instance():
    // entering the initialisation of a local static again is undefined.
    static TObjectClassRegistry& Instance() {
        static TObjectClassRegistry registry;
        return registry;
    }
    // Stores the address of the table, not a copy. A second registration under the same name, in
    // whatever letter case, replaces the first.
    void Register(const QString& name, const TClassInfo& info) {
        const std::lock_guard lock(m_lock);
        m_tables.insert(name.toUpper(), &info);
    }
    // The built-in entries can be removed this way too, and they do not come back, because the
    // constructor that inserts them runs once.
    void UnRegister(const QString& name) {
        const std::lock_guard lock(m_lock);
        m_tables.remove(name.toUpper());
    }
    // Starts at the object's own class and climbs, so the nearest registered ancestor wins. With
    // the built-in tables alone a QLabel tries QLABEL, then QFRAME, and stops at QWIDGET; a
    // QAction finds nothing and gives null. The lock covers the map only: the caller goes on using
    // the table after it is released.
    const TClassInfo* Find(const QMetaObject* meta) {
        const std::lock_guard lock(m_lock);
        for (; meta; meta = meta->superClass())
            if (const TClassInfo* info = m_tables.value(QString::fromLatin1(meta->className()).toUpper()))
                return info;
        return nullptr;
    }

private:
    TObjectClassRegistry();

    std::mutex m_lock; // guards m_tables
    QHash<QString, const TClassInfo*> m_tables;
};

// The widget behind an adapter, or the object itself when it is a widget of the persistent family.
QWidget* WidgetOf(const TObject& o) {
    // Getters pass a const object while setters have to change the widget, so const is dropped
    // here once for both. The result can be null, and the callers check for it.
    if (const auto* props = dynamic_cast<const TObjectProps*>(&o)) return props->As<QWidget>();
    return dynamic_cast<QWidget*>(const_cast<TObject*>(&o));
}

// The font of a widget behind an adapter; a widget of the persistent family publishes its own.
TFont* WidgetFontOf(const TObject& o) {
    // Const is dropped because WidgetFont() makes the font object on the first request, even when
    // a getter asks.
    auto* props = dynamic_cast<TObjectProps*>(const_cast<TObject*>(&o));
    return props ? &props->WidgetFont() : nullptr;
}

// The names carry no numbers of their own, so their order has to follow the values of the
// enumerators that the panel table casts to and from int. The same holds for the two enum types
// below.
const TTypeInfo& AlignmentType() {
    static const TTypeInfo type = EnumTypeInfo(
        QStringLiteral("TAlignment"),
        {QStringLiteral("taLeftJustify"), QStringLiteral("taRightJustify"), QStringLiteral("taCenter")});
    return type;
}

const TTypeInfo& BevelCutType() {
    static const TTypeInfo type =
        EnumTypeInfo(QStringLiteral("TBevelCut"), {QStringLiteral("bvNone"), QStringLiteral("bvLowered"),
                                                   QStringLiteral("bvRaised"), QStringLiteral("bvSpace")});
    return type;
}

const TTypeInfo& BorderStyleType() {
    static const TTypeInfo type =
        EnumTypeInfo(QStringLiteral("TBorderStyle"), {QStringLiteral("bsNone"), QStringLiteral("bsSingle")});
    return type;
}

TQzCustomPanel* PanelOf(const TObject& o) {
    return qobject_cast<TQzCustomPanel*>(WidgetOf(o));
}

// The panel's properties over those of every widget. A property of a panel that is gone reads
// as its default and takes no value.
const TClassInfo& PanelClassInfo() {
    using T = TObject;
    // Each Default() belongs to the property declared just before it and has to agree with the
    // fallback in that property's getter. Caption and Color declare no default; without a panel
    // they read as an empty string and clNone.
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TQzCustomPanel"), &WidgetClassInfo())
            .Property(
                QStringLiteral("Alignment"), AlignmentType(),
                [](const T& t) { return PanelOf(t) ? int(PanelOf(t)->Alignment()) : int(taCenter); },
                [](T& t, int v) {
                    if (auto* p = PanelOf(t)) p->SetAlignment(TAlignment(v));
                })
            .Default(taCenter)
            .Property(
                QStringLiteral("BevelInner"), BevelCutType(),
                [](const T& t) { return PanelOf(t) ? int(PanelOf(t)->BevelInner()) : int(bvRaised); },
                [](T& t, int v) {
                    if (auto* p = PanelOf(t)) p->SetBevelInner(TBevelCut(v));
                })
            .Default(bvRaised)
            .Property(
                QStringLiteral("BevelOuter"), BevelCutType(),
                [](const T& t) { return PanelOf(t) ? int(PanelOf(t)->BevelOuter()) : int(bvLowered); },
                [](T& t, int v) {
                    if (auto* p = PanelOf(t)) p->SetBevelOuter(TBevelCut(v));
                })
            .Default(bvLowered)
            .Property(
                QStringLiteral("BevelWidth"), TypeInfoOf<int>(),
                [](const T& t) { return PanelOf(t) ? PanelOf(t)->BevelWidth() : 1; },
                [](T& t, int v) {
                    if (auto* p = PanelOf(t)) p->SetBevelWidth(v);
                })
            .Default(1)
            .Property(
                QStringLiteral("BorderStyle"), BorderStyleType(),
                [](const T& t) { return PanelOf(t) ? int(PanelOf(t)->BorderStyle()) : int(bsNone); },
                [](T& t, int v) {
                    if (auto* p = PanelOf(t)) p->SetBorderStyle(TBorderStyle(v));
                })
            .Default(bsNone)
            .Property(
                QStringLiteral("BorderWidth"), TypeInfoOf<int>(),
                [](const T& t) { return PanelOf(t) ? PanelOf(t)->BorderWidth() : 0; },
                [](T& t, int v) {
                    if (auto* p = PanelOf(t)) p->SetBorderWidth(v);
                })
            .Default(0)
            .Property(
                QStringLiteral("Caption"), TypeInfoOf<QString>(),
                [](const T& t) { return PanelOf(t) ? PanelOf(t)->Caption() : QString(); },
                [](T& t, const QString& v) {
                    if (auto* p = PanelOf(t)) p->SetCaption(v);
                })
            .Property(
                QStringLiteral("Color"), ColorTypeInfo(),
                [](const T& t) { return PanelOf(t) ? QColorToColor(PanelOf(t)->Color()) : clNone; },
                [](T& t, int v) {
                    // The converted colour goes to the panel's own setter, valid or not, whereas
                    // the Color of a plain widget is written into its palette.
                    if (auto* p = PanelOf(t)) p->SetColor(ColorToQColor(v));
                })
            .Property(
                QStringLiteral("ParentBackground"), TypeInfoOf<bool>(),
                [](const T& t) { return PanelOf(t) ? PanelOf(t)->ParentBackground() : true; },
                [](T& t, bool v) {
                    if (auto* p = PanelOf(t)) p->SetParentBackground(v);
                })
            .Default(1)
            .Build();
    return info;
}

// Inserts directly instead of through Register, so the keys must already be in upper case or Find
// would miss them.
TObjectClassRegistry::TObjectClassRegistry() {
    m_tables.insert(QStringLiteral("QWIDGET"), &WidgetClassInfo());
    m_tables.insert(QStringLiteral("TQZCUSTOMPANEL"), &PanelClassInfo());
    m_tables.insert(QStringLiteral("TQZCUSTOMGROUPBOX"), &TQzCustomGroupBox::ClassProperties());
}

} // namespace

TObjectProps::TObjectProps(QObject& object, const TClassInfo& info) : m_object(&object), m_info(&info) {}

TObjectProps::~TObjectProps() = default;

// The root table for wrapped objects. It adds no property of its own and is what ObjectClassInfo
// falls back on for classes that have no registered ancestor.
const TClassInfo& TObjectProps::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TObjectProps>(QStringLiteral("TObjectProps"), &TPersistent::StaticClass()).Build();
    return info;
}

// Gives the real Qt class while there is an object and the name of the table after that: a QLabel
// wrapped with the widget table reads as QLabel first and as QWidget once m_object is null.
QString TObjectProps::ClassName() const {
    return m_object ? QString::fromLatin1(m_object->metaObject()->className()) : m_info->Name();
}

// Makes the font on the first call and returns the same object afterwards, so a caller may hold
// the reference as long as this adapter lives. Without a widget the result is a font that is tied
// to nothing.
TFont& TObjectProps::WidgetFont() {
    if (m_font) return *m_font;
    m_font = std::make_unique<TFont>();
    QWidget* widget = As<QWidget>();
    if (!widget) return *m_font;
    // The font and colour are copied in before OnChange is set. The other way round, this copying
    // could write the inherited values back to the widget as its own and end its inheritance from
    // the parent.
    m_font->SetQFont(widget->font());
    m_font->SetColor(QColorToColor(widget->palette().color(widget->foregroundRole())));
    // Capturing this is sound because the adapter owns the font. The widget is looked up again on
    // each change, since it may have gone in the meantime.
    m_font->OnChange = [this](TFont& font) {
        QWidget* w = As<QWidget>();
        if (!w) return;
        w->setFont(font.ToQFont());
        const QColor color = ColorToQColor(font.Color());
        // A colour with no valid QColor leaves the palette as it is; the font itself has been
        // applied by then.
        if (!color.isValid()) return;
        QPalette palette = w->palette();
        palette.setColor(w->foregroundRole(), color);
        w->setPalette(palette);
    };
    return *m_font;
}

// For a TPersistent no adapter is made and m_props points at the object, which therefore has to
// outlive this wrapper. Otherwise m_props points into m_adapter, which is owned here.
TPublishedProps::TPublishedProps(QObject& object) {
    if (auto* persistent = dynamic_cast<TPersistent*>(&object)) {
        m_props = persistent;
        return;
    }
    m_adapter = std::make_unique<TObjectProps>(object, ObjectClassInfo(object));
    m_props = m_adapter.get();
}

QString ObjectClassName(const QObject& object) {
    if (const auto* persistent = dynamic_cast<const TPersistent*>(&object)) return persistent->ClassName();
    return QString::fromLatin1(object.metaObject()->className());
}

void RegisterObjectClass(const QString& qtClassName, const TClassInfo& info) {
    TObjectClassRegistry::Instance().Register(qtClassName, info);
}

void UnRegisterObjectClass(const QString& qtClassName) {
    TObjectClassRegistry::Instance().UnRegister(qtClassName);
}

// Does not return null: a class unknown to the registry gets the table without widget properties.
// The lookup is done anew on each call, so a later registration affects adapters made after it,
// not those that already hold a table.
const TClassInfo& ObjectClassInfo(const QObject& object) {
    const TClassInfo* info = TObjectClassRegistry::Instance().Find(object.metaObject());
    return info ? *info : TObjectProps::StaticClass();
}

// Written over TObject because a getter may be handed either an adapter or a widget that is itself
// a TObject. Color and ParentColor work on the same palette, so writing one changes what the other
// reads.
const TClassInfo& WidgetClassInfo() {
    using T = TObject;
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("QWidget"), &TObjectProps::StaticClass())
            .Property(
                QStringLiteral("Color"), ColorTypeInfo(),
                [](const T& t) {
                    const QWidget* w = WidgetOf(t);
                    return w ? QColorToColor(w->palette().color(w->backgroundRole())) : clNone;
                },
                [](T& t, int v) {
                    QWidget* w = WidgetOf(t);
                    if (!w) return;
                    const QColor color = ColorToQColor(v);
                    // An empty palette clears WA_SetPalette, so the widget inherits again and
                    // ParentColor reads true. The whole palette goes, including a text colour set
                    // through Font.
                    if (!color.isValid()) return w->setPalette(QPalette());
                    QPalette palette = w->palette();
                    palette.setColor(w->backgroundRole(), color);
                    w->setPalette(palette);
                    // A child widget does not fill its background by default, so the new colour
                    // might not show without this.
                    w->setAutoFillBackground(true);
                })
            .Property(
                QStringLiteral("Enabled"), TypeInfoOf<bool>(),
                [](const T& t) { return WidgetOf(t) && WidgetOf(t)->isEnabled(); },
                [](T& t, bool v) {
                    // The getter reports the effective state: a widget inside a disabled parent
                    // reads false even if it was not disabled itself.
                    if (QWidget* w = WidgetOf(t)) w->setEnabled(v);
                })
            .Default(1)
            .ReadOnly(QStringLiteral("Font"), ObjectTypeInfo(&TFont::StaticClass()),
                      [](const T& t) { return WidgetFontOf(t); })
            .Property(
                QStringLiteral("Hint"), TypeInfoOf<QString>(),
                [](const T& t) { return WidgetOf(t) ? WidgetOf(t)->toolTip() : QString(); },
                [](T& t, const QString& v) {
                    if (QWidget* w = WidgetOf(t)) w->setToolTip(v);
                })
            .Property(
                QStringLiteral("ParentColor"), TypeInfoOf<bool>(),
                [](const T& t) { return WidgetOf(t) && !WidgetOf(t)->testAttribute(Qt::WA_SetPalette); },
                [](T& t, bool v) {
                    QWidget* w = WidgetOf(t);
                    // Does nothing when the widget is already in the requested state. Writing true
                    // to a widget with its own palette drops that palette; writing false freezes
                    // the colours it shows now.
                    if (!w || v == !w->testAttribute(Qt::WA_SetPalette)) return;
                    w->setPalette(v ? QPalette() : w->palette());
                    // An inherited palette has no roles marked as set, and setPalette leaves the
                    // flag clear for such a palette. Setting it by hand makes ParentColor read
                    // false afterwards.
                    if (!v) w->setAttribute(Qt::WA_SetPalette);
                })
            .Default(1)
            .Property(
                QStringLiteral("ParentFont"), TypeInfoOf<bool>(),
                [](const T& t) { return WidgetOf(t) && !WidgetOf(t)->testAttribute(Qt::WA_SetFont); },
                [](T& t, bool v) {
                    QWidget* w = WidgetOf(t);
                    if (!w || v == !w->testAttribute(Qt::WA_SetFont)) return;
                    w->setFont(v ? QFont() : w->font());
                    // Needed for the same reason as with the palette: a purely inherited font
                    // would not raise the flag by itself.
                    if (!v) w->setAttribute(Qt::WA_SetFont);
                })
            .Default(1)
            .Property(
                QStringLiteral("Visible"), TypeInfoOf<bool>(),
                [](const T& t) { return WidgetOf(t) && !WidgetOf(t)->isHidden(); },
                [](T& t, bool v) {
                    // The getter uses isHidden rather than isVisible, so a child that was not
                    // hidden itself still reads true while its window is not on screen.
                    if (QWidget* w = WidgetOf(t)) w->setVisible(v);
                })
            .Default(1)
            .Build();
    return info;
}
