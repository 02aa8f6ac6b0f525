/*
 * Supplies a small script package of widget classes for exercising the designer without a real
 * component library. RegisterDesignTestPackage describes the classes to the script registry, with
 * accessors that cast the generic object to its concrete class and read or change the live widget.
 * A nested callback then registers the same classes for design use, with factories, a property
 * editor and a component editor. Script names must agree between the two halves, since strings are
 * what ties them together.
 */
#include "DesignTesting.h"

#include <script/ScriptDesign.h>
#include <script/ScriptRegistry.h>
#include <script/ScriptValues.h>

namespace {

// Captions in upper case: shows that the registered editor, not plain text, took the value.
class UpperCaption : public IScriptPropertyEditor {
public:
    unsigned Attributes() const override { return 0; }
    QString GetValue(const Variant& value) const override { return value.ToString(); }
    Variant SetValue(const QString& text) const override { return Variant(text.toUpper()); }
};

// "Подписать" captions the button with its own name.
class ButtonVerbs : public IScriptComponentEditor {
public:
    QStringList Verbs() const override { return {QStringLiteral("Подписать")}; }
    // The index is a position in the list from Verbs, so 0 is the one accepted value and others
    // return false. The unchecked cast relies on this editor being registered for `TTestButton`
    // alone.
    bool ExecuteVerb(int index, TObject& component, QObject*) override {
        if (index != 0) return false;
        auto& button = static_cast<TTestButton&>(component);
        button.setText(button.objectName());
        return true;
    }
};

// Gives the same new object as both instance and widget, so T must convert to both pointer types
// and take a QWidget parent. A null parent, or one that is not a widget, makes the cast yield null
// and the object starts without a parent.
template <class T> TDesignInstance Make(QObject* parent) {
    auto* made = new T(qobject_cast<QWidget*>(parent));
    return {made, made};
}

} // namespace

TTestButton::TTestButton(QWidget* parent) : QPushButton(parent) {
    resize(75, 25);
    // `onClick` is read at the moment of the click, so a handler assigned after construction is
    // the one called. The button passes itself as the single argument, matching the `Sender` of
    // `TNotifyEvent`.
    connect(this, &QPushButton::clicked, this, [this] {
        std::vector<Variant> args{ScriptObject(this)};
        onClick.Call(args);
    });
}

void RegisterDesignTestPackage() {
    ScriptRegistry().RegisterPackage("DesignTest", [](TScriptPackage& p) {
        // Adds the four geometry properties to a class. `prop` may hold `c` by reference because
        // it is used just within this call, but the accessors it hands over are kept by the
        // registry, so they capture `get` and `set` by value.
        auto geometry = [](TScriptClass c) {
            const auto prop = [&c](const char* name, int (QWidget::*get)() const, auto set) {
                c.Property(
                    QString::fromLatin1(name),
                    [get](TObject& self, const TScriptArgs&) {
                        // Calls through a pointer to a QWidget getter, so one accessor body serves
                        // all four properties.
                        return Variant((static_cast<TTestControl&>(self).Widget().*get)());
                    },
                    [set](TObject& self, const TScriptArgs&, const Variant& v) {
                        set(static_cast<TTestControl&>(self).Widget(), v.ToInt());
                    });
            };
            // `move` and `resize` take two values, so each setter reads back the one it must not
            // change: Left = 30 on a widget at (10, 20) moves it to (30, 20).
            prop("Left", &QWidget::x, [](QWidget& w, int v) { w.move(v, w.y()); });
            prop("Top", &QWidget::y, [](QWidget& w, int v) { w.move(w.x(), v); });
            prop("Width", &QWidget::width, [](QWidget& w, int v) { w.resize(v, w.height()); });
            prop("Height", &QWidget::height, [](QWidget& w, int v) { w.resize(w.width(), v); });
        };
        // Registered first because the form, button and panel name it as their base and get their
        // geometry from it. `TTestBare` names no base and has its caption alone.
        geometry(p.RegisterClass<TTestControl>("TTestControl"));
        p.RegisterClass<TTestForm>("TTestForm", "TTestControl")
            .Property(
                "Caption",
                [](TObject& self, const TScriptArgs&) {
                    return Variant(static_cast<TTestForm&>(self).windowTitle());
                },
                [](TObject& self, const TScriptArgs&, const Variant& v) {
                    static_cast<TTestForm&>(self).setWindowTitle(v.ToString());
                });
        p.RegisterEvent("TNotifyEvent", {"Sender"});
        p.RegisterClass<TTestButton>("TTestButton", "TTestControl")
            .Property(
                "Caption",
                [](TObject& self, const TScriptArgs&) {
                    return Variant(static_cast<TTestButton&>(self).text());
                },
                [](TObject& self, const TScriptArgs&, const Variant& v) {
                    static_cast<TTestButton&>(self).setText(v.ToString());
                })
            .Event(
                "OnClick", "TNotifyEvent",
                [](TObject& self) { return static_cast<TTestButton&>(self).onClick; },
                [](TObject& self, const TScriptEvent& e) { static_cast<TTestButton&>(self).onClick = e; })
            .Property(
                "Anchors",
                [](TObject& self, const TScriptArgs&) {
                    return ScriptSetFromBits(static_cast<TTestButton&>(self).anchors);
                },
                [](TObject& self, const TScriptArgs&, const Variant& v) {
                    static_cast<TTestButton&>(self).anchors = ScriptSetToBits(v);
                });
        p.RegisterEnum("TAnchorKind", {"akLeft", "akTop", "akRight", "akBottom"});
        p.RegisterClass<TTestPanel>("TTestPanel", "TTestControl");
        p.RegisterClass<TTestBare>("TTestBare")
            .Property(
                "Caption",
                [](TObject& self, const TScriptArgs&) {
                    return Variant(static_cast<TTestBare&>(self).text());
                },
                [](TObject& self, const TScriptArgs&, const Variant& v) {
                    static_cast<TTestBare&>(self).setText(v.ToString());
                });
        // Design registrations are left in a callback for the registry to run later, apart from
        // the script declarations above.
        p.RegisterForInstant([] {
            RegisterClasses({{"TTestForm", Make<TTestForm>, true}});
            TDesignClass button{"TTestButton", Make<TTestButton>, false};
            // The type name given here is what links the button's caption to the `TCaption` editor
            // registered below; change one and the other has to follow.
            button.propertyTypes = {{"Caption", "TCaption"}};
            RegisterComponents(
                "designdesk",
                {button, {"TTestPanel", Make<TTestPanel>, true}, {"TTestBare", Make<TTestBare>, false}});
            RegisterPropertyEditor("TCaption", "TTestButton", "Caption",
                                   [] { return std::make_unique<UpperCaption>(); });
            RegisterComponentEditor("TTestButton", [] { return std::make_unique<ButtonVerbs>(); });
        });
    });
    // Runs the callbacks handed to `RegisterForInstant`, so the design classes and editors are in
    // place once this function returns.
    ScriptRegistry().RunInstantRegistrations();
}
