#pragma once
// The base of the standard controls: what every control of a script form has (place and size,
// alignment and anchors in its parent, colour, font, hint, tab order, visibility) and the events
// a control raises from the user's mouse, keys and focus.

#include <script/ScriptEvent.h>
#include <variant/Exceptions.h>
#include <variant/TObject.h>
#include <variant/Variant.h>

#include <QPalette>
#include <QString>
#include <QWidget>
#include <vector>

class QObject;

namespace stdctrls {

VORNA_EXCEPTION(EListError, Exception)
VORNA_EXCEPTION(EFOpenError, EStreamError)

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
inline constexpr quint64 kDefaultAnchors = (1u << akLeft) | (1u << akTop);
enum TShiftState { ssShift, ssAlt, ssCtrl };
enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };

// Colours as scripts give them: $00BBGGRR, or a colour of the style (the high bit set).
inline constexpr int clScrollBar = int(0x80000000);
inline constexpr int clBtnFace = int(0x8000000F);
inline constexpr int clWindow = int(0x80000005);
inline constexpr int clWindowText = int(0x80000008);
inline constexpr int clBtnText = int(0x80000012);
inline constexpr int clDefault = 0x20000000;
inline constexpr int clNone = 0x1FFFFFFF;

class TControl;

class TFont : public TObject {
public:
    explicit TFont(TControl& owner);
    QString Name() const { return m_name; }
    void SetName(const QString& name);
    int Size() const { return m_size; }
    void SetSize(int size);
    quint64 Style() const { return m_style; }
    void SetStyle(quint64 style);
    int Color() const { return m_color; }
    void SetColor(int color);
    // The height of the characters in pixels, negative, at the form texts' 96 pixels an inch.
    int Height() const;
    void SetHeight(int height);
    int charset = 1; // DEFAULT_CHARSET: kept for the form text, the widget's text is Unicode
    // Puts the font on the control's widget.
    void Apply();

private:
    TControl& m_owner;
    QString m_name;
    int m_size = 0;
    quint64 m_style = 0;
    int m_color = clWindowText;
};

class TControl : public TObject {
public:
    explicit TControl(QWidget& widget);
    ~TControl() override;
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    QWidget& Widget() const noexcept { return m_widget; }
    TFont& Font() noexcept { return m_font; }

    int Align() const noexcept { return m_align; }
    void SetAlign(int align);
    quint64 Anchors() const noexcept { return m_anchors; }
    void SetAnchors(quint64 anchors) { m_anchors = anchors; }
    int Color() const noexcept { return m_color; }
    void SetColor(int color);
    bool Visible() const noexcept { return m_visible; }
    void SetVisible(bool visible);
    int TabOrder() const noexcept { return m_tabOrder; }
    void SetTabOrder(int order);
    void SetBounds(int left, int top, int width, int height);
    // The control that holds this one (nullptr for a form or a control on no control).
    TControl* Parent() const;
    // Moves the control onto `parent` (nullptr: off every control).
    void SetParent(TControl* parent);
    // Where controls placed on this one go (a page control's pages, a panel's area).
    virtual QWidget& ChildHost() { return m_widget; }
    // The role of the palette the control's Color paints, and the colour it starts with.
    virtual QPalette::ColorRole ColorRole() const { return QPalette::Window; }
    virtual QPalette::ColorRole TextRole() const { return QPalette::WindowText; }
    // Whether a click of the mouse is the control's OnClick (buttons click by their own signal).
    virtual bool ClicksByMouse() const { return true; }
    // Lays out the aligned and anchored controls on this one; `oldSize` is its size before a
    // change (invalid when unknown).
    void Realign(QSize oldSize = QSize());

    // Calls a handler with the control as Sender before `args`; afterwards `args` holds the final
    // values of the var parameters. A handler that fails is reported (ShowScriptFormError) and
    // false returned: nothing a script does leaves through Qt's event loop.
    bool Fire(const TScriptEvent& handler, std::vector<Variant>& args);
    bool Fire(const TScriptEvent& handler);

    int tag = 0;
    TScriptEvent onClick, onDblClick;
    // Only controls that take the focus raise these.
    TScriptEvent onEnter, onExit, onKeyDown, onKeyPress;

private:
    QWidget& m_widget;
    TFont m_font;
    QObject* m_watcher = nullptr;
    int m_align = alNone;
    quint64 m_anchors = kDefaultAnchors;
    int m_color;
    bool m_visible = true;
    int m_tabOrder = 0;
    bool m_realigning = false;
};

// Controls that take the focus and keys.
class TWinControl : public TControl {
public:
    using TControl::TControl;
};

// The control of an object variant of a script (an error for another value).
TControl& ControlArg(const Variant& value);
// The control a QObject is (nullptr for another).
TControl* ControlOf(QObject* object);
// The name of the form a control stands on (its own name where it stands on no form).
QString FormNameOf(const TControl& control);

// A colour of scripts as a Qt colour; invalid for a colour of the style.
QColor ToQColor(int color);
// The Qt key of a key event as scripts number it (VK_RETURN 13, "A" 65, ...); 0 when none.
int VirtualKeyOf(int qtKey);
int ShiftOf(Qt::KeyboardModifiers modifiers);

// `self` as a T; EConvertError when a script hands a member another object.
template <class T> T& As(TObject& self) {
    if (auto* t = dynamic_cast<T*>(&self)) return *t;
    throw EConvertError(QStringLiteral("Объект %1 не поддерживает этот член").arg(self.ClassName()));
}

} // namespace stdctrls
