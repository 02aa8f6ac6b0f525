#pragma once
// Event properties that scripts assign (`Proc.BeforeExecute := 'DoBefore'`): the object's handler
// calls the script routine bound, with the event's arguments as script values, and writes its var
// parameters back. The handler is package code kept in an object that may outlive the package
// (an object of the program), so every object given one is remembered, and withdrawing the
// package takes back the handlers it gave while its code is still loaded.

#include <bindings/ScriptBinding.h>

#include <script/ScriptEvent.h>
#include <script/ScriptValues.h>

#include <functional>
#include <type_traits>
#include <vector>

namespace script_events {

template <class T> Variant ToScript(T& value) {
    using D = std::remove_cv_t<T>;
    if constexpr (std::is_pointer_v<D>) {
        return ScriptObject(const_cast<TObject*>(static_cast<const TObject*>(value)));
    } else if constexpr (std::is_base_of_v<TObject, D>) {
        return ScriptObject(const_cast<D*>(&value));
    } else if constexpr (std::is_same_v<D, QString>) {
        return Variant(OwnedText(value));
    } else if constexpr (std::is_enum_v<D>) {
        return Variant(int(value));
    } else {
        return OwnedValue(Variant(value));
    }
}

// A var parameter of the event takes the script's value back; objects passed by reference are
// the object itself, nothing to take back.
template <class A> void WriteBack(A& target, const Variant& value) {
    using D = std::remove_reference_t<A>;
    if constexpr (std::is_const_v<D> || std::is_base_of_v<TObject, D>) {
        return;
    } else if constexpr (std::is_same_v<D, QString>) {
        target = value.ToString();
    } else if constexpr (std::is_same_v<D, bool>) {
        target = value.ToBool();
    } else if constexpr (std::is_same_v<D, Variant>) {
        target = value;
    } else if constexpr (std::is_pointer_v<D>) {
        target = value.IsEmptyOrNull() ? nullptr : dynamic_cast<D>(value.ToObject());
    }
}

template <class... A> struct THandler {
    TScriptEvent event;
    void operator()(A... args) const {
        std::vector<Variant> values{ToScript(args)...};
        if (!event.Call(values)) return;
        std::size_t i = 0;
        (
            [&] {
                if constexpr (std::is_lvalue_reference_v<A>) WriteBack<A>(args, values[i]);
                ++i;
            }(),
            ...);
    }
};

// Remembers that the object's event `event` was given a handler: `clear` takes the handler back
// if the object still lives when the package goes (once per object and event).
void Remember(TObject& object, const QString& event, std::function<void(TObject&)> clear);

} // namespace script_events

// Registers the event property `name` of type `eventType` over the handler member `member`.
template <class Owner, class... A>
void EventProperty(TScriptClass& cls, const QString& name, const QString& eventType,
                   std::function<void(A...)> Owner::*member) {
    using Handler = script_events::THandler<A...>;
    cls.Event(
        name, eventType,
        [member](TObject& self) {
            const auto* handler = (static_cast<Owner&>(self).*member).template target<Handler>();
            return handler ? handler->event : TScriptEvent();
        },
        [member, name = OwnedText(name)](TObject& self, const TScriptEvent& event) {
            auto& owner = static_cast<Owner&>(self);
            if (!event.Assigned()) {
                if ((owner.*member).template target<Handler>()) owner.*member = nullptr;
                return;
            }
            owner.*member = Handler{event};
            script_events::Remember(self, name, [member](TObject& o) {
                auto& target = static_cast<Owner&>(o);
                if ((target.*member).template target<Handler>()) target.*member = nullptr;
            });
        });
}

// Takes back the handlers the package gave to objects that still live.
void ReleaseScriptEvents();
