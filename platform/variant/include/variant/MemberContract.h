#pragma once
// One member of a late-bound interface as both sides of the wire know it, declared once: its
// DISPID, its name, how many arguments it takes and which of them travel back by reference. An
// interface is a header of such declarations, listed in one TInterfaceContract; the server
// registers each member through its declaration (TDispatchObject::AddMember) and the client
// calls it through the same declaration (MemberArgs in rpc/MemberCall.h), so that the two sides
// cannot name a member differently and a call with the wrong number of arguments does not compile.
//
//     using Login = TMemberContract<0x1, "Login", 6, ByRefSlots<3, 4, 5>>;
//     server:  AddMember<Login>([this](TDispCall& c) { ... });
//     client:  auto args = MemberArgs<Login>(name, password, info, TDispArg::ByRef(), ...);
//              CallServer<Login>(args);

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

// A member's name as a template argument.
template <std::size_t N> struct TMemberName {
    char text[N]{};
    constexpr TMemberName(const char (&name)[N]) {
        for (std::size_t i = 0; i < N; ++i)
            text[i] = name[i];
    }
};

enum class TMemberKind : std::uint8_t { Method, Property };

// The arguments (0 the first) that a call passes by reference, as a mask of bits.
template <int... Slots>
inline constexpr std::uint32_t ByRefSlots = ((std::uint32_t(1) << Slots) | ... | std::uint32_t(0));

// What a list of an interface's members says of each, for tests and tools.
struct TMemberEntry {
    int dispId;
    const char* name;
    int argCount;
    std::uint32_t byRef;
    TMemberKind kind;
};

template <int Id, TMemberName Label, int Args, std::uint32_t ByRef = 0,
          TMemberKind What = TMemberKind::Method>
struct TMemberContract {
    static constexpr int DispId = Id;
    static constexpr int ArgCount = Args;
    static constexpr std::uint32_t ByRefMask = ByRef;
    static constexpr TMemberKind Kind = What;
    static constexpr const char* Text() { return Label.text; }
    static QString Name() { return QString::fromLatin1(Label.text); }
    static constexpr bool IsByRef(int slot) { return ((ByRef >> slot) & 1u) != 0; }
    static constexpr TMemberEntry Entry() { return {Id, Label.text, Args, ByRef, What}; }
    static_assert(Args >= 0 && Args < 32 && (ByRef >> Args) == 0,
                  "a by-reference slot past the last argument");
};

template <int Id, TMemberName Label>
using TPropertyContract = TMemberContract<Id, Label, 0, 0, TMemberKind::Property>;

// The members of one interface, in DISPID order.
template <class... Members> struct TInterfaceContract {
    static constexpr std::array<TMemberEntry, sizeof...(Members)> Entries{Members::Entry()...};
};
