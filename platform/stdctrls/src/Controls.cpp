// The base of the standard controls.

#include "Controls.h"
#include "StdLog.h"
#include "stdctrls/StdControls.h"

#include <script/ScriptError.h>
#include <script/ScriptValues.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <algorithm>
#include <cstdlib>

Q_LOGGING_CATEGORY(lcStdControls, "vorna.stdctrls")

namespace stdctrls {

namespace {

// Turns what the user does to a control's widget into the control's events.
class TControlWatcher : public QObject {
public:
    // A scroll area gets its mouse events on its viewport, so the filter goes there as well;
    // otherwise clicks inside a memo or a list would not arrive. As a child of the widget, the
    // watcher cannot outlive it.
    TControlWatcher(TControl& control, QWidget& widget) : QObject(&widget), m_control(control) {
        widget.installEventFilter(this);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(&widget))
            area->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            auto* w = qobject_cast<QWidget*>(watched);
            // The point is in the coordinates of the watched widget, which may be the viewport, so
            // that widget's own rect is tested. A button released outside it makes no click.
            if (m_control.ClicksByMouse() && mouse->button() == Qt::LeftButton && w &&
                w->rect().contains(mouse->position().toPoint()))
                m_control.Fire(m_control.onClick);
            break;
        }
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                m_control.Fire(m_control.onDblClick);
            break;
        case QEvent::FocusIn:
            if (watched == &m_control.Widget()) m_control.Fire(m_control.onEnter);
            break;
        case QEvent::FocusOut:
            if (watched == &m_control.Widget()) m_control.Fire(m_control.onExit);
            break;
        case QEvent::KeyPress:
            // True stops the key before the widget sees it. While a replaced character is being
            // sent the filter stays out, or the handler would be called again for its own choice.
            return !m_replaying && KeyPress(*static_cast<QKeyEvent*>(event));
        case QEvent::Resize:
            if (watched == &m_control.Widget()) {
                // The controls on this one follow its new size first; then an aligned control has
                // its parent share out the space again. If the parent's own layout caused the
                // resize, its m_realigning flag ends that second call at once.
                m_control.Realign(static_cast<QResizeEvent*>(event)->oldSize());
                if (m_control.Align() != alNone)
                    if (TControl* parent = m_control.Parent()) parent->Realign();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    // OnKeyDown (Sender, var Key, Shift), then OnKeyPress (Sender, var Key) for a character; a
    // handler that clears the key swallows it.
    bool KeyPress(QKeyEvent& key) {
        if (m_control.onKeyDown.Assigned()) {
            std::vector<Variant> args{Variant(VirtualKeyOf(key.key())),
                                      ScriptSetFromBits(quint64(ShiftOf(key.modifiers())))};
            // Fire takes Sender out again after the call, so args[0] is Key here. After a failed
            // handler it returns false and the key goes on.
            if (m_control.Fire(m_control.onKeyDown, args) && args[0].ToInt() == 0) return true;
        }
        // Only printable text gets here: Enter, Backspace and the arrows raise OnKeyDown but not
        // OnKeyPress.
        if (m_control.onKeyPress.Assigned() && !key.text().isEmpty() && key.text()[0].isPrint()) {
            std::vector<Variant> args{Variant(key.text().left(1))};
            if (m_control.Fire(m_control.onKeyPress, args)) {
                const QString changed = args[0].ToString();
                if (changed.isEmpty() || changed == QStringLiteral("\0")) return true;
                if (changed != key.text().left(1)) {
                    // The handler chose another character: that one is typed instead.
                    QKeyEvent replaced(QEvent::KeyPress, 0, key.modifiers(), changed.left(1));
                    // sendEvent delivers before it returns, so the flag covers just this one
                    // event. The key that was pressed is then swallowed, or both characters would
                    // be typed.
                    m_replaying = true;
                    QApplication::sendEvent(&m_control.Widget(), &replaced);
                    m_replaying = false;
                    return true;
                }
            }
        }
        return false;
    }

    TControl& m_control;
    bool m_replaying = false; // a key a handler chose goes to the widget untouched
};

// The one messenger of the process, returned by reference so that SetScriptFormMessenger can
// assign to it and later calls see the new functions.
TScriptFormMessenger& Messenger() {
    static TScriptFormMessenger messenger;
    return messenger;
}

// The process's host, but ShowMessage through the form messenger.
class TFormHost : public TScriptHost {
public:
    // The forwarding methods ask ScriptHost() at each call and keep no pointer, so a process host
    // set later is used from then on.
    bool GetName(const QString& name, TScriptAccess access, TScriptArgs& args, Variant& result) override {
        return ScriptHost()->GetName(name, access, args, result);
    }
    bool SetName(const QString& name, const Variant& value) override {
        return ScriptHost()->SetName(name, value);
    }
    bool GetMember(const Variant& object, const QString& name, TScriptAccess access, TScriptArgs& args,
                   Variant& result) override {
        return ScriptHost()->GetMember(object, name, access, args, result);
    }
    bool SetMember(const Variant& object, const QString& name, const TScriptArgs& indices,
                   const Variant& value) override {
        return ScriptHost()->SetMember(object, name, indices, value);
    }
    bool HasMember(const Variant& object, const QString& name) override {
        return ScriptHost()->HasMember(object, name);
    }
    bool IsInstanceOf(const Variant& value, const QString& className, bool& result) override {
        return ScriptHost()->IsInstanceOf(value, className, result);
    }
    QString ExceptionParent(const QString& className) override {
        return ScriptHost()->ExceptionParent(className);
    }
    void ShowMessage(const QString& text) override {
        if (Messenger().showMessage)
            Messenger().showMessage(text);
        else
            ScriptHost()->ShowMessage(text);
    }
};

} // namespace

// ---- TFont ----

TFont::TFont(TControl& owner) : m_owner(owner) {
    const QFont font = QApplication::font();
    m_name = font.family();
    // pointSize() is -1 for a font given in pixels; 9 is taken then, because Apply hands m_size to
    // setPointSize, which needs a positive number.
    m_size = font.pointSize() > 0 ? font.pointSize() : 9;
}

void TFont::SetName(const QString& name) {
    m_name = name;
    Apply();
}

void TFont::SetSize(int size) {
    // Checked before anything changes, so a refused size leaves the font as it was.
    if (size <= 0 || size > 500)
        throw EConvertError(QStringLiteral("Недопустимый размер шрифта %1").arg(size));
    m_size = size;
    Apply();
}

namespace {
constexpr int kFormPixelsPerInch = 96;
}

int TFont::Height() const {
    // 72 points make an inch, and the added 36 rounds to the nearest pixel. Size 8 gives (768 +
    // 36) / 72 = 11, returned as -11; size 10 gives 996 / 72 = 13, returned as -13.
    return -(m_size * kFormPixelsPerInch + 36) / 72;
}

void TFont::SetHeight(int height) {
    if (height == 0) return;
    const int pixels = std::abs(height);
    // The inverse of Height, rounded by half of 96: -13 gives (936 + 48) / 96 = 10. The sign is
    // dropped, so 13 and -13 set the same size.
    SetSize(std::max(1, (pixels * 72 + kFormPixelsPerInch / 2) / kFormPixelsPerInch));
}

void TFont::SetStyle(quint64 style) {
    m_style = style;
    Apply();
}

void TFont::SetColor(int color) {
    m_color = color;
    Apply();
}

// Starts from the widget's present font and palette and replaces just the parts kept here. The
// style is a set with one bit for each TFontStyle value: bold with underline is 1 + 4 = 5.
void TFont::Apply() {
    QWidget& w = m_owner.Widget();
    QFont font = w.font();
    font.setFamily(m_name);
    font.setPointSize(m_size);
    font.setBold(m_style & (1u << fsBold));
    font.setItalic(m_style & (1u << fsItalic));
    font.setUnderline(m_style & (1u << fsUnderline));
    font.setStrikeOut(m_style & (1u << fsStrikeOut));
    w.setFont(font);
    QPalette palette = w.palette();
    const QPalette::ColorRole role = m_owner.TextRole();
    const QColor color = ToQColor(m_color);
    // A colour of the style has no RGB value here, so the application's palette for this kind of
    // widget supplies it. That also undoes a colour set earlier.
    palette.setColor(role, color.isValid() ? color : QApplication::palette(&w).color(role));
    w.setPalette(palette);
}

// ---- TControl ----

TControl::TControl(QWidget& widget) : m_widget(widget), m_font(*this), m_color(clBtnFace) {
    m_watcher = new TControlWatcher(*this, widget);
    if (QWidget* parent = widget.parentWidget()) {
        // The new control goes to the end of the tab order: with three TWinControl siblings on the
        // parent it gets 3. The widget is already among the children and must not count itself.
        int siblings = 0;
        for (QObject* child : parent->children())
            if (child != &widget && dynamic_cast<TWinControl*>(child)) ++siblings;
        m_tabOrder = siblings;
    }
}

TControl::~TControl() {
    // The widget outlives this part of the object: it must not call into it any more.
    delete m_watcher;
}

void TControl::SetAlign(int align) {
    if (align < alNone || align > alClient)
        throw EConvertError(QStringLiteral("Недопустимое значение Align: %1").arg(align));
    m_align = align;
    if (TControl* parent = Parent()) parent->Realign();
}

void TControl::SetColor(int color) {
    m_color = color;
    QPalette palette = m_widget.palette();
    const QColor c = ToQColor(color);
    palette.setColor(ColorRole(), c.isValid() ? c : QApplication::palette(&m_widget).color(ColorRole()));
    m_widget.setPalette(palette);
    // Qt does not fill the background of a plain child widget by itself, so a real colour needs
    // this switched on. With a colour of the style it goes off again and the parent shows through.
    if (ColorRole() == QPalette::Window) m_widget.setAutoFillBackground(c.isValid());
}

void TControl::SetVisible(bool visible) {
    // Kept apart from the widget's state, because Qt reports a widget on a hidden parent as not
    // visible. SetParent and Realign go by this field.
    m_visible = visible;
    m_widget.setVisible(visible);
}

void TControl::SetTabOrder(int order) {
    m_tabOrder = std::max(0, order);
    QWidget* parent = m_widget.parentWidget();
    if (!parent) return;
    std::vector<TControl*> chain;
    for (QObject* child : parent->children())
        if (TControl* c = ControlOf(child); c && c->Widget().focusPolicy() != Qt::NoFocus) chain.push_back(c);
    // Equal numbers keep the order of the children, and gaps do no harm: orders 5, 0, 5 give the
    // second child, then the first, then the third.
    std::stable_sort(chain.begin(), chain.end(),
                     [](TControl* a, TControl* b) { return a->m_tabOrder < b->m_tabOrder; });
    for (size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(&chain[i - 1]->Widget(), &chain[i]->Widget());
}

void TControl::SetBounds(int left, int top, int width, int height) {
    m_widget.setGeometry(left, top, std::max(0, width), std::max(0, height));
}

TControl* TControl::Parent() const {
    // Goes past widgets that are no controls, such as the stack in which a QTabWidget keeps its
    // pages, up to the nearest control.
    for (QWidget* w = m_widget.parentWidget(); w; w = w->parentWidget())
        if (TControl* c = ControlOf(w)) return c;
    return nullptr;
}

void TControl::SetParent(TControl* parent) {
    if (parent == this) throw EConvertError(QStringLiteral("Элемент не может содержать сам себя"));
    // QWidget::setParent moves the widget to the corner of its new parent and hides it, so the
    // place is remembered and put back, and the control is shown again if it is meant to be
    // visible.
    const QPoint at = m_widget.pos();
    m_widget.setParent(parent ? &parent->ChildHost() : nullptr);
    m_widget.move(at);
    if (parent && m_visible) m_widget.show();
    if (parent) parent->Realign();
}

void TControl::Realign(QSize oldSize) {
    // Setting geometry below sends resize events, and an aligned child answers them by calling
    // Realign on this parent. The flag breaks that circle.
    if (m_realigning) return;
    m_realigning = true;
    QWidget& host = ChildHost();
    std::vector<TControl*> aligned;
    const QSize size = host.size();
    for (QObject* child : host.children()) {
        TControl* c = ControlOf(child);
        if (!c) continue;
        if (c->m_align != alNone) {
            aligned.push_back(c);
            continue;
        }
        // Anchored to the right or the bottom: keeps its distance to that edge.
        if (!oldSize.isValid() || oldSize == size) continue;
        QRect r = c->m_widget.geometry();
        // When the host grows from 400 to 500 wide, dw is 100. A control at 300, 75 wide, moves to
        // 400 if anchored right, becomes 175 wide if anchored left and right, and stays as it is
        // if anchored left.
        const int dw = size.width() - oldSize.width(), dh = size.height() - oldSize.height();
        const bool left = c->m_anchors & (1u << akLeft), right = c->m_anchors & (1u << akRight);
        const bool top = c->m_anchors & (1u << akTop), bottom = c->m_anchors & (1u << akBottom);
        if (right && left)
            r.setWidth(std::max(0, r.width() + dw));
        else if (right)
            r.moveLeft(r.left() + dw);
        if (bottom && top)
            r.setHeight(std::max(0, r.height() + dh));
        else if (bottom)
            r.moveTop(r.top() + dh);
        c->m_widget.setGeometry(r);
    }
    // The space not yet given away; a control placed at an edge cuts its strip off. In 400 x 300,
    // an alTop control 40 high and an alLeft one 100 wide leave alClient 300 x 260 at (100, 40).
    QRect free = host.contentsRect();
    const auto place = [&](int align) {
        std::vector<TControl*> these;
        for (TControl* c : aligned)
            if (c->m_align == align && c->m_visible) these.push_back(c);
        // Sorted by where the controls stand now, nearest to the edge first, so several bars on
        // one side keep their order from one layout to the next.
        std::stable_sort(these.begin(), these.end(), [align](TControl* a, TControl* b) {
            const QRect ra = a->m_widget.geometry(), rb = b->m_widget.geometry();
            switch (align) {
            case alTop:
                return ra.top() < rb.top();
            case alBottom:
                return ra.bottom() > rb.bottom();
            case alLeft:
                return ra.left() < rb.left();
            case alRight:
                return ra.right() > rb.right();
            default:
                return false;
            }
        });
        for (TControl* c : these) {
            QWidget& w = c->m_widget;
            switch (align) {
            case alTop:
                w.setGeometry(free.left(), free.top(), free.width(), w.height());
                free.setTop(free.top() + w.height());
                break;
            case alBottom:
                // QRect::bottom() is top + height - 1, hence the + 1. With 300 rows bottom is 299:
                // a bar 20 high goes to 280, and the free space then ends at 279.
                w.setGeometry(free.left(), free.bottom() + 1 - w.height(), free.width(), w.height());
                free.setBottom(free.bottom() - w.height());
                break;
            case alLeft:
                w.setGeometry(free.left(), free.top(), w.width(), free.height());
                free.setLeft(free.left() + w.width());
                break;
            case alRight:
                w.setGeometry(free.right() + 1 - w.width(), free.top(), w.width(), free.height());
                free.setRight(free.right() - w.width());
                break;
            default:
                // The client leaves the free space as it is, so several clients lie over each
                // other. normalized() turns round a rectangle gone negative because the bars took
                // more than there was.
                w.setGeometry(free.normalized());
                break;
            }
        }
    };
    // The order decides who gets the corners: top and bottom bars take the full width, left and
    // right ones the height between them, and the client what remains.
    for (int align : {alTop, alBottom, alLeft, alRight, alClient})
        place(align);
    m_realigning = false;
}

namespace {

// The platform's own errors in the words a user reads.
QString ErrorText(const EScriptError& e) {
    if (e.ErrorClass() == QLatin1String("EZeroDivide")) return QStringLiteral("Деление на ноль");
    if (e.ErrorClass() == QLatin1String("EVariantTypeCastError"))
        return QStringLiteral("Значение неверного типа");
    return e.ErrorText();
}

} // namespace

bool TControl::Fire(const TScriptEvent& handler, std::vector<Variant>& args) {
    if (!handler.Assigned()) return false;
    // Sender is in the list just for the call. It is removed after a caught error too, so the
    // caller finds its own arguments at the same indexes as before.
    args.insert(args.begin(), ScriptObject(this));
    bool done = false;
    try {
        done = handler.Call(args);
    } catch (const EScriptError& e) {
        ShowScriptFormError(QStringLiteral("Ошибка в обработчике %1 формы %2 (строка %3, позиция %4): %5")
                                .arg(handler.RoutineName(), FormNameOf(*this))
                                .arg(e.Line())
                                .arg(e.Column())
                                .arg(ErrorText(e)));
    } catch (const Exception& e) {
        // The three texts go in with one arg call, so a "%1" inside the message stays as it is and
        // is not filled in.
        ShowScriptFormError(QStringLiteral("Ошибка в обработчике %1 формы %2: %3")
                                .arg(handler.RoutineName(), FormNameOf(*this), e.Message()));
    }
    args.erase(args.begin());
    return done;
}

bool TControl::Fire(const TScriptEvent& handler) {
    std::vector<Variant> args;
    return Fire(handler, args);
}

// ---- helpers ----

TControl& ControlArg(const Variant& value) {
    if (auto* c = dynamic_cast<TControl*>(&ScriptObjectArg(value))) return *c;
    throw EConvertError(QStringLiteral("Ожидается элемент управления"));
}

TControl* ControlOf(QObject* object) {
    // A control derives both from its Qt widget and from TControl, so dynamic_cast crosses from
    // one base to the other.
    return object ? dynamic_cast<TControl*>(object) : nullptr;
}

QString FormNameOf(const TControl& control) {
    const TControl* top = &control;
    while (TControl* parent = top->Parent())
        top = parent;
    return top->Widget().objectName();
}

QColor ToQColor(int color) {
    // The low byte is red: 255 is pure red and $00FF0000 pure blue. Colours of the style have the
    // high bit set and so are negative; clNone and clDefault are positive and need their own test.
    if (color < 0 || color == clNone || color == clDefault) return QColor();
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

int VirtualKeyOf(int key) {
    // Qt numbers letters and digits by their character codes, which scripts use too, so they pass
    // unchanged. Function keys count on from 112: F5 gives 116.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return key;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    default:
        return 0;
    }
}

int ShiftOf(Qt::KeyboardModifiers modifiers) {
    // One bit for each TShiftState value: Shift with Ctrl gives 1 + 4 = 5, which KeyPress turns
    // into a script set.
    int shift = 0;
    if (modifiers & Qt::ShiftModifier) shift |= 1 << ssShift;
    if (modifiers & Qt::AltModifier) shift |= 1 << ssAlt;
    if (modifiers & Qt::ControlModifier) shift |= 1 << ssCtrl;
    return shift;
}

} // namespace stdctrls

// ---- the form messenger ----

void SetScriptFormMessenger(TScriptFormMessenger messenger) {
    stdctrls::Messenger() = std::move(messenger);
}

void ShowScriptFormError(const QString& text) {
    // Logged first, so a failure is on record even when no messenger is set. The "%s" keeps a
    // percent sign in the text from being read as a format.
    qCWarning(lcStdControls, "%s", qUtf8Printable(text));
    if (stdctrls::Messenger().showError) stdctrls::Messenger().showError(text);
}

std::shared_ptr<TScriptHost> ScriptFormHost() {
    static const auto host = std::make_shared<stdctrls::TFormHost>();
    return host;
}
