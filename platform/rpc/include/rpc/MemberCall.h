#pragma once
// The client's side of a member declared in an interface contract (variant/MemberContract.h):
// the arguments of a call, counted when the call compiles and checked for their by-reference
// slots before it is sent.

#include "rpc/Dispatch.h"

#include <variant/MemberContract.h>

#include <vector>

// The arguments of a call of `Member`, in call order; each a TDispArg (TDispArg::ByRef for a slot
// the member gives back) or a value passed as such.
template <class Member, class... Args>
requires(sizeof...(Args) == Member::ArgCount) std::vector<TDispArg> MemberArgs(Args&&... args) {
    std::vector<TDispArg> list;
    list.reserve(sizeof...(Args));
    (list.push_back(TDispArg(std::forward<Args>(args))), ...);
    return list;
}

// Whether `args` pass by reference exactly the slots `Member` gives back: a slot passed by value
// would lose what the server writes, one passed by reference that the server does not write
// costs a copy back on the wire.
template <class Member> bool MatchesContract(const std::vector<TDispArg>& args) {
    if (int(args.size()) != Member::ArgCount) return false;
    for (int i = 0; i < Member::ArgCount; ++i)
        if (args[size_t(i)].byRef != Member::IsByRef(i)) return false;
    return true;
}

// Calls `Member` of `object` with `args` made by MemberArgs; the by-reference slots come back in
// `args`.
template <class Member> Variant DispatchMember(IDispatch& object, std::vector<TDispArg>& args) {
    Q_ASSERT_X(MatchesContract<Member>(args), Member::Text(),
               "arguments passed otherwise than the contract says");
    return DispatchCall(object, Member::Name(), args);
}

// The same for a call whose by-reference slots the caller does not read.
template <class Member, class... Args> Variant CallMemberOf(IDispatch& object, Args&&... args) {
    auto list = MemberArgs<Member>(std::forward<Args>(args)...);
    return DispatchMember<Member>(object, list);
}
