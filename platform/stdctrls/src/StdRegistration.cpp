// The package "StdCtrls": the standard controls as scripts see them.

#include "StdClasses.h"
#include "StdDesign.h"
#include "StdMembers.h"
#include "stdctrls/StdControls.h"

#include <script/ScriptValues.h>

namespace stdctrls {

namespace {

using S = QString;

// Accepts the two forms in which a script may give lines: an array, taken element by element, or a
// text, cut at each line feed. Empty parts are kept, so "a", line feed, "b", line feed gives three
// lines, the last of them empty.
QStringList ToLines(const Variant& value) {
    QStringList lines;
    // A byte array is also an array, but is treated as text here; otherwise each byte would become
    // a line of its own. The loop uses the array's own bounds, so an array that starts at 1 works
    // as well as one that starts at 0.
    if (value.IsArray() && !value.IsByteArray()) {
        for (int i = value.LowBound(); i <= value.HighBound(); ++i)
            lines << value.GetElement(i).ToString();
        return lines;
    }
    return value.ToString().split(u'\n');
}

// The counterpart of ToLines for reading. The result is a separate array of texts: changing an
// element of it does not reach the control until the array is assigned back.
Variant FromLines(const QStringList& lines) {
    std::vector<Variant> items;
    items.reserve(size_t(lines.size()));
    for (const QString& line : lines)
        items.emplace_back(line);
    return Variant::ArrayOf(items);
}

// Both bounds are inclusive, and the check relies on the enumeration having no gaps between them.
// It throws before returning, so a setter of the form "field = EnumValue(...)" keeps its old value
// on bad input. A refused 99 for Alignment ends the message with "Alignment: 99".
int EnumValue(const Variant& v, int first, int last, const char* property) {
    const int value = v.ToInt();
    if (value < first || value > last)
        throw EConvertError(
            QStringLiteral("Недопустимое значение %1: %2").arg(QLatin1String(property)).arg(value));
    return value;
}

// A missing argument, an empty one and a Null one all mean "no owner" and give nullptr. The count
// is tested first because Create accepts zero arguments, and a[0] must not be read then.
TObject* Owner(const TScriptArgs& a) {
    if (a.Count() == 0 || a[0].IsEmpty() || a[0].IsNull()) return nullptr;
    return &ScriptObjectArg(a[0]);
}

// `TFoo.Create(AOwner)`: a control made on its owner (a control or the form) is shown there at
// once; one made without an owner is the script's to Free.
template <class T> TScriptProc Creator() {
    return [](TScriptArgs& a) {
        // The cast gives null both for a null owner and for an owner that is not a TControl, so in
        // either case the new control gets no parent. Otherwise the parent is the widget named by
        // the owner's ChildHost(), which lets an owner place its children somewhere other than
        // directly on itself.
        TControl* owner = dynamic_cast<TControl*>(Owner(a));
        return ScriptObject(new T(owner ? &owner->ChildHost() : nullptr));
    };
}

// Registers the names that the members below lean on. The Event calls repeat the event type names
// as plain strings, so renaming one here means renaming it there as well.
void RegisterTypes(TScriptPackage& p) {
    p.RegisterEvent(S("TNotifyEvent"), {S("Sender")});
    // The "var " prefix belongs to the parameter's text and, as in Pascal, marks one that the
    // handler may change, such as Key here or CanClose in TCloseQueryEvent.
    p.RegisterEvent(S("TKeyEvent"), {S("Sender"), S("var Key"), S("Shift")});
    p.RegisterEvent(S("TKeyPressEvent"), {S("Sender"), S("var Key")});
    p.RegisterEvent(S("TCloseEvent"), {S("Sender"), S("var Action")});
    p.RegisterEvent(S("TCloseQueryEvent"), {S("Sender"), S("var CanClose")});
    // The names come in ordinal order, so a member's position in the list is the number that the
    // setters receive through ToInt() and EnumValue compares with its bounds.
    for (const TEnumType& e : EnumTypes())
        p.RegisterEnum(e.type, e.names);
    for (const auto& [name, value] : ColorNames())
        p.RegisterConst(name, Variant(value));
    p.RegisterExceptionClass(S("EListError"));
}

// Registers the two base classes, TControl and TWinControl, which the controls below name as their
// parent class, and the helper objects TFont and TStrings that controls hand out through
// properties. Members put on a base class here need not be repeated for the controls derived from
// it.
void RegisterControl(TScriptPackage& p) {
    TMembers<TControl> c(p.RegisterClass<TControl>(S("TControl")));
    // Builds one geometry property from a QWidget getter and a setter. It captures c by reference,
    // which is fine because it is called only inside this function; the inner lambdas outlive the
    // call and therefore copy the two function pointers.
    const auto geometry = [&c](const QString& name, int (QWidget::*get)() const, void (*set)(QWidget&, int)) {
        c.Prop(
            name, [get](TControl& self) { return (self.Widget().*get)(); },
            [set](TControl& self, const Variant& v) { set(self.Widget(), v.ToInt()); });
    };
    // Qt moves both coordinates at once, so each setter passes the current value of the other one.
    // For a widget at (10, 20), Left := 50 moves it to (50, 20).
    geometry(S("Left"), &QWidget::x, [](QWidget& w, int v) { w.move(v, w.y()); });
    geometry(S("Top"), &QWidget::y, [](QWidget& w, int v) { w.move(w.x(), v); });
    // A negative size is raised to 0: Width := -5 on a 100 x 30 widget makes it 0 x 30. Height
    // below follows the same rule.
    geometry(S("Width"), &QWidget::width, [](QWidget& w, int v) { w.resize(std::max(0, v), w.height()); });
    geometry(S("Height"), &QWidget::height, [](QWidget& w, int v) { w.resize(w.width(), std::max(0, v)); });
    // Enabled reads Qt's effective state, which is False also while a parent widget is disabled.
    // Anchors, further down, crosses to the script as a set and is kept in the control as bits,
    // with ScriptSetFromBits and ScriptSetToBits as the two directions.
    c.Prop(
         S("Enabled"), [](TControl& s) { return s.Widget().isEnabled(); },
         [](TControl& s, const Variant& v) { s.Widget().setEnabled(v.ToBool()); })
        .Prop(
            S("Visible"), [](TControl& s) { return s.Visible(); },
            [](TControl& s, const Variant& v) { s.SetVisible(v.ToBool()); })
        .Prop(
            S("Hint"), [](TControl& s) { return s.Widget().toolTip(); },
            [](TControl& s, const Variant& v) { s.Widget().setToolTip(v.ToString()); })
        .Prop(
            S("Align"), [](TControl& s) { return s.Align(); },
            [](TControl& s, const Variant& v) { s.SetAlign(v.ToInt()); })
        .Prop(
            S("Anchors"), [](TControl& s) { return ScriptSetFromBits(s.Anchors()); },
            [](TControl& s, const Variant& v) { s.SetAnchors(ScriptSetToBits(v)); })
        .Prop(
            S("Color"), [](TControl& s) { return s.Color(); },
            [](TControl& s, const Variant& v) { s.SetColor(v.ToInt()); })
        .Prop(
            S("Tag"), [](TControl& s) { return s.tag; },
            [](TControl& s, const Variant& v) { s.tag = v.ToInt(); })
        .Get(S("Name"), [](TControl& s) { return s.Widget().objectName(); })
        .Get(S("Font"), [](TControl& s) { return ScriptObject(&s.Font()); })
        .Prop(
            S("Parent"), [](TControl& s) { return ScriptObject(s.Parent()); },
            [](TControl& s, const Variant& v) {
                // Empty, Null and nil take the control off its parent. A reference to an object
                // that has been destroyed also yields a null ToObject(), so it is told apart by
                // ScriptObjectDestroyed and sent on to ControlArg; without that test a stale
                // reference would silently pass for nil.
                s.SetParent(v.IsEmpty() || v.IsNull() ||
                                    (v.ToObject() == nullptr && !ScriptObjectDestroyed(v))
                                ? nullptr
                                : &ControlArg(v));
            })
        .Method(S("Show"),
                [](TControl& s, TScriptArgs&) {
                    s.SetVisible(true);
                    return Variant();
                })
        .Method(S("Hide"),
                [](TControl& s, TScriptArgs&) {
                    s.SetVisible(false);
                    return Variant();
                })
        .Method(S("BringToFront"),
                [](TControl& s, TScriptArgs&) {
                    // Changes the stacking order among widgets of the same parent, as does lower()
                    // in SendToBack; neither moves the control to another parent.
                    s.Widget().raise();
                    return Variant();
                })
        .Method(S("SendToBack"),
                [](TControl& s, TScriptArgs&) {
                    s.Widget().lower();
                    return Variant();
                })
        .Method(S("Repaint"),
                [](TControl& s, TScriptArgs&) {
                    // repaint() paints before it returns, so a script can show progress inside a
                    // long loop. Refresh below uses update(), which only queues a paint event, and
                    // several such requests may be merged into one.
                    s.Widget().repaint();
                    return Variant();
                })
        .Method(S("Refresh"),
                [](TControl& s, TScriptArgs&) {
                    s.Widget().update();
                    return Variant();
                })
        .Method(
            S("SetBounds"),
            [](TControl& s, TScriptArgs& a) {
                // The "4, 4" after this body is the least and the greatest number of arguments,
                // which is why the four are read without looking at Count().
                s.SetBounds(a[0].ToInt(), a[1].ToInt(), a[2].ToInt(), a[3].ToInt());
                return Variant();
            },
            4, 4)
        .Event(S("OnClick"), S("TNotifyEvent"), &TControl::onClick)
        .Event(S("OnDblClick"), S("TNotifyEvent"), &TControl::onDblClick);

    // The C++ type stays TControl although the script class is TWinControl: the focus, tab and key
    // members live in TControl itself. The check on each access is therefore for TControl, and the
    // script class decides which controls show these members.
    TMembers<TControl> w(p.RegisterClass<TWinControl>(S("TWinControl"), S("TControl")));
    w.Prop(
         S("TabOrder"), [](TControl& s) { return s.TabOrder(); },
         [](TControl& s, const Variant& v) { s.SetTabOrder(v.ToInt()); })
        .Prop(
            S("TabStop"), [](TControl& s) { return s.Widget().focusPolicy() != Qt::NoFocus; },
            [](TControl& s, const Variant& v) {
                // StrongFocus takes the focus by Tab and by mouse click, NoFocus by neither.
                // TabStop := False thus also stops focusing by click and makes CanFocus return
                // False.
                s.Widget().setFocusPolicy(v.ToBool() ? Qt::StrongFocus : Qt::NoFocus);
            })
        .Method(S("SetFocus"),
                [](TControl& s, TScriptArgs&) {
                    s.Widget().setFocus(Qt::OtherFocusReason);
                    return Variant();
                })
        .Method(S("Focused"), [](TControl& s, TScriptArgs&) { return s.Widget().hasFocus(); })
        .Method(S("CanFocus"),
                [](TControl& s, TScriptArgs&) {
                    // isVisible() is False as well when a parent is hidden, so a control on a form
                    // not yet shown cannot be focused, whatever its own Visible was set to.
                    return s.Widget().isEnabled() && s.Widget().isVisible() &&
                           s.Widget().focusPolicy() != Qt::NoFocus;
                })
        .Event(S("OnEnter"), S("TNotifyEvent"), &TControl::onEnter)
        .Event(S("OnExit"), S("TNotifyEvent"), &TControl::onExit)
        .Event(S("OnKeyDown"), S("TKeyEvent"), &TControl::onKeyDown)
        .Event(S("OnKeyPress"), S("TKeyPressEvent"), &TControl::onKeyPress);

    // No constructor is registered: scripts get a font from a property such as Font and change
    // that object in place. Style is a set in the script and bits in the font, like Anchors in
    // TControl.
    TMembers<TFont>(p.RegisterClass<TFont>(S("TFont")))
        .Prop(
            S("Name"), [](TFont& f) { return f.Name(); },
            [](TFont& f, const Variant& v) { f.SetName(v.ToString()); })
        .Prop(
            S("Size"), [](TFont& f) { return f.Size(); },
            [](TFont& f, const Variant& v) { f.SetSize(v.ToInt()); })
        .Prop(
            S("Style"), [](TFont& f) { return ScriptSetFromBits(f.Style()); },
            [](TFont& f, const Variant& v) { f.SetStyle(ScriptSetToBits(v)); })
        .Prop(
            S("Color"), [](TFont& f) { return f.Color(); },
            [](TFont& f, const Variant& v) { f.SetColor(v.ToInt()); })
        // Form texts of other designers give the height in pixels (negative) and a charset.
        .Prop(
            S("Height"), [](TFont& f) { return f.Height(); },
            [](TFont& f, const Variant& v) { f.SetHeight(v.ToInt()); })
        .Prop(
            S("Charset"), [](TFont& f) { return f.charset; },
            [](TFont& f, const Variant& v) { f.charset = v.ToInt(); });

    // Kept in a variable because the indexed property at the end needs the underlying
    // TScriptClass, reached through Class(). Its methods act on the list they are called on, so
    // Memo1.Lines.Add works on the list held by that memo, not on a copy.
    TMembers<TStrings> strings(p.RegisterClass<TStrings>(S("TStrings")));
    strings.Get(S("Count"), [](TStrings& s) { return s.Count(); })
        .Prop(
            S("Text"), [](TStrings& s) { return s.Text(); },
            [](TStrings& s, const Variant& v) { s.SetText(v.ToString()); })
        .Method(
            S("Add"), [](TStrings& s, TScriptArgs& a) { return s.Add(a[0].ToString()); }, 1, 1)
        .Method(
            S("Insert"),
            [](TStrings& s, TScriptArgs& a) {
                s.Insert(a[0].ToInt(), a[1].ToString());
                return Variant();
            },
            2, 2)
        .Method(
            S("Delete"),
            [](TStrings& s, TScriptArgs& a) {
                s.Delete(a[0].ToInt());
                return Variant();
            },
            1, 1)
        .Method(S("Clear"),
                [](TStrings& s, TScriptArgs&) {
                    s.Clear();
                    return Variant();
                })
        .Method(
            S("IndexOf"), [](TStrings& s, TScriptArgs& a) { return s.IndexOf(a[0].ToString()); }, 1, 1);
    // All the lines at once (what forms stream as "Lines.Strings"); a script's Strings[i] indexes
    // them. Lines[i] reaches one line through the default property.
    strings.Prop(
        S("Strings"), [](TStrings& s) { return FromLines(s.Lines()); },
        [](TStrings& s, const Variant& v) { s.SetLines(ToLines(v)); });
    // The 1 is the number of indexes, and true makes this the default property. Indexed accessors
    // are not wrapped by TMembers, so they receive a plain TObject and must do the As check
    // themselves.
    strings.Class().IndexedProperty(
        S("Line"), 1, true,
        [](TObject& self, const TScriptArgs& i) { return Variant(As<TStrings>(self).Get(i[0].ToInt())); },
        [](TObject& self, const TScriptArgs& i, const Variant& v) {
            As<TStrings>(self).Put(i[0].ToInt(), v.ToString());
        });
}

// `Memo1.Lines := Other.Lines` copies the lines (the control keeps its own list).
void AssignLines(TStrings& target, const Variant& value) {
    // Assigning a list to itself ends here, so SetLines never runs with the target as its own
    // source.
    if (value.ToObject() == &target) return;
    // A TStrings object is tried first and its lines are copied. Anything else goes through
    // ToLines, so a script may also assign an array or a plain text.
    if (auto* other = value.ToObjectAs<TStrings>())
        target.SetLines(other->Lines());
    else
        target.SetLines(ToLines(value));
}

void RegisterTextControls(TScriptPackage& p) {
    // Each control's chain ends with Class(), because Constructor belongs to TScriptClass and not
    // to TMembers. The "0, 1" lets Create be called with or without an owner.
    TMembers<TLabel>(p.RegisterClass<TLabel>(S("TLabel"), S("TControl")))
        .Prop(
            S("Caption"), [](TLabel& s) { return s.text(); },
            [](TLabel& s, const Variant& v) { s.SetCaption(v.ToString()); })
        .Prop(
            S("Alignment"), [](TLabel& s) { return s.textAlignment; },
            [](TLabel& s, const Variant& v) {
                // The check runs before the assignment, so an invalid value leaves both the stored
                // field and the shown alignment unchanged.
                s.textAlignment = EnumValue(v, taLeftJustify, taCenter, "Alignment");
                // Only the horizontal part of the Qt flags is kept and the vertical part is always
                // top. If QtAlignment gave AlignHCenter with AlignVCenter, the label would get
                // AlignHCenter with AlignTop.
                s.setAlignment((QtAlignment(s.textAlignment) & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
            })
        .Prop(
            S("WordWrap"), [](TLabel& s) { return s.wordWrap(); },
            [](TLabel& s, const Variant& v) { s.setWordWrap(v.ToBool()); })
        .Prop(
            S("AutoSize"), [](TLabel& s) { return s.autoSize; },
            [](TLabel& s, const Variant& v) {
                s.autoSize = v.ToBool();
                // Runs for True and False alike, and after the flag is stored, so FitText works
                // with the new setting.
                s.FitText();
            })
        .Class()
        .Constructor(S("Create"), Creator<TLabel>(), 0, 1);

    // MaxLength uses 0 for "no limit" in scripts, while Qt needs a number, 32767 being QLineEdit's
    // default. Setting 0 or -3 stores 32767, which reads back as 0; setting 10 stores 10 and reads
    // back as 10. An explicit 32767 therefore also reads as 0.
    TMembers<TEdit>(p.RegisterClass<TEdit>(S("TEdit"), S("TWinControl")))
        .Prop(
            S("Text"), [](TEdit& s) { return s.text(); },
            [](TEdit& s, const Variant& v) { s.setText(v.ToString()); })
        .Prop(
            S("ReadOnly"), [](TEdit& s) { return s.isReadOnly(); },
            [](TEdit& s, const Variant& v) { s.setReadOnly(v.ToBool()); })
        .Prop(
            S("MaxLength"), [](TEdit& s) { return s.maxLength() == 32767 ? 0 : s.maxLength(); },
            [](TEdit& s, const Variant& v) { s.setMaxLength(v.ToInt() > 0 ? v.ToInt() : 32767); })
        .Prop(
            S("PasswordChar"), [](TEdit& s) { return s.passwordChar; },
            [](TEdit& s, const Variant& v) {
                // Only the first character counts: "*#" is stored as "*", and an empty text stays
                // empty.
                s.passwordChar = v.ToString().left(1);
                // Two values switch masking off: an empty text and the single character with code
                // zero. QStringLiteral takes its length from the literal, so the "\0" here is a
                // text of one character and not an empty one; that is why both tests are needed.
                s.setEchoMode(s.passwordChar.isEmpty() || s.passwordChar == QStringLiteral("\0")
                                  ? QLineEdit::Normal
                                  : QLineEdit::Password);
            })
        .Method(S("Clear"),
                [](TEdit& s, TScriptArgs&) {
                    s.clear();
                    return Variant();
                })
        .Method(S("SelectAll"),
                [](TEdit& s, TScriptArgs&) {
                    s.selectAll();
                    return Variant();
                })
        .Event(S("OnChange"), S("TNotifyEvent"), &TEdit::onChange)
        .Class()
        .Constructor(S("Create"), Creator<TEdit>(), 0, 1);

    // Lines hands out the memo's own list object, so changes made through it act on this memo.
    // Assigning to Lines instead copies the content by way of AssignLines, and two memos never
    // come to share one list.
    TMembers<TMemo>(p.RegisterClass<TMemo>(S("TMemo"), S("TWinControl")))
        .Prop(
            S("Lines"), [](TMemo& s) { return ScriptObject(&s.lines); },
            [](TMemo& s, const Variant& v) { AssignLines(s.lines, v); })
        .Prop(
            S("Text"), [](TMemo& s) { return s.toPlainText(); },
            [](TMemo& s, const Variant& v) { s.setPlainText(v.ToString()); })
        .Prop(
            S("ReadOnly"), [](TMemo& s) { return s.isReadOnly(); },
            [](TMemo& s, const Variant& v) { s.setReadOnly(v.ToBool()); })
        .Prop(
            S("WordWrap"), [](TMemo& s) { return s.lineWrapMode() != QPlainTextEdit::NoWrap; },
            [](TMemo& s, const Variant& v) {
                // With WidgetWidth the text wraps at the edge of the control and rewraps when it
                // is resized. Any mode other than NoWrap reads back as True.
                s.setLineWrapMode(v.ToBool() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
            })
        .Prop(
            S("ScrollBars"), [](TMemo& s) { return s.scrollBars; },
            [](TMemo& s, const Variant& v) { s.SetScrollBars(v.ToInt()); })
        .Method(S("Clear"),
                [](TMemo& s, TScriptArgs&) {
                    s.clear();
                    return Variant();
                })
        .Method(S("SelectAll"),
                [](TMemo& s, TScriptArgs&) {
                    s.selectAll();
                    return Variant();
                })
        .Event(S("OnChange"), S("TNotifyEvent"), &TMemo::onChange)
        .Class()
        .Constructor(S("Create"), Creator<TMemo>(), 0, 1);
}

void RegisterButtons(TScriptPackage& p) {
    // Caption and Default go straight to the Qt button, whereas Cancel and ModalResult are fields
    // that these setters merely store. OnClick is not listed because it is inherited from TControl
    // through TWinControl.
    TMembers<TButton>(p.RegisterClass<TButton>(S("TButton"), S("TWinControl")))
        .Prop(
            S("Caption"), [](TButton& s) { return s.text(); },
            [](TButton& s, const Variant& v) { s.setText(v.ToString()); })
        .Prop(
            S("Default"), [](TButton& s) { return s.isDefault(); },
            [](TButton& s, const Variant& v) { s.setDefault(v.ToBool()); })
        .Prop(
            S("Cancel"), [](TButton& s) { return s.cancel; },
            [](TButton& s, const Variant& v) { s.cancel = v.ToBool(); })
        .Prop(
            S("ModalResult"), [](TButton& s) { return s.modalResult; },
            [](TButton& s, const Variant& v) { s.modalResult = v.ToInt(); })
        .Method(S("Click"),
                [](TButton& s, TScriptArgs&) {
                    // Acts like a click by the user: Qt ignores it on a disabled button.
                    s.click();
                    return Variant();
                })
        .Class()
        .Constructor(S("Create"), Creator<TButton>(), 0, 1);

    // Checked has two values and State has three. A greyed box reads as Checked = False, and
    // assigning Checked replaces the grey state with a definite one.
    TMembers<TCheckBox>(p.RegisterClass<TCheckBox>(S("TCheckBox"), S("TWinControl")))
        .Prop(
            S("Caption"), [](TCheckBox& s) { return s.text(); },
            [](TCheckBox& s, const Variant& v) { s.setText(v.ToString()); })
        .Prop(
            S("Checked"), [](TCheckBox& s) { return s.checkState() == Qt::Checked; },
            [](TCheckBox& s, const Variant& v) { s.setCheckState(v.ToBool() ? Qt::Checked : Qt::Unchecked); })
        .Prop(
            S("State"),
            [](TCheckBox& s) {
                // The states are matched by name because the two numberings differ: Qt has
                // PartiallyChecked as 1 and Checked as 2, while the range tested in the setter
                // ends with cbGrayed. A plain cast would mix them up.
                return s.checkState() == Qt::Checked            ? int(cbChecked)
                       : s.checkState() == Qt::PartiallyChecked ? int(cbGrayed)
                                                                : int(cbUnchecked);
            },
            [](TCheckBox& s, const Variant& v) {
                const int state = EnumValue(v, cbUnchecked, cbGrayed, "State");
                // Assigning cbGrayed also turns AllowGrayed on, so the user can click back to the
                // grey state later. The other two states leave AllowGrayed as it was.
                if (state == cbGrayed) s.setTristate(true);
                s.setCheckState(state == cbChecked  ? Qt::Checked
                                : state == cbGrayed ? Qt::PartiallyChecked
                                                    : Qt::Unchecked);
            })
        .Prop(
            S("AllowGrayed"), [](TCheckBox& s) { return s.isTristate(); },
            [](TCheckBox& s, const Variant& v) { s.setTristate(v.ToBool()); })
        .Class()
        .Constructor(S("Create"), Creator<TCheckBox>(), 0, 1);

    // No grouping is set up here: by Qt's default, radio buttons with the same parent widget
    // exclude each other, so Checked := True on one clears its siblings. Separate groups need
    // separate parents, such as two group boxes.
    TMembers<TRadioButton>(p.RegisterClass<TRadioButton>(S("TRadioButton"), S("TWinControl")))
        .Prop(
            S("Caption"), [](TRadioButton& s) { return s.text(); },
            [](TRadioButton& s, const Variant& v) { s.setText(v.ToString()); })
        .Prop(
            S("Checked"), [](TRadioButton& s) { return s.isChecked(); },
            [](TRadioButton& s, const Variant& v) { s.setChecked(v.ToBool()); })
        .Class()
        .Constructor(S("Create"), Creator<TRadioButton>(), 0, 1);
}

void RegisterLists(TScriptPackage& p) {
    // Items follows the pattern of TMemo.Lines: reading gives the live list, assigning copies.
    // ItemIndex is -1 when nothing is chosen. DropDownCount is raised to at least 1, so 0 or -2
    // becomes 1.
    TMembers<TComboBox>(p.RegisterClass<TComboBox>(S("TComboBox"), S("TWinControl")))
        .Prop(
            S("Items"), [](TComboBox& s) { return ScriptObject(&s.strings); },
            [](TComboBox& s, const Variant& v) { AssignLines(s.strings, v); })
        .Prop(
            S("ItemIndex"), [](TComboBox& s) { return s.currentIndex(); },
            [](TComboBox& s, const Variant& v) { s.SetItemIndex(v.ToInt()); })
        .Prop(
            S("Text"), [](TComboBox& s) { return s.currentText(); },
            [](TComboBox& s, const Variant& v) {
                const QString text = v.ToString();
                // An editable box accepts any text. Otherwise the text has to be one of the items:
                // findText returns -1 when there is no match, and setCurrentIndex(-1) then leaves
                // nothing selected.
                if (s.isEditable())
                    s.setEditText(text);
                else
                    s.setCurrentIndex(s.findText(text));
            })
        .Prop(
            S("Style"), [](TComboBox& s) { return s.Style(); },
            [](TComboBox& s, const Variant& v) { s.SetStyle(v.ToInt()); })
        .Prop(
            S("DropDownCount"), [](TComboBox& s) { return s.maxVisibleItems(); },
            [](TComboBox& s, const Variant& v) { s.setMaxVisibleItems(std::max(1, v.ToInt())); })
        .Method(S("Clear"),
                [](TComboBox& s, TScriptArgs&) {
                    s.strings.Clear();
                    // Empties the typed text separately from the items. On a box that is not
                    // editable, setEditText does nothing, so no test is needed.
                    s.setEditText(QString());
                    return Variant();
                })
        .Event(S("OnChange"), S("TNotifyEvent"), &TComboBox::onChange)
        .Class()
        .Constructor(S("Create"), Creator<TComboBox>(), 0, 1);

    TMembers<TListBox> list(p.RegisterClass<TListBox>(S("TListBox"), S("TWinControl")));
    list.Prop(
            S("Items"), [](TListBox& s) { return ScriptObject(&s.strings); },
            [](TListBox& s, const Variant& v) { AssignLines(s.strings, v); })
        .Prop(
            S("ItemIndex"), [](TListBox& s) { return s.currentRow(); },
            [](TListBox& s, const Variant& v) { s.SetItemIndex(v.ToInt()); })
        .Prop(
            S("MultiSelect"),
            [](TListBox& s) { return s.selectionMode() == QAbstractItemView::ExtendedSelection; },
            [](TListBox& s, const Variant& v) {
                // ExtendedSelection is the mode where Ctrl and Shift extend the selection, while a
                // plain click still selects a single row. The getter compares with exactly this
                // mode.
                s.setSelectionMode(v.ToBool() ? QAbstractItemView::ExtendedSelection
                                              : QAbstractItemView::SingleSelection);
            })
        .Get(S("SelCount"), [](TListBox& s) { return int(s.selectedItems().size()); })
        .Method(S("Clear"),
                [](TListBox& s, TScriptArgs&) {
                    s.clear();
                    return Variant();
                })
        .Class()
        .Constructor(S("Create"), Creator<TListBox>(), 0, 1)
        .IndexedProperty(
            S("Selected"), 1, false,
            [](TObject& self, const TScriptArgs& i) {
                auto& s = As<TListBox>(self);
                // The index must pass Check before item() is used: QListWidget returns null for a
                // row that does not exist, and the next line dereferences the result at once. The
                // setter below keeps the same order.
                s.strings.Check(i[0].ToInt());
                return Variant(s.item(i[0].ToInt())->isSelected());
            },
            [](TObject& self, const TScriptArgs& i, const Variant& v) {
                auto& s = As<TListBox>(self);
                s.strings.Check(i[0].ToInt());
                s.item(i[0].ToInt())->setSelected(v.ToBool());
            });
}

void RegisterContainers(TScriptPackage& p) {
    TMembers<TPanel>(p.RegisterClass<TPanel>(S("TPanel"), S("TWinControl")))
        .Prop(
            S("Caption"), [](TPanel& s) { return s.caption; },
            [](TPanel& s, const Variant& v) {
                // The caption is a plain field, so nothing repaints by itself when it changes;
                // without update() the old text could stay on the screen. Alignment below needs it
                // for the same reason.
                s.caption = v.ToString();
                s.update();
            })
        .Prop(
            S("Alignment"), [](TPanel& s) { return s.textAlignment; },
            [](TPanel& s, const Variant& v) {
                s.textAlignment = EnumValue(v, taLeftJustify, taCenter, "Alignment");
                s.update();
            })
        .Prop(
            S("BevelOuter"), [](TPanel& s) { return s.bevelOuter; },
            [](TPanel& s, const Variant& v) { s.SetBevelOuter(v.ToInt()); })
        .Class()
        .Constructor(S("Create"), Creator<TPanel>(), 0, 1);

    TMembers<TGroupBox>(p.RegisterClass<TGroupBox>(S("TGroupBox"), S("TWinControl")))
        .Prop(
            S("Caption"), [](TGroupBox& s) { return s.title(); },
            [](TGroupBox& s, const Variant& v) { s.setTitle(v.ToString()); })
        .Class()
        .Constructor(S("Create"), Creator<TGroupBox>(), 0, 1);

    // Has no constructor for scripts; a picture is reached through an object that holds one, such
    // as TImage.Picture. Width and Height have no setter and so are read-only.
    TMembers<TPicture>(p.RegisterClass<TPicture>(S("TPicture")))
        .Prop(
            S("Data"), [](TPicture& s) { return Variant::FromBytes(s.Data()); },
            [](TPicture& s, const Variant& v) {
                // Bytes are taken as they are. A text is turned into one byte per character, which
                // keeps the codes 0 to 255 unchanged, so binary data held in a string survives as
                // long as no character lies above that range.
                s.SetData(v.IsByteArray() ? v.Bytes() : v.ToString().toLatin1());
            })
        .Get(S("Width"), [](TPicture& s) { return s.Width(); })
        .Get(S("Height"), [](TPicture& s) { return s.Height(); })
        .Method(
            S("LoadFromFile"),
            [](TPicture& s, TScriptArgs& a) {
                s.LoadFromFile(a[0].ToString());
                return Variant();
            },
            1, 1);
    // Stretch and Center store their flag first and then call the image's own Show(), so that it
    // works with the new value. The method Show that scripts see is a different one: it comes from
    // TControl and calls SetVisible.
    TMembers<TImage>(p.RegisterClass<TImage>(S("TImage"), S("TControl")))
        .Get(S("Picture"), [](TImage& s) { return ScriptObject(&s.pic); })
        .Prop(
            S("Stretch"), [](TImage& s) { return s.stretch; },
            [](TImage& s, const Variant& v) {
                s.stretch = v.ToBool();
                s.Show();
            })
        .Prop(
            S("Center"), [](TImage& s) { return s.center; },
            [](TImage& s, const Variant& v) {
                s.center = v.ToBool();
                s.Show();
            })
        .Class()
        .Constructor(S("Create"), Creator<TImage>(), 0, 1);

    TMembers<TBevel>(p.RegisterClass<TBevel>(S("TBevel"), S("TControl")))
        .Prop(
            S("Shape"), [](TBevel& s) { return s.shape; },
            [](TBevel& s, const Variant& v) {
                // Three enumerations share the prefix "bs": Shape runs from bsBox to bsSpacer,
                // Style from bsLowered to bsRaised, and the form's BorderStyle from bsNone to
                // bsSizeToolWin. Each check must use the bounds of its own one, since the compiler
                // accepts any of them as int.
                s.shape = EnumValue(v, bsBox, bsSpacer, "Shape");
                s.update();
            })
        .Prop(
            S("Style"), [](TBevel& s) { return s.bevelStyle; },
            [](TBevel& s, const Variant& v) {
                s.bevelStyle = EnumValue(v, bsLowered, bsRaised, "Style");
                s.update();
            })
        .Class()
        .Constructor(S("Create"), Creator<TBevel>(), 0, 1);

    // ActivePage and ActivePageIndex are two views of the tab widget's current page. With no
    // pages, currentWidget() is null and currentIndex() is -1, and the cast in the ActivePage
    // getter passes that null on.
    TMembers<TPageControl>(p.RegisterClass<TPageControl>(S("TPageControl"), S("TWinControl")))
        .Prop(
            S("ActivePage"),
            [](TPageControl& s) { return ScriptObject(dynamic_cast<TTabSheet*>(s.currentWidget())); },
            [](TPageControl& s, const Variant& v) {
                auto& page = ScriptObjectArg<TTabSheet>(v, S("TTabSheet"));
                // The type check above proves only that the value is some tab sheet.
                // setCurrentWidget needs one of this control's own pages, so a page of another
                // control is refused with an error that names it.
                if (page.PageControl() != &s)
                    throw EConvertError(S("Страница %1 не из этого набора").arg(page.objectName()));
                s.setCurrentWidget(&page);
            })
        .Prop(
            S("ActivePageIndex"), [](TPageControl& s) { return s.currentIndex(); },
            [](TPageControl& s, const Variant& v) { s.setCurrentWidget(s.Page(v.ToInt())); })
        .Get(S("PageCount"), [](TPageControl& s) { return s.count(); })
        .Event(S("OnChange"), S("TNotifyEvent"), &TPageControl::onChange)
        .Class()
        .Constructor(S("Create"), Creator<TPageControl>(), 0, 1)
        .IndexedProperty(S("Pages"), 1, false, [](TObject& self, const TScriptArgs& i) {
            // No setter is given, so Pages[i] is read-only, although the page it returns can be
            // changed. The false means that it is not the default property and must be written by
            // name.
            return ScriptObject(As<TPageControl>(self).Page(i[0].ToInt()));
        });

    TMembers<TTabSheet>(p.RegisterClass<TTabSheet>(S("TTabSheet"), S("TWinControl")))
        .Prop(
            S("Caption"), [](TTabSheet& s) { return s.Caption(); },
            [](TTabSheet& s, const Variant& v) { s.SetCaption(v.ToString()); })
        .Prop(
            S("PageIndex"), [](TTabSheet& s) { return s.PageIndex(); },
            [](TTabSheet& s, const Variant& v) { s.SetPageIndex(v.ToInt()); })
        .Prop(
            S("PageControl"), [](TTabSheet& s) { return ScriptObject(s.PageControl()); },
            [](TTabSheet& s, const Variant& v) {
                // Nil takes the page out of its page control; any live object must be a
                // TPageControl, which ScriptObjectArg checks by type.
                s.SetPageControl(v.ToObject() ? &ScriptObjectArg<TPageControl>(v, S("TPageControl"))
                                              : nullptr);
            })
        .Class()
        .Constructor(S("Create"), Creator<TTabSheet>(), 0, 1);
}

void RegisterTimerAndForm(TScriptPackage& p) {
    // Registered without a parent class because a timer is not a TControl. It inherits nothing
    // from the controls, so Enabled and Name are declared again here.
    TMembers<TTimer> timer(p.RegisterClass<TTimer>(S("TTimer")));
    timer
        .Prop(
            S("Enabled"), [](TTimer& s) { return s.Enabled(); },
            [](TTimer& s, const Variant& v) { s.SetEnabled(v.ToBool()); })
        .Prop(
            S("Interval"), [](TTimer& s) { return s.interval(); },
            [](TTimer& s, const Variant& v) { s.SetInterval(v.ToInt()); })
        .Get(S("Name"), [](TTimer& s) { return s.objectName(); });
    // TMembers::Event would write the handler directly into the field. Here the setter has to go
    // through SetOnTimer, so the event is registered on the script class with its own accessors.
    // Create casts the owner to QObject rather than TControl, as a timer needs no widget to sit
    // on.
    timer.Class()
        .Event(
            S("OnTimer"), S("TNotifyEvent"), [](TObject& self) { return As<TTimer>(self).onTimer; },
            [](TObject& self, const TScriptEvent& e) { As<TTimer>(self).SetOnTimer(e); })
        .Constructor(
            S("Create"),
            [](TScriptArgs& a) { return ScriptObject(new TTimer(dynamic_cast<QObject*>(Owner(a)), true)); },
            0, 1);

    // Caption is the window title, not a text drawn on the form. ClientWidth and ClientHeight use
    // the QWidget size, which leaves out the window frame, and each setter keeps the other
    // dimension: on a 400 x 300 form, ClientWidth := 500 gives 500 x 300.
    TMembers<TForm>(p.RegisterClass<TForm>(S("TForm"), S("TWinControl")))
        .Prop(
            S("Caption"), [](TForm& s) { return s.windowTitle(); },
            [](TForm& s, const Variant& v) { s.setWindowTitle(v.ToString()); })
        .Prop(
            S("ClientWidth"), [](TForm& s) { return s.width(); },
            [](TForm& s, const Variant& v) { s.resize(v.ToInt(), s.height()); })
        .Prop(
            S("ClientHeight"), [](TForm& s) { return s.height(); },
            [](TForm& s, const Variant& v) { s.resize(s.width(), v.ToInt()); })
        .Prop(
            S("BorderStyle"), [](TForm& s) { return s.borderStyle; },
            [](TForm& s, const Variant& v) {
                // The value is checked and stored; this setter does not touch the window itself.
                // Position below works the same way.
                s.borderStyle = EnumValue(v, bsNone, bsSizeToolWin, "BorderStyle");
            })
        .Prop(
            S("Position"), [](TForm& s) { return s.position; },
            [](TForm& s, const Variant& v) {
                s.position = EnumValue(v, poDesigned, poOwnerFormCenter, "Position");
            })
        .Method(S("Close"), [](TForm& s, TScriptArgs&) { return s.Window().close(); })
        .Event(S("OnCreate"), S("TNotifyEvent"), &TForm::onCreate)
        .Event(S("OnShow"), S("TNotifyEvent"), &TForm::onShow)
        .Event(S("OnResize"), S("TNotifyEvent"), &TForm::onResize)
        .Event(S("OnDestroy"), S("TNotifyEvent"), &TForm::onDestroy)
        .Event(S("OnClose"), S("TCloseEvent"), &TForm::onClose)
        .Event(S("OnCloseQuery"), S("TCloseQueryEvent"), &TForm::onCloseQuery)
        .Class()
        .Constructor(S("Create"), Creator<TForm>(), 0, 1);
}

} // namespace

} // namespace stdctrls

// Registers the package under one name, with a callback that fills it. The order in the callback
// matters to the reader and to the registry: types and constants first, then the base classes,
// then the controls that name them as parents. A new control belongs after RegisterControl.
void RegisterStdControls() {
    ScriptRegistry().RegisterPackage(StdControlsPackage, [](TScriptPackage& p) {
        stdctrls::RegisterTypes(p);
        stdctrls::RegisterControl(p);
        stdctrls::RegisterTextControls(p);
        stdctrls::RegisterButtons(p);
        stdctrls::RegisterLists(p);
        stdctrls::RegisterContainers(p);
        stdctrls::RegisterTimerAndForm(p);
        // The function is handed over, not called, so the design-time side is registered only when
        // a designer asks for it.
        p.RegisterForInstant(stdctrls::RegisterStdDesign);
    });
}

// Must use the same package name as the registration above, since the name is the sole link
// between the two calls.
void UnregisterStdControls() {
    ScriptRegistry().UnregisterPackage(StdControlsPackage);
}
