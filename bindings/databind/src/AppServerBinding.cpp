// Calls on the server object, late-bound: `Broker.AppServer.Name(arguments)`. The object is the
// session's own, so every call carries the session's identity and the server checks its rights
// as for any client; the package adds nothing of its own to a call. Arguments travel by
// reference, so that what the server writes into them reaches the script's variables. A read
// without arguments is a property read or a call without arguments, an index a property read
// with arguments, an assignment a property write. The server's refusal raises its text.

#include "ImportUnits.h"

#include <rpc/Dispatch.h>

namespace {

int FlagsOf(TScriptAccess access, int count) {
    switch (access) {
    case TScriptAccess::Call:
        return DISPATCH_METHOD;
    case TScriptAccess::Index:
        return DISPATCH_PROPERTYGET;
    case TScriptAccess::Read:
        break;
    }
    return count == 0 ? DISPATCH_METHOD | DISPATCH_PROPERTYGET : DISPATCH_METHOD;
}

} // namespace

void RegisterAppServerBinding(TScriptPackage& p) {
    p.RegisterLateBinding(
        [](const Variant& object, const QString& name, TScriptAccess access, TScriptArgs& args,
           Variant& result) {
            const auto target = object.ToInterface<IDispatch>();
            if (!target) return false;
            std::vector<TDispArg> call;
            call.reserve(std::size_t(args.Count()));
            for (const Variant& value : args.Values())
                call.push_back(TDispArg::ByRef(value));
            result = DispatchCall(*target, name, call, FlagsOf(access, args.Count()));
            for (int i = 0; i < args.Count(); ++i)
                if (!call[std::size_t(i)].value.Identical(args[i])) args.Set(i, call[std::size_t(i)].value);
            return true;
        },
        [](const Variant& object, const QString& name, const TScriptArgs& indices, const Variant& value) {
            const auto target = object.ToInterface<IDispatch>();
            if (!target) return false;
            std::vector<TDispArg> call(indices.Values().begin(), indices.Values().end());
            call.emplace_back(value);
            DispatchCall(*target, name, call, DISPATCH_PROPERTYPUT);
            return true;
        });
}
