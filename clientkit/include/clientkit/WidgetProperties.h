#pragma once
// Published properties of Qt objects, so that property streams (property schemes, form files)
// can read and write widgets through the property tables of PropertyTable.h.
//
// A QObject that is itself of the persistent family (a QObject and a TPersistent at once) has
// its own class information. For any other QObject, a table is registered under a Qt class name
// (RegisterObjectClass) and found along the object's meta-object chain, nearest class first; a
// TObjectProps adapter then carries the object through the table. Tables for widgets build on
// WidgetClassInfo(), whose properties every widget has:
//
//   Color        TColor   the background colour (the palette's background role)
//   Enabled      Boolean
//   Font         TFont    the widget's font; "Font.Color" is the foreground colour
//   Hint         string   the tool tip
//   ParentColor  Boolean  true while the widget takes its palette from its parent
//   ParentFont   Boolean  true while the widget takes its font from its parent
//   Visible      Boolean
//
// Tables come with this library for QWidget, the system's panel (TQzCustomPanel: Alignment,
// BevelInner, BevelOuter, BevelWidth, BorderStyle, BorderWidth, Caption, Color,
// ParentBackground) and the caption group box (QzGroupBox.h).

#include "clientkit/Fonts.h"

#include <corelib/Persistent.h>

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

class TObjectProps : public TPersistent {
public:
    // `info` is the table the object is read and written through.
    TObjectProps(QObject& object, const TClassInfo& info);
    ~TObjectProps() override;

    // The root of the tables: no properties.
    static const TClassInfo& StaticClass();
    const TClassInfo& ClassType() const override { return *m_info; }
    // The object's Qt class name.
    QString ClassName() const override;

    QObject* Object() const { return m_object; }
    // The object as a W; nullptr when it is none (or is gone).
    template <class W> W* As() const { return qobject_cast<W*>(m_object.data()); }
    // The widget's font and foreground colour as a TFont, made on first use; its changes go
    // back to the widget.
    TFont& WidgetFont();

private:
    QPointer<QObject> m_object;
    const TClassInfo* m_info;
    std::unique_ptr<TFont> m_font;
};

// The published properties of `object`: the object itself when it is of the persistent family,
// else an adapter through its table.
class TPublishedProps {
public:
    explicit TPublishedProps(QObject& object);
    TPublishedProps(const TPublishedProps&) = delete;
    TPublishedProps& operator=(const TPublishedProps&) = delete;

    TPersistent& operator*() const { return *m_props; }
    TPersistent* operator->() const { return m_props; }

private:
    std::unique_ptr<TObjectProps> m_adapter;
    TPersistent* m_props;
};

// The name under which streams and schemes know the object's class: the class name of the
// persistent family, else the Qt class name.
QString ObjectClassName(const QObject& object);

// Tables by Qt class name (ignoring case); a later registration replaces an earlier one.
void RegisterObjectClass(const QString& qtClassName, const TClassInfo& info);
void UnRegisterObjectClass(const QString& qtClassName);
// The table of the nearest class of `object` that has one; TObjectProps::StaticClass() when
// none has.
const TClassInfo& ObjectClassInfo(const QObject& object);

// The properties every widget has (above), for the tables of widget classes to build on.
const TClassInfo& WidgetClassInfo();
